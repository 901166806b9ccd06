find_package(PkgConfig REQUIRED)
pkg_check_modules(MAGICKPP REQUIRED IMPORTED_TARGET Magick++)
qor_bench(texture_tools SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/texture_tools_bench.cpp LIBS formats scene PkgConfig::MAGICKPP)
