qor_bench(edge_points SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/edge_points_bench.cpp LIBS mesh_bsp)
