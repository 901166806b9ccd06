// The file built-ins: opens and tests (the package first for reading, then
// the disk through the path resolver), and the reads and writes of a handle
// into and out of named variables. Every write into a script text stops at
// the text's capacity; a read that finds fewer bytes than the variable
// needs, a text cut to fit, a handle that is not open or a write that does
// not go through answers -1.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "foundation/bytereader.h"
#include "foundation/textbuf.h"
#include "script/runtime/builtins.h"
#include "script/runtime/file_internal.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/text_internal.h"
#include "script/runtime/warpfile.h"

using namespace qor::rt;

char TEMPORARY_DIRECTORY_FOR_SAVING[4096] = {};
char TEMPORARY_DIRECTORY_FOR_SAVING_NAMED[4096] = {};

namespace {

constexpr std::size_t kPath = 4096;

// The disk path of fileOpen-like names: below the scene folder prefix.
bool scene_path(char (&out)[kPath], const char* name, unsigned flags) {
  return ScriptResolvePath(out, sizeof out, SCENE_FOLDER_PREFIX, name, flags);
}

// fileOpenTemporary's folder: the named temporary folder once set, else
// the scene folder (backslashes as slashes).
bool temporary_path(char (&out)[kPath], const char* name) {
  if (TEMPORARY_DIRECTORY_FOR_SAVING_NAMED[0])
    return ScriptResolvePath(out, sizeof out, TEMPORARY_DIRECTORY_FOR_SAVING_NAMED, name);
  return scene_path(out, name, SCRIPT_PATH_BACKSLASHES);
}

int32_t open_at(bool resolved, const char* path, const char* name, int32_t mode) {
  return ScriptFileOpen(resolved ? path : nullptr, name, mode);
}

// The length of a disk file, -1 when it cannot be opened for reading.
int32_t disk_length(bool resolved, const char* path) {
  if (!resolved) return -1;
  WARPFILE* f = WARPfopen(path, "rb");
  if (!f) return -1;
  int32_t n = f->size;
  WARPfclose(f);
  return n;
}

// The package file's size, else the disk length.
int32_t exists(bool resolved, const char* path, const char* name) {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  if (ScriptPackageFind(name, &data, &size)) return size;
  return disk_length(resolved, path);
}

Variable* named(const Variable& arg) { return find_var(function_in_execution, arg.text); }

// The bytes of a variable that fileRead and fileWrite move; null for types
// they leave alone. A two-dimensional array counts its first dimension.
uint8_t* storage(Variable& v, std::size_t* bytes) {
  switch (v.type) {
    case VAR_INT: *bytes = 4; return reinterpret_cast<uint8_t*>(&v.value_int);
    case VAR_FLOAT: *bytes = 4; return reinterpret_cast<uint8_t*>(&v.value_float);
    case VAR_INT_ARRAY:
      *bytes = v.length > 0 ? 4u * static_cast<std::size_t>(v.length) : 0;
      return reinterpret_cast<uint8_t*>(v.data_int);
    case VAR_FLOAT_ARRAY:
      *bytes = v.length > 0 ? 4u * static_cast<std::size_t>(v.length) : 0;
      return reinterpret_cast<uint8_t*>(v.data_float);
    case VAR_STRUCT:
      *bytes = v.length > 0 ? static_cast<std::size_t>(v.length) : 0;
      return reinterpret_cast<uint8_t*>(v.data_int);
    default: return nullptr;
  }
}

// A text reader's result into a text variable, cut at its capacity.
int32_t take_text(Variable& v, char* text) {
  if (!text) return -1;
  const bool whole = set_text(text_out(v), text);
  free(text);
  return whole ? 0 : -1;
}

// The disk stream of a handle that writes; null for a package file.
FILE* writable(int32_t h) {
  WARPFILE* f = ScriptFileHandle(h);
  return f ? f->file : nullptr;
}

bool write_all(FILE* f, const void* p, std::size_t n) { return n == 0 || fwrite(p, n, 1, f) == 1; }

}  // namespace

int32_t script_file_open(Variable* v) {
  char path[kPath];
  const bool ok = scene_path(path, v[0].text, SCRIPT_PATH_PLAIN);
  return open_at(ok, path, v[0].text, v[1].value_int);
}

int32_t script_file_open_path(Variable* v) {
  char path[kPath];
  const bool ok = ScriptResolvePath(path, sizeof path, "", v[0].text, SCRIPT_PATH_BACKSLASHES);
  return open_at(ok, path, v[0].text, v[1].value_int);
}

int32_t script_file_open_temporary(Variable* v) {
  char path[kPath];
  const bool ok = temporary_path(path, v[0].text);
  return open_at(ok, path, v[0].text, v[1].value_int);
}

int32_t script_file_exists(Variable* v) {
  char path[kPath];
  const bool ok = scene_path(path, v[0].text, SCRIPT_PATH_BACKSLASHES);
  return exists(ok, path, v[0].text);
}

int32_t script_temporary_file_exists(Variable* v) {
  char path[kPath];
  const bool ok = temporary_path(path, v[0].text);
  return exists(ok, path, v[0].text);
}

int32_t script_full_path_file_exist(Variable* v) {
  char path[kPath];
  return disk_length(ScriptResolvePath(path, sizeof path, "", v[0].text), path);
}

