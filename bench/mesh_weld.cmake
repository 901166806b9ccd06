find_library(MESHOPTIMIZER_LIBRARY meshoptimizer REQUIRED)
find_package(CGAL REQUIRED)
qor_bench(mesh_weld SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mesh_weld.cpp LIBS mesh_bsp mesh_editing mesh_toolbox ${MESHOPTIMIZER_LIBRARY} CGAL::CGAL)
