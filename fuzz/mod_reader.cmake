qor_fuzzer(mod_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_mod_reader.cpp LIBS sound_tracker)
