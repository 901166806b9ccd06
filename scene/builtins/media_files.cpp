// Reading and writing the files of the image, video and GIF built-ins.
#include "scene/builtins/media_files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "script/runtime/script_paths.h"

namespace {

bool refused_name(const char* name) { return MediaNameRefused(name); }

bool below(const char* path, const char* root) {
  char resolved[4096];
  return root && root[0] && qor::path_canonical(resolved, sizeof resolved, root) && qor::path_is_below(path, resolved);
}

bool read_disk(const char* path, std::vector<uint8_t>& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && size_t(size) <= MEDIA_FILE_MAX && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out.resize(size_t(size));
    ok = size == 0 || std::fread(out.data(), 1, out.size(), f) == out.size();
  }
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

}  // namespace

bool MediaNameRefused(const char* name) {
  if (!name || !name[0] || name[0] == '/' || name[0] == '\\') return true;
  for (const char* p = name; *p;) {
    const size_t n = std::strcspn(p, "/\\");
    if (n == 2 && p[0] == '.' && p[1] == '.') return true;
    p += n;
    if (*p) p++;
  }
  return false;
}

bool MediaReadPath(const char* name, char* out, size_t cap) {
  if (refused_name(name)) return false;
  return ScriptResolvePath(out, cap, SCENE_FOLDER_PREFIX, name);
}

bool ReadMediaFile(const char* name, std::vector<uint8_t>& out) {
  out.clear();
  if (refused_name(name)) return false;
  if (const QORFile* f = builtins::ActingScene() ? builtins::ActingScene()->LoadingInsideFile(name) : nullptr) {
    if (!f->data || f->size < 0) return false;
    out.assign(f->data, f->data + f->size);
    return true;
  }
  char path[4096];
  return MediaReadPath(name, path, sizeof path) && read_disk(path, out);
}

bool WriteMediaFile(const char* name, const std::function<bool(const char* path)>& write) {
  char path[4096];
  if (!MediaReadPath(name, path, sizeof path)) {
    qor::log("script", qor::LogLevel::Warning, "refused file name \"%s\"", name ? name : "");
    return false;
  }
  if (!below(path, ScriptSceneRoot()) && !below(path, ExecutablePath)) {
    qor::log("script", qor::LogLevel::Warning, "\"%s\" lies outside the scene and data folders", name);
    return false;
  }
  const std::string temporary = std::string(path) + ".part" + std::to_string(getpid());
  if (!write(temporary.c_str())) {
    std::remove(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
