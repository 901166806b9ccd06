# Shared build settings and the two helpers every folder uses:
#   qor_library(<folder> SOURCES ... [LIBS ...] [ALONE ...] [BATCHES ... / ...])  one static library per folder
#   qor_test(<folder> SOURCES ... [LIBS ...])     one GoogleTest binary per library

set(QOR_WARNINGS -Wall -Wextra)
# GCC 12 reports overlapping copies inside libstdc++'s own inlined string
# concatenation at -O3 (a compiler false positive, mended in GCC 13).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QOR_WARNINGS -Wno-restrict)
endif()
if(QOR_WERROR)
  list(APPEND QOR_WARNINGS -Werror)
endif()

if(QOR_SANITIZE OR QOR_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # GCC names the address sanitizer with a predefined macro that clang 14
  # lacks; the tests that size their inputs by it see the same under both.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_definitions(__SANITIZE_ADDRESS__=1)
  endif()
endif()

if(QOR_TSAN)
  if(QOR_SANITIZE OR QOR_FUZZ)
    message(FATAL_ERROR "QOR_TSAN cannot share a build with QOR_SANITIZE or QOR_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The libFuzzer harnesses: the libraries and the harnesses are instrumented
# for coverage so that the harnesses can steer. Undefined behaviour stops a
# harness like a crash, so a finding fails the run instead of scrolling past
# as a message. In a build that also holds the tests (CI's sanitizer build)
# the tests link the same libraries, whose coverage hooks then do nothing:
# there only the edge counters the harnesses steer by are on, which cost
# the tests some 5 %; the comparison tracing of a fuzz-only build, which
# finds magic values sooner in long runs, made some tests twice as slow.
set(QOR_COVERAGE_OPTIONS "")
if(QOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QOR_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  if(QOR_TESTS)
    set(QOR_COVERAGE_OPTIONS -fsanitize-coverage=inline-8bit-counters,pc-table)
  else()
    set(QOR_COVERAGE_OPTIONS -fsanitize=fuzzer-no-link)
  endif()
endif()

# Tests that draw through the system GL driver: its worker threads make the
# leak checker's stop-the-world crash at exit, and its leaks come from a
# driver module unloaded by then, so those tests run without leak checking
# (the address and undefined-behaviour checks stay on, but for the one
# fault of the driver's that tools/asan.supp names).
set(QOR_GL_TEST_PROPERTIES "")
if(QOR_SANITIZE OR QOR_FUZZ)
  set(QOR_GL_TEST_PROPERTIES ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:suppressions=${CMAKE_SOURCE_DIR}/tools/asan.supp")
endif()

# GL suites of a test binary run this many at a time in one process
# (qor_test's GL_TESTS): each process pays the EGL context, the driver's
# start and the code it generates for its first draws, about 0.4 s in
# Release. Eight saves seven starts in eight; the suites that take 7 s or
# more alone under the sanitizers run alone (GL_SOLO), and the dearest
# shared process then takes some 7 s in Release and 13 s under the
# sanitizers on one core, well inside the 30 s and 60 s a test may take.
# The thread checker's leg picks its suites by their names
# (tools/run-tsan.sh): there each keeps a process of its own.
# QOR_GL_BUNDLE=1 gives every suite a process of its own in any build.
set(QOR_GL_BUNDLE "" CACHE STRING "GL test suites run in one process (empty: 8, 1 in a QOR_TSAN build)")
# qor_suites_per_process(<var> <setting>): the setting, or 8 when it is
# empty (1 in a thread-checker build).
function(qor_suites_per_process var setting)
  if(setting STREQUAL "")
    if(QOR_TSAN)
      set(setting 1)
    else()
      set(setting 8)
    endif()
  endif()
  set(${var} ${setting} PARENT_SCOPE)
endfunction()
qor_suites_per_process(QOR_GL_SUITES_PER_PROCESS "${QOR_GL_BUNDLE}")

# The other suites share processes the same way: a test process pays the
# binary's loading and static set-up, a scene's first initialisation and a
# peer interpreter, which for most suites cost more than their cases (some
# 0.05 s in Release and 0.1 s under the sanitizers a process, over about
# 900 processes). Suites that ran long alone (over 1.2 s in a two-core
# Release run or 4.8 s under the sanitizers), listed in
# tools/ctest-costs/long-suites.txt, keep a process of their own, so that
# eight short ones stay well inside a test's 30 s (60 s under the
# sanitizers).
# QOR_SUITE_BUNDLE=1 gives every suite a process of its own again.
set(QOR_SUITE_BUNDLE "" CACHE STRING "Non-GL test suites run in one process (empty: 8, 1 in a QOR_TSAN build)")
qor_suites_per_process(QOR_SUITES_PER_PROCESS "${QOR_SUITE_BUNDLE}")

# qor_long_suites(<var> <folder>): the suites of the folder that keep a
# process of their own (tools/ctest-costs/long-suites.txt).
function(qor_long_suites var folder)
  get_property(have GLOBAL PROPERTY QOR_LONG_SUITES_READ)
  if(NOT have)
    set(list_file "${CMAKE_SOURCE_DIR}/tools/ctest-costs/long-suites.txt")
    file(STRINGS "${list_file}" long REGEX "^[^#]")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
    set_property(GLOBAL PROPERTY QOR_LONG_SUITES "${long}")
    set_property(GLOBAL PROPERTY QOR_LONG_SUITES_READ ON)
  endif()
  get_property(long GLOBAL PROPERTY QOR_LONG_SUITES)
  set(out "")
  foreach(entry IN LISTS long)
    if(entry MATCHES "^${folder}/([A-Za-z0-9_]+)$")
      list(APPEND out "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# Test sources build with the libraries' warnings but four. GCC 12 reports
# out-of-bounds copies inside libstdc++'s own inlined string concatenation
# at -O2 (a compiler false positive), and tests build many such strings.
# In a unity batch a test file is an included file, and GCC then reports
# every test of a fixture from the file's anonymous namespace as a class
# whose base has internal linkage (subobject-linkage): a warning meant for
# headers that several translation units include, never the case here.
set(QOR_TEST_WARNINGS ${QOR_WARNINGS})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND QOR_TEST_WARNINGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
    -Wno-subobject-linkage)
endif()

# Compile options of the test sources alone (the test binaries and the
# helpers and precompiled header they share), after the build type's own:
# the engine libraries keep the build's options, as they are what the tests
# check. CI's Release and thread-checker legs pass "-O1 -g0": most of a test
# binary's run time is in the libraries, and the test sources, a large share
# of what those legs compile, cost about half as much at -O1 as at -O3.
set(QOR_TEST_FLAGS "" CACHE STRING "Extra compile options of the test sources")
separate_arguments(QOR_TEST_OPTIONS UNIX_COMMAND "${QOR_TEST_FLAGS}")
list(PREPEND QOR_TEST_OPTIONS ${QOR_TEST_WARNINGS})
# CI's sanitizer leg passes "-O0": there clang's -O1 with the sanitizers
# made a test source about 3.5 times dearer to compile than -O0. The sources
# whose tests spend their time in the test's own code, mostly a peer
# library's templates compiled into the test (CGAL's exact solids and
# meshes), are named in qor_test's PEER_SOURCES and take QOR_TEST_PEER_FLAGS
# after those ("-O1" in that leg): at -O0 their comparisons ran several
# times as long.
set(QOR_TEST_PEER_FLAGS "" CACHE STRING "Extra compile options of the test sources named PEER_SOURCES")
separate_arguments(QOR_TEST_PEER_OPTIONS UNIX_COMMAND "${QOR_TEST_PEER_FLAGS}")

# The peer sources (qor_test's PEER_SOURCES, the CGAL peer library, the
# benchmarks that compile CGAL) take 1 to 1.8 GB each to compile in a test
# build and up to 2.9 GB with debug information, where an engine source
# takes a few hundred MB: a build that starts one compile per core runs out
# of memory on a machine of 1.5 GB a core once several of them meet. Ninja
# runs them in a pool of their own, one job per 3 GB of the memory free at
# configure time (at least one); QOR_PEER_JOBS sets the size by hand.
set(QOR_PEER_JOBS "" CACHE STRING "Peer sources compiled at a time (empty: one per 3 GB of free memory)")
if(QOR_PEER_JOBS)
  set(qor_peer_jobs ${QOR_PEER_JOBS})
else()
  cmake_host_system_information(RESULT qor_free_mb QUERY AVAILABLE_PHYSICAL_MEMORY)
  math(EXPR qor_peer_jobs "${qor_free_mb} / 3072")
  if(qor_peer_jobs LESS 1)
    set(qor_peer_jobs 1)
  endif()
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS qor_peer=${qor_peer_jobs})
message(STATUS "Peer sources compile ${qor_peer_jobs} at a time (pool qor_peer)")

# qor_unity(<target> <alone...>): the target's sources compile in batches
# (QOR_UNITY). The alone sources are those whose file-scope names (helpers,
# constants, types, macros) are also defined by another source of the
# target; they compile on their own.
# qor_unity(<target> <alone...> [BATCHES <source...> / <source...> / ...]):
# BATCHES lists further batches by hand, each ended by "/", made of sources
# that share no file-scope name (tools/unity-groups.py forms and checks
# them); the other sources then fall into batches of QOR_UNITY_BATCH in the
# order the target lists them, as without BATCHES.
function(qor_unity target)
  cmake_parse_arguments(ARG "" "" "BATCHES" ${ARGN})
  set(alone ${ARG_UNPARSED_ARGUMENTS})
  if(NOT QOR_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QOR_UNITY_BATCH})
  if(alone)
    set_source_files_properties(${alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  if(NOT ARG_BATCHES)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  set(listed)
  set(group 0)
  foreach(source IN LISTS ARG_BATCHES)
    if(source STREQUAL "/")
      math(EXPR group "${group} + 1")
    else()
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "x${group}")
      get_filename_component(full ${source} ABSOLUTE)
      list(APPEND listed ${full})
    endif()
  endforeach()
  foreach(source IN LISTS alone)
    get_filename_component(full ${source} ABSOLUTE)
    list(APPEND listed ${full})
  endforeach()
  get_target_property(sources ${target} SOURCES)
  set(count 0)
  foreach(source IN LISTS sources)
    get_filename_component(full ${source} ABSOLUTE)
    if(NOT full IN_LIST listed AND source MATCHES "\\.(cpp|cc|cxx)$")
      math(EXPR batch "${count} / ${QOR_UNITY_BATCH}")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "b${batch}")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
endfunction()

# Turns "render/api" into "render_api".
function(qor_target_name out folder)
  string(REPLACE "/" "_" name "${folder}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# The standard headers most engine sources include, precompiled once for
# every library (QOR_LIB_PCH): some nine tenths of what a library's batch
# parses are system headers, and a source compiled on its own (the ALONE
# lists) parses them all for a few hundred lines of its own. One header
# serves all libraries, since they compile with the same options; a target
# of its own makes it with those options and nothing else, so that no
# library's macros are in it (clang refuses a header made with a macro its
# user lacks). The compiler-cache handling is the test header's
# (tests/support/CMakeLists.txt): clang's header without the headers' times,
# naming its source through the build folder as CMake names it, so that
# every clone reuses it.
# GCC before 13 drops the "#pragma GCC diagnostic" states of a precompiled
# header, among them libstdc++'s own silencing of three flow warnings inside
# its string code, which then misfire on every string concatenation the
# optimiser inlines: with the header those three are off for the libraries.
# So it is off by default: a developer's build and CI's Release leg (with
# -Werror) check the libraries with every warning and compile each source
# with the includes it names; the sanitizer and thread-checker legs, whose
# checks are at run time, turn it on.
option(QOR_LIB_PCH "Precompile the common standard headers of the libraries" OFF)
set(QOR_LIB_PCH_HEADERS <algorithm> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <functional> <memory> <mutex> <string> <unordered_map> <utility> <vector>)
set(QOR_LIB_OPTIONS ${QOR_WARNINGS} ${QOR_COVERAGE_OPTIONS})
if(QOR_LIB_PCH)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND QOR_LIB_OPTIONS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  add_library(qor_library_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/library_pch.cpp)
  target_compile_options(qor_library_pch PRIVATE ${QOR_LIB_OPTIONS})
  target_precompile_headers(qor_library_pch PRIVATE ${QOR_LIB_PCH_HEADERS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(qor_library_pch PRIVATE "SHELL:-Xclang -fno-pch-timestamp"
      "SHELL:-working-directory ${CMAKE_BINARY_DIR}")
  endif()
endif()

function(qor_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRIVATE_LIBS;ALONE;BATCHES" ${ARGN})
  qor_target_name(target ${folder})
  add_library(${target} STATIC ${ARG_SOURCES})
  qor_unity(${target} ${ARG_ALONE} BATCHES ${ARG_BATCHES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${QOR_LIB_OPTIONS})
  if(QOR_LIB_PCH)
    target_precompile_headers(${target} REUSE_FROM qor_library_pch)
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# Tests of a folder are named "<folder>/<Suite>" in CTest, one process per
# suite (cmake/gtest_suites.cmake).
# GL_TESTS: a GoogleTest filter of the binary's suites that draw through the
# GL driver ("*": all of them); those run with QOR_GL_TEST_PROPERTIES, the
# others as usual, and QOR_GL_BUNDLE of them (8) share a process,
# "<folder>/<A>+<B>+...".
# SOLO: other suites that keep a process of their own whatever their
# recorded time (QOR_SUITE_BUNDLE above).
# GL_SOLO: GL suites that keep a process of their own: those that run long
# alone, and those tools pick by name (tools/stress-loop.sh).
# PER_CASE: one process per case instead, for tests that each need a fresh
# process.
# TSAN_SOURCES: in a thread-checker build (QOR_TSAN) the binary is made of
# these sources alone: those holding the suites that tools/run-tsan.sh runs
# from it. The other sources are compiled and run by the other builds.
# SPLIT: suites whose cases run long and cheap to set up: one process per
# case of those, so that CTest can run them side by side.
# ALONE: sources compiled on their own (qor_unity), optionally followed by
# BATCHES and hand batches, each ended by "/", as qor_library takes them.
# PEER_SOURCES: sources (also listed in SOURCES) whose tests spend their time
# in the test's own code; they take QOR_TEST_PEER_FLAGS after the others'
# options. They compile on their own in every build, so that the unity
# batches are the same whatever the flags, and without the shared
# precompiled header once their options differ from those it was made with.
# They make a target of their own, tests_<folder>_peers, whose compiles run in
# the qor_peer pool: what a folder's CMakeLists.txt adds to the binary after
# qor_test (include folders, definitions) that a peer source needs, it adds
# to that target too.
function(qor_test folder)
  cmake_parse_arguments(ARG "PER_CASE" "GL_TESTS" "SOURCES;LIBS;PROPERTIES;SPLIT;ALONE;TSAN_SOURCES;PEER_SOURCES;GL_SOLO;SOLO" ${ARGN})
  qor_target_name(target ${folder})
  set(exe tests_${target})
  if(QOR_TSAN AND ARG_TSAN_SOURCES)
    set(ARG_SOURCES ${ARG_TSAN_SOURCES})
  endif()
  # The peer sources of the sources built (a thread-checker build may leave
  # some out) compile in a target of their own, whose compiles run in the
  # qor_peer pool; the binary links their objects.
  set(peer_sources "")
  foreach(source IN LISTS ARG_PEER_SOURCES)
    get_filename_component(peer ${source} ABSOLUTE)
    set(kept "")
    foreach(listed IN LISTS ARG_SOURCES)
      get_filename_component(full ${listed} ABSOLUTE)
      if(full STREQUAL peer)
        list(APPEND peer_sources ${listed})
      else()
        list(APPEND kept ${listed})
      endif()
    endforeach()
    set(ARG_SOURCES ${kept})
  endforeach()
  add_executable(${exe} ${ARG_SOURCES})
  qor_unity(${exe} ${ARG_ALONE})
  set(parts ${exe})
  if(peer_sources)
    add_library(${exe}_peers OBJECT ${peer_sources})
    set_target_properties(${exe}_peers PROPERTIES JOB_POOL_COMPILE qor_peer)
    if(QOR_TEST_PEER_OPTIONS)
      target_compile_options(${exe}_peers PRIVATE ${QOR_TEST_OPTIONS} ${QOR_TEST_PEER_OPTIONS})
    else()
      target_compile_options(${exe}_peers PRIVATE ${QOR_TEST_OPTIONS})
      if(QOR_TEST_PCH)
        target_precompile_headers(${exe}_peers REUSE_FROM qor_test_support)
      endif()
    endif()
    target_link_libraries(${exe} PRIVATE ${exe}_peers)
    list(APPEND parts ${exe}_peers)
  endif()
  target_compile_options(${exe} PRIVATE ${QOR_TEST_OPTIONS})
  # The GoogleTest headers precompiled once for every test binary
  # (tests/support/CMakeLists.txt).
  if(QOR_TEST_PCH)
    target_precompile_headers(${exe} REUSE_FROM qor_test_support)
  endif()
  foreach(part IN LISTS parts)
    target_include_directories(${part} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${part} PRIVATE ${target} ${ARG_LIBS} qor_test_support GTest::gtest GTest::gtest_main)
    target_compile_definitions(${part} PRIVATE
      QOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QOR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  endforeach()
  # Each test carries its folder as a label: "ctest -L '^scene$'" runs one
  # library's tests (tools/run-tests.sh --only scene).
  set(props ${ARG_PROPERTIES} LABELS ${folder})
  if(ARG_PER_CASE)
    # One process per case: "<folder>/<Suite>.<Case>".
    gtest_discover_tests(${exe}
      TEST_PREFIX "${folder}/"
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ${props})
  else()
    qor_long_suites(long ${folder})
    if(NOT ARG_GL_TESTS)
      qor_add_test_suites(${exe} "${folder}/" ${CMAKE_CURRENT_BINARY_DIR} ""
        SPLIT ${ARG_SPLIT} BUNDLE ${QOR_SUITES_PER_PROCESS} SOLO ${ARG_SOLO} LONG ${long} PROPERTIES ${props})
    else()
      if(NOT ARG_GL_TESTS STREQUAL "*")
        qor_add_test_suites(${exe} "${folder}/" ${CMAKE_CURRENT_BINARY_DIR} "-${ARG_GL_TESTS}"
          SPLIT ${ARG_SPLIT} BUNDLE ${QOR_SUITES_PER_PROCESS} SOLO ${ARG_SOLO} LONG ${long} PROPERTIES ${props})
      endif()
      qor_add_test_suites(${exe} "${folder}/" ${CMAKE_CURRENT_BINARY_DIR} "${ARG_GL_TESTS}"
        SPLIT ${ARG_SPLIT} BUNDLE ${QOR_GL_SUITES_PER_PROCESS} SOLO ${ARG_GL_SOLO}
        PROPERTIES ${props} ${QOR_GL_TEST_PROPERTIES})
    endif()
  endif()
endfunction()

# qor_sanitizer_quiet(<sources...>): test sources on which GCC's flow
# warnings (maybe-uninitialized, format-truncation) misfire only in the
# sanitizer build at -O1, where the instrumentation blurs the value ranges
# they judge by; the Release build checks the same sources with them on.
# They compile on their own in every build, so that the unity batches are
# the same in all of them (a source with options of its own leaves its
# batch).
function(qor_sanitizer_quiet)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  if(QOR_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-maybe-uninitialized -Wno-format-truncation)
  endif()
endfunction()

# A libFuzzer harness: qor_fuzzer(<name> SOURCES ... LIBS ...)
function(qor_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_compile_options(fuzz_${name} PRIVATE ${QOR_WARNINGS} ${QOR_COVERAGE_OPTIONS})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY QOR_FUZZERS fuzz_${name})
endfunction()

# A Google Benchmark program: qor_bench(<name> SOURCES ... LIBS ...
# [SMOKE_ARGS ...]). With the tests on, the program is also a CTest entry
# (bench/<name>, label bench) that runs it once in its smoke mode
# (bench/smoke.h: a small input, its results checked against its peer's,
# no time judged), with SMOKE_ARGS on its command line.
function(qor_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;SMOKE_ARGS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(bench_${name} ${ARG_SOURCES})
  target_compile_options(bench_${name} PRIVATE ${QOR_WARNINGS})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  # A benchmark that compiles CGAL's templates compiles in the peer pool.
  if("CGAL::CGAL" IN_LIST ARG_LIBS)
    set_target_properties(bench_${name} PROPERTIES JOB_POOL_COMPILE qor_peer)
  endif()
  if(QOR_TESTS)
    add_test(NAME bench/${name} COMMAND bench_${name} ${ARG_SMOKE_ARGS}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(bench/${name} PROPERTIES LABELS bench ENVIRONMENT QOR_BENCH_SMOKE=1 TIMEOUT 300)
  endif()
endfunction()
