find_library(MESHOPTIMIZER_LIBRARY meshoptimizer REQUIRED)
qor_bench(mesh_weld SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mesh_weld.cpp LIBS mesh_editing ${MESHOPTIMIZER_LIBRARY})
