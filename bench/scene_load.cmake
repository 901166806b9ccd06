find_package(ZLIB REQUIRED)
find_library(LIBDEFLATE_LIBRARY deflate REQUIRED)
qor_bench(scene_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_scene_load.cpp LIBS scene_draw scene_lighting scene ZLIB::ZLIB ${LIBDEFLATE_LIBRARY})
