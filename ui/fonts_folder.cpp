// The fonts folder of the bundle and the font files found in it.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "ui/font2d.h"

namespace {

char bundle_path[4096] = ".";
constexpr const char* kFallbackFont = "DejaVuSans.ttf";

bool readable(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

// A base name: no folder part, no "..", not empty.
bool plain_name(const char* name) {
  return name && *name && !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

}  // namespace

void SetFontsBundle(const char* bundle) { qor::str_copy(bundle_path, bundle ? bundle : "."); }

void GetDirectoryFonts(char* buffer, int cap) {
  if (cap > 0) qor::str_format(buffer, size_t(cap), "%s/Contents/Resources/Fonts", bundle_path);
}

namespace {

const char* font_file_path(const char* name, char* buffer, int cap, bool tell) {
  if (cap <= 0) return buffer;
  buffer[0] = 0;
  if (!plain_name(name)) return buffer;
  char folder[4200];
  GetDirectoryFonts(folder, sizeof folder);
  if (qor::str_format(buffer, size_t(cap), "%s/%s", folder, name) && readable(buffer)) return buffer;
  static std::mutex m;
  static std::set<std::string> told;
  if (tell) {
    std::lock_guard<std::mutex> lock(m);
    if (told.insert(name).second)
      qor::log("ui", qor::LogLevel::Warning, "font \"%s\" is not in %s; using %s", name, folder, kFallbackFont);
  }
  if (!qor::str_format(buffer, size_t(cap), "%s/%s", folder, kFallbackFont)) buffer[0] = 0;
  return buffer;
}

}  // namespace

const char* FontFilePath(const char* name, char* buffer, int cap) { return font_file_path(name, buffer, cap, true); }

const char* FontFilePathQuiet(const char* name, char* buffer, int cap) {
  return font_file_path(name, buffer, cap, false);
}
