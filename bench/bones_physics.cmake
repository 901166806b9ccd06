find_package(PkgConfig REQUIRED)
pkg_check_modules(QOR_ODE REQUIRED IMPORTED_TARGET ode)
qor_bench(bones_physics SOURCES ${CMAKE_CURRENT_LIST_DIR}/bones_physics_bench.cpp
  LIBS scene_builtins_physics PkgConfig::QOR_ODE)
target_compile_definitions(bench_bones_physics PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
