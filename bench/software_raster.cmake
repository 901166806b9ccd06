qor_bench(software_raster SOURCES ${CMAKE_CURRENT_LIST_DIR}/software_raster_bench.cpp LIBS render_software platform_gl)
