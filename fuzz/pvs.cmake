qor_fuzzer(pvs SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_pvs.cpp LIBS scene_draw scene_lighting scene)
