# Message placeholders over a counted argument array; language tags, dates
# and formats through the locale functions.
qx_add_fuzzer(expand_fuzz expand_fuzz.cpp CORPUS corpus/expand)
qx_add_fuzzer(locale_fuzz locale_fuzz.cpp CORPUS corpus/locale)
