qor_fuzzer(image_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_image_files.cpp LIBS formats)
