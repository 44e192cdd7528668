# The printf engine against glibc snprintf and, when installed, fmt.
find_package(fmt QUIET)
if(fmt_FOUND)
  qx_add_bench(formatter_bench formatter_bench.cpp PEERS fmt::fmt)
  target_compile_definitions(formatter_bench PRIVATE QX_BENCH_HAVE_FMT=1)
else()
  qx_add_bench(formatter_bench formatter_bench.cpp)
endif()
