qor_fuzzer(net_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_net_frames.cpp LIBS net)
