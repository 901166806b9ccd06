qor_bench(routes SOURCES ${CMAKE_CURRENT_LIST_DIR}/routes_bench.cpp LIBS mesh)
target_compile_definitions(bench_routes PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
