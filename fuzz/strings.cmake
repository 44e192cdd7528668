qx_add_fuzzer(utf8_fuzz utf8_fuzz.cpp CORPUS corpus/utf8)
qx_add_fuzzer(utf16_fuzz utf16_fuzz.cpp CORPUS corpus/utf16)
qx_add_fuzzer(ccstring_fuzz ccstring_fuzz.cpp CORPUS corpus/ccstring)
