# The demo scene drawn straight through the 3D API from the generator's
# meshes: the reference of the headless frame test and the floor of the
# demo-frame and start-up benchmarks, so both the tests and the benchmarks
# build it (in tests/player of the build folder, where both look for it).
include_guard(GLOBAL)
add_executable(demo_direct ${CMAKE_CURRENT_LIST_DIR}/demo_direct.cpp)
set_target_properties(demo_direct PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/player)
target_compile_options(demo_direct PRIVATE ${QOR_WARNINGS})
target_include_directories(demo_direct PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(demo_direct PRIVATE tools render_api platform_gl scene_builtins)
target_compile_definitions(demo_direct PRIVATE QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
