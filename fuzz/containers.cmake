# Operation sequences on the hash table and on an iterated list, against
# standard-library models, with allocation failures armed by the input.
qx_add_fuzzer(containers_fuzz containers_fuzz.cpp CORPUS corpus/containers)
