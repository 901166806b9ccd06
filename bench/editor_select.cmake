qor_bench(editor_select SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_select_bench.cpp LIBS editor)
