qor_fuzzer(image_rescale SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_image_rescale.cpp LIBS formats)
