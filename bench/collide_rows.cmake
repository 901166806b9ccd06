find_package(Bullet REQUIRED)
find_package(CGAL REQUIRED)
qor_bench(collide_rows SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/collide_rows_bench.cpp
  LIBS scene_builtins CGAL::CGAL ${BULLET_LIBRARIES})
target_include_directories(bench_collide_rows PRIVATE ${BULLET_INCLUDE_DIRS})
