# Delimited and NUL-separated splits of the string list against a model;
# hash-table iterators of every flag stepped while the table changes.
qx_add_fuzzer(stringlist_fuzz stringlist_fuzz.cpp CORPUS corpus/stringlist)
qx_add_fuzzer(hashiterator_fuzz hashiterator_fuzz.cpp CORPUS corpus/hashiterator)
