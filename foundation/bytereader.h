#pragma once
// A reader over bytes in memory whose reads fail at the end instead of
// running past it. Counts and sizes read from a file are checked with fits()
// against what is left and a capacity before anything is allocated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <string>
#include <vector>

namespace qor {

struct ByteReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool failed = false;

  ByteReader() = default;
  ByteReader(const void* d, size_t n) : data(static_cast<const uint8_t*>(d)), size(n) {}

  size_t left() const { return size - pos; }

  // Pointer to the next n bytes, advancing past them; nullptr (and failed)
  // when fewer than n are left.
  const uint8_t* take(size_t n) {
    if (failed || n > left()) {
      failed = true;
      return nullptr;
    }
    const uint8_t* p = data + pos;
    pos += n;
    return p;
  }

  bool read(void* dst, size_t n) {
    const uint8_t* p = take(n);
    if (failed) return false;
    if (n) memcpy(dst, p, n);
    return true;
  }

  bool skip(size_t n) {
    take(n);
    return !failed;
  }

  bool seek(size_t at) {
    if (failed || at > size) {
      failed = true;
      return false;
    }
    pos = at;
    return true;
  }

  // Little-endian trivially copyable value (the engine runs on x86-64).
  template <class T>
  bool get(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    return read(&v, sizeof(T));
  }

  uint8_t get_u8() { uint8_t v = 0; get(v); return v; }
  uint16_t get_u16() { uint16_t v = 0; get(v); return v; }
  uint32_t get_u32() { uint32_t v = 0; get(v); return v; }
  int32_t get_i32() { int32_t v = 0; get(v); return v; }
  float get_f32() { float v = 0; get(v); return v; }

  // True when count elements of elem_size bytes are within cap and within
  // the bytes left; sets failed otherwise.
  bool fits(uint64_t count, uint64_t elem_size, uint64_t cap) {
    bool ok = !failed && count <= cap &&
              (elem_size == 0 || count <= left() / elem_size);
    if (!ok) failed = true;
    return ok;
  }
};

// Reads a whole file of at most cap bytes; false when it can't be opened,
// read, or is larger than cap, with the reason in *why when asked (the
// system's, as strerror says it, or the size).
bool read_whole_file(const char* path, std::vector<uint8_t>& out, size_t cap, std::string* why = nullptr);

}  // namespace qor
