#pragma once
// Confinement of file names that scripts and scene files give: they stay
// relative to the folder the engine resolves them in.
#include <cstddef>

namespace qor {

// True for a non-empty relative name with no ".." component.
bool path_is_confined(const char* name);

// Writes base + "/" + name into out; false when name is not confined or the
// result does not fit.
bool path_join_confined(char* out, std::size_t cap, const char* base, const char* name);

}  // namespace qor