// The named folder goes below the private temporary folder unless a base
// was set; it is created there directly, never by changing folders.
int32_t script_file_temporary(Variable* v) {
  const char* base = TEMPORARY_DIRECTORY_FOR_SAVING[0] ? TEMPORARY_DIRECTORY_FOR_SAVING
                                                       : TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK;
  char path[kPath], named_folder[kPath];
  if (!ScriptResolvePath(path, sizeof path, base, v[0].text)) return -1;
  if (!qor::str_format(named_folder, sizeof named_folder, "%s/", path)) return -1;
  mkdir(path, 0700);  // an existing folder stays as it is
  qor::str_copy(TEMPORARY_DIRECTORY_FOR_SAVING_NAMED, named_folder);
  return 0;
}

int32_t script_inside_add_file(Variable* v) {
  char path[kPath];
  if (!ScriptResolvePath(path, sizeof path, "", v[0].text) || !script_package_files.add) return -1;
  return script_package_files.add(v[0].text, path);
}

int32_t script_file_read_text(Variable* v) {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  std::vector<uint8_t> bytes;
  if (!ScriptPackageFind(v[0].text, &data, &size)) {
    char path[kPath];
    if (!scene_path(path, v[0].text, SCRIPT_PATH_PLAIN) || !qor::read_whole_file(path, bytes, SCRIPT_FILE_CAP))
      return -1;
    data = bytes.data();
    size = static_cast<int32_t>(bytes.size());
  }
  Variable* t = named(v[1]);
  if (!t || t->type != VAR_TEXT || !t->text) return size;
  return set_text(text_out(*t), reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)) ? size : -1;
}

int32_t script_file_close(Variable* v) { return ScriptFileClose(v[0].value_int); }

int32_t script_file_read(Variable* v) {
  WARPFILE* f = ScriptFileHandle(v[0].value_int);
  Variable* t = named(v[1]);
  if (!f) return -1;
  if (!t) return 0;
  if (t->type == VAR_TEXT) return t->text ? take_text(*t, readstrz(f)) : 0;
  std::size_t n = 0;
  uint8_t* p = storage(*t, &n);
  if (!p) return 0;
  if (t->type == VAR_INT || t->type == VAR_FLOAT) {
    // A value is only replaced whole.
    uint8_t four[4];
    if (WARPfread(four, 4, f) != 4) return -1;
    memcpy(p, four, 4);
    return 0;
  }
  return WARPfread(p, n, f) == n ? 0 : -1;
}

int32_t script_file_write(Variable* v) {
  Variable* t = named(v[1]);
  FILE* f = writable(v[0].value_int);
  if (!f) return -1;
  if (!t) return 0;
  if (t->type == VAR_TEXT) {
    if (!t->text) return 0;
    const int32_t n = text_length(t->text, text_capacity(*t));
    const char zero = 0;
    return write_all(f, t->text, static_cast<std::size_t>(n)) && write_all(f, &zero, 1) ? 0 : -1;
  }
  std::size_t n = 0;
  const uint8_t* p = storage(*t, &n);
  if (!p) return 0;
  return write_all(f, p, n) ? 0 : -1;
}

int32_t script_file_gets(Variable* v) {
  WARPFILE* f = ScriptFileHandle(v[0].value_int);
  if (!f) return -1;
  Variable* t = find_text_var(function_in_execution, v[1].text);
  return t ? take_text(*t, readstrln(f)) : 0;
}

int32_t script_file_puts(Variable* v) {
  FILE* f = writable(v[0].value_int);
  if (!f) return -1;
  Variable* t = find_text_var(function_in_execution, v[1].text);
  if (!t) return 0;
  const int32_t n = text_length(t->text, text_capacity(*t));
  return write_all(f, t->text, static_cast<std::size_t>(n)) && write_all(f, "\r\n", 2) ? 0 : -1;
}

int32_t script_file_scan(Variable* v) {
  WARPFILE* f = ScriptFileHandle(v[0].value_int);
  if (!f) return -1;
  Variable* t = find_text_var(function_in_execution, v[1].text);
  return t ? take_text(*t, readstrlnspace(f)) : 0;
}

// Exactly size bytes into the text, no zero added; a size past the text's
// storage reads nothing.
int32_t script_block_read(Variable* v) {
  WARPFILE* f = ScriptFileHandle(v[0].value_int);
  if (!f) return -1;
  Variable* t = find_text_var(function_in_execution, v[1].text);
  const int32_t size = v[2].value_int;
  if (!t) return 0;
  if (size < 0 || size > text_capacity(*t)) return -1;
  return WARPfread(t->text, static_cast<std::size_t>(size), f) == static_cast<std::size_t>(size) ? 0 : -1;
}

int32_t script_block_write(Variable* v) {
  FILE* f = writable(v[0].value_int);
  if (!f) return -1;
  Variable* t = find_text_var(function_in_execution, v[1].text);
  const int32_t size = v[2].value_int;
  if (!t) return 0;
  if (size < 0 || size > text_capacity(*t)) return -1;
  return write_all(f, t->text, static_cast<std::size_t>(size)) ? 0 : -1;
}

int32_t script_file_seek(Variable* v) { return WARPfseek(ScriptFileHandle(v[0].value_int), v[1].value_int); }

int32_t script_file_size(Variable* v) {
  WARPFILE* f = ScriptFileHandle(v[0].value_int);
  return f ? f->size : -1;
}
