find_package(CGAL REQUIRED)
qor_bench(edit_booleans SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/edit_booleans_bench.cpp LIBS scene_builtins CGAL::CGAL)
