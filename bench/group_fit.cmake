qor_bench(group_fit SOURCES ${CMAKE_CURRENT_LIST_DIR}/group_fit_bench.cpp LIBS mesh_toolbox)
target_compile_definitions(bench_group_fit PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
