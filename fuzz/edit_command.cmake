qor_fuzzer(edit_command SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_edit_command.cpp LIBS scene_builtins)
