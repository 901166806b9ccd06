qor_fuzzer(object_buffer SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_object_buffer.cpp LIBS net_builtins)
