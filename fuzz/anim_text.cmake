qor_fuzzer(anim_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_anim_text.cpp LIBS scene_draw scene_lighting scene)
