qor_bench(editor_tools SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_tools_bench.cpp LIBS editor platform_gl)
target_compile_definitions(bench_editor_tools PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
