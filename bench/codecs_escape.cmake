# Base64 against a reference table loop and memcpy, URL escaping against a
# curl_easy_escape-like loop; no extra package.
qx_add_bench(codecs_escape_bench codecs_escape_bench.cpp)
