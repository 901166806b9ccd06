find_package(Bullet REQUIRED)
qor_bench(physics SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/physics_bench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/physics2d_bench.cpp LIBS physics ${BULLET_LIBRARIES})
target_include_directories(bench_physics PRIVATE ${BULLET_INCLUDE_DIRS})
find_package(PkgConfig REQUIRED)
pkg_check_modules(QOR_ODE REQUIRED IMPORTED_TARGET ode)
target_link_libraries(bench_physics PRIVATE PkgConfig::QOR_ODE)
pkg_check_modules(QOR_BOX2D REQUIRED IMPORTED_TARGET box2d)
target_link_libraries(bench_physics PRIVATE PkgConfig::QOR_BOX2D)
