# The state record's test scene (tests/platform/gl/glstate_scene.h) is
# built on the GL tests' fixture, which includes GoogleTest.
find_package(GTest REQUIRED)
qor_fuzzer(gl_state SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_gl_state.cpp LIBS platform_gl GTest::gtest)
