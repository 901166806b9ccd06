qor_bench(exposure SOURCES ${CMAKE_CURRENT_LIST_DIR}/exposure_bench.cpp LIBS scene_builtins_physics platform_gl)
target_compile_definitions(bench_exposure PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
