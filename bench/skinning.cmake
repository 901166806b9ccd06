find_package(Eigen3 REQUIRED NO_MODULE)
qor_bench(skinning SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/skinning_bench.cpp LIBS scene_builtins_physics animation Eigen3::Eigen)
target_compile_definitions(bench_skinning PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
