qor_bench(splat_sort SOURCES ${CMAKE_CURRENT_LIST_DIR}/splat_sort_bench.cpp LIBS scene_draw scene_lighting scene)
