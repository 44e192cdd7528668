# Character-buffer harnesses: the wildcard matcher, the hexadecimal forms,
# the number parsers and the bounded concatenations.
qx_add_fuzzer(wildcard_fuzz wildcard_fuzz.cpp CORPUS corpus/wildcard)
qx_add_fuzzer(hexforms_fuzz hexforms_fuzz.cpp CORPUS corpus/hexforms)
qx_add_fuzzer(numbers_fuzz numbers_fuzz.cpp CORPUS corpus/numbers)
qx_add_fuzzer(charbuf_fuzz charbuf_fuzz.cpp CORPUS corpus/charbuf)
