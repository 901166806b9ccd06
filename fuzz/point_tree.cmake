qor_fuzzer(point_tree SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_point_tree.cpp LIBS mesh)
