qor_bench(preview SOURCES ${CMAKE_CURRENT_LIST_DIR}/preview_bench.cpp ${CMAKE_SOURCE_DIR}/tests/player/test_package.cpp
          LIBS player)
