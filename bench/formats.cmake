find_package(PNG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2>=2.5)
qor_bench(formats SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_formats.cpp LIBS formats PNG::PNG PkgConfig::OPENJP2)
