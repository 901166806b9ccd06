qor_bench(player_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_startup_bench.cpp ${CMAKE_SOURCE_DIR}/tests/player/test_package.cpp
          LIBS player)
target_compile_definitions(bench_player_startup PRIVATE QOR_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(bench_player_startup QORPlayer)
# The floor, demo_direct, is built with the benchmarks as with the tests.
include(${CMAKE_SOURCE_DIR}/tests/player/demo_direct.cmake)
add_dependencies(bench_player_startup demo_direct)
