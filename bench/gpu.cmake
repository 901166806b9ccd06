qor_bench(gpu SOURCES ${CMAKE_CURRENT_LIST_DIR}/gpu_bench.cpp LIBS platform_gl)
