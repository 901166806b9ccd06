qor_bench(editor_outline SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_outline_bench.cpp LIBS editor platform_gl)
