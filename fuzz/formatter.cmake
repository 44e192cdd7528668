qx_add_fuzzer(formatter_fuzz formatter_fuzz.cpp CORPUS corpus/formatter)
qx_add_fuzzer(sprintfn_fuzz sprintfn_fuzz.cpp CORPUS corpus/sprintfn)
qx_add_fuzzer(formatter_diff_fuzz formatter_diff_fuzz.cpp CORPUS corpus/formatter_diff)
