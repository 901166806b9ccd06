qor_fuzzer(sleep_mesh SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_sleep_mesh.cpp LIBS mesh)
