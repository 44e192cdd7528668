# Posting to a tunnel against a std::function vector called under a mutex.
qx_add_bench(tunnels_bench tunnels_bench.cpp)
