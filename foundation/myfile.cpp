#include "foundation/myfile.h"

#include <cstdlib>
#include <cstring>

uint8_t* MyFILEBuffer = nullptr;
uint8_t* MyFILEBufferStart = nullptr;
uint64_t MyFILEBufferSize = 0;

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

}  // namespace

MyFILE* Myfopen(const char* path, const char* mode) {
  if (MyFILEBuffer) return nullptr;
  return new_handle(path && mode ? fopen(path, mode) : nullptr, nullptr, 0);
}

MyFILE* Myfopen(uint8_t* block, int size) {
  if (MyFILEBuffer) return nullptr;
  return new_handle(nullptr, block, size > 0 ? (uint32_t)size : 0);
}

int64_t Myfread(void* destination, int size, int n, MyFILE* handle) {
  if (size < 0 || n < 0) return 0;
  int64_t bytes = (int64_t)size * n;
  if (MyFILEBuffer) return read_memory(destination, bytes, MyFILEBuffer, MyFILEBufferStart, MyFILEBufferSize);
  if (!handle) return 0;
  if (handle->size == 0) return handle->file ? (int64_t)fread(destination, size, n, handle->file) : 0;
  return read_memory(destination, bytes, handle->current, handle->start, handle->size);
}

void Myfclose(MyFILE* handle) {
  if (MyFILEBuffer) {
    MyFILEBuffer = nullptr;
    return;
  }
  if (!handle) return;
  if (handle->size == 0 && handle->file) fclose(handle->file);
  free(handle);
}
