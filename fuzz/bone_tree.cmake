qor_fuzzer(bone_tree SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_bone_tree.cpp LIBS animation)
