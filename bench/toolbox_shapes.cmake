qor_bench(toolbox_shapes SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolbox_shapes_bench.cpp LIBS scene_builtins mesh_toolbox)
target_compile_definitions(bench_toolbox_shapes PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
