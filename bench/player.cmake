qor_bench(player SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp ${CMAKE_SOURCE_DIR}/tests/player/test_package.cpp
          LIBS player)
