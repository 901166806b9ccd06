qor_fuzzer(model_import SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_model_import.cpp LIBS formats_models)
