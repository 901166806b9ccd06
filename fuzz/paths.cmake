qor_fuzzer(paths SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_paths.cpp LIBS foundation)
