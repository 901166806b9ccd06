qor_fuzzer(model_asc SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_model_asc.cpp LIBS formats_models)
