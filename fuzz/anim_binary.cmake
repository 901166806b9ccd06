qor_fuzzer(anim_binary SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_anim_binary.cpp LIBS scene_draw scene_lighting scene)
