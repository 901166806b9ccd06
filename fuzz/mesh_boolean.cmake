qor_fuzzer(mesh_boolean SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mesh_boolean.cpp LIBS mesh_bsp)
