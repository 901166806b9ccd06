qor_fuzzer(model_old SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_model_old.cpp LIBS formats_models)
