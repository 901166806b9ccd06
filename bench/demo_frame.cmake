qor_bench(demo_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/demo_frame_bench.cpp ${CMAKE_SOURCE_DIR}/tests/player/test_package.cpp
          LIBS player tools)
target_compile_definitions(bench_demo_frame PRIVATE QOR_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(bench_demo_frame QORPlayer)
# The floor, demo_direct, is built with the benchmarks as with the tests.
include(${CMAKE_SOURCE_DIR}/tests/player/demo_direct.cmake)
add_dependencies(bench_demo_frame demo_direct)
