qor_bench(batch2d SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch2d_bench.cpp LIBS render_api)
