qor_fuzzer(textparse SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_textparse.cpp LIBS foundation)
