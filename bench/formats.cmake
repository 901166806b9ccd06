find_package(PNG REQUIRED)
qor_bench(formats SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_formats.cpp LIBS formats PNG::PNG)
