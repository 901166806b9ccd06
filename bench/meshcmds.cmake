qor_bench(meshcmds SOURCES ${CMAKE_CURRENT_LIST_DIR}/meshcmds_bench.cpp LIBS mesh_toolbox mesh_editing mesh)
target_compile_definitions(bench_meshcmds PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
