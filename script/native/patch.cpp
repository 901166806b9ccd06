// Template measuring, placeholder patching and the statement code buffers.
#include <cstdlib>
#include <cstring>

#include "script/native/emit.h"

namespace {

int measure(Fonction* f, const uint8_t* incode, int nth) {
  f->patch_cursor = 0;
  int seen = 0;
  for (int k = 0;; k++)
    if (incode[k] == 0xC3 && ++seen == nth) return k;
}

// The forward search every patch operation shares: the first window at or
// after the cursor equal to the placeholder, written when it starts below
// count.
template <class Word>
int patch(Fonction* f, uint8_t* buf, int count, Word value, Word ph) {
  int k = f->patch_cursor;
  const int width = static_cast<int>(sizeof(Word));
  for (; k + width <= count; k++) {
    Word window;
    std::memcpy(&window, buf + k, sizeof(Word));
    if (window == ph) break;
  }
  if (k + width > count) return k + width;
  std::memcpy(buf + k, &value, sizeof(Word));
  f->patch_cursor = k + width;
  return k + width;
}

uint32_t bits_of(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

bool alloc_code(Fonction* f, int size, void** ptr, int16_t* len) {
  if (size <= 0 || size > INT16_MAX) return false;
  void* p = std::malloc(static_cast<size_t>(size));
  if (!p) return false;
  *ptr = p;
  *len = static_cast<int16_t>(size);
  InitGenCode(f);
  return true;
}

}  // namespace

int code_sizeoperation(Fonction* f, const uint8_t* incode) { return measure(f, incode, 1); }
int code_sizeoperationC3(Fonction* f, const uint8_t* incode) { return measure(f, incode, 2); }

int code_patchaddress(Fonction* f, uint8_t* buf, int count, const void* value, uint32_t ph) {
  return patch<uint32_t>(f, buf, count, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)), ph);
}
int code_patchaddress64(Fonction* f, uint8_t* buf, int count, const void* value, uint64_t ph) {
  return patch<uint64_t>(f, buf, count, reinterpret_cast<uintptr_t>(value), ph);
}
int code_patchaddressfloat(Fonction* f, uint8_t* buf, int count, float value, uint32_t ph) {
  return patch<uint32_t>(f, buf, count, bits_of(value), ph);
}
int code_patchaddressint(Fonction* f, uint8_t* buf, int count, int32_t value, uint32_t ph) {
  return patch<uint32_t>(f, buf, count, static_cast<uint32_t>(value), ph);
}
int code_patchaddressfloat64(Fonction* f, uint8_t* buf, int count, float value, uint64_t ph) {
  return patch<uint64_t>(f, buf, count, bits_of(value), ph);
}
int code_patchaddressint64(Fonction* f, uint8_t* buf, int count, int32_t value, uint64_t ph) {
  // Zero extension: the upper four bytes are 0 also for a negative int.
  return patch<uint64_t>(f, buf, count, static_cast<uint32_t>(value), ph);
}

int code_emit(Fonction* f, uint8_t* out, const uint8_t* incode, std::initializer_list<NativeFill> fills, bool c3) {
  int n = c3 ? code_sizeoperationC3(f, incode) : code_sizeoperation(f, incode);
  std::memcpy(out, incode, static_cast<size_t>(n));
  for (const NativeFill& v : fills) {
    if (v.width == NativeFill::P8)
      patch<uint64_t>(f, out, n, v.value, NATIVE_PLACEHOLDER8);
    else
      patch<uint32_t>(f, out, n, static_cast<uint32_t>(v.value), NATIVE_PLACEHOLDER4);
  }
  return n;
}

void InitGenCode(Fonction* f) { f->ncond = f->ntemp_int = f->ntemp_float = 0; }

bool InitAsmCode(Fonction* f, OperationScaned* s, int size) {
  void* p = nullptr;
  if (!alloc_code(f, size, &p, &s->code_size)) return false;
  s->code = reinterpret_cast<NativeValueCode>(p);
  return true;
}

bool InitAsmCodeSto(Fonction* f, OperationScaned* s, int size) {
  void* p = nullptr;
  if (!alloc_code(f, size, &p, &s->code_store_size)) return false;
  s->code_store = reinterpret_cast<NativeIndexCode>(p);
  return true;
}

void FreeAsmCode(Fonction*, OperationScaned* s) {
  if (s->code) s->code = nullptr;
}

int code_return_func(Fonction* f, uint8_t* out, const int32_t* p) {
  static const uint8_t incode[] = {0x48, 0x31, 0xC0, 0xA1, QN_P8, 0xC3};
  return code_emit(f, out, incode, {fill8(p)});
}
