# Text codecs: Base64, URL and HTML escaping, on arbitrary text with guard
# bytes around each output.
qx_add_fuzzer(codecs_escape_fuzz codecs_escape_fuzz.cpp CORPUS corpus/codecs_escape)
