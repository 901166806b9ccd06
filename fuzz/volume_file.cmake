qor_fuzzer(volume_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_volume_file.cpp LIBS formats)
