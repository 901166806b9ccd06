#include "foundation/paths.h"

#include <cstring>

#include "foundation/textbuf.h"

char TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK[4096] = "";

namespace qor {

bool path_is_confined(const char* name) {
  if (!name || !name[0] || name[0] == '/' || name[0] == '\\') return false;
  const char* p = name;
  while (*p) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') end++;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *end ? end + 1 : end;
  }
  return true;
}

bool path_join_confined(char* out, std::size_t cap, const char* base, const char* name) {
  if (!out || cap == 0) return false;
  out[0] = '\0';
  if (!path_is_confined(name)) return false;
  bool ok;
  if (!base || !base[0]) {
    ok = str_copy(out, cap, name);
  } else {
    bool slash = base[strlen(base) - 1] == '/';
    ok = str_copy(out, cap, base) && (slash || str_append(out, cap, "/")) && str_append(out, cap, name);
  }
  // A name cut to fit is another name: a failed join leaves nothing behind.
  if (!ok) out[0] = '\0';
  return ok;
}

}  // namespace qor
