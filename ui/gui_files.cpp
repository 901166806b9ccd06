// The file picker's listing. The folder a picker shows comes from a script
// or from what the user types and clicks: it is opened only where the path
// resolver allows (below the scene folder, the data folder or the private
// temporary folder), by its resolved path, so the process's working folder
// never changes and other threads' relative paths are not disturbed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "formats/imagefiles.h"
#include "foundation/paths.h"
#include "foundation/textbuf.h"
#include "ui/gui.h"

bool (*GuiResolvePath)(char* out, size_t cap, const char* path) = nullptr;

namespace {

// A name copy (malloc'd), or null when memory runs out.
char* copy_name(const char* name) {
  const size_t n = strlen(name);
  char* c = static_cast<char*>(malloc(n + 1));
  if (c) memcpy(c, name, n + 1);
  return c;
}

bool append(char** table, int32_t* count, const char* name) {
  if (*count < 0 || *count >= GUI_ROWS) return false;
  char* c = copy_name(name);
  if (!c) return false;
  table[(*count)++] = c;
  return true;
}

// True when the entry of the open folder is a folder (examined without
// following the name out of the folder).
bool is_folder(DIR* d, const char* name) {
  struct stat st;
  return fstatat(dirfd(d), name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool resolve(char* out, size_t cap, const char* path) {
  return path && *path && GuiResolvePath && GuiResolvePath(out, cap, path);
}

// The text before the last slash or backslash ("" without one).
void cut_last_component(char* path) {
  char* a = strrchr(path, '/');
  char* b = strrchr(path, '\\');
  char* cut = a > b ? a : b;
  if (cut) *cut = 0;
  else path[0] = 0;
}

}  // namespace

char* clean_directory_string(const char* path) {
  static char buffer[GUI_TEXT];
  qor::str_copy(buffer, path ? path : "");
  qor::path_to_slashes(buffer);
  return buffer;
}

bwFileCtrl::~bwFileCtrl() { FreeNames(); }

void bwFileCtrl::FreeNames() {
  for (int i = 0; i < dirCount && i < GUI_ROWS; i++) free(dirNames[i]);
  for (int i = 0; i < fileCount && i < GUI_ROWS; i++) free(fileNames[i]);
  dirCount = fileCount = 0;
  memset(fileSelected, 0, sizeof fileSelected);
}

bool bwFileCtrl::AddWildcard(const char* pattern) {
  if (wildcardCount < 0 || wildcardCount >= GUI_WILDCARDS) return false;
  qor::str_copy(wildcards[wildcardCount++], GUI_WILDCARD_TEXT, pattern ? pattern : "");
  return true;
}

void bwFileCtrl::SetDirectory(const char* path) {
  qor::str_copy(directory, clean_directory_string(path));
  if (!resolve(listed, sizeof listed, directory)) listed[0] = 0;
  firstColumn = 0;
  FreeNames();
  qor::str_copy(chosenPath, directory);
  qor::str_copy(editPath, directory);
  caret = int(strlen(editPath));
  Directory_SearchDir("*.*");
  for (int i = 0; i < wildcardCount && i < GUI_WILDCARDS; i++) Directory_Search(wildcards[i]);
  changed = 1;
}

void bwFileCtrl::Directory_SearchDir(const char*) {
  for (int i = 0; i < dirCount && i < GUI_ROWS; i++) free(dirNames[i]);
  dirCount = 0;
  append(dirNames, &dirCount, "..");
  DIR* d = listed[0] ? opendir(listed) : nullptr;
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (is_folder(d, e->d_name) && !append(dirNames, &dirCount, e->d_name)) break;
  }
  closedir(d);
}

void bwFileCtrl::Directory_Search(const char* pattern) {
  char ext[GUI_TEXT];
  qor::str_copy(ext, getExt(pattern ? pattern : ""));
  DIR* d = listed[0] ? opendir(listed) : nullptr;
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    if (strcmp(getExt(e->d_name), ext) != 0 || is_folder(d, e->d_name)) continue;
    if (!append(fileNames, &fileCount, e->d_name)) break;
  }
  closedir(d);
}

void bwFileCtrl::OpenParent() {
  char parent[GUI_TEXT];
  qor::str_copy(parent, directory);
  cut_last_component(parent);
  char out[GUI_TEXT];
  // Above the allowed folders the picker stays where it is.
  SetDirectory(resolve(out, sizeof out, parent) ? parent : directory);
}

int bwFileCtrl::Confirm() {
  char out[GUI_TEXT];
  struct stat st;
  if (!resolve(out, sizeof out, editPath) || stat(out, &st) != 0) return 0;
  qor::str_copy(chosenPath, editPath);
  if (S_ISDIR(st.st_mode)) {
    qor::str_copy(directory, editPath);
    return 2;
  }
  qor::str_copy(directory, editPath);
  cut_last_component(directory);
  return 1;
}
