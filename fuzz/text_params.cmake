qor_fuzzer(text_params SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_text_params.cpp LIBS scene_builtins)
