qor_bench(nav_voxels SOURCES ${CMAKE_CURRENT_LIST_DIR}/nav_voxels_bench.cpp LIBS mesh_toolbox)
