qor_fuzzer(msl SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_msl.cpp LIBS platform_gl)
