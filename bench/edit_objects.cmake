qor_bench(edit_objects SOURCES ${CMAKE_CURRENT_LIST_DIR}/edit_objects_bench.cpp LIBS scene_builtins)
