qor_fuzzer(mesh_stream SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_mesh_stream.cpp LIBS mesh)
