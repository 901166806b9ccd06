qor_bench(depth_raster SOURCES ${CMAKE_CURRENT_LIST_DIR}/depth_raster_bench.cpp LIBS mesh_toolbox platform_gl)
target_compile_definitions(bench_depth_raster PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
