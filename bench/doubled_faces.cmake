find_package(embree 3 REQUIRED)
find_library(EMBREE_LIBRARY embree3 REQUIRED)
qor_bench(doubled_faces SOURCES ${CMAKE_CURRENT_LIST_DIR}/doubled_faces_bench.cpp LIBS mesh_toolbox ${EMBREE_LIBRARY})
