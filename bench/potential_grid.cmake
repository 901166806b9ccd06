qor_bench(potential_grid SOURCES ${CMAKE_CURRENT_LIST_DIR}/potential_grid_bench.cpp LIBS effects)
target_compile_definitions(bench_potential_grid PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
