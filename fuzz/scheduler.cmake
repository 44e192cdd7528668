# Rules from arbitrary fields added and stepped at an arbitrary now, in
# zones with whole-hour and half-hour daylight-saving changes.
qx_add_fuzzer(symtime_fuzz symtime_fuzz.cpp CORPUS corpus/symtime)
