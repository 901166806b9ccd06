qor_bench(vertex_emulator SOURCES ${CMAKE_CURRENT_LIST_DIR}/vertex_emulator_bench.cpp LIBS render_shader)
target_compile_definitions(bench_vertex_emulator PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
