qor_fuzzer(text_lookup SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_text_lookup.cpp LIBS foundation)
