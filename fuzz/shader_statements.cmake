qor_fuzzer(shader_statements SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_shader_statements.cpp LIBS render_shader)
