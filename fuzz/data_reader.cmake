qor_fuzzer(data_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_data_reader.cpp LIBS foundation)
