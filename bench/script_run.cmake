qor_bench(script_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_script_run.cpp LIBS script_runtime ${LUA54_LIBRARY})
target_include_directories(bench_script_run PRIVATE ${LUA54_INCLUDE})
