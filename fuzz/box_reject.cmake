qor_fuzzer(box_reject SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_box_reject.cpp LIBS physics)
