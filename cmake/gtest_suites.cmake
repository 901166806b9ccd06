# Registers a GoogleTest binary's tests with CTest one suite at a time:
# "<folder>/<Suite>" runs every case of the suite in one process. A process
# per case would pay the binary's set-up (a GL context, the built-in effects,
# a scene) once per case, which cost more than the cases themselves.
# Suites whose cases each run long and set up little are named in SPLIT:
# their cases are tests of their own, "<folder>/<Suite>.<Case>", which CTest
# runs side by side.
# Suites that draw through the GL driver pay more still at a process's
# start (the EGL context, the driver's code generated for its first draws),
# so those run BUNDLE at a time: consecutive suites in listing order share
# one process, "<folder>/<A>+<B>+<C>" with the filter "A.*:B.*:C.*". Suites
# named in SOLO (long ones, and those a tool picks by name) or in LONG (the
# same, from recorded times, so not checked against the binary's list) keep
# a process of their own, as do SPLIT suites' cases; either ends the bundle
# before it.
#
# At configure time, qor_add_test_suites writes a small file that CTest reads
# before it runs anything; that file lists the suites of the built binary and
# adds one test for each suite or bundle (see qor_register_suites below).

set(QOR_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# qor_add_test_suites(<exe> <prefix> <workdir> <filter> [SPLIT <suites...>]
#                     [BUNDLE <n>] [SOLO <suites...>] [LONG <suites...>]
#                     [PROPERTIES <properties...>])
# filter: a GoogleTest filter choosing the suites (empty for all).
# BUNDLE: the most suites one process runs (1, the default: one each).
function(qor_add_test_suites exe prefix workdir filter)
  cmake_parse_arguments(ARG "" "BUNDLE" "SPLIT;SOLO;LONG;PROPERTIES" ${ARGN})
  if(NOT ARG_BUNDLE)
    set(ARG_BUNDLE 1)
  endif()
  if(NOT ARG_BUNDLE MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "qor_add_test_suites: BUNDLE '${ARG_BUNDLE}' is not a count of suites")
  endif()
  string(MAKE_C_IDENTIFIER "${prefix}${filter}" key)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_${key}_suites.cmake")
  # Lists travel as one bracket argument each, split again in CTest.
  set(props_text "${ARG_PROPERTIES}")
  set(split_text "${ARG_SPLIT}")
  set(solo_text "${ARG_SOLO}")
  set(long_text "${ARG_LONG}")
  file(GENERATE OUTPUT "${file}" CONTENT
"include([==[${QOR_GTEST_SUITES_SCRIPT}]==])
qor_register_suites([==[$<TARGET_FILE:${exe}>]==] [==[${prefix}]==] [==[${workdir}]==] [==[${filter}]==] [==[${props_text}]==] [==[${split_text}]==] ${ARG_BUNDLE} [==[${solo_text}]==] [==[${long_text}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# Runs in CTest: adds the test of the suites gathered in _qor_bundle (one
# process for them all) and empties the list.
macro(_qor_add_bundle)
  list(LENGTH _qor_bundle _qor_count)
  if(_qor_count GREATER 0)
    string(REPLACE ";" "+" _qor_name "${_qor_bundle}")
    string(REPLACE ";" ".*:" _qor_filter "${_qor_bundle}")
    add_test("${_qor_prefix}${_qor_name}" "${_qor_exe}" "--gtest_filter=${_qor_filter}.*")
    set_tests_properties("${_qor_prefix}${_qor_name}" PROPERTIES WORKING_DIRECTORY "${_qor_workdir}" ${_qor_props})
    set(_qor_bundle "")
  endif()
endmacro()

# Runs in CTest: lists the binary's suites and adds a test for each suite,
# for each bundle of up to `bundle` suites, or for each case of a suite in
# split_text.
macro(qor_register_suites exe prefix workdir filter props_text split_text bundle solo_text long_text)
  set(_qor_exe "${exe}")
  set(_qor_prefix "${prefix}")
  set(_qor_workdir "${workdir}")
  set(_qor_props "${props_text}")
  set(_qor_split "${split_text}")
  set(_qor_solo "${solo_text}")
  set(_qor_alone ${solo_text} ${long_text})
  set(_qor_bundle "")
  set(_qor_list_args --gtest_list_tests)
  if(NOT "${filter}" STREQUAL "")
    list(APPEND _qor_list_args "--gtest_filter=${filter}")
  endif()
  if(NOT EXISTS "${exe}")
    add_test("${prefix}NOT_BUILT" "${exe}")
  else()
    execute_process(COMMAND "${exe}" ${_qor_list_args}
      WORKING_DIRECTORY "${workdir}" OUTPUT_VARIABLE _qor_out RESULT_VARIABLE _qor_rc)
    if(NOT _qor_rc EQUAL 0)
      # A binary that cannot list its tests fails as one test.
      add_test("${prefix}LIST_FAILED" "${exe}" --gtest_list_tests)
    else()
      string(REPLACE "\n" ";" _qor_lines "${_qor_out}")
      set(_qor_suite "")
      set(_qor_per_case OFF)
      foreach(_qor_line IN LISTS _qor_lines)
        # Suite lines start in the first column and end their name with a
        # dot: "Suite." or "Prefix/Suite/0.  # TypeParam = ...". Case lines
        # are indented: "  Case" or "  Case/0  # GetParam() = ...".
        if(_qor_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
          set(_qor_suite "${CMAKE_MATCH_1}")
          # list(FIND), not IN_LIST: CTest reads this file without the
          # project's policy settings.
          list(FIND _qor_split "${_qor_suite}" _qor_at)
          list(FIND _qor_alone "${_qor_suite}" _qor_solo_at)
          if(_qor_at GREATER -1)
            _qor_add_bundle()
            set(_qor_per_case ON)
          else()
            set(_qor_per_case OFF)
            if(_qor_solo_at GREATER -1)
              _qor_add_bundle()
            endif()
            list(APPEND _qor_bundle "${_qor_suite}")
            list(LENGTH _qor_bundle _qor_count)
            if(_qor_solo_at GREATER -1 OR NOT _qor_count LESS ${bundle})
              _qor_add_bundle()
            endif()
          endif()
        elseif(_qor_per_case AND _qor_line MATCHES "^  ([^ #][^ ]*)( .*)?$")
          set(_qor_case "${_qor_suite}.${CMAKE_MATCH_1}")
          add_test("${prefix}${_qor_case}" "${exe}" "--gtest_filter=${_qor_case}")
          set_tests_properties("${prefix}${_qor_case}" PROPERTIES WORKING_DIRECTORY "${workdir}" ${_qor_props})
        endif()
      endforeach()
      _qor_add_bundle()
      # A SOLO name the binary does not list (a renamed suite) would leave
      # its suite bundled without a word.
      if(${bundle} GREATER 1)
        foreach(_qor_name IN LISTS _qor_solo)
          if(NOT _qor_out MATCHES "(^|\n)${_qor_name}\\.")
            message(WARNING "${exe}: the suite ${_qor_name} named to run alone is not among its tests")
          endif()
        endforeach()
      endif()
    endif()
  endif()
endmacro()
