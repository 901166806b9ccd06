qor_fuzzer(net_http SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_net_http.cpp LIBS net_builtins)
