qor_fuzzer(lz_record SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_lz_record.cpp LIBS scene_draw scene_lighting scene)
