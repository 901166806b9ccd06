find_package(Bullet REQUIRED)
qor_bench(physics SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/physics_bench.cpp LIBS physics ${BULLET_LIBRARIES})
target_include_directories(bench_physics PRIVATE ${BULLET_INCLUDE_DIRS})
