qor_fuzzer(lz_decoder SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_lz_decoder.cpp LIBS foundation)
