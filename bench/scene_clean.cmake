qor_bench(scene_clean SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_clean_bench.cpp LIBS scene_draw scene_lighting scene)
