find_library(LUA54_LIBRARY NAMES lua5.4 REQUIRED)
find_path(LUA54_INCLUDE lua.h PATH_SUFFIXES lua5.4 REQUIRED)
qor_bench(secondary_call SOURCES ${CMAKE_CURRENT_LIST_DIR}/secondary_call_bench.cpp LIBS scene_builtins_physics scene_draw scene_lighting scene ${LUA54_LIBRARY})
target_include_directories(bench_secondary_call PRIVATE ${LUA54_INCLUDE})
