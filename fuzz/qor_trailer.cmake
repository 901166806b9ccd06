qor_fuzzer(qor_trailer SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_qor_trailer.cpp LIBS scene_draw scene_lighting scene)
