find_library(MESHOPTIMIZER_LIBRARY meshoptimizer REQUIRED)
qor_bench(generator SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/generator_bench.cpp LIBS mesh_editing ${MESHOPTIMIZER_LIBRARY})
