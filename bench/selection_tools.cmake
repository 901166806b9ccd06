find_package(CGAL REQUIRED)
find_package(Eigen3 REQUIRED NO_MODULE)
qor_bench(selection_tools SOURCES ${CMAKE_CURRENT_LIST_DIR}/selection_tools_bench.cpp LIBS mesh_toolbox CGAL::CGAL Eigen3::Eigen)
target_compile_definitions(bench_selection_tools PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
