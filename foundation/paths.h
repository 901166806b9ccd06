#pragma once
// Confinement of file names that scripts and scene files give: they stay
// relative to the folder the engine resolves them in.
#include <cstddef>
#include <string>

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

// The absolute lexical form of a path: a relative path is put below the
// working directory; empty and "." components go, ".." takes off the
// component before it (never above "/"); no trailing slash but for "/"
// itself. Only '/' separates. False, with out empty, when it does not fit
// or the working directory cannot be read.
bool path_absolute(char* out, std::size_t cap, const char* path);

// path_absolute, then the longest leading part that exists resolved
// through its symbolic links (realpath) and the rest appended as it stands,
// so the answer names the place the system would reach. Reads the file
// system, changes nothing.
bool path_canonical(char* out, std::size_t cap, const char* path);

// Turns every backslash of the text into a slash, in place.
void path_to_slashes(char* text);

// True when path equals root or lies below it, whole components compared
// (/a/bc is not below /a/b). Both are taken as they stand: pass forms made
// by path_absolute or path_canonical.
bool path_is_below(const char* path, const char* root);

// Whether the file at path opens for reading (a folder does not), and
// whether a file can be written there (an existing file writable, else its
// folder), as the tools check their inputs and outputs before any work.
// Nothing is read, created or changed; false with the system's reason, as
// strerror says it, in *why when asked.
bool path_readable(const char* path, std::string* why = nullptr);
bool path_writable(const char* path, std::string* why = nullptr);

}  // namespace qor
