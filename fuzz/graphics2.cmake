qx_add_fuzzer(bmp_fuzz bmp_fuzz.cpp CORPUS corpus/bmp)
qx_add_fuzzer(ico_fuzz ico_fuzz.cpp CORPUS corpus/ico)
qx_add_fuzzer(graphics_ops_fuzz graphics_ops_fuzz.cpp CORPUS corpus/graphics_ops)
qx_add_fuzzer(cellref_fuzz cellref_fuzz.cpp CORPUS corpus/cellref)
