qor_bench(sleep_wake SOURCES ${CMAKE_CURRENT_LIST_DIR}/sleep_wake_bench.cpp LIBS scene_draw scene_lighting scene)
