find_package(embree 3 REQUIRED)
qor_bench(editor_pick SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_pick_bench.cpp LIBS editor embree)
