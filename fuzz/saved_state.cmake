qor_fuzzer(saved_state SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_saved_state.cpp LIBS script_runtime)
