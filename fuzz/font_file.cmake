qor_fuzzer(font_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_font_file.cpp LIBS ui)
