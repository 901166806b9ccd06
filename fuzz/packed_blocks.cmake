qor_fuzzer(packed_blocks SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_packed_blocks.cpp LIBS foundation)
