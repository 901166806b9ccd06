qor_fuzzer(font_strip SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_font_strip.cpp LIBS ui)
