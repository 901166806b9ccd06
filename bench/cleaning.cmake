find_package(embree 3 REQUIRED)
qor_bench(cleaning SOURCES ${CMAKE_CURRENT_LIST_DIR}/cleaning_bench.cpp LIBS mesh_toolbox embree)
target_compile_definitions(bench_cleaning PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
