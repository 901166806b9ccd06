qor_fuzzer(png SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_png.cpp LIBS formats)
