find_package(Bullet REQUIRED)
find_package(CGAL REQUIRED)
qor_bench(stage_voxel SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/stage_voxel_bench.cpp
  LIBS scene_builtins_physics CGAL::CGAL ${BULLET_LIBRARIES})
target_include_directories(bench_stage_voxel PRIVATE ${BULLET_INCLUDE_DIRS})
