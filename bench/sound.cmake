find_package(PkgConfig REQUIRED)
pkg_check_modules(QOR_STB REQUIRED IMPORTED_TARGET stb)
qor_bench(sound SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sound_bench.cpp LIBS sound scene_draw scene_lighting scene PkgConfig::QOR_STB)
