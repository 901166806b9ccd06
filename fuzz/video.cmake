qor_fuzzer(video SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_video.cpp LIBS formats)
