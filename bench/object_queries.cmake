qor_bench(object_queries SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_queries_bench.cpp LIBS scene_builtins_physics)
target_compile_definitions(bench_object_queries PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
