qor_fuzzer(qor_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_qor_load.cpp LIBS scene_draw scene_lighting scene)
