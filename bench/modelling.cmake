find_package(CGAL REQUIRED)
qor_bench(modelling SOURCES ${CMAKE_CURRENT_LIST_DIR}/modelling_bench.cpp LIBS scene_builtins_physics CGAL::CGAL)
target_compile_definitions(bench_modelling PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
