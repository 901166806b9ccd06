qor_fuzzer(point_triangulation SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_point_triangulation.cpp LIBS mesh)
