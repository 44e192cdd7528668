# The schedule read from arbitrary scheduler.ini bytes (a fixed point after
# one write), and scheduled events from arbitrary words.
qx_add_fuzzer(scheduler_file_fuzz scheduler_file_fuzz.cpp CORPUS corpus/scheduler_file)
qx_add_fuzzer(sched_words_fuzz sched_words_fuzz.cpp CORPUS corpus/sched_words)
