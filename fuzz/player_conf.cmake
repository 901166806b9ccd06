qor_fuzzer(player_conf SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_player_conf.cpp LIBS player)
