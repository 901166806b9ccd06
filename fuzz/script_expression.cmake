qor_fuzzer(script_expression SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_script_expression.cpp LIBS script_compiler)
