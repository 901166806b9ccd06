#include "script/native/group.h"

#include <cstdlib>

#include "script/compiler/fault.h"
#include "script/native/x86.h"

namespace {

void put32(uint8_t* at, int32_t v) { std::memcpy(at, &v, 4); }

// The routine's own layout words.
constexpr int32_t UNBOUNDED = 0x40000000;

}  // namespace

extern "C" void native_record_fault(Fonction* f, int32_t line, int32_t kind) {
  Fonction* was = function_in_execution;
  function_in_execution = f;
  if (line >= 0) SCRIPT_RUNTIME_ERROR_LINE = line;
  if (kind == NATIVE_PTRFAULT)
    PTRFAULT();
  else
    SEGFAULT();
  function_in_execution = was;
}

NativeGroup::NativeGroup(Fonction* owner, int capacity) : f(owner) {
  buf.data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
  buf.cap = buf.data ? capacity : 0;
  buf.overflow = !buf.data;
}

NativeGroup::~NativeGroup() { std::free(buf.data); }

bool NativeGroup::begin() {
  // sub rsp, 16; fnstcw [rsp]; movzx eax, word [rsp]; and eax, 0xFCFF
  // (precision control 00: single); mov [rsp+2], ax; cmp ax, [rsp]; je +4;
  // fldcw [rsp+2]. Loading the control word is slow: a routine entered
  // from another one's call (a script function's routine under its
  // caller's) finds single precision set and leaves it.
  if (!buf.bytes({0x48, 0x83, 0xEC, 0x10, 0xD9, 0x3C, 0x24, 0x0F, 0xB7, 0x04, 0x24, 0x25, 0xFF, 0xFC, 0x00, 0x00,
                  0x66, 0x89, 0x44, 0x24, 0x02, 0x66, 0x3B, 0x04, 0x24, 0x74, 0x04, 0xD9, 0x6C, 0x24, 0x02}))
    return false;
  // jne to the epilogue after the test
  if (!test_fault() || !buf.bytes({0x0F, 0x85})) return false;
  exits_.push_back(buf.len);
  return buf.bytes({0, 0, 0, 0});
}

bool NativeGroup::test_fault() {
  // mov rax, fs:[fault view]; cmp qword [rax], 0: the record, or inside a
  // parallel run the run's own fault.
  const int32_t view = static_cast<int32_t>(native_thread_offset(&SCRIPT_FAULT_VIEW));
  uint8_t* at = buf.reserve(13);
  if (!at) return false;
  const uint8_t load[] = {0x64, 0x48, 0x8B, 0x04, 0x25};
  std::memcpy(at, load, sizeof load);
  put32(at + 5, view);
  const uint8_t test[] = {0x48, 0x83, 0x38, 0x00};
  std::memcpy(at + 9, test, sizeof test);
  buf.len += 13;
  return true;
}

bool NativeGroup::end_on_fault() { return test_fault() && leave(0x85); }

bool NativeGroup::jump(uint8_t cc, int kind, int depth, int line) {
  uint8_t* at = buf.reserve(6);
  if (!at) return false;
  at[0] = 0x0F;
  at[1] = cc;
  buf.len += 2;
  tails_.push_back({buf.len, kind, depth, line, -1, nullptr});
  buf.len += 4;
  return true;
}

bool NativeGroup::guard_pointer(void* const* field, int depth, int line) {
  // push rdx; movabs rdx, field; cmp qword [rdx], 0; pop rdx; je tail
  uint8_t* at = buf.reserve(16);
  if (!at) return false;
  uint64_t a = reinterpret_cast<uintptr_t>(field);
  at[0] = 0x52;
  at[1] = 0x48;
  at[2] = 0xBA;
  std::memcpy(at + 3, &a, 8);
  const uint8_t rest[] = {0x48, 0x83, 0x3A, 0x00, 0x5A};
  std::memcpy(at + 11, rest, sizeof rest);
  buf.len += 16;
  return jump(0x84, NATIVE_PTRFAULT, depth, line);
}

bool NativeGroup::guard_index(const int32_t* index, NativeBound bound, int depth, int line) {
  uint8_t piece[64];
  int n = 0;
  auto b = [&](std::initializer_list<uint8_t> bytes) {
    for (uint8_t x : bytes) piece[n++] = x;
  };
  auto q = [&](const void* p) {
    uint64_t a = reinterpret_cast<uintptr_t>(p);
    std::memcpy(piece + n, &a, 8);
    n += 8;
  };
  if (index) {
    b({0x48, 0xB8});  // movabs rax, index; mov eax, [rax]
    q(index);
    b({0x8B, 0x00});
  }
  if (bound.field) {
    // push rdx; movabs rdx, field; mov edx, [rdx]; test edx, edx; jns +5;
    // mov edx, unbounded; cmp eax, edx; pop rdx
    b({0x52, 0x48, 0xBA});
    q(bound.field);
    b({0x8B, 0x12, 0x85, 0xD2, 0x79, 0x05, 0xBA});
    put32(piece + n, UNBOUNDED);
    n += 4;
    b({0x39, 0xD0, 0x5A});
  } else {
    b({0x3D});  // cmp eax, constant
    put32(piece + n, bound.constant < 0 ? UNBOUNDED : bound.constant);
    n += 4;
  }
  uint8_t* at = buf.reserve(n);
  if (!at) return false;
  std::memcpy(at, piece, static_cast<size_t>(n));
  buf.len += n;
  return jump(0x83, NATIVE_SEGFAULT, depth, line);  // jae: unsigned, so a negative index fails too
}

