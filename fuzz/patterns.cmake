qor_fuzzer(patterns SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_patterns.cpp LIBS mesh)
