qor_bench(preview SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_bench.cpp LIBS player)
