find_package(embree 3 REQUIRED)
qor_bench(bsp SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bsp_bench.cpp LIBS mesh_bsp embree)
