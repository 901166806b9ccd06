qor_bench(video_frames SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/video_frames_bench.cpp LIBS formats foundation)
