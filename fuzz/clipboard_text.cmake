qor_fuzzer(clipboard_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_clipboard_text.cpp LIBS editor)
