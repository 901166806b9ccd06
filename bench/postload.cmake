qor_bench(postload SOURCES ${CMAKE_CURRENT_LIST_DIR}/postload_bench.cpp LIBS scene render_api platform_gl)
