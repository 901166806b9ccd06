qor_fuzzer(qor_header SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_qor_header.cpp LIBS scene_draw scene_lighting scene)
