# Containers against std::unordered_map / std::vector, and absl::flat_hash_map
# when Debian's libabsl-dev is installed.
find_package(absl CONFIG QUIET)
if(absl_FOUND AND TARGET absl::flat_hash_map)
  qx_add_bench(containers_bench containers_bench.cpp PEERS absl::flat_hash_map)
  target_compile_definitions(containers_bench PRIVATE QX_BENCH_ABSL=1)
else()
  qx_add_bench(containers_bench containers_bench.cpp)
endif()
