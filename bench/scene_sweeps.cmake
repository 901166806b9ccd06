qor_bench(scene_sweeps SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_sweeps_bench.cpp LIBS scene_draw scene_lighting scene platform_gl)
