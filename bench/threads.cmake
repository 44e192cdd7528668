# The mutex queue against a std::mutex + std::condition_variable deque, and
# the thread pool against boost::asio::thread_pool when Debian's libboost-dev
# is installed (header-only).
find_package(Boost 1.66 QUIET)
if(Boost_FOUND AND TARGET Boost::headers)
  qx_add_bench(threads_bench threads_bench.cpp PEERS Boost::headers)
  target_compile_definitions(threads_bench PRIVATE QX_BENCH_BOOST_ASIO=1)
else()
  qx_add_bench(threads_bench threads_bench.cpp)
endif()
