#pragma once
// Confinement of file names that scripts and scene files give: they stay
// relative to the folder the engine resolves them in.
#include <cstddef>

// The folder of the swap files of sleeping meshes, with a trailing slash.
// Defined here, below every library that reads it; the platform layer fills
// it at start-up (SetupAppDirC) before any mesh can sleep. Empty means there
// is no such folder, and meshes then sleep in memory.
extern char TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK[4096];

namespace qor {

// True for a non-empty relative name with no ".." component.
bool path_is_confined(const char* name);

// Writes base + "/" + name into out; false when name is not confined or the
// result does not fit.
bool path_join_confined(char* out, std::size_t cap, const char* base, const char* name);

}  // namespace qor
