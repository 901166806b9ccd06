qor_fuzzer(bank_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_bank_file.cpp LIBS mesh_toolbox)
