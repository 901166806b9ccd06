qor_fuzzer(texture_prep SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_texture_prep.cpp LIBS scene_draw scene_lighting scene)
