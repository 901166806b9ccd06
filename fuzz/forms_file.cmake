qor_fuzzer(forms_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_forms_file.cpp LIBS formats)
