qor_fuzzer(gif SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_gif.cpp LIBS formats)
