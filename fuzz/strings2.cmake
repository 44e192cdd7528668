qx_add_fuzzer(archive_fuzz archive_fuzz.cpp CORPUS corpus/archive)
qx_add_fuzzer(tokenizer_fuzz tokenizer_fuzz.cpp CORPUS corpus/tokenizer)
qx_add_fuzzer(cwstring_fuzz cwstring_fuzz.cpp CORPUS corpus/cwstring)
