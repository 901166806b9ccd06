qor_fuzzer(model_chunked SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_model_chunked.cpp LIBS formats_models)
