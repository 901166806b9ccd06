qor_bench(script_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_script_search.cpp LIBS script_runtime ${LUA54_LIBRARY})
target_include_directories(bench_script_search PRIVATE ${LUA54_INCLUDE})
