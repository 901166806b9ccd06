find_library(MESHOPTIMIZER_LIBRARY meshoptimizer REQUIRED)
qor_bench(edges SOURCES ${CMAKE_CURRENT_LIST_DIR}/edges_bench.cpp LIBS render_api ${MESHOPTIMIZER_LIBRARY})
