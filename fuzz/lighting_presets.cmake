qor_fuzzer(lighting_presets SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_lighting_presets.cpp LIBS scene_lighting scene)
