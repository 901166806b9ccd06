qor_fuzzer(shader_driver SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_shader_driver.cpp LIBS render_shader)
