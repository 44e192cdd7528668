# Character buffers: the wildcard matcher against the C library's fnmatch(3),
# which needs no extra package.
qx_add_bench(codecs_bench codecs_bench.cpp)
