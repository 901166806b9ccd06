#pragma once
// Shared by the path and file built-ins: result texts that are paths, and
// the largest file a built-in reads whole.
#include <cstddef>
#include <cstdint>

#include "script/compiler/program.h"

namespace qor::rt {

// Largest file that copyFile, importFile and fileReadText take in memory.
constexpr std::size_t SCRIPT_FILE_CAP = 0x7FFFFFFF;

// Writes a path into a script text whole: a cut path names another place,
// so a path the text cannot hold leaves it empty and answers -1; else 0.
int32_t put_path_text(Variable& v, const char* path);

}  // namespace qor::rt
