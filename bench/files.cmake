# Shared opening and copying against the C library's fopen and a plain
# fread/fwrite loop.
qx_add_bench(files_bench files_bench.cpp)
