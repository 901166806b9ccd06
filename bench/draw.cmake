qor_bench(draw SOURCES ${CMAKE_CURRENT_LIST_DIR}/draw_bench.cpp LIBS render_api platform_gl)
