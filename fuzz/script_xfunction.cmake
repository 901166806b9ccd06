qor_fuzzer(script_xfunction SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_script_xfunction.cpp LIBS script_compiler)
