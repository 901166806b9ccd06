qor_bench(isosurface SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/isosurface_bench.cpp LIBS mesh_procedural scene_builtins_physics)
target_compile_definitions(bench_isosurface PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
