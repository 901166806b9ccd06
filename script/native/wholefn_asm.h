#pragma once
// The assembler the whole-function routines are written with: x86-64
// instructions appended to a byte vector, the addresses of the function's
// fields reached from rbx, and what eax, xmm0, xmm1 and ebp are known to
// hold across straight-line code (see script/native/wholefn.cpp).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace native_whole {

struct NativeWholeAsm {
  std::vector<uint8_t> b;
  bool ok = true;

  void u8(uint8_t x) { b.push_back(x); }
  void bytes(std::initializer_list<uint8_t> x) { b.insert(b.end(), x.begin(), x.end()); }
  void u32(uint32_t v) {
    for (int k = 0; k < 4; k++) u8(static_cast<uint8_t>(v >> (8 * k)));
  }
  void u64(uint64_t v) {
    for (int k = 0; k < 8; k++) u8(static_cast<uint8_t>(v >> (8 * k)));
  }
  void i32(int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX) ok = false;
    u32(static_cast<uint32_t>(static_cast<int32_t>(v)));
  }
  size_t pos() const { return b.size(); }

  // rbx holds the function's address for the whole routine: a location
  // within 2 GiB of it is reached as [rbx + disp32], any other through
  // rcx loaded with its address.
  uintptr_t base = 0;
  // What eax and xmm0 hold: the 4 bytes at that address, or null. Kept
  // across straight-line code only (forget() at labels and calls).
  const void* eax_is = nullptr;
  const void* xmm0_is = nullptr;
  const void* xmm1_is = nullptr;
  // The 4 bytes at imm_is hold imm (the last constant stored), or null.
  const void* imm_is = nullptr;
  int32_t imm = 0;
  // What r8d holds: a self-call's int value, kept there for the next
  // self-call's saving of the live temporaries.
  const void* r8d_is = nullptr;
  void forget() { eax_is = xmm0_is = xmm1_is = imm_is = r8d_is = nullptr; }
  // The int parameter whose 4 bytes ebp mirrors for the routine's whole
  // run (null: none). Memory stays the value's home and is written as
  // before; ebp only spares the loads. Every store the routine makes there
  // updates ebp, and every call out reads it again.
  const void* mirror = nullptr;
  static constexpr int NO_REG = -1, EBP = 5;  // EBP: ebp holds it already
  // A store of `size` bytes at p (its value in register `from` when a
  // whole dword): what overlaps it is no longer held.
  void stored(const void* p, int size, int from = NO_REG) {
    auto hit = [&](const void* q) {
      const intptr_t d = reinterpret_cast<intptr_t>(q) - reinterpret_cast<intptr_t>(p);
      return q && d > -4 && d < size;
    };
    if (hit(eax_is)) eax_is = nullptr;
    if (hit(xmm0_is)) xmm0_is = nullptr;
    if (hit(xmm1_is)) xmm1_is = nullptr;
    if (hit(imm_is)) imm_is = nullptr;
    if (hit(r8d_is)) r8d_is = nullptr;
    if (hit(mirror)) {
      if (p != mirror || size != 4 || from == NO_REG) reload_mirror();
      else if (from != EBP) bytes({0x89, static_cast<uint8_t>(0xC5 | (from << 3))});  // mov ebp, reg
    }
  }
  void reload_mirror() {
    if (mirror) mem({0x8B}, 5, mirror);  // mov ebp, [mirror]
  }

  // movabs rcx / rax / rdi, imm64
  void rcx(const void* p) { bytes({0x48, 0xB9}), u64(reinterpret_cast<uintptr_t>(p)); }
  void rax(const void* p) { bytes({0x48, 0xB8}), u64(reinterpret_cast<uintptr_t>(p)); }
  void rdi(const void* p) { bytes({0x48, 0xBF}), u64(reinterpret_cast<uintptr_t>(p)); }
  void rdi_f() { bytes({0x48, 0x89, 0xDF}); }  // mov rdi, rbx
  void esi(int32_t v) { u8(0xBE), u32(static_cast<uint32_t>(v)); }
  void edx(int32_t v) { u8(0xBA), u32(static_cast<uint32_t>(v)); }
  // An instruction on memory at p: its opcode bytes, then the ModRM with
  // `reg` (a register or an opcode's extension); immediates follow.
  void mem(std::initializer_list<uint8_t> op, uint8_t reg, const void* p) {
    const int64_t d = static_cast<int64_t>(reinterpret_cast<uintptr_t>(p) - base);
    if (base && d >= INT32_MIN && d <= INT32_MAX) {
      bytes(op);
      u8(static_cast<uint8_t>(0x83 | (reg << 3)));  // [rbx + disp32]
      u32(static_cast<uint32_t>(static_cast<int32_t>(d)));
    } else {
      rcx(p);
      bytes(op);
      u8(static_cast<uint8_t>(0x01 | (reg << 3)));  // [rcx]
    }
  }
  // eax = *(int32*)p ; *(int32*)p = eax
  void load_eax(const void* p) {
    if (eax_is == p) return;
    if (p == mirror) bytes({0x89, 0xE8});  // mov eax, ebp
    else mem({0x8B}, 0, p);
    eax_is = p;
  }
  void store_eax(const void* p) {
    mem({0x89}, 0, p);
    stored(p, 4, 0);
    eax_is = p;
  }
  void store_imm(const void* p, int32_t v) {
    mem({0xC7}, 0, p);
    u32(static_cast<uint32_t>(v));
    if (p == mirror) {
      u8(0xBD), u32(static_cast<uint32_t>(v));  // mov ebp, imm32
      stored(p, 4, EBP);
    } else {
      stored(p, 4);
    }
    imm_is = p, imm = v;
  }
  // eax op= *(int32*)p ; eax op= imm32 (the mirrored parameter from ebp)
  void add_eax(const void* p) { p == mirror ? bytes({0x01, 0xE8}) : mem({0x03}, 0, p), eax_is = nullptr; }
  void sub_eax(const void* p) { p == mirror ? bytes({0x29, 0xE8}) : mem({0x2B}, 0, p), eax_is = nullptr; }
  void imul_eax(const void* p) { p == mirror ? bytes({0x0F, 0xAF, 0xC5}) : mem({0x0F, 0xAF}, 0, p), eax_is = nullptr; }
  void cmp_eax(const void* p) { p == mirror ? bytes({0x39, 0xE8}) : mem({0x3B}, 0, p); }
  void eax_imm(uint8_t op, int32_t v) { u8(op), u32(static_cast<uint32_t>(v)), eax_is = nullptr; }
  void imul_eax_imm(int32_t v) { bytes({0x69, 0xC0}), u32(static_cast<uint32_t>(v)), eax_is = nullptr; }
  // Tests setting the flags.
  void cmp_byte0(const void* p) { mem({0x80}, 7, p), u8(0); }
  void cmp_qword0(const void* p) { mem({0x48, 0x83}, 7, p), u8(0); }
  void cmp_dword(const void* p, int32_t v) { mem({0x81}, 7, p), u32(static_cast<uint32_t>(v)); }
  void store_qword0(const void* p) { mem({0x48, 0xC7}, 0, p), u32(0), stored(p, 8); }
  void inc_dword(const void* p) { mem({0xFF}, 0, p), stored(p, 4); }
  void dec_dword(const void* p) { mem({0xFF}, 1, p), stored(p, 4); }
  // rax = *(int64*)p ; *(int64*)p = rax
  void load_rax(const void* p) { mem({0x48, 0x8B}, 0, p), eax_is = nullptr; }
  void store_rax(const void* p) { mem({0x48, 0x89}, 0, p), stored(p, 8); }
  // xmm0 = *(float*)p ; *(float*)p = xmm0 ; xmm0 op= *(float*)p
  void load_ss(const void* p) {
    if (xmm0_is == p) return;
    mem({0xF3, 0x0F, 0x10}, 0, p);
    xmm0_is = p;
  }
  void store_ss(const void* p) {
    mem({0xF3, 0x0F, 0x11}, 0, p);
    stored(p, 4);
    xmm0_is = p;
  }
  void op_ss(uint8_t op, const void* p) { mem({0xF3, 0x0F, op}, 0, p), xmm0_is = nullptr; }
  void ss_to_sd() { bytes({0xF3, 0x0F, 0x5A, 0xC0}), xmm0_is = nullptr; }   // cvtss2sd xmm0, xmm0
  void sd_to_ss() { bytes({0xF2, 0x0F, 0x5A, 0xC0}), xmm0_is = nullptr; }   // cvtsd2ss xmm0, xmm0
  void eax_to_sd() { bytes({0xF2, 0x0F, 0x2A, 0xC0}), xmm0_is = nullptr; }  // cvtsi2sd xmm0, eax
  void eax_to_ss() { bytes({0xF3, 0x0F, 0x2A, 0xC0}), xmm0_is = nullptr; }  // cvtsi2ss xmm0, eax
  void zero_sd() { bytes({0x66, 0x0F, 0x57, 0xC0}), xmm0_is = nullptr; }    // xorpd xmm0, xmm0
  // Thread state at its offset from the thread pointer.
  void fs_disp(int64_t off) { i32(off); }
  void fs_load_eax(int64_t off) { bytes({0x64, 0x8B, 0x04, 0x25}), fs_disp(off), eax_is = nullptr; }
  void fs_store_eax(int64_t off) { bytes({0x64, 0x89, 0x04, 0x25}), fs_disp(off); }
  void fs_store_imm(int64_t off, int32_t v) {
    bytes({0x64, 0xC7, 0x04, 0x25}), fs_disp(off), u32(static_cast<uint32_t>(v));
  }
  void fs_store_rax(int64_t off) { bytes({0x64, 0x48, 0x89, 0x04, 0x25}), fs_disp(off); }
  void fs_store_f(int64_t off) { bytes({0x64, 0x48, 0x89, 0x1C, 0x25}), fs_disp(off); }  // mov fs:[off], rbx
  void fs_add(int64_t off, int8_t v) { bytes({0x64, 0x83, 0x04, 0x25}), fs_disp(off), u8(static_cast<uint8_t>(v)); }
  void fs_sub(int64_t off, int8_t v) { bytes({0x64, 0x83, 0x2C, 0x25}), fs_disp(off), u8(static_cast<uint8_t>(v)); }
  // A call of a C++ function (rax is free at every call site).
  void call(const void* fn) {
    rax(fn), bytes({0xFF, 0xD0});
    forget();
  }
  // Jumps: rel32 fixed up once the target is known.
  size_t jcc(uint8_t cc) {
    bytes({0x0F, cc});
    size_t at = pos();
    u32(0);
    return at;
  }
  size_t jmp() {
    u8(0xE9);
    size_t at = pos();
    u32(0);
    return at;
  }
  void patch(size_t at, size_t target) {
    const int64_t rel = static_cast<int64_t>(target) - static_cast<int64_t>(at + 4);
    const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(rel));
    std::memcpy(&b[at], &v, 4);
  }
  void here(size_t at) { patch(at, pos()); }
  // [rsp + d] as rax (8 bytes) or eax (4 bytes)
  void rsp_store_rax(int32_t d) { bytes({0x48, 0x89, 0x84, 0x24}), u32(static_cast<uint32_t>(d)); }
  void rsp_load_rax(int32_t d) { bytes({0x48, 0x8B, 0x84, 0x24}), u32(static_cast<uint32_t>(d)), eax_is = nullptr; }
  void rsp_store_eax(int32_t d) { bytes({0x89, 0x84, 0x24}), u32(static_cast<uint32_t>(d)); }
  void rsp_load_eax(int32_t d) { bytes({0x8B, 0x84, 0x24}), u32(static_cast<uint32_t>(d)), eax_is = nullptr; }
};

}  // namespace native_whole
