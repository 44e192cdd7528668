# Credential scrambling: key-cypher strings and records from arbitrary bytes.
qx_add_fuzzer(keycypher_fuzz keycypher_fuzz.cpp CORPUS corpus/keycypher)
