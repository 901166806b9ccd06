qor_bench(script_draw SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_draw_bench.cpp LIBS scene_builtins_physics platform_gl)
