find_package(CGAL REQUIRED)
qor_bench(junction SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/junction_bench.cpp LIBS mesh_toolbox CGAL::CGAL)
