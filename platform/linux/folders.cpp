#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/textbuf.h"
#include "platform/linux/app.h"

bool AppSupportFolderC(char* out, std::size_t cap) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return qor::str_copy(out, cap, xdg);
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || home[0] != '/') return false;
  return qor::str_format(out, cap, "%s/.local/share", home);
}

// mkdir -p with owner-only folders; existing folders are kept as they are.
static void make_folders(char* path) {
  for (char* p = path + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = 0;
    mkdir(path, 0700);
    *p = '/';
  }
  mkdir(path, 0700);
}

bool MakeTemporaryFolderC(const char* base, char* out, std::size_t cap) {
  char path[4096];
  if (!qor::str_format(path, sizeof path, "%s/RTQ/QORPlayer/temporary", base)) return false;
  make_folders(path);
  return qor::str_format(out, cap, "%s/RTQ/QORPlayer/temporary/", base);
}

bool EnterBundleC(const char* exe_path) {
  char folder[4096];
  if (!qor::str_copy(folder, exe_path)) return false;
  char* slash = std::strrchr(folder, '/');
  if (!slash) return false;
  *slash = 0;
  qor::str_copy(bundleurl, folder[0] ? folder : "/");
  char resources[4096];
  if (!qor::str_format(resources, sizeof resources, "%s/Contents/Resources", bundleurl)) return false;
  return chdir(resources) == 0;
}
