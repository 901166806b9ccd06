qor_fuzzer(net_protocol SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_net_protocol.cpp LIBS net)
