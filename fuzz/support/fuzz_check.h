// fuzz/support/fuzz_check.h — checks inside fuzz harnesses.
#pragma once

#include <stdio.h>
#include <stdlib.h>

// A broken property aborts, so both libFuzzer and the replay main report it
// with the input that caused it.
#define QX_FUZZ_CHECK(cond)                                                   \
  do {                                                                        \
    if (!(cond)) {                                                            \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      abort();                                                                \
    }                                                                         \
  } while (0)
