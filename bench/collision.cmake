qor_bench(collision SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/collision_bench.cpp LIBS mesh_bsp)
