#include "script/runtime/warpfile.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/textbuf.h"
#include "script/runtime/script_paths.h"

WARPFILE* fs[SCRIPT_FILE_HANDLES] = {};
int32_t nfs = 0;
ScriptPackageFiles script_package_files;

namespace {

std::mutex table_lock;

// Largest include file read for the compiler, which refuses past its buffer.
constexpr std::size_t INCLUDE_READ_CAP = 1u << 20;

// A disk file's length, the stream left at its start; -1 when unknown or
// beyond what a handle counts.
int32_t measure(FILE* f) {
  if (fseek(f, 0, SEEK_END) != 0) return -1;
  long n = ftell(f);
  if (fseek(f, 0, SEEK_SET) != 0 || n < 0 || n > INT32_MAX) return -1;
  return static_cast<int32_t>(n);
}

// The next byte, or -1 at the end of the data.
int next_byte(WARPFILE* f) {
  if (f->file) return fgetc(f->file);
  if (!f->data || f->position < 0 || f->position >= f->size) return -1;
  return f->data[f->position++];
}

void step_back(WARPFILE* f, int c) {
  if (f->file) ungetc(c, f->file);
  else if (f->position > 0) f->position--;
}

bool is_line_break(int c) { return c == 10 || c == 13; }
bool is_blank(int c) { return c == 9 || c == 10 || c == 13 || c == 32; }

// One text of the readers: bytes up to a separator, at most max kept, the
// rest up to the separator consumed; then the separator run consumed and
// the first byte after it given back.
char* read_until(WARPFILE* f, int max, bool (*separator)(int)) {
  char* out = static_cast<char*>(malloc(static_cast<std::size_t>(max) + 1));
  if (!out) return nullptr;
  int n = 0;
  int c = next_byte(f);
  while (c >= 0 && !separator(c)) {
    if (n < max) out[n++] = static_cast<char>(c);
    c = next_byte(f);
  }
  while (c >= 0 && separator(c)) c = next_byte(f);
  if (c >= 0) step_back(f, c);
  out[n] = 0;
  return out;
}

}  // namespace

bool ScriptPackageFind(const char* name, const uint8_t** data, int32_t* size) {
  return name && script_package_files.find && script_package_files.find(name, data, size);
}

WARPFILE* WARPfopen(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  FILE* file = fopen(path, mode);
  if (!file) return nullptr;
  int32_t size = measure(file);
  if (size < 0) {
    fclose(file);
    return nullptr;
  }
  WARPFILE* f = new WARPFILE;
  f->file = file;
  f->size = size;
  return f;
}

WARPFILE* WARPfopenMem(const uint8_t* data, int32_t size) {
  if (size < 0 || (size > 0 && !data)) return nullptr;
  WARPFILE* f = new WARPFILE;
  f->data = data;
  f->size = size;
  return f;
}

void WARPfclose(WARPFILE* f) {
  if (!f) return;
  if (f->file) fclose(f->file);
  delete f;
}

int32_t WARPfsize(const WARPFILE* f) { return f ? f->size : 0; }

int32_t WARPfeof(const WARPFILE* f) {
  if (!f) return 1;
  if (f->file) return feof(f->file) ? 1 : 0;
  return f->position >= f->size ? 1 : 0;
}

std::size_t WARPfread(void* dst, std::size_t n, WARPFILE* f) {
  if (!f || !dst || n == 0) return 0;
  if (f->file) return fread(dst, 1, n, f->file);
  if (!f->data || f->position < 0 || f->position >= f->size) return 0;
  const std::size_t left = static_cast<std::size_t>(f->size - f->position);
  const std::size_t k = n < left ? n : left;
  memcpy(dst, f->data + f->position, k);
  f->position += static_cast<int32_t>(k);
  return k;
}

int32_t WARPftell(const WARPFILE* f) {
  if (!f) return -1;
  if (f->file) {
    long at = ftell(f->file);
    return at < 0 || at > INT32_MAX ? -1 : static_cast<int32_t>(at);
  }
  return f->position;
}

int32_t WARPfseek(WARPFILE* f, int32_t pos) {
  if (!f || pos < 0) return -1;
  if (f->file) return fseek(f->file, pos, SEEK_SET) == 0 ? 0 : -1;
  f->position = pos < f->size ? pos : f->size;
  return 0;
}

