qor_fuzzer(image_tools SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_image_tools.cpp LIBS formats)
