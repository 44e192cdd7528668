// tests/support/pch_main.cpp — the owner of the suites' precompiled header;
// it only has to build.
int main() { return 0; }
