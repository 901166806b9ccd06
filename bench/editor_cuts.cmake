find_package(CGAL REQUIRED)
qor_bench(editor_cuts SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_cuts_bench.cpp LIBS editor mesh_toolbox CGAL::CGAL platform_gl)
