qor_fuzzer(net_udp SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_net_udp.cpp LIBS net)