int32_t ScriptFileOpen(const char* disk_path, const char* name, int32_t mode) {
  std::lock_guard<std::mutex> hold(table_lock);
  if (nfs < 0 || nfs >= SCRIPT_FILE_HANDLES) return -1;
  WARPFILE* f = nullptr;
  if (mode == SCRIPT_WRITE) {
    f = WARPfopen(disk_path, "wb");
  } else if (mode == SCRIPT_READ) {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    if (ScriptPackageFind(name, &data, &size)) f = WARPfopenMem(data, size);
    else f = WARPfopen(disk_path, "rb");
  }
  if (!f) return -1;
  fs[nfs] = f;
  return nfs++;
}

int32_t ScriptFileClose(int32_t h) {
  std::lock_guard<std::mutex> hold(table_lock);
  if (h < 0 || h >= nfs || !fs[h]) return -1;
  WARPfclose(fs[h]);
  for (int k = h; k + 1 < SCRIPT_FILE_HANDLES; k++) fs[k] = fs[k + 1];
  fs[SCRIPT_FILE_HANDLES - 1] = nullptr;
  nfs--;
  return 0;
}

WARPFILE* ScriptFileHandle(int32_t h) {
  std::lock_guard<std::mutex> hold(table_lock);
  return h >= 0 && h < nfs ? fs[h] : nullptr;
}

void ScriptFileCloseAll() {
  while (ScriptFileClose(0) == 0) {
  }
}

char* readstrz(WARPFILE* f) {
  return read_until(f, READSTRZ_MAX, [](int c) { return c == 0; });
}

char* readstrln(WARPFILE* f) { return read_until(f, READSTRLN_MAX, is_line_break); }

char* readstrlnspace(WARPFILE* f) { return read_until(f, READSTRLNSPACE_MAX, is_blank); }

int32_t writestrz(FILE* f, const char* text) {
  if (!f || !text) return 0;
  return static_cast<int32_t>(fwrite(text, strlen(text) + 1, 1, f));
}

void formatdollar(char* text) {
  if (!text || !text[0]) return;
  bool dq = text[0] == '"', sq = text[0] == '\'';
  if (text[0] == '$') text[0] = '"';
  if (!text[1]) return;
  for (char* p = text + 1; *p; p++) {
    const bool escaped = p[-1] == '\\';
    if (*p == '\'' && !dq) {
      if (!escaped) sq = !sq;
    } else if (*p == '"' && !sq) {
      sq = false;
      if (!escaped) dq = !dq;
    } else if (*p == '$' && !dq && !sq) {
      *p = '"';
    }
  }
}

namespace {

// The include file name below current_path, read raw into text (room bytes
// at most, then a zero). False when refused, missing, unreadable or larger.
bool include_from_disk(const char* name, char* text, std::size_t room, std::size_t* got) {
  text[0] = 0;
  char path[SCRIPT_FOLDER_SIZE * 2];
  if (!ScriptResolvePath(path, sizeof path, current_path, name, SCRIPT_PATH_SLASH | SCRIPT_PATH_BACKSLASHES))
    return false;
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  // One byte more than fits tells a file that is too large.
  const std::size_t n = fread(text, 1, room, f);
  const bool larger = n == room && fgetc(f) != EOF;
  const bool failed = ferror(f) != 0;
  fclose(f);
  text[larger || failed ? 0 : n] = 0;
  *got = n;
  return !larger && !failed;
}

}  // namespace

bool methodGetDataInclude(const char* name, char* buffer, std::size_t cap) {
  if (!buffer || cap < 3) return false;
  buffer[0] = 13;
  buffer[1] = 10;
  buffer[2] = 0;
  char* text = buffer + 2;
  const std::size_t room = cap - 3;  // bytes of text that fit before the zero
  const uint8_t* data = nullptr;
  int32_t size = 0;
  if (ScriptPackageFind(name, &data, &size)) {
    if (static_cast<std::size_t>(size) > room) return false;
    if (size > 0) memcpy(text, data, static_cast<std::size_t>(size));
    text[size] = 0;
  } else {
    std::size_t n = 0;
    if (!include_from_disk(name, text, room, &n)) return false;
  }
  formatdollar(text);
  return true;
}

bool ScriptIncludeFromDisk(const char* name, std::string* text, std::string* why) {
  if (!text) return false;
  char path[SCRIPT_FOLDER_SIZE * 2];
  if (!ScriptResolvePath(path, sizeof path, current_path, name, SCRIPT_PATH_SLASH | SCRIPT_PATH_BACKSLASHES))
    return false;
  // The compiler judges the size and names a file too large for its buffer.
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!qor::read_whole_file(path, bytes, INCLUDE_READ_CAP, &reason)) {
    if (why) *why = std::string("cannot read ") + path + ": " + reason;
    return false;
  }
  text->assign(bytes.begin(), bytes.end());
  return true;
}
