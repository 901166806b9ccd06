qor_bench(postload SOURCES ${CMAKE_CURRENT_LIST_DIR}/postload_bench.cpp LIBS scene_draw scene_lighting scene render_api platform_gl)
