qor_bench(spatial_queries SOURCES ${CMAKE_CURRENT_LIST_DIR}/spatial_queries_bench.cpp LIBS scene_builtins_physics)
target_compile_definitions(bench_spatial_queries PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
