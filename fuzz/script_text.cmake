qor_fuzzer(script_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_script_text.cpp LIBS script_compiler)
