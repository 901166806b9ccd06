find_package(CGAL REQUIRED)
qor_bench(destruction SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/destruction_bench.cpp LIBS mesh_bsp CGAL::CGAL)
