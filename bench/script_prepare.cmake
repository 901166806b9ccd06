find_library(LUA54_LIBRARY NAMES lua5.4 REQUIRED)
find_path(LUA54_INCLUDE lua.h PATH_SUFFIXES lua5.4 REQUIRED)
qor_bench(script_prepare SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_script_prepare.cpp LIBS script_runtime script_native ${LUA54_LIBRARY})
target_include_directories(bench_script_prepare PRIVATE ${LUA54_INCLUDE})
