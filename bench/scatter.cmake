find_package(embree 3 REQUIRED)
qor_bench(scatter SOURCES ${CMAKE_CURRENT_LIST_DIR}/scatter_bench.cpp LIBS scene_builtins mesh_toolbox embree)
target_compile_definitions(bench_scatter PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
