qor_fuzzer(sound_ogg SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_sound_ogg.cpp LIBS sound)
