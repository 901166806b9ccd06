qor_fuzzer(links_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_links_text.cpp LIBS scene)
