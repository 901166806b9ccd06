qor_fuzzer(marching_post SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_marching_post.cpp LIBS mesh_toolbox mesh_procedural)
