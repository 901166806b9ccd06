// The folder texts and the path built-ins: current folder, the file-name
// splitters, folder creation, copies and imports, listings. Every name that
// reaches the system goes through ScriptResolvePath; nothing here changes
// the process's working directory, so loader threads that open relative
// paths at the same time are never disturbed.
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/bytereader.h"
#include "foundation/textbuf.h"
#include "formats/imagefiles.h"
#include "script/runtime/builtins.h"
#include "script/runtime/hooks.h"
#include "script/runtime/file_internal.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/text_internal.h"

using namespace qor::rt;

namespace {

constexpr std::size_t kSplitWork = 4096;  // the path splitters' work copy
constexpr std::size_t kNameWork = 512;    // filenameExtension / filenameRelative

// Index of the last '/' from the end down to the second character; -1 when
// there is none (a slash in the first position is no separator here).
long last_slash_after_first(const char* s) {
  for (long i = static_cast<long>(strlen(s)) - 1; i >= 1; i--)
    if (s[i] == '/') return i;
  return -1;
}

// A working copy of fname with backslashes as slashes, and its last slash
// wherever it stands (-1: none). False when fname does not fit the copy.
bool split_copy(const Variable& fname, char (&work)[kSplitWork], long& slash) {
  if (!fname.text) return false;
  const int32_t n = text_length(fname.text, text_capacity(fname));
  if (static_cast<std::size_t>(n) >= sizeof work) return false;
  memcpy(work, fname.text, static_cast<std::size_t>(n));
  work[n] = 0;
  qor::path_to_slashes(work);
  slash = -1;
  for (long i = 0; i < n; i++)
    if (work[i] == '/') slash = i;
  return true;
}

// One folder text replaced when the new value fits whole.
bool set_folder(char (&folder)[SCRIPT_FOLDER_SIZE], const char* value) {
  if (!value || strlen(value) >= sizeof folder) return false;
  memmove(folder, value, strlen(value) + 1);
  return true;
}

// Writes the whole file at dst from memory; false when any write fails.
bool write_whole_file(const char* dst, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(dst, "wb");
  if (!f) return false;
  bool ok = bytes.empty() || fwrite(bytes.data(), bytes.size(), 1, f) == 1;
  ok = (fclose(f) == 0) && ok;
  return ok;
}

int32_t copy_resolved(const char* src, const char* dst) {
  std::vector<uint8_t> bytes;
  if (!qor::read_whole_file(src, bytes, SCRIPT_FILE_CAP)) return -1;
  return write_whole_file(dst, bytes) ? 0 : -1;
}

// The part of a path after its last slash or backslash.
const char* after_last_separator(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

}  // namespace

int32_t qor::rt::put_path_text(Variable& v, const char* path) {
  TextOut d = text_out(v);
  if (!d.ok()) return -1;
  if (text_length(path, d.cap) < d.cap) return set_text(d, path) ? 0 : -1;
  d.s[0] = 0;
  return -1;
}

int32_t script_set_current_path(Variable* v) {
  const char* dir = v[0].text;
  if (!dir || strlen(dir) >= SCRIPT_FOLDER_SIZE) return -1;
  set_folder(current_path, dir);
  set_folder(SCENE_FOLDER_PREFIX, dir);
  return 0;
}

int32_t script_getdir(Variable* v) { return put_path_text(v[0], current_path); }

int32_t script_chdir(Variable* v) {
  const char* str = v[0].text;
  if (!str) return -1;
  if (strcmp(str, ".") == 0) return 0;
  if (strcmp(str, "..") == 0) {
    long i = static_cast<long>(strlen(current_path)) - 1;
    while (i > 0 && current_path[i] != '/' && current_path[i] != '\\') i--;
    current_path[i > 0 ? i : 0] = 0;
    return 0;
  }
  if (str[0] == '/') return set_folder(current_path, str) ? 0 : -1;
  char next[SCRIPT_FOLDER_SIZE];
  if (!qor::str_format(next, sizeof next, "%s/%s", current_path, str)) return -1;
  set_folder(current_path, next);
  return 0;
}

int32_t script_mkdir(Variable* v) {
  char path[SCRIPT_FOLDER_SIZE * 2];
  if (!ScriptResolvePath(path, sizeof path, current_path, v[0].text, SCRIPT_PATH_SLASH)) return -1;
  mkdir(path, 0700);  // an existing folder or a refusal of the system is not reported
  return 0;
}

int32_t script_get_data_dir(Variable* v) { return put_path_text(v[0], ExecutablePath); }

int32_t script_temporary_filename(Variable* v) {
  if (!v[1].text) return -1;
  char name[kSplitWork];
  if (!qor::str_format(name, sizeof name, "%s%s", TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, v[1].text)) {
    put_path_text(v[0], "");
    return -1;
  }
  return put_path_text(v[0], name);
}

int32_t script_filename_extension(Variable* v) {
  TextOut fname = text_out(v[0]);
  if (!fname.ok() || !v[1].text) return -1;
  char work[kNameWork];
  if (text_length(fname.s, fname.cap) >= static_cast<int32_t>(sizeof work)) return -1;
  qor::str_copy(work, fname.s);
  const long slash = last_slash_after_first(work);
  if (strchr(work + (slash < 0 ? 0 : slash + 1), '.')) return 0;
  char longer[kNameWork];
  if (!qor::str_format(longer, sizeof longer, "%s.%s", work, v[1].text)) return -1;
  // The name with its extension or, when the text cannot hold it, unchanged.
  if (static_cast<int32_t>(strlen(longer)) >= fname.cap) return -1;
  set_text(fname, longer);
  return 0;
}

int32_t script_filename_relative(Variable* v) {
  TextOut fname = text_out(v[0]);
  if (!fname.ok()) return -1;
  char work[kNameWork];
  if (text_length(fname.s, fname.cap) >= static_cast<int32_t>(sizeof work)) return -1;
  qor::str_copy(work, fname.s);
  const long slash = last_slash_after_first(work);
  if (slash >= 0) set_text(fname, work + slash + 1);
  return 0;
}

// The file part of fname, despite the name: scripts rely on this swap with
// getFileFromPath, so it stays.
int32_t script_get_directory_from_path(Variable* v) {
  char work[kSplitWork];
  long slash;
  if (!split_copy(v[0], work, slash)) {
    put_path_text(v[1], "");
    return -1;
  }
  return put_path_text(v[1], work + (slash + 1));
}

// The folder part of fname, despite the name (see getDirectoryFromPath):
// everything before the last slash, empty when the only slash is first.
int32_t script_get_file_from_path(Variable* v) {
  char work[kSplitWork];
  long slash;
  if (!split_copy(v[0], work, slash)) {
    put_path_text(v[1], "");
    return -1;
  }
  work[slash < 0 ? 0 : slash] = 0;
  return put_path_text(v[1], work);
}

int32_t script_copy_file(Variable* v) {
  char src[kSplitWork], dst[kSplitWork];
  if (!ScriptResolvePath(src, sizeof src, "", v[0].text) || !ScriptResolvePath(dst, sizeof dst, "", v[1].text))
    return -1;
  return copy_resolved(src, dst);
}

int32_t script_import_file(Variable* v) {
  char src[kSplitWork], dst[kSplitWork];
  if (!ScriptResolvePath(src, sizeof src, "", v[0].text)) return -1;
  if (!ScriptResolvePath(dst, sizeof dst, current_path, after_last_separator(v[0].text), SCRIPT_PATH_SLASH))
    return -1;
  return copy_resolved(src, dst);
}

int32_t script_listdir_string(Variable* v, Program* p) {
  Variable* out = find_text_var(calling_function(p), v[1].text);
  const int32_t size = v[2].value_int;
  if (!out || !v[0].text || size < 1) return 0;
  Slots cells = slots_of(*out, size);
  char folder[kSplitWork];
  if (!ScriptResolvePath(folder, sizeof folder, "", current_path)) return 0;
  DIR* dir = opendir(folder);
  if (!dir) return 0;
  int32_t count = 0;
  const int fd = dirfd(dir);
  while (const dirent* e = readdir(dir)) {
    if (!cells.has(count)) break;
    struct stat st;
    if (fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) continue;
    if (strcmp(getExt(e->d_name), v[0].text) != 0) continue;
    // A name that its cell cannot hold whole is not listed: a cut name
    // would name another file.
    const std::size_t n = strlen(e->d_name);
    if (n + 1 > static_cast<std::size_t>(size)) continue;
    cells.write(count++, e->d_name, n);
  }
  closedir(dir);
  return count;
}

int32_t script_is_a_file(Variable* v) {
  char path[kSplitWork];
  if (!ScriptResolvePath(path, sizeof path, "", v[0].text)) return 0;
  struct stat st;
  return stat(path, &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

int32_t script_free_obsolete_data_texture(Variable* v) {
  return engine_hooks.free_texture_copies && engine_hooks.free_texture_copies(v[0].value_int) ? 0 : -1;
}
