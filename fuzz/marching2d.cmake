qor_fuzzer(marching2d SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_marching2d.cpp LIBS mesh_procedural)
