qor_fuzzer(surface_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_surface_text.cpp LIBS scene_draw scene_lighting scene)
