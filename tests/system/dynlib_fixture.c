/* tests/system/dynlib_fixture.c — a library for the loader tests. */
__attribute__((visibility("default"))) int qx_fixture_answer(void) { return 42; }
