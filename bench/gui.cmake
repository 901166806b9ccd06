# The GUI frame beside Dear ImGui (libimgui-dev: the library with its
# OpenGL 3 back end, whose GL loader opens the system GL library itself).
find_path(QOR_IMGUI_INCLUDE imgui.h PATH_SUFFIXES imgui)
find_library(QOR_IMGUI_LIBRARY NAMES libimgui.a imgui)
find_library(QOR_STB_LIBRARY NAMES stb)  # ImGui's font atlas packs with stb
if(QOR_IMGUI_INCLUDE AND QOR_IMGUI_LIBRARY AND QOR_STB_LIBRARY)
  qor_bench(gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_bench.cpp
    LIBS ui platform_gl ${QOR_IMGUI_LIBRARY} ${QOR_STB_LIBRARY} ${CMAKE_DL_LIBS})
  target_include_directories(bench_gui PRIVATE ${QOR_IMGUI_INCLUDE})
  # The immediate interface and the windowing pass of scripts beside ImGui.
  qor_bench(gui_windowing SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_windowing_bench.cpp
    LIBS ui_builtins ui platform_gl ${QOR_IMGUI_LIBRARY} ${QOR_STB_LIBRARY} ${CMAKE_DL_LIBS})
  target_include_directories(bench_gui_windowing PRIVATE ${QOR_IMGUI_INCLUDE})
else()
  message(STATUS "libimgui-dev not found: bench_gui and bench_gui_windowing are not built")
endif()
