find_package(embree 3 REQUIRED)
qor_bench(surface_difference SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/surface_difference_bench.cpp LIBS mesh_toolbox embree)
