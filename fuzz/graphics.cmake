qx_add_fuzzer(gif_fuzz gif_fuzz.cpp CORPUS corpus/gif)
qx_add_fuzzer(gif_roundtrip_fuzz gif_roundtrip_fuzz.cpp CORPUS corpus/gif_roundtrip)
