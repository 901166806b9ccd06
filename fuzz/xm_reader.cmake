qor_fuzzer(xm_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xm_reader.cpp LIBS sound_tracker)
