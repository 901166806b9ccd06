find_package(Eigen3 REQUIRED NO_MODULE)
qor_bench(toolbox SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolbox_bench.cpp LIBS scene_builtins mesh_toolbox platform_gl Eigen3::Eigen)
