qor_fuzzer(gui_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_gui_text.cpp LIBS ui)
