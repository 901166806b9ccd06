qor_fuzzer(object_fields SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_object_fields.cpp LIBS scene_builtins)
