qor_fuzzer(triangulation SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_triangulation.cpp LIBS mesh_bsp)
