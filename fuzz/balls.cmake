qor_fuzzer(balls SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_balls.cpp LIBS physics)
