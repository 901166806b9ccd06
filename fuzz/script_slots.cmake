qor_fuzzer(script_slots SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_script_slots.cpp LIBS script_runtime)
