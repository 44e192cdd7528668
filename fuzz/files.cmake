# Path harnesses: the path object's split and the path functions that write
# into caller buffers.
qx_add_fuzzer(path_split_fuzz path_split_fuzz.cpp CORPUS corpus/path_split)
qx_add_fuzzer(path_buffers_fuzz path_buffers_fuzz.cpp CORPUS corpus/path_buffers)
