qor_fuzzer(jpeg2000 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_jpeg2000.cpp LIBS formats)
