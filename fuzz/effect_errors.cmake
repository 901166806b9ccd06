qor_fuzzer(effect_errors SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_effect_errors.cpp LIBS render_api)
