find_package(embree 3 REQUIRED)
qor_bench(lighting SOURCES ${CMAKE_CURRENT_LIST_DIR}/lighting_bench.cpp LIBS scene_draw scene_lighting scene embree)
