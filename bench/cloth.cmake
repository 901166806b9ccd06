find_package(Bullet REQUIRED)
qor_bench(cloth SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cloth_bench.cpp LIBS editor platform_gl ${BULLET_LIBRARIES})
target_include_directories(bench_cloth SYSTEM PRIVATE ${BULLET_INCLUDE_DIRS})
