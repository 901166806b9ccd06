# Registers a GoogleTest binary's tests with CTest one suite at a time:
# "<folder>/<Suite>" runs every case of the suite in one process. A process
# per case would pay the binary's set-up (a GL context, the built-in effects,
# a scene) once per case, which cost more than the cases themselves.
# Suites whose cases each run long and set up little are named in SPLIT:
# their cases are tests of their own, "<folder>/<Suite>.<Case>", which CTest
# runs side by side.
#
# At configure time, qor_add_test_suites writes a small file that CTest reads
# before it runs anything; that file lists the suites of the built binary and
# adds one test for each (see qor_register_suites below).

set(QOR_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# qor_add_test_suites(<exe> <prefix> <workdir> <filter> [SPLIT <suites...>]
#                     [PROPERTIES <properties...>])
# filter: a GoogleTest filter choosing the suites (empty for all).
function(qor_add_test_suites exe prefix workdir filter)
  cmake_parse_arguments(ARG "" "" "SPLIT;PROPERTIES" ${ARGN})
  string(MAKE_C_IDENTIFIER "${prefix}${filter}" key)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_${key}_suites.cmake")
  # Lists travel as one bracket argument each, split again in CTest.
  set(props_text "${ARG_PROPERTIES}")
  set(split_text "${ARG_SPLIT}")
  file(GENERATE OUTPUT "${file}" CONTENT
"include([==[${QOR_GTEST_SUITES_SCRIPT}]==])
qor_register_suites([==[$<TARGET_FILE:${exe}>]==] [==[${prefix}]==] [==[${workdir}]==] [==[${filter}]==] [==[${props_text}]==] [==[${split_text}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# Runs in CTest: lists the binary's suites and adds a test for each (for
# each case of a suite in split_text).
macro(qor_register_suites exe prefix workdir filter props_text split_text)
  set(_qor_props "${props_text}")
  set(_qor_split "${split_text}")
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
          if(_qor_at GREATER -1)
            set(_qor_per_case ON)
          else()
            set(_qor_per_case OFF)
            add_test("${prefix}${_qor_suite}" "${exe}" "--gtest_filter=${_qor_suite}.*")
            set_tests_properties("${prefix}${_qor_suite}" PROPERTIES WORKING_DIRECTORY "${workdir}" ${_qor_props})
          endif()
        elseif(_qor_per_case AND _qor_line MATCHES "^  ([^ #][^ ]*)( .*)?$")
          set(_qor_case "${_qor_suite}.${CMAKE_MATCH_1}")
          add_test("${prefix}${_qor_case}" "${exe}" "--gtest_filter=${_qor_case}")
          set_tests_properties("${prefix}${_qor_case}" PROPERTIES WORKING_DIRECTORY "${workdir}" ${_qor_props})
        endif()
      endforeach()
    endif()
  endif()
endmacro()
