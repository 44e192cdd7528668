# Operation sequences on the tunnel registry, with listeners that change the
# tunnel while a message is delivered, against a model of the deliveries.
qx_add_fuzzer(tunnels_fuzz tunnels_fuzz.cpp CORPUS corpus/tunnels)
