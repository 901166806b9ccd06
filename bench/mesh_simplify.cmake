find_library(MESHOPTIMIZER_LIBRARY meshoptimizer REQUIRED)
find_package(CGAL REQUIRED)
# CGAL's quadric policies solve with Eigen.
find_package(Eigen3 REQUIRED NO_MODULE)
qor_bench(mesh_simplify SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mesh_simplify.cpp
  LIBS mesh_editing ${MESHOPTIMIZER_LIBRARY} CGAL::CGAL Eigen3::Eigen)
target_compile_definitions(bench_mesh_simplify PRIVATE CGAL_EIGEN3_ENABLED)
# GCC's flow warnings misfire inside Eigen's fixed-size matrices there.
target_compile_options(bench_mesh_simplify PRIVATE -Wno-maybe-uninitialized)
