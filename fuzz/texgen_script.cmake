qor_fuzzer(texgen_script SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_texgen_script.cpp LIBS formats)
