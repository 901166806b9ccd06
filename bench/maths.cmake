qor_bench(maths SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_maths.cpp LIBS foundation)
