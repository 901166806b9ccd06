find_package(CGAL REQUIRED)
qor_bench(boolean SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/boolean_bench.cpp LIBS mesh_bsp CGAL::CGAL)
# GCC at -O2 sees a maybe-uninitialized value inside CGAL's corefinement
# (the tests silence it on the same sources).
target_compile_options(bench_boolean PRIVATE -Wno-maybe-uninitialized)
