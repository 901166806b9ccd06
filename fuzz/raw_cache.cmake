qor_fuzzer(raw_cache SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_raw_cache.cpp LIBS scene_draw scene_lighting scene)
