qor_fuzzer(script_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_script_files.cpp LIBS script_runtime)
