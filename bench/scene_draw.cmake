qor_bench(scene_draw SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_draw_bench.cpp LIBS scene_draw scene_lighting scene platform_gl)
