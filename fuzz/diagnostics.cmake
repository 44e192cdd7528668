# The trace line's prefix on hostile file names and categories, and the
# registry store's file names for any key path.
qx_add_fuzzer(trace_line_fuzz trace_line_fuzz.cpp CORPUS corpus/trace_line)
qx_add_fuzzer(registry_path_fuzz registry_path_fuzz.cpp CORPUS corpus/registry_path)
