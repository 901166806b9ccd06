#pragma once
// The template mechanism of the x86-64 back end. Every emitter copies one
// fixed instruction template to its output, writes the operation's addresses
// and constants over the placeholders the template carries, strictly in the
// order they stand, and returns the number of bytes written.
//
// A template is a byte array ended by one 0xC3 that is never copied; the
// register multiply (0F AF C3) templates are measured to their second 0xC3.
// The 8-byte placeholder is 0x1122334455667788, the 4-byte one 0x11223344:
// the 4-byte pattern is the upper half of the 8-byte one, which is why the
// patch cursor of the function only moves forward.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "script/compiler/program.h"

// Placeholder bytes, little-endian, for the templates.
#define QN_P8 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11
#define QN_P4 0x44, 0x33, 0x22, 0x11

// The offset of a thread-local from the thread pointer (fs): the script's
// thread state is local-exec, so the offset is the same on every thread
// and the code reads it as fs:[offset].
inline int64_t native_thread_offset(const void* p) {
  uintptr_t tp;
  asm("mov %%fs:0, %0" : "=r"(tp));
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p) - tp);
}

constexpr uint64_t NATIVE_PLACEHOLDER8 = 0x1122334455667788ull;
constexpr uint32_t NATIVE_PLACEHOLDER4 = 0x11223344u;

// The longest piece any single emitter writes; callers make this much room
// before each emitter.
constexpr int NATIVE_MAX_PIECE = 256;

// Template length: the offset of the first (C3: second) 0xC3. Both set the
// patch cursor to 0.
int code_sizeoperation(Fonction* f, const uint8_t* incode);
int code_sizeoperationC3(Fonction* f, const uint8_t* incode);

// Replace the next placeholder at or after the patch cursor, below count,
// and return the offset just past it (past the search end when none).
int code_patchaddress(Fonction* f, uint8_t* buf, int count, const void* value, uint32_t ph = NATIVE_PLACEHOLDER4);
int code_patchaddress64(Fonction* f, uint8_t* buf, int count, const void* value, uint64_t ph = NATIVE_PLACEHOLDER8);
int code_patchaddressfloat(Fonction* f, uint8_t* buf, int count, float value, uint32_t ph = NATIVE_PLACEHOLDER4);
int code_patchaddressint(Fonction* f, uint8_t* buf, int count, int32_t value, uint32_t ph = NATIVE_PLACEHOLDER4);
int code_patchaddressfloat64(Fonction* f, uint8_t* buf, int count, float value, uint64_t ph = NATIVE_PLACEHOLDER8);
int code_patchaddressint64(Fonction* f, uint8_t* buf, int count, int32_t value, uint64_t ph = NATIVE_PLACEHOLDER8);

// One operand of a template's fill list.
struct NativeFill {
  enum Width : uint8_t { P8, P4 } width;
  uint64_t value;
};
inline NativeFill fill8(const void* p) { return {NativeFill::P8, reinterpret_cast<uintptr_t>(p)}; }
inline NativeFill fill4(int32_t v) { return {NativeFill::P4, static_cast<uint32_t>(v)}; }
inline NativeFill fill4f(float v) {
  uint32_t bits;
  __builtin_memcpy(&bits, &v, 4);
  return {NativeFill::P4, bits};
}

// The emission rule: measure (to the second 0xC3 when c3 is set), copy,
// patch the fills in order, return the length.
int code_emit(Fonction* f, uint8_t* out, const uint8_t* incode, std::initializer_list<NativeFill> fills,
              bool c3 = false);

// Statement code buffers. Both allocate size bytes (checked: false when the
// allocation fails or the size does not fit the statement's length field),
// store pointer and size and reset the temporary counters.
bool InitAsmCode(Fonction* f, OperationScaned* s, int size);
bool InitAsmCodeSto(Fonction* f, OperationScaned* s, int size);
void InitGenCode(Fonction* f);
// Forgets the main code pointer; the memory stays with whoever owns it.
void FreeAsmCode(Fonction* f, OperationScaned* s);

// movabs rdi, a; movabs rsi, b; movabs rax, fn: the two arguments and the
// routine of a call through rax. Always 30 bytes.
inline int code_three_addresses(uint8_t* out, const void* a, const void* b, const void* fn) {
  const void* words[3] = {a, b, fn};
  const uint8_t heads[3][2] = {{0x48, 0xBF}, {0x48, 0xBE}, {0x48, 0xB8}};
  for (int k = 0; k < 3; k++) {
    const uint64_t w = reinterpret_cast<uintptr_t>(words[k]);
    out[10 * k] = heads[k][0];
    out[10 * k + 1] = heads[k][1];
    std::memcpy(out + 10 * k + 2, &w, 8);
  }
  return 30;
}

// xor rax, rax; mov eax, [p]: hands an int on in eax. Always 12 bytes.
int code_return_func(Fonction* f, uint8_t* out, const int32_t* p);

// A work buffer that refuses what does not fit: reserve() answers null once
// the room is gone, and the failure sticks.
struct NativeBuffer {
  uint8_t* data = nullptr;
  int cap = 0;
  int len = 0;
  bool overflow = false;

  uint8_t* reserve(int n) {
    if (overflow || n > cap - len) {
      overflow = true;
      return nullptr;
    }
    return data + len;
  }
  // Runs one emitter into a scratch piece and appends it when it fits;
  // false (and nothing appended) otherwise.
  template <class Emitter>
  bool put(Emitter&& emit) {
    uint8_t piece[NATIVE_MAX_PIECE];
    int n = emit(piece);
    uint8_t* at = reserve(n);
    if (!at) return false;
    std::memcpy(at, piece, static_cast<size_t>(n));
    len += n;
    return true;
  }
  bool bytes(std::initializer_list<uint8_t> b) {
    uint8_t* at = reserve(static_cast<int>(b.size()));
    if (!at) return false;
    for (uint8_t x : b) data[len++] = x;
    return true;
  }
};
