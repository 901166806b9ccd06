qor_bench(implicit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/implicit_bench.cpp LIBS scene_draw scene_lighting scene mesh_procedural)
target_compile_definitions(bench_implicit PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
