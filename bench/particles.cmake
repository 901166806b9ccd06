qor_bench(particles SOURCES ${CMAKE_CURRENT_LIST_DIR}/particles_bench.cpp LIBS effects)
target_compile_definitions(bench_particles PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
