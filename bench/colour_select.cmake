find_package(CGAL REQUIRED)
qor_bench(colour_select SOURCES ${CMAKE_CURRENT_LIST_DIR}/colour_select_bench.cpp LIBS mesh_toolbox CGAL::CGAL)
target_compile_definitions(bench_colour_select PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_include_directories(bench_colour_select PRIVATE ${CMAKE_SOURCE_DIR})
