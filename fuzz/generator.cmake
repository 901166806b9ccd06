qor_fuzzer(generator SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_generator.cpp LIBS mesh_editing)
