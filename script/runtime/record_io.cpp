// Byte ends of the binary record files over memory blocks and vectors.
#include "script/runtime/record_io.h"

#include <cstring>

namespace qor::rt {

bool ByteIn::get(void* dst, size_t n) {
  if (failed || !read || !read(ctx, dst, n)) failed = true;
  return !failed;
}

bool ByteIn::skip(size_t n) {
  // Skipped data is read through a small buffer: a file handle has no
  // cheaper way that also works for a memory-backed one.
  uint8_t scratch[4096];
  while (n && !failed) {
    size_t k = n < sizeof scratch ? n : sizeof scratch;
    get(scratch, k);
    n -= k;
  }
  return !failed;
}

bool ByteOut::put(const void* src, size_t n) {
  if (failed || !write || !write(ctx, src, n)) failed = true;
  else written += n;
  return !failed;
}

bool ByteOut::finish() {
  if (!failed && flush && !flush(ctx)) failed = true;
  return !failed;
}

void msInit(MemoryCursor& c, void* block, int64_t size) {
  c.block = static_cast<uint8_t*>(block);
  c.size = block && size > 0 ? size : 0;
  c.pos = 0;
}

namespace {

// The byte count size x n when it is within the bytes left at the cursor.
bool span(const MemoryCursor& c, int64_t size, int64_t n, size_t& bytes) {
  if (!c.block || size < 0 || n < 0) return false;
  if (size && n > INT64_MAX / size) return false;
  int64_t k = size * n;
  if (k > c.size - c.pos) return false;
  bytes = static_cast<size_t>(k);
  return true;
}

bool mem_read(void* ctx, void* dst, size_t n) {
  return msRead(*static_cast<MemoryCursor*>(ctx), dst, 1, static_cast<int64_t>(n));
}
uint64_t mem_left(void* ctx) {
  const auto* c = static_cast<const MemoryCursor*>(ctx);
  return static_cast<uint64_t>(c->size - c->pos);
}
bool mem_write(void* ctx, const void* src, size_t n) {
  return msWrite(*static_cast<MemoryCursor*>(ctx), src, 1, static_cast<int64_t>(n));
}
uint64_t stdio_left(void* ctx) {
  const auto* c = static_cast<const StdioCursor*>(ctx);
  long at = c->file ? ftell(c->file) : -1;
  return at < 0 || at >= c->size ? 0 : static_cast<uint64_t>(c->size - at);
}
bool vec_write(void* ctx, const void* src, size_t n) {
  auto* v = static_cast<std::vector<uint8_t>*>(ctx);
  const auto* p = static_cast<const uint8_t*>(src);
  v->insert(v->end(), p, p + n);
  return true;
}

bool stdio_read(void* ctx, void* dst, size_t n) {
  auto* c = static_cast<StdioCursor*>(ctx);
  if (!c->file || n > stdio_left(ctx)) return false;
  return fread(dst, 1, n, c->file) == n;
}
bool stdio_write(void* ctx, const void* src, size_t n) {
  auto* c = static_cast<StdioCursor*>(ctx);
  return c->file && fwrite(src, 1, n, c->file) == n;
}

bool stdio_flush(void* ctx) {
  auto* c = static_cast<StdioCursor*>(ctx);
  return c->file && fflush(c->file) == 0;
}

}  // namespace

void stdio_init(StdioCursor& c, FILE* f) {
  c.file = f;
  c.size = 0;
  if (!f) return;
  long at = ftell(f);
  if (at < 0 || fseek(f, 0, SEEK_END) != 0) return;
  long end = ftell(f);
  fseek(f, at, SEEK_SET);
  c.size = end > 0 ? end : 0;
}

ByteIn stdio_in(StdioCursor& c) { return ByteIn{&c, stdio_read, stdio_left}; }
ByteOut stdio_out(StdioCursor& c) { return ByteOut{&c, stdio_write, stdio_flush}; }

bool msWrite(MemoryCursor& c, const void* src, int64_t size, int64_t n) {
  size_t bytes = 0;
  if (!span(c, size, n, bytes)) return false;
  if (bytes) memcpy(c.block + c.pos, src, bytes);
  c.pos += static_cast<int64_t>(bytes);
  return true;
}

bool msRead(MemoryCursor& c, void* dst, int64_t size, int64_t n) {
  size_t bytes = 0;
  if (!span(c, size, n, bytes)) return false;
  if (bytes) memcpy(dst, c.block + c.pos, bytes);
  c.pos += static_cast<int64_t>(bytes);
  return true;
}

ByteIn memory_in(MemoryCursor& c) { return ByteIn{&c, mem_read, mem_left}; }
ByteOut memory_out(MemoryCursor& c) { return ByteOut{&c, mem_write}; }
ByteOut vector_out(std::vector<uint8_t>& v) { return ByteOut{&v, vec_write}; }

}  // namespace qor::rt
