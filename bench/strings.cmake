# Strings against std::string; the UTF-8 coder against ICU (optional, Debian
# libicu-dev) and glibc's iconv.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(QX_ICU_UC QUIET IMPORTED_TARGET icu-uc)
endif()
if(QX_ICU_UC_FOUND)
  qx_add_bench(strings_bench strings_bench.cpp PEERS PkgConfig::QX_ICU_UC)
  target_compile_definitions(strings_bench PRIVATE QX_BENCH_ICU=1)
else()
  message(STATUS "strings_bench: icu-uc not found, the ICU peer is left out")
  qx_add_bench(strings_bench strings_bench.cpp)
endif()
