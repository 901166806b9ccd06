qor_fuzzer(mesh_script SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mesh_script.cpp LIBS mesh_bsp)
