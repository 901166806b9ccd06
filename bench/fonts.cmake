qor_bench(fonts SOURCES ${CMAKE_CURRENT_LIST_DIR}/fonts_bench.cpp LIBS ui)
target_compile_definitions(bench_fonts PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
