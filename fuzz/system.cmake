# System services: the splitter that turns a command line into program words.
qx_add_fuzzer(cmdline_fuzz cmdline_fuzz.cpp CORPUS corpus/cmdline)
