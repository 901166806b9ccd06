qor_bench(edit_warp SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/edit_warp_bench.cpp LIBS mesh_editing)
target_compile_definitions(bench_edit_warp PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
