find_package(CGAL REQUIRED)
qor_bench(boolean SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/boolean_bench.cpp LIBS mesh_bsp CGAL::CGAL)
