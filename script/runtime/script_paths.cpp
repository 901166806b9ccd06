#include "script/runtime/script_paths.h"

#include <cstring>

#include "foundation/textbuf.h"

char SCENE_FOLDER_PREFIX[SCRIPT_FOLDER_SIZE] = {};
char current_path[SCRIPT_FOLDER_SIZE] = {};
char current_path_textures[SCRIPT_FOLDER_SIZE] = {};
char backup_current_path[SCRIPT_FOLDER_SIZE] = {};
char ExecutablePath[SCRIPT_FOLDER_SIZE] = {};

namespace {

char scene_root[SCRIPT_FOLDER_SIZE] = {};

constexpr std::size_t kWork = 4096;

bool has_parent_component(const char* name) {
  for (const char* p = name; *p;) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') end++;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

bool compose(char* out, std::size_t cap, const char* base, const char* name, unsigned flags) {
  bool ok = qor::str_copy(out, cap, base ? base : "");
  if (ok && (flags & SCRIPT_PATH_SLASH)) ok = qor::str_append(out, cap, "/");
  ok = ok && qor::str_append(out, cap, name);
  if (ok && (flags & SCRIPT_PATH_BACKSLASHES))
    for (char* p = out; *p; p++)
      if (*p == '\\') *p = '/';
  return ok;
}

bool below_root(const char* path, const char* root) {
  char resolved[kWork];
  return root[0] && qor::path_canonical(resolved, sizeof resolved, root) && qor::path_is_below(path, resolved);
}

}  // namespace

bool ScriptSetSceneRoot(const char* folder) {
  if (qor::str_copy(scene_root, folder ? folder : "")) return true;
  scene_root[0] = '\0';
  return false;
}

const char* ScriptSceneRoot() { return scene_root; }

bool ScriptResolvePath(char* out, std::size_t cap, const char* base, const char* name, unsigned flags) {
  if (!out || cap == 0) return false;
  out[0] = '\0';
  if (!name || !name[0] || has_parent_component(name)) return false;
  const bool has_base = base && base[0];
  if (has_base && (name[0] == '/' || name[0] == '\\')) return false;
  char composed[kWork], resolved[kWork];
  if (cap > sizeof composed) cap = sizeof composed;
  if (!compose(composed, cap, base, name, flags)) return false;
  if (!qor::path_canonical(resolved, sizeof resolved, composed)) return false;
  if (!below_root(resolved, scene_root) && !below_root(resolved, ExecutablePath) &&
      !below_root(resolved, TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK))
    return false;
  return qor::str_copy(out, cap, resolved) || (out[0] = '\0', false);
}
