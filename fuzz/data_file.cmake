qor_fuzzer(data_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_data_file.cpp LIBS foundation)
