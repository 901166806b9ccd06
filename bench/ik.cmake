find_package(Eigen3 REQUIRED NO_MODULE)
qor_bench(ik SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ik_bench.cpp LIBS animation Eigen3::Eigen)
