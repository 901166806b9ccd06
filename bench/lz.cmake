find_package(ZLIB REQUIRED)
find_library(LIBDEFLATE_LIBRARY deflate REQUIRED)
qor_bench(lz SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_lz.cpp LIBS foundation ZLIB::ZLIB ${LIBDEFLATE_LIBRARY})
