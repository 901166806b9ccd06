qor_fuzzer(forms SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_forms.cpp LIBS mesh_bsp)
