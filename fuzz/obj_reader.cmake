qor_fuzzer(obj_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_obj_reader.cpp LIBS tools)
