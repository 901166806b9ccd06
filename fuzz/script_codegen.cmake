qor_fuzzer(script_codegen SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_script_codegen.cpp LIBS script_codegen)
