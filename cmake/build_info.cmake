# Writes the one source that holds the version and the commit a build was
# made from (run with -DSOURCE_DIR=, -DOUTPUT=, -DVERSION=). The file is
# rewritten only when its text changes, so a build after a new commit
# compiles this file and re-links the programs that print it, nothing else.
find_package(Git QUIET)
set(commit "unknown")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
    OUTPUT_VARIABLE head RESULT_VARIABLE head_status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(head_status EQUAL 0 AND head)
    set(commit ${head})
    # Tracked files changed since that commit (the index's file times
    # refreshed first, so that a file touched but unchanged does not count).
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} update-index -q --refresh
      OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} diff-index --quiet HEAD --
      RESULT_VARIABLE dirty ERROR_QUIET)
    if(NOT dirty EQUAL 0)
      string(APPEND commit "+changes")
    endif()
  endif()
endif()
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "// Written by cmake/build_info.cmake at build time: do not edit.
#include \"foundation/build_info.h\"

const char QOR_BUILD_VERSION[] = \"${VERSION}\";
const char QOR_BUILD_COMMIT[] = \"${commit}\";
" @ONLY)
