# The settings-file loader (8-bit, UTF-16 and UTF-8 branches) through real
# files, and the name lists into exact-size buffers.
qx_add_fuzzer(ini_load_fuzz ini_load_fuzz.cpp CORPUS corpus/ini_load)
qx_add_fuzzer(ini_names_fuzz ini_names_fuzz.cpp CORPUS corpus/ini_names)
