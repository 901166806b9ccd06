qor_fuzzer(light_bsp SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_light_bsp.cpp LIBS mesh_bsp)
