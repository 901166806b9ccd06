qor_fuzzer(model_obj SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_model_obj.cpp LIBS formats_models)
