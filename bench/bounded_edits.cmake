qor_bench(bounded_edits SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bounded_edits_bench.cpp LIBS scene_builtins)
