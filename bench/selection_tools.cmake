qor_bench(selection_tools SOURCES ${CMAKE_CURRENT_LIST_DIR}/selection_tools_bench.cpp LIBS mesh_toolbox)
target_compile_definitions(bench_selection_tools PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
