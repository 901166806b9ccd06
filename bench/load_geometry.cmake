find_package(ZLIB REQUIRED)
find_library(LIBDEFLATE_LIBRARY deflate REQUIRED)
qor_bench(load_geometry SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_load_geometry.cpp LIBS scene_draw scene_lighting scene ZLIB::ZLIB ${LIBDEFLATE_LIBRARY})
