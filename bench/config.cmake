# The settings cache: parsing a 10 MB file against inih (Debian's
# libinih-dev, optional), cached lookups against std::unordered_map, and a
# single-key write into a 1,000-key file.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(INIH QUIET IMPORTED_TARGET inih)
endif()
if(INIH_FOUND)
  qx_add_bench(config_bench config_bench.cpp PEERS PkgConfig::INIH)
  target_compile_definitions(config_bench PRIVATE QX_BENCH_INIH=1)
else()
  qx_add_bench(config_bench config_bench.cpp)
endif()
