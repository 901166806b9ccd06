#include "foundation/myfile.h"

#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"

constinit thread_local uint8_t* MyFILEBuffer = nullptr;
constinit thread_local uint8_t* MyFILEBufferStart = nullptr;
constinit thread_local uint64_t MyFILEBufferSize = 0;

void SetQORTemporaryFile(uint8_t* buffer, int size) {
  MyFILEBuffer = buffer;
  MyFILEBufferStart = buffer;
  MyFILEBufferSize = size > 0 ? (uint64_t)size : 0;
}

void ClearQORTemporaryFile() {
  MyFILEBuffer = nullptr;
  MyFILEBufferStart = nullptr;
  MyFILEBufferSize = 0;
}

namespace {

MyFILE* new_handle(FILE* f, uint8_t* block, uint32_t size) {
  MyFILE* h = (MyFILE*)malloc(sizeof(MyFILE));
  if (!h) {
    if (f) fclose(f);
    return nullptr;
  }
  *h = {f, block, block, size, -1};
  return h;
}

// Reads from [start, start + size) at *cursor, clipped at the end.
int64_t read_memory(void* dst, int64_t bytes, uint8_t*& cursor, const uint8_t* start, uint64_t size) {
  uint64_t done = (uint64_t)(cursor - start);
  if (done >= size) return MYFILE_END;
  uint64_t left = size - done;
  uint64_t n = (uint64_t)bytes <= left ? (uint64_t)bytes : left;
  if (n) memcpy(dst, cursor, n);
  if (n < (uint64_t)bytes) memset((uint8_t*)dst + n, 0, (size_t)((uint64_t)bytes - n));
  cursor += n;
  return (int64_t)n;
}

// The installed image becomes the handle of the open that takes it, from
// where its reading has got to.
MyFILE* take_image() {
  uint8_t* start = MyFILEBufferStart;
  uint8_t* at = MyFILEBuffer;
  uint64_t size = MyFILEBufferSize;
  ClearQORTemporaryFile();
  if (size > UINT32_MAX) size = UINT32_MAX;
  // An image of no bytes still gives a memory handle, one that is at its end.
  static uint8_t nothing[1];
  if (!start || size == 0) {
    MyFILE* h = new_handle(nullptr, nothing, 1);
    if (h) h->current = nothing + 1;
    return h;
  }
  MyFILE* h = new_handle(nullptr, start, (uint32_t)size);
  if (h && at >= start) h->current = at;
  return h;
}

}  // namespace

MyFILE* Myfopen(const char* path, const char* mode) {
  if (MyFILEBuffer) return take_image();
  return new_handle(path && mode ? fopen(path, mode) : nullptr, nullptr, 0);
}

MyFILE* Myfopen(uint8_t* block, int size) {
  if (MyFILEBuffer) return take_image();
  return new_handle(nullptr, block, size > 0 ? (uint32_t)size : 0);
}

int64_t Myfread(void* destination, int size, int n, MyFILE* handle) {
  if (size < 0 || n < 0) return 0;
  int64_t bytes = (int64_t)size * n;
  if (!handle) {
    if (!MyFILEBuffer) return 0;
    return read_memory(destination, bytes, MyFILEBuffer, MyFILEBufferStart, MyFILEBufferSize);
  }
  if (handle->size == 0) return handle->file ? (int64_t)fread(destination, size, n, handle->file) : 0;
  return read_memory(destination, bytes, handle->current, handle->start, handle->size);
}

void Myfclose(MyFILE* handle) {
  if (!handle) {
    MyFILEBuffer = nullptr;
    return;
  }
  if (handle->size == 0 && handle->file) fclose(handle->file);
  free(handle);
}

char* fgetstrz(MyFILE* handle) {
  char* s = (char*)malloc(MYFILE_STRING_SIZE);
  if (!s) return nullptr;
  int n = 0;
  while (n < MYFILE_STRING_SIZE - 1) {
    char c = 0;
    if (Myfread(&c, 1, 1, handle) != 1) break;  // end of the data
    s[n++] = c;
    if (c == 0) break;
  }
  s[n] = 0;
  if (n + 1 < MYFILE_STRING_SIZE) s[n + 1] = 0;
  return s;
}

namespace {

const char* name_part(char* buffer, const char* path) {
  if (!path) path = "";
  size_t len = strlen(path);
  size_t from = 0;
  for (size_t i = len; i > 1; i--) {
    if (path[i - 1] == '/' || path[i - 1] == '\\') {
      from = i;
      break;
    }
  }
  qor::str_copy(buffer, TRUNK_SIZE, path + from);
  return buffer;
}

char temp_trunc_str[TRUNK_SIZE];
char temp_trunc_str2[TRUNK_SIZE];

}  // namespace

const char* TRUNK(const char* path) { return name_part(temp_trunc_str, path); }
const char* TRUNK2(const char* path) { return name_part(temp_trunc_str2, path); }
