qor_fuzzer(record_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_record_files.cpp LIBS scene_builtins)
