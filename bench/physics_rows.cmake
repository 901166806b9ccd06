find_package(Bullet REQUIRED)
qor_bench(physics_rows SOURCES ${CMAKE_CURRENT_LIST_DIR}/physics_rows_bench.cpp LIBS scene_builtins_physics ${BULLET_LIBRARIES})
target_include_directories(bench_physics_rows PRIVATE ${BULLET_INCLUDE_DIRS})
