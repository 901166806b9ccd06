qor_bench(triangulation SOURCES ${CMAKE_CURRENT_LIST_DIR}/triangulation_bench.cpp LIBS mesh)
target_compile_definitions(bench_triangulation PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
