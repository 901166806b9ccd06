qor_fuzzer(sound_wav SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_sound_wav.cpp LIBS sound)
