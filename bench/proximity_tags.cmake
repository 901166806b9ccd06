qor_bench(proximity_tags SOURCES ${CMAKE_CURRENT_LIST_DIR}/proximity_tags_bench.cpp LIBS mesh_editing mesh_toolbox)
target_compile_definitions(bench_proximity_tags PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
