qor_bench(net SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_bench.cpp LIBS net)
target_compile_definitions(bench_net PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
