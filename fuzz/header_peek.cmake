qor_fuzzer(header_peek SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_header_peek.cpp LIBS scene_draw scene_lighting scene)