void NativeGroup::resume_here(void* zero) {
  for (; resumed_ < tails_.size(); resumed_++) {
    tails_[resumed_].resume = buf.len;
    tails_[resumed_].zero = zero;
  }
}

void NativeGroup::rewind(Mark m) {
  buf.len = m.len;
  buf.overflow = !buf.data;
  if (tails_.size() > m.tails) tails_.resize(m.tails);
  if (resumed_ > tails_.size()) resumed_ = tails_.size();
  while (!leaves_.empty() && leaves_.back() >= m.len) leaves_.pop_back();
}

bool NativeGroup::branch(uint8_t cc, int target) {
  const int n = cc ? 6 : 5;
  uint8_t* at = buf.reserve(n);
  if (!at) return false;
  if (cc) {
    at[0] = 0x0F;
    at[1] = cc;
  } else {
    at[0] = 0xE9;
  }
  put32(at + n - 4, target - (buf.len + n));
  buf.len += n;
  return true;
}

int NativeGroup::branch_forward(uint8_t cc) {
  if (!branch(cc, buf.len)) return -1;
  return buf.len - 4;
}

void NativeGroup::place(int fixup) {
  if (fixup >= 0) put32(buf.data + fixup, buf.len - (fixup + 4));
}

bool NativeGroup::leave(uint8_t cc) {
  const int at = branch_forward(cc);
  if (at < 0) return false;
  leaves_.push_back(at);
  return true;
}

bool NativeGroup::finish() {
  if (buf.overflow) return false;
  int epilogue = buf.len;
  for (int e : leaves_) put32(buf.data + e, epilogue - (e + 4));
  // movzx ecx, word [rsp]; cmp cx, [rsp+2]; je +3; fldcw [rsp] (only when
  // the prologue changed it); add rsp, 16; ret. eax holds a condition's
  // answer.
  if (!buf.bytes({0x0F, 0xB7, 0x0C, 0x24, 0x66, 0x3B, 0x4C, 0x24, 0x02, 0x74, 0x03, 0xD9, 0x2C, 0x24, 0x48, 0x83, 0xC4,
                  0x10, 0xC3}))
    return false;
  int skip = epilogue;
  if (zero_eax_) {
    // xor eax, eax; jmp epilogue
    skip = buf.len;
    uint8_t* at = buf.reserve(7);
    if (!at) return false;
    at[0] = 0x31;
    at[1] = 0xC0;
    at[2] = 0xE9;
    put32(at + 3, epilogue - (buf.len + 7));
    buf.len += 7;
  }
  for (int e : exits_) put32(buf.data + e, skip - (e + 4));
  for (const Tail& t : tails_) {
    put32(buf.data + t.disp, buf.len - (t.disp + 4));
    uint8_t piece[96];
    int n = 0;
    for (int k = 0; k < t.depth && k < 8; k++) {
      piece[n++] = 0xDD;  // fstp st(0)
      piece[n++] = 0xD8;
    }
    // movabs rdi, f; mov esi, line; mov edx, kind; movabs rax, fn;
    // sub rsp, 8; call rax; add rsp, 8; (the read's cell cleared); jmp
    // to where it goes on
    uint64_t fa = reinterpret_cast<uintptr_t>(f);
    uint64_t fn = reinterpret_cast<uintptr_t>(&native_record_fault);
    piece[n++] = 0x48;
    piece[n++] = 0xBF;
    std::memcpy(piece + n, &fa, 8);
    n += 8;
    piece[n++] = 0xBE;
    put32(piece + n, t.line);
    n += 4;
    piece[n++] = 0xBA;
    put32(piece + n, t.kind);
    n += 4;
    piece[n++] = 0x48;
    piece[n++] = 0xB8;
    std::memcpy(piece + n, &fn, 8);
    n += 8;
    const uint8_t call[] = {0x48, 0x83, 0xEC, 0x08, 0xFF, 0xD0, 0x48, 0x83, 0xC4, 0x08};
    std::memcpy(piece + n, call, sizeof call);
    n += static_cast<int>(sizeof call);
    if (t.zero && t.resume >= 0) {
      // movabs rax, cell; mov dword [rax], 0
      const uint64_t cell = reinterpret_cast<uintptr_t>(t.zero);
      piece[n++] = 0x48;
      piece[n++] = 0xB8;
      std::memcpy(piece + n, &cell, 8);
      n += 8;
      const uint8_t clear[] = {0xC7, 0x00, 0, 0, 0, 0};
      std::memcpy(piece + n, clear, sizeof clear);
      n += static_cast<int>(sizeof clear);
    }
    piece[n++] = 0xE9;  // jmp
    uint8_t* at = buf.reserve(n + 4);
    if (!at) return false;
    std::memcpy(at, piece, static_cast<size_t>(n));
    buf.len += n;
    put32(buf.data + buf.len, (t.resume >= 0 ? t.resume : epilogue) - (buf.len + 4));
    buf.len += 4;
  }
  return true;
}
