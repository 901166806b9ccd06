qor_fuzzer(fsm_execute SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_fsm_execute.cpp LIBS scene_draw scene_lighting scene)
