qor_fuzzer(script_program SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_script_program.cpp LIBS script_codegen script_compiler)
