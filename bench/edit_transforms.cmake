find_package(Eigen3 REQUIRED NO_MODULE)
qor_bench(edit_transforms SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/edit_transforms_bench.cpp LIBS scene_builtins Eigen3::Eigen)
target_compile_definitions(bench_edit_transforms PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
