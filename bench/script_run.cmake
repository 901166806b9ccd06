qor_bench(script_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_script_run.cpp LIBS script_runtime ${LUA54_LIBRARY})
target_include_directories(bench_script_run PRIVATE ${LUA54_INCLUDE})
if(TARGET script_native)
  target_link_libraries(bench_script_run PRIVATE script_native)
  target_compile_definitions(bench_script_run PRIVATE QOR_HAVE_NATIVE=1)
endif()
# LuaJIT on the same Lua texts, in its own process: its lua_* symbols are
# those of Lua 5.1 and clash with Lua 5.4's.
find_library(LUAJIT_LIBRARY NAMES luajit-5.1 REQUIRED)
find_path(LUAJIT_INCLUDE luajit.h PATH_SUFFIXES luajit-2.1 REQUIRED)
qor_bench(script_luajit SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_script_luajit.cpp LIBS ${LUAJIT_LIBRARY})
target_include_directories(bench_script_luajit PRIVATE ${LUAJIT_INCLUDE})
# bench_script_run runs it afterwards to print its times beside the others.
add_dependencies(bench_script_run bench_script_luajit)
target_compile_definitions(bench_script_run PRIVATE QOR_LUAJIT_BENCH="$<TARGET_FILE:bench_script_luajit>")
# The secondary-scene call's figure joins the whole-process table.
# (bench_secondary_call is declared in secondary_call.cmake, read after this
# file: both names are resolved when the build is generated.)
add_dependencies(bench_script_run bench_secondary_call)
target_compile_definitions(bench_script_run PRIVATE QOR_SECONDARY_BENCH="$<TARGET_FILE:bench_secondary_call>")
# The shared programs through qorscript and the two interpreters, as whole
# processes (bench/script_host_programs.cpp).
target_sources(bench_script_run PRIVATE ${CMAKE_CURRENT_LIST_DIR}/script_host_programs.cpp)
get_filename_component(QOR_BENCH_SCRIPTS_DEFAULT ${CMAKE_SOURCE_DIR}/../shared/bench-scripts ABSOLUTE)
set(QOR_BENCH_SCRIPTS ${QOR_BENCH_SCRIPTS_DEFAULT} CACHE PATH "The shared script benchmark programs (NAME.qs, NAME.lua)")
find_program(QOR_LUA54_PROGRAM NAMES lua5.4)
find_program(QOR_LUAJIT_PROGRAM NAMES luajit)
foreach(var QOR_LUA54_PROGRAM QOR_LUAJIT_PROGRAM)
  if(NOT ${var})
    set(${var} "")
  endif()
endforeach()
add_dependencies(bench_script_run qorscript)
target_compile_definitions(bench_script_run PRIVATE QOR_QORSCRIPT="$<TARGET_FILE:qorscript>"
  QOR_BENCH_SCRIPTS="${QOR_BENCH_SCRIPTS}" QOR_LUA54_PROGRAM="${QOR_LUA54_PROGRAM}"
  QOR_LUAJIT_PROGRAM="${QOR_LUAJIT_PROGRAM}")
