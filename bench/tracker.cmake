find_library(QOR_BENCH_XMP xmp REQUIRED)
qor_bench(tracker SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tracker_bench.cpp LIBS sound_tracker ${QOR_BENCH_XMP})
target_compile_definitions(bench_tracker PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
