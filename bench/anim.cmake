qor_bench(anim SOURCES ${CMAKE_CURRENT_LIST_DIR}/anim_bench.cpp LIBS scene_draw scene_lighting scene)
