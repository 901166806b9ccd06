qor_fuzzer(net_messages SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_net_messages.cpp LIBS net_builtins)
