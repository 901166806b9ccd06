qor_bench(scene_shadows SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_shadows_bench.cpp LIBS scene_draw scene_lighting scene platform_gl)
