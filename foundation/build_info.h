#pragma once
// The player's version (its window title's) and the commit a build was
// made from, for the programs' --version. Both live in one small source
// the build writes (cmake/build_info.cmake), so that a new commit re-links
// only the programs that link qor_build_info.
#include <string>

extern const char QOR_BUILD_VERSION[];  // "3.13.44"
// 12 hex digits, then "+changes" when tracked files differed from the
// commit; "unknown" outside a git checkout.
extern const char QOR_BUILD_COMMIT[];

// "PROGRAM 3.13.44 (commit 0123456789ab)" and a line feed: what the
// programs' --version prints.
inline std::string VersionLine(const char* program) {
  return std::string(program) + " " + QOR_BUILD_VERSION + " (commit " + QOR_BUILD_COMMIT + ")\n";
}
