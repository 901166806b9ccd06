qor_fuzzer(script_host SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_script_host.cpp LIBS script_runtime)
