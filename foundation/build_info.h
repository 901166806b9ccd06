#pragma once
// The player's version (its window title's) and the commit a build was
// made from, for the programs' --version. Both live in one small source
// the build writes (cmake/build_info.cmake), so that a new commit re-links
// only the programs that link qor_build_info.
#include <cstdio>

extern const char QOR_BUILD_VERSION[];  // "3.13.44"
// 12 hex digits, then "+changes" when tracked files differed from the
// commit; "unknown" outside a git checkout.
extern const char QOR_BUILD_COMMIT[];

// "PROGRAM 3.13.44 (commit 0123456789ab)" and a line feed, on stdout.
inline int PrintVersion(const char* program) {
  std::printf("%s %s (commit %s)\n", program, QOR_BUILD_VERSION, QOR_BUILD_COMMIT);
  return 0;
}
