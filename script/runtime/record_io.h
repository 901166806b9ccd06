#pragma once
// The byte ends that the binary record files of scripts (saved globals,
// linked-list tables, clone tables) are read from and written to: a script
// file handle or a block of memory, behind the same two small records. A
// reader knows how many bytes are left, so counts and sizes from a file are
// checked against them before anything is allocated, and a read that would
// pass the end fails and stays failed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <vector>

namespace qor::rt {

struct ByteIn {
  void* ctx = nullptr;
  // Copies all n bytes, or copies nothing and answers false.
  bool (*read)(void* ctx, void* dst, size_t n) = nullptr;
  // Bytes still to be read.
  uint64_t (*left)(void* ctx) = nullptr;
  bool failed = false;

  bool get(void* dst, size_t n);
  bool skip(size_t n);
  uint64_t remaining() const { return failed || !left ? 0 : left(ctx); }
  template <class T>
  bool get(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    return get(&v, sizeof v);
  }
  int32_t i32() {
    int32_t v = 0;
    get(v);
    return v;
  }
};

struct ByteOut {
  void* ctx = nullptr;
  // Writes all n bytes; false when they did not all reach the file.
  bool (*write)(void* ctx, const void* src, size_t n) = nullptr;
  // Pushes buffered bytes to the file; false when they did not get there.
  bool (*flush)(void* ctx) = nullptr;
  bool failed = false;
  uint64_t written = 0;

  bool put(const void* src, size_t n);
  // The end of a record file: everything written must have reached it.
  bool finish();
  template <class T>
  bool put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    return put(&v, sizeof v);
  }
};

// The memory form's cursor: a block, its size and the byte position. Each
// call that reads or writes a block keeps its own, so two script threads
// never share one.
struct MemoryCursor {
  uint8_t* block = nullptr;
  int64_t size = 0;
  int64_t pos = 0;
};

// The cursor at the start of a block of size bytes.
void msInit(MemoryCursor& c, void* block, int64_t size);
// Copies size x n bytes to the cursor and moves past them; false, copying
// nothing, when they would pass the block's end.
bool msWrite(MemoryCursor& c, const void* src, int64_t size, int64_t n);
// Copies size x n bytes from the cursor and moves past them; false, copying
// nothing, when the block ends first.
bool msRead(MemoryCursor& c, void* dst, int64_t size, int64_t n);

ByteIn memory_in(MemoryCursor& c);
ByteOut memory_out(MemoryCursor& c);
// A sink that appends to a vector (the memory writers build a stream there
// to learn its length).
ByteOut vector_out(std::vector<uint8_t>& v);

// A disk stream as a byte end, from its present position; its length is
// measured once, when the cursor is set up.
struct StdioCursor {
  FILE* file = nullptr;
  int64_t size = 0;
};
void stdio_init(StdioCursor& c, FILE* f);
ByteIn stdio_in(StdioCursor& c);
ByteOut stdio_out(StdioCursor& c);

// The byte ends over script file handle h at its current position: a disk
// file or a file embedded in the scene package for reading, the disk file
// for writing. False when h names no open file, or for writing one that
// has no disk stream.
bool handle_in(int32_t h, ByteIn& in);
bool handle_out(int32_t h, ByteOut& out);

}  // namespace qor::rt
