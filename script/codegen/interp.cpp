// The bytecode interpreter. Flattening gives each block two arrays of
// 32-byte run-time entries, one per entry point (Exec skips comparisons,
// ExecBool offset slots), parallel to the full instructions. The common
// opcodes have handlers of their own, some adjacent pairs run fused in one
// dispatch, and every other opcode (and a handler's rare case) runs the
// full instruction through step(). With labels as values each handler
// jumps straight to the next; other compilers get one switch in a loop.
// Element and member accesses are checked against the bound their
// instruction carries: an index outside the variable's storage writes
// nothing, reads 0 (as the trees read an element they cannot reach) and
// records SEGFAULT; a null data address records PTRFAULT.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "script/codegen/bytecode.h"
#include "script/codegen/fastmath.h"
#include "script/codegen/function_code.h"
#include "script/compiler/activation.h"

constinit thread_local int32_t bytecode_offset[4] = {0, 0, 0, 0};

namespace {

using I32 = int32_t;

inline I32& IV(void* p) { return *static_cast<I32*>(p); }
inline float& FV(void* p) { return *static_cast<float*>(p); }
inline uint8_t& BV(void* p) { return *static_cast<uint8_t*>(p); }

// Int arithmetic of the language wraps modulo 2^32.
inline I32 wrap_add(I32 a, I32 b) { return static_cast<I32>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline I32 wrap_sub(I32 a, I32 b) { return static_cast<I32>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline I32 wrap_mul(I32 a, I32 b) { return static_cast<I32>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

inline I32 shift_count(I32 b) { return (b & 0xff) % 32; }

// Operand and destination access by type letter: 'I' int32, 'F' float.
template <char T>
inline float load_f(void* p) {
  if constexpr (T == 'I') return static_cast<float>(IV(p));
  else return FV(p);
}

template <char T>
inline void store_f(void* p, float v) {
  if constexpr (T == 'I') IV(p) = ScriptTruncate(v);
  else FV(p) = v;
}

enum class Arith { Mul, Add, Div, Sub };

template <Arith A>
inline float arith_f(float a, float b) {
  if constexpr (A == Arith::Mul) return a * b;
  else if constexpr (A == Arith::Add) return a + b;
  else if constexpr (A == Arith::Div) return a / b;
  else return a - b;
}

template <Arith A>
inline I32 arith_i(I32 a, I32 b) {
  if constexpr (A == Arith::Mul) return wrap_mul(a, b);
  else if constexpr (A == Arith::Add) return wrap_add(a, b);
  else if constexpr (A == Arith::Div) return ScriptDivide(a, b);
  else return wrap_sub(a, b);
}

template <Arith A, char D, char X, char Y>
inline void arith(void* dst, void* a, void* b) {
  if constexpr (D == 'I' && X == 'I' && Y == 'I')
    IV(dst) = arith_i<A>(IV(a), IV(b));
  else if constexpr (A == Arith::Div && X == 'I' && Y == 'I')
    // Two ints divide as floats, but an int zero divisor gives the int
    // quotient's value, as the trees do.
    FV(dst) = ScriptIntQuotientAsFloat(IV(a), IV(b));
  else if constexpr (A == Arith::Mul && D == 'F' && X == 'I' && Y == 'I')
    // An int product's zero has no sign (-8 * 0 is 0, as in C).
    FV(dst) = static_cast<float>(IV(a)) * static_cast<float>(IV(b)) + 0.0f;
  else
    store_f<D>(dst, arith_f<A>(load_f<X>(a), load_f<Y>(b)));
}

template <Arith A, char D, char X, char Y>
inline void arith(const ByteCodeInstruction& in) {
  arith<A, D, X, Y>(in.dst, in.src1, in.src2);
}

// The eight type forms of one operation, opcodes base .. base + 7, as
// cases of the dispatch.
#define ARITH_FORMS(base, A)                            \
  case (base) + 0: arith<A, 'I', 'I', 'I'>(in); break; \
  case (base) + 1: arith<A, 'I', 'I', 'F'>(in); break; \
  case (base) + 2: arith<A, 'I', 'F', 'I'>(in); break; \
  case (base) + 3: arith<A, 'I', 'F', 'F'>(in); break; \
  case (base) + 4: arith<A, 'F', 'I', 'I'>(in); break; \
  case (base) + 5: arith<A, 'F', 'I', 'F'>(in); break; \
  case (base) + 6: arith<A, 'F', 'F', 'I'>(in); break; \
  case (base) + 7: arith<A, 'F', 'F', 'F'>(in); break;

// ---- checked element access ----

// The bound of an element instruction at the moment it runs: pointer forms
// read the length of the record they reach, which may have been rebound.
inline I32 live_bound(const ByteCodeInstruction& in) {
  return in.record ? ByteCodeBound(in.record) : in.bound;
}

inline bool index_ok(I32 index, I32 bound) {
  if (index >= 0 && index < bound) return true;
  SEGFAULT();
  return false;
}

// Data address of an element or member access, PTRFAULT when null.
inline void* data_at(void* p) {
  if (p) return p;
  PTRFAULT();
  return nullptr;
}

inline void* data_through(void* field) {
  return data_at(field ? *static_cast<void**>(field) : nullptr);
}

// Element reads 48-59: kind 0 byte, 1 int, 2 float; float or int destination.
inline void element_read(const ByteCodeInstruction& in, int kind, bool to_int, bool through) {
  void* data = through ? data_through(in.src1) : data_at(in.src1);
  I32 i = data ? IV(in.src2) : 0;
  if (!data || !index_ok(i, through ? live_bound(in) : in.bound)) {
    IV(in.dst) = 0;  // int 0 and float +0 alike
    return;
  }
  if (kind == 0) {
    I32 v = static_cast<uint8_t*>(data)[i];
    if (to_int) IV(in.dst) = v;
    else FV(in.dst) = static_cast<float>(v);
  } else if (kind == 1) {
    I32 v = static_cast<I32*>(data)[i];
    if (to_int) IV(in.dst) = v;
    else FV(in.dst) = static_cast<float>(v);
  } else {
    float v = static_cast<float*>(data)[i];
    if (to_int) IV(in.dst) = ScriptTruncate(v);
    else FV(in.dst) = v;
  }
}

enum class Store { Set, Add, Sub };

inline void store_int(I32* e, Store s, bool value_float, void* src) {
  if (!value_float) {
    I32 v = IV(src);
    *e = s == Store::Set ? v : s == Store::Add ? wrap_add(*e, v) : wrap_sub(*e, v);
  } else {
    float v = FV(src);
    float base = static_cast<float>(*e);
    *e = ScriptTruncate(s == Store::Set ? v : s == Store::Add ? base + v : base - v);
  }
}

inline void store_float(float* e, Store s, bool value_float, void* src) {
  float v = value_float ? FV(src) : static_cast<float>(IV(src));
  *e = s == Store::Set ? v : s == Store::Add ? *e + v : *e - v;
}

inline void store_char(uint8_t* e, Store s, bool value_float, void* src) {
  // A float value is truncated toward zero first: "+=" and "-=" add or
  // subtract, modulo 256, the byte "=" would store (200 -= 0.5 leaves 200).
  const I32 v = value_float ? ScriptTruncate(FV(src)) : IV(src);
  const I32 r = s == Store::Set ? v : s == Store::Add ? wrap_add(*e, v) : wrap_sub(*e, v);
  *e = static_cast<uint8_t>(r & 0xff);
}

// Element stores: kind 0 byte, 1 int, 2 float. data is the array's data.
inline void element_store(const ByteCodeInstruction& in, void* data, I32 bound, int kind, Store s,
                          bool value_float) {
  if (!data) return;
  I32 i = IV(in.src1);
  if (!index_ok(i, bound)) return;
  if (kind == 0) store_char(static_cast<uint8_t*>(data) + i, s, value_float, in.src2);
  else if (kind == 1) store_int(static_cast<I32*>(data) + i, s, value_float, in.src2);
  else store_float(static_cast<float*>(data) + i, s, value_float, in.src2);
}

// ---- structure members ----

// Member word read: to_int selects an int destination, member_float the
// member's type.
inline void member_read_word(const ByteCodeInstruction& in, const I32* word, bool to_int,
                             bool member_float) {
  if (member_float) {
    float v;
    std::memcpy(&v, word, sizeof v);
    if (to_int) IV(in.dst) = ScriptTruncate(v);
    else FV(in.dst) = v;
  } else {
    if (to_int) IV(in.dst) = *word;
    else FV(in.dst) = static_cast<float>(*word);
  }
}

inline void member_store_word(I32* word, Store s, bool member_float, float v) {
  if (member_float) {
    float m;
    std::memcpy(&m, word, sizeof m);
    m = s == Store::Set ? v : s == Store::Add ? m + v : m - v;
    std::memcpy(word, &m, sizeof m);
  } else {
    float base = static_cast<float>(*word);
    *word = ScriptTruncate(s == Store::Set ? v : s == Store::Add ? base + v : base - v);
  }
}

// The word offset of the record an indexed member access reaches: the
// index times the stride, or offset slot k (k >= 0). False, with SEGFAULT,
// when the record lies outside the variable.
inline bool record_words(const ByteCodeInstruction& in, I32 bound, int slot, int64_t* words) {
  if (slot < 0) {
    I32 i = IV(in.src2);
    if (!index_ok(i, bound)) return false;
    *words = static_cast<int64_t>(i) * in.stride;
    return true;
  }
  int64_t w = bytecode_offset[slot];
  I32 record = in.stride > 0 ? static_cast<I32>(w / in.stride) : 0;
  if (w < 0 || !index_ok(record, bound)) {
    if (w < 0) SEGFAULT();
    return false;
  }
  *words = w;
  return true;
}

// Opcodes 138-151 relative to their group base (0..13), with the record
// offset from the index (slot -1) or offset slot k.
void member_group(const ByteCodeInstruction& in, int rel, int slot) {
  int64_t words;
  if (rel < 6) {
    // Stores 138-143: value float at src1 into dst[record].
    I32* base = static_cast<I32*>(data_at(in.dst));
    if (!base || !record_words(in, in.bound, slot, &words)) return;
    Store s = rel < 2 ? Store::Set : rel < 4 ? Store::Add : Store::Sub;
    member_store_word(base + words, s, rel & 1, FV(in.src1));
    return;
  }
  // Reads 144-151: FNSINT FNSFLOAT INSINT INSFLOAT, then the PTR forms.
  int r = rel - 6;
  bool through = r >= 4;
  I32* base = static_cast<I32*>(through ? data_through(in.src1) : data_at(in.src1));
  I32 bound = (through && in.record) ? ByteCodeRecordBound(in.record) : in.bound;
  if (!base || !record_words(in, bound, slot, &words)) {
    IV(in.dst) = 0;
    return;
  }
  member_read_word(in, base + words + in.offset, (r & 2) != 0, (r & 1) != 0);
}

// Fixed-place member reads 130-137.
void member_fixed(const ByteCodeInstruction& in, int r) {
  bool through = r >= 4;
  I32* base = static_cast<I32*>(through ? data_through(in.src1) : data_at(in.src1));
  if (!base || in.bound < 1) {
    if (base) SEGFAULT();
    IV(in.dst) = 0;
    return;
  }
  member_read_word(in, base + in.offset, (r & 2) != 0, (r & 1) != 0);
}

inline uint8_t cmp_result(bool b) { return b ? 1 : 0; }

// Comparisons 104-121: form 0 ==, 1 !=, 2 >=, 3 <=, 4 >, 5 <; the order
// tests are false on NaN.
inline uint8_t compare_float(int form, float a, float b) {
  switch (form) {
    case 0: return cmp_result(ScriptTruncate(a) == ScriptTruncate(b));
    case 1: return cmp_result(ScriptTruncate(a) != ScriptTruncate(b));
    case 2: return cmp_result(a >= b);
    case 3: return cmp_result(a <= b);
    case 4: return cmp_result(a > b);
    default: return cmp_result(a < b);
  }
}

// The quick float test's right side for == and !=.
inline float truncated(float b) { return static_cast<float>(script_float_to_int(b)); }

inline uint8_t compare_int(int form, I32 a, I32 b) {
  switch (form) {
    case 0: return cmp_result(a == b);
    case 1: return cmp_result(a != b);
    case 2: return cmp_result(a >= b);
    case 3: return cmp_result(a <= b);
    case 4: return cmp_result(a > b);
    default: return cmp_result(a < b);
  }
}

void call(const ByteCodeInstruction& in) {
  Variable* args = static_cast<Variable*>(in.src2);
  if (!in.function.as_int) {
    PTRFAULT();
    return;
  }
  switch (in.opcode) {
    case BYTECODE_INTFUNCTIONINT: IV(in.dst) = in.function.as_int(args); break;
    case BYTECODE_INTFUNCTIONFLOAT: IV(in.dst) = ScriptTruncate(in.function.as_float(args)); break;
    case BYTECODE_FLOATFUNCTIONINT: FV(in.dst) = static_cast<float>(in.function.as_int(args)); break;
    case BYTECODE_FLOATFUNCTIONFLOAT: FV(in.dst) = in.function.as_float(args); break;
    case BYTECODE_VOIDFUNCTIONINT: in.function.as_int(args); break;
    default: in.function.as_float(args); break;
  }
}

// A script function called from a value: its arguments wait in the
// owner's temporaries from slot offset (ints) and stride (floats).
inline void call_script(const ByteCodeInstruction& in, bool as_float) {
  Fonction* const caller = static_cast<Fonction*>(in.src2);
  OpNode* const call = static_cast<OpNode*>(in.src1);
  if (as_float) FV(in.dst) = static_cast<float>(ScriptBlockCallFloat(caller, call, in.offset, in.stride, in.record));
  else IV(in.dst) = static_cast<I32>(ScriptBlockCallInt(caller, call, in.offset, in.stride, in.record));
}

// One full instruction: the general path of the dispatch, taken by the
// opcodes without a handler of their own and by a handler's rare cases
// (an index out of range, a null address). The translation leaves out the
// comparisons of an Exec block and the offset slots of an ExecBool block.
void step(const ByteCodeInstruction& in) {
  const int op = in.opcode;
  switch (op) {
    case BYTECODE_MOVII: case BYTECODE_PTRINT: IV(in.dst) = IV(in.src1); break;
    case BYTECODE_MOVIF: IV(in.dst) = ScriptTruncate(FV(in.src1)); break;
    case BYTECODE_MOVFI: FV(in.dst) = static_cast<float>(IV(in.src1)); break;
    case BYTECODE_MOVFF: FV(in.dst) = FV(in.src1); break;
    case BYTECODE_PTRPTR: std::memcpy(in.dst, in.src1, sizeof(void*)); break;

    // Every form its own case: one dispatch per instruction.
    ARITH_FORMS(BYTECODE_MULIII, Arith::Mul)
    ARITH_FORMS(BYTECODE_ADDIII, Arith::Add)
    ARITH_FORMS(BYTECODE_DIVIII, Arith::Div)
    ARITH_FORMS(BYTECODE_SUBIII, Arith::Sub)

    case BYTECODE_SHR: IV(in.dst) = IV(in.src1) >> shift_count(IV(in.src2)); break;
    case BYTECODE_SHL:
      IV(in.dst) = static_cast<I32>(static_cast<uint32_t>(IV(in.src1)) << shift_count(IV(in.src2)));
      break;
    case BYTECODE_SIN: FV(in.dst) = sinfast_bc(FV(in.src1)); break;
    case BYTECODE_SINP: FV(in.dst) = std::sin(FV(in.src1)); break;
    case BYTECODE_SINQ: FV(in.dst) = sinquick_bc(FV(in.src1)); break;
    case BYTECODE_COS: FV(in.dst) = cosfast_bc(FV(in.src1)); break;
    case BYTECODE_COSP: FV(in.dst) = std::cos(FV(in.src1)); break;
    case BYTECODE_COSQ: FV(in.dst) = cosquick_bc(FV(in.src1)); break;
    case BYTECODE_TAN: FV(in.dst) = std::tan(FV(in.src1)); break;
    case BYTECODE_SQRT: FV(in.dst) = std::sqrt(FV(in.src1)); break;
    case BYTECODE_ABS: FV(in.dst) = ScriptAbs(FV(in.src1)); break;
    case BYTECODE_MODULO: IV(in.dst) = ScriptModulo(IV(in.src1), IV(in.src2)); break;

    case BYTECODE_FSTR ... BYTECODE_IFLOATP: {
      int r = op - BYTECODE_FSTR;
      element_read(in, r % 3, (r % 6) >= 3, r >= 6);
      break;
    }
    case BYTECODE_STOREINTDII ... BYTECODE_SUBFLOATDIF: {
      int r = op - BYTECODE_STOREINTDII;
      element_store(in, data_at(in.dst), in.bound, 1 + ((r & 3) >> 1), static_cast<Store>(r / 4),
                    r & 1);
      break;
    }
    case BYTECODE_STORECHARDIIPTR ... BYTECODE_SUBFLOATDIFPTR: {
      int r = op - BYTECODE_STORECHARDIIPTR;
      element_store(in, data_through(in.dst), live_bound(in), (r % 6) / 2,
                    static_cast<Store>(r / 6), r & 1);
      break;
    }

    case BYTECODE_MOVLITERALII: IV(in.dst) = in.literal.i; break;
    case BYTECODE_MOVLITERALIF: IV(in.dst) = ScriptTruncate(in.literal.f); break;
    case BYTECODE_MOVLITERALFI: FV(in.dst) = static_cast<float>(in.literal.i); break;
    case BYTECODE_MOVLITERALFF: FV(in.dst) = in.literal.f; break;

    case BYTECODE_INTFUNCTIONINT ... BYTECODE_VOIDFUNCTIONFLOAT: call(in); break;

    case BYTECODE_AND ... BYTECODE_INFIIN:
      {
        if (op == BYTECODE_AND) BV(in.dst) = BV(in.src1) & BV(in.src2);
        else if (op == BYTECODE_OR) BV(in.dst) = BV(in.src1) | BV(in.src2);
        else if (op <= BYTECODE_INF)
          BV(in.dst) = compare_float(op - BYTECODE_EQUAL, FV(in.src1), FV(in.src2));
        else if (op <= BYTECODE_INFII)
          BV(in.dst) = compare_int(op - BYTECODE_EQUALII, IV(in.src1), IV(in.src2));
        else
          BV(in.dst) = compare_int(op - BYTECODE_EQUALIIN, IV(in.src1), in.literal.i);
      }
      break;

    case BYTECODE_MULLITERALFFF: FV(in.dst) = in.literal.f * FV(in.src1); break;
    case BYTECODE_DIVLITERALFFF: FV(in.dst) = FV(in.src1) / in.literal.f; break;
    case BYTECODE_ADDLITERALFFF: FV(in.dst) = in.literal.f + FV(in.src1); break;
    case BYTECODE_SUBLITERALFFF: FV(in.dst) = FV(in.src1) - in.literal.f; break;
    case BYTECODE_MULLITERALIII: IV(in.dst) = wrap_mul(in.literal.i, IV(in.src1)); break;
    case BYTECODE_DIVLITERALIII: IV(in.dst) = ScriptDivide(IV(in.src1), in.literal.i); break;
    case BYTECODE_ADDLITERALIII: IV(in.dst) = wrap_add(in.literal.i, IV(in.src1)); break;
    case BYTECODE_SUBLITERALIII: IV(in.dst) = wrap_sub(IV(in.src1), in.literal.i); break;

    case BYTECODE_FNSINTZ ... BYTECODE_INSFLOATPTRZ: member_fixed(in, op - BYTECODE_FNSINTZ); break;
    case BYTECODE_STOREINTSTRUCTF ... BYTECODE_INSFLOATPTR:
      member_group(in, op - BYTECODE_STOREINTSTRUCTF, -1);
      break;
    case BYTECODE_STOREINTSTRUCTFOFS ... BYTECODE_INSFLOATPTROFS3: {
      int r = op - BYTECODE_STOREINTSTRUCTFOFS;
      member_group(in, r % BYTECODE_SLOT_STEP, r / BYTECODE_SLOT_STEP);
      break;
    }
    case BYTECODE_OFFSET0 ... BYTECODE_OFFSET3:
      bytecode_offset[op - BYTECODE_OFFSET0] = wrap_mul(in.stride, IV(in.src2));
      break;
    case BYTECODE_CALLSCRIPTF: call_script(in, true); break;
    case BYTECODE_CALLSCRIPTI: call_script(in, false); break;
    case BYTECODE_LINE: SCRIPT_RUNTIME_ERROR_LINE = in.literal.i; break;
    default: break;  // BLUB and anything past it
  }
}

// ---- run-time operations ----

// The handler of one bytecode opcode in a block run by Exec (as_bool false) or
// ExecBool (true).
uint16_t run_op(int32_t op, bool as_bool) {
  if (op == BYTECODE_CALLSCRIPTF) return R_CALLF;
  if (op == BYTECODE_CALLSCRIPTI) return R_CALLI;
  if (op == BYTECODE_LINE) return R_MEMBER;
  if (op < 0 || op >= BLUB) return R_NOP;
  if (op >= BYTECODE_AND && op <= BYTECODE_INFIIN) {
    if (!as_bool) return R_NOP;
    if (op == BYTECODE_AND) return R_AND;
    if (op == BYTECODE_OR) return R_OR;
    return static_cast<uint16_t>(R_EQF + (op - BYTECODE_EQUAL));
  }
  if (op >= BYTECODE_OFFSET0 && op <= BYTECODE_OFFSET3) return as_bool ? R_NOP : R_SLOW;
  if (op >= BYTECODE_MULIII && op <= BYTECODE_SUBFFF) return static_cast<uint16_t>(R_MULIII + (op - BYTECODE_MULIII));
  if (op >= BYTECODE_MOVLITERALII && op <= BYTECODE_MOVLITERALFF)
    return static_cast<uint16_t>(R_MOVLITII + (op - BYTECODE_MOVLITERALII));
  if (op >= BYTECODE_MULLITERALFFF && op <= BYTECODE_SUBLITERALIII)
    return static_cast<uint16_t>(R_MULLITF + (op - BYTECODE_MULLITERALFFF));
  if (op >= BYTECODE_STOREINTDII && op <= BYTECODE_SUBFLOATDIF)
    return static_cast<uint16_t>(R_STOREINTDII + (op - BYTECODE_STOREINTDII));
  switch (op) {
    case BYTECODE_MOVII: case BYTECODE_PTRINT: return R_MOVII;
    case BYTECODE_MOVIF: return R_MOVIF;
    case BYTECODE_MOVFI: return R_MOVFI;
    case BYTECODE_MOVFF: return R_MOVFF;
    case BYTECODE_MODULO: return R_MODULO;
    case BYTECODE_FINT: return R_FINT;
    case BYTECODE_IINT: return R_IINT;
    case BYTECODE_FFLOAT: return R_FFLOAT;
    case BYTECODE_IFLOAT: return R_IFLOAT;
    case BYTECODE_FSTRP: return R_FSTRP;
    case BYTECODE_ISTRP: return R_ISTRP;
    case BYTECODE_STORECHARDIIPTR: return R_STORECHARDIIPTR;
    case BYTECODE_STORECHARDIFPTR: return R_STORECHARDIFPTR;
    default: return R_SLOW;
  }
}

// The fused operation of two handlers that follow each other, R_NOP when
// the pair has none.
uint16_t fused(uint16_t a, uint16_t b) {
  static const struct {
    uint16_t first, second, pair;
  } pairs[] = {
      {R_MOVLITII, R_MOVLITII, R_MOVLITII_MOVLITII}, {R_MULLITF, R_ADDLITF, R_MULLITF_ADDLITF},
      {R_SUBFFF, R_MOVFF, R_SUBFFF_MOVFF},           {R_ADDFFF, R_MOVFF, R_ADDFFF_MOVFF},
      {R_FINT, R_ADDIIF, R_FINT_ADDIIF},             {R_MULFII, R_MOVFI, R_MULFII_MOVFI},
      {R_ADDFFF, R_STOREINTDIF, R_ADDFFF_STOREINTDIF}, {R_MOVLITII, R_ADDIII, R_MOVLITII_ADDIII},
      {R_MULLITF, R_ADDFFF, R_MULLITF_ADDFFF},
  };
  for (const auto& p : pairs)
    if (p.first == a && p.second == b) return p.pair;
  return R_NOP;
}

// The run-time array of one entry point: each instruction's handler and
// hot fields, pairs fused where a table entry matches (the second of a
// pair keeps its own entry, which the fused handler steps over).
ByteCodeOp* translate(const ByteCodeInstruction* in, int32_t n, bool as_bool) {
  ByteCodeOp* code = new (std::nothrow) ByteCodeOp[n + 1];
  if (!code) return nullptr;
  for (int32_t k = 0; k < n; k++) {
    ByteCodeOp& o = code[k];
    o.op = run_op(in[k].opcode, as_bool);
    o.dst = in[k].dst;
    o.src1 = in[k].src1;
    o.src2 = in[k].src2;
    // Element handlers carry their bound; the rest their literal. Their
    // data address and bound are fixed, so a null address or a negative
    // bound is settled here: such an access always takes the full path,
    // which records its fault, and the handlers test the index alone.
    if (o.op >= R_FINT && o.op <= R_SUBFLOATDIF) {
      o.aux.i = in[k].bound;
      const void* data = o.op <= R_IFLOAT ? o.src1 : o.dst;
      if (!data || o.aux.i < 0) o.op = R_SLOW;
    } else {
      o.aux = in[k].literal;
    }
  }
  code[n].op = R_END;
  for (int32_t k = 0; k + 1 < n; k++) {
    const uint16_t pair = fused(code[k].op, code[k + 1].op);
    if (pair != R_NOP) {
      code[k].op = pair;
      k++;  // a fused second never starts another pair
    }
  }
  return code;
}

inline bool in_bound(I32 index, I32 bound) { return static_cast<uint32_t>(index) < static_cast<uint32_t>(bound); }

// Fast element read of fixed data (never null, its bound not negative: see
// translate): false sends the instruction to step(), which records the
// fault and writes the 0.
template <int kKind, bool kToInt>
inline bool read_element(const ByteCodeOp& o) {
  const I32 i = IV(o.src2);
  if (!in_bound(i, o.aux.i)) return false;
  if constexpr (kKind == 1) {
    const I32 v = static_cast<const I32*>(o.src1)[i];
    if constexpr (kToInt) IV(o.dst) = v;
    else FV(o.dst) = static_cast<float>(v);
  } else {
    const float v = static_cast<const float*>(o.src1)[i];
    if constexpr (kToInt) IV(o.dst) = ScriptTruncate(v);
    else FV(o.dst) = v;
  }
  return true;
}

// Fast element store into fixed data, r the form relative to STOREINTDII;
// false sends it to step().
template <int kForm>
inline bool store_element(const ByteCodeOp& o) {
  const I32 i = IV(o.src1);
  if (!in_bound(i, o.aux.i)) return false;
  constexpr Store s = static_cast<Store>(kForm / 4);
  constexpr bool value_float = (kForm & 1) != 0;
  if constexpr (((kForm & 3) >> 1) == 0) store_int(static_cast<I32*>(o.dst) + i, s, value_float, o.src2);
  else store_float(static_cast<float*>(o.dst) + i, s, value_float, o.src2);
  return true;
}

// Fast byte read and store of a text through its pointer field (a text
// variable's data and length may be rebound between runs): its data and
// bound as they are now, as the full path reads them. False sends the
// instruction to step(), which records the fault (and writes the 0 of a
// read).
inline bool read_char_through(const ByteCodeInstruction& in, bool to_int) {
  const uint8_t* data = in.src1 ? *static_cast<uint8_t* const*>(in.src1) : nullptr;
  const I32 i = IV(in.src2);
  const I32 bound = live_bound(in);
  if (!data || bound < 0 || !in_bound(i, bound)) return false;
  if (to_int) IV(in.dst) = data[i];
  else FV(in.dst) = static_cast<float>(data[i]);
  return true;
}

inline bool store_char_through(const ByteCodeInstruction& in, bool value_float) {
  uint8_t* data = in.dst ? *static_cast<uint8_t**>(in.dst) : nullptr;
  const I32 i = IV(in.src1);
  const I32 bound = live_bound(in);
  if (!data || bound < 0 || !in_bound(i, bound)) return false;
  store_char(data + i, Store::Set, value_float, in.src2);
  return true;
}

// Labels as values where the compiler has them: every handler ends in its
// own indirect jump to the next one. Elsewhere one switch in a loop.
#if defined(__GNUC__) && !defined(QOR_BYTECODE_SWITCH)
#define BC_THREADED 1
#endif

// A slim function's call from a value, entered by a function's code
// without leaving its dispatch loop: what the return gives back. The call's
// entry (ret[-1]) holds the rest: the caller, the value's place and type,
// and how many of the caller's temporaries were kept.
struct CallFrame {
  const ByteCodeOp* ret;  // the caller's entry after the call
  const ScriptFunctionCode* caller_code;
  bool self;       // a call of the running function through its own code
  bool reentered;  // the callee ran already: `saved` holds its frame
  bool counted;    // the activation took the callee's running count
  script_run::ValueWords saved[script_run::STACK_FRAME_WORDS];
  int32_t live_ints[script_run::BLOCK_CALL_LIVE];
  float live_floats[script_run::BLOCK_CALL_LIVE];
};

// Calls a function's code keeps in its own loop; a deeper call takes the
// executor's way, which starts a loop of its own.
constexpr int CALL_FRAMES = SCRIPT_FUNCTION_CALL_FRAMES;

// The live temporaries of the caller of the call op `call`, kept in its
// frame: the callee may run the caller's own blocks, which use the same
// slots.
[[gnu::always_inline]] inline void keep_live(CallFrame& fr, const ByteCodeOp& call, const Fonction* caller) {
  if (call.unused) {
    script_run::copy_words(fr.live_ints, caller->temp_int, call.unused & 0xff);
    script_run::copy_words(fr.live_floats, caller->temp_float, call.unused >> 8);
  }
}

// The caller f of the call op `call` going on after it with the callee's
// value: it is the running function again, its live temporaries come back
// and the value goes to its place (as a float for an op float_op).
[[gnu::always_inline]] inline void back_in_caller(Fonction* f, const CallFrame& fr, const ByteCodeOp& call,
                                                  double value, uint16_t float_op) {
  function_in_execution = f;
  if (call.unused) {
    script_run::copy_words(f->temp_int, fr.live_ints, call.unused & 0xff);
    script_run::copy_words(f->temp_float, fr.live_floats, call.unused >> 8);
  }
  if (call.op == float_op) FV(call.dst) = static_cast<float>(value);
  else IV(call.dst) = static_cast<I32>(value);
}

// Labels as values where the compiler has them: every handler ends in its
// own indirect jump to the next one. Elsewhere one switch in a loop. Both
// runners below dispatch so, over ip.
#ifdef BC_THREADED
#define LABEL_OF(name) &&L_##name,
#define DISPATCH_BEGIN                                                 \
  static const void* const labels[R_COUNT] = {RUN_OPS(LABEL_OF)};      \
  NEXT(0);                                                             \
  {
#define DISPATCH_END(done) }
#define OP(name) L_##name:
#define NEXT(n)             \
  do {                      \
    ip += (n);              \
    goto* labels[ip->op];   \
  } while (0)
#else
#define DISPATCH_BEGIN \
  for (;;) {           \
    switch (ip->op) {
#define DISPATCH_END(done) \
  default:                 \
    done;                  \
    }                      \
    }
#define OP(name) case R_##name:
#define NEXT(n) \
  {             \
    ip += (n);  \
    continue;   \
  }
#endif
#define SLOW_AT(p) step(FULL(p))
// The jumps and tests of a function's or a loop's code: FJUMP to aux,
// FSKIP to aux while a fault is pending, FGROUP to aux where a group's
// code is not to run (its statement in unused, the count of its statements
// after the first in dst: ScriptGroupRuns), FIFCOND
// on a condition byte, the int ifs and the float ifs of two variables read
// where they live (the quick float test: == and != against the right side
// truncated), each to aux on false.
// A block copied into a function's or a loop's code ends at the entry its
// MEMBER operations hold in dst.
#define GO_PAST_BLOCK                                  \
  {                                                    \
    ip = code + reinterpret_cast<intptr_t>(ip->dst);   \
    NEXT(0);                                           \
  }
#define FLOW_OPS                                                                     \
  OP(FJUMP) ip = code + ip->aux.i; NEXT(0);                                          \
  OP(FSKIP) ip = ScriptFaultPending() ? code + ip->aux.i : ip + 1; NEXT(0);          \
  OP(FGROUP)                                                                         \
    ip = script_run::group_units_at_hand(static_cast<int32_t>(reinterpret_cast<intptr_t>(ip->dst))) || \
                 ScriptGroupRuns(f, ip->unused)                                      \
             ? ip + 1                                                                \
             : code + ip->aux.i;                                                     \
    NEXT(0);                                                                         \
  OP(FIFCOND) ip = BV(ip->src1) ? ip + 1 : code + ip->aux.i; NEXT(0);                \
  IF_OP(FIFLT, IV, <, ) IF_OP(FIFGT, IV, >, ) IF_OP(FIFLE, IV, <=, )                 \
  IF_OP(FIFGE, IV, >=, ) IF_OP(FIFEQ, IV, ==, ) IF_OP(FIFNE, IV, !=, )               \
  IF_OP(FFIFLT, FV, <, ) IF_OP(FFIFGT, FV, >, ) IF_OP(FFIFLE, FV, <=, )              \
  IF_OP(FFIFGE, FV, >=, ) IF_OP(FFIFEQ, FV, ==, truncated) IF_OP(FFIFNE, FV, !=, truncated)
#define IF_OP(name, V, cmp, right) \
  OP(name) ip = V(ip->src1) cmp right(V(ip->src2)) ? ip + 1 : code + ip->aux.i; NEXT(0);

// A block's entries. A function's own operations never reach them.
void run_code(const ByteCodeOp* code, const ByteCodeInstruction* full) {
  const ByteCodeOp* ip = code;
#define FULL(p) full[(p) - code]
  DISPATCH_BEGIN
    FUNCTION_OPS(OP)
    OP(END) return;
#define MEMBER_STOP return
#include "script/codegen/interp_ops.inc"
#undef MEMBER_STOP
  DISPATCH_END(return)
#undef FULL
}

// A slim function's whole code through the entry point fc was made for,
// with its activation around it, giving the function's value.
double run_function(Fonction* f, const ScriptFunctionCode* fc) {
  using namespace script_run;
  const ByteCodeOp* code = fc->code.data();
  // The full instructions, wanted by rare paths only, are found through fc.
#define FULL(p) fc->full[(p) - code]
  CallFrame frames[CALL_FRAMES];
  // The next call's frame is frames[top]. An index, not a moving pointer:
  // GCC's object-size check (UBSan at -O2 and above) reads a pointer
  // stepped back into the array as pointing before it and reports the
  // frame's restore as a load past its record.
  int top = 0;
  double value = 0;
  const bool counted = enter_activation(f, true);
  // The frames a call may take here: a call at the depth limit, like one
  // past the frames, goes the executor's way, which refuses it.
  const int limit = std::clamp(SCRIPT_CALL_DEPTH_MAX - call_depth, 0, CALL_FRAMES);
  start_locals(f);
  if (!fc->as_float) f->progress = nullptr;
  const ByteCodeOp* ip = fc->start;
  // The entry of statement k of the running function, or of its end.
  auto statement_at = [&](int k) {
    const int n = static_cast<int>(fc->at.size()) - 1;
    return code + fc->at[static_cast<unsigned>(k) < static_cast<unsigned>(n) ? k : n];
  };
  auto progress = [&](int k) {
    if (f->progress) f->progress(static_cast<float>(k) / f->nstatements, f->nstatements);
  };
  DISPATCH_BEGIN
    OP(END) OP(LSTMT) OP(LEND) value = 0; goto function_return;  // never in a function's code
#define MEMBER_STOP GO_PAST_BLOCK
#include "script/codegen/interp_ops.inc"
#undef MEMBER_STOP
    // A function's own operations (never in a block's entries).
    // A call from a value of a callee with a code for the entry point: the
    // steps of the executor's short call (depth, the frame of a callee
    // already running, the caller's live temporaries, parameters), then
    // the callee's code from its first statement. aux: the callee's
    // position; src1: the parameters the call was made for; src2: the
    // caller (the running function); unused: its live ints and floats (the
    // low and high byte).
#define FUNCTION_CALL(as_float)                                                                    \
  {                                                                                                \
    Fonction* const caller = f;                                                                    \
    Fonction* const callee = callee_at(f, ip->aux.i);                                              \
    const ScriptFunctionCode* cc;                                                                  \
    if (!callee || callee->params != ip->src1 || !(cc = callee->function_code[as_float]) ||        \
        top >= limit) [[unlikely]] {                                                               \
      call_script(FULL(ip), as_float);                                                             \
      NEXT(1);                                                                                     \
    }                                                                                              \
    const bool reentered = callee->running.load() > 0;                                             \
    if (reentered && !save_stack_frame(callee, frames[top].saved)) [[unlikely]] {                  \
      ScriptRefuseCall(callee);                                                                    \
      if (as_float) FV(ip->dst) = 0;                                                               \
      else IV(ip->dst) = 0;                                                                        \
      NEXT(1);                                                                                     \
    }                                                                                              \
    const int ni = ip->unused & 0xff, nf = ip->unused >> 8;                                        \
    keep_live(frames[top], *ip, caller);                                                           \
    bind_from_temps(callee, caller->temp_int + ni, caller->temp_float + nf);                       \
    frames[top].ret = ip + 1;                                                                      \
    frames[top].caller_code = fc;                                                                  \
    frames[top].self = false;                                                                      \
    frames[top].reentered = reentered;                                                             \
    f = callee;                                                                                    \
    if (!may_run(callee)) [[unlikely]] {                                                           \
      frames[top++].counted = false;                                                               \
      call_depth++; /* given back by the return */                                                 \
      value = 0;                                                                                   \
      goto function_return;                                                                        \
    }                                                                                              \
    frames[top++].counted = enter_activation(callee, true);                                        \
    start_locals(callee);                                                                          \
    if (!as_float) callee->progress = nullptr;                                                     \
    fc = cc;                                                                                       \
    code = cc->code.data();                                                                        \
    ip = cc->start;                                                                                \
    NEXT(0);                                                                                       \
  }
    OP(FCALLF) FUNCTION_CALL(true)
    OP(FCALLI) FUNCTION_CALL(false)
#undef FUNCTION_CALL
    // A call of the running function through the code it runs, from a
    // value of the code's own type: the short call's steps known ahead.
    // The function is running and its activation counted, so its frame is
    // saved and no count is taken; it was not deleted (a running function
    // keeps its code). Parameters come from the temporaries: one parameter
    // as a word from src1 to src2, more through the binding. A call past
    // the frames or limits, or in a halted program, goes the executor's
    // way, which refuses it or runs nothing as the short call does.
#define SELF_CALL(as_float)                                                                        \
  {                                                                                                \
    const Program* const prog = f->program;                                                       \
    if (top >= limit || static_cast<unsigned>(f->frame_depth) >= SCRIPT_MAX_FRAMES ||              \
        (prog && prog->halted.load(std::memory_order_relaxed))) [[unlikely]] {                     \
      call_script(FULL(ip), as_float);                                                             \
      NEXT(1);                                                                                     \
    }                                                                                              \
    push_stack_frame(f, frames[top].saved);                                                        \
    const int ni = ip->unused & 0xff, nf = ip->unused >> 8;                                        \
    keep_live(frames[top], *ip, f);                                                                \
    if (ip->src2) std::memcpy(ip->src2, ip->src1, sizeof(int32_t));                                \
    else bind_from_temps(f, f->temp_int + ni, f->temp_float + nf);                                 \
    frames[top].ret = ip + 1;                                                                      \
    frames[top++].self = true;                                                                     \
    active[call_depth] = f;                                                                        \
    call_depth++;                                                                                  \
    start_locals(f);                                                                               \
    if (!as_float) f->progress = nullptr;                                                          \
    ip = fc->start;                                                                                \
    NEXT(0);                                                                                       \
  }
    OP(FSELFCALLF) SELF_CALL(true)
    OP(FSELFCALLI) SELF_CALL(false)
#undef SELF_CALL

    // A statement's entry: its budget, then its line and function
    // recorded (the line in aux), or its line only where its function's
    // record still stands (full false). The int entry point's run forgets
    // its progress call when the budget ends it.
#define STATEMENT_ENTRY(int_entry, full)   \
  if (!budget_left()) [[unlikely]] {       \
    if (int_entry) f->progress = nullptr;  \
    value = 0;                             \
    goto function_return;                  \
  }                                        \
  if (full) enter(f, f->program, ip->aux.i); \
  else SCRIPT_RUNTIME_ERROR_LINE = ip->aux.i;
    OP(FSTMTI) STATEMENT_ENTRY(true, true) NEXT(1);
    OP(FSTMTP) progress(ip->unused); STATEMENT_ENTRY(true, true) NEXT(1);
    OP(FPROG) progress(ip->unused); NEXT(1);
    OP(FENDF) value = 0; goto function_return;
    OP(FENDI)
      progress(f->nstatements);
      f->progress = nullptr;
      value = 0;
      goto function_return;
    FLOW_OPS
    OP(FSTATEMENT) ip = statement_at(ScriptSlimStatement(f, ip->aux.i)); NEXT(0);

    // The float entry point's statement entries, in both forms (L: the
    // line only). A statement that is an int if: its entry and its test in
    // one, the false branch's entry in dst. A return statement with its
    // entry: of a block's value (FSRETBEGINF, the statement's index in
    // unused), or of an int variable read where it lives (FSRETLOCI).
#define STATEMENT_IF_OP(name, cmp, full)                                                    \
  OP(name) STATEMENT_ENTRY(false, full)                                                     \
  ip = IV(ip->src1) cmp IV(ip->src2) ? ip + 1 : code + reinterpret_cast<intptr_t>(ip->dst); \
  NEXT(0);
#define FLOAT_STATEMENTS(L, full)                                                                    \
  OP(FSTMT##L) STATEMENT_ENTRY(false, full) NEXT(1);                                                 \
  STATEMENT_IF_OP(FSIFLT##L, <, full) STATEMENT_IF_OP(FSIFGT##L, >, full)                            \
  STATEMENT_IF_OP(FSIFLE##L, <=, full) STATEMENT_IF_OP(FSIFGE##L, >=, full)                          \
  STATEMENT_IF_OP(FSIFEQ##L, ==, full) STATEMENT_IF_OP(FSIFNE##L, !=, full)                          \
  OP(FSRETBEGINF##L)                                                                                 \
    STATEMENT_ENTRY(false, full)                                                                     \
    if (ScriptFaultPending()) {                                                                      \
      value = ScriptSlimReturn(f, ip->unused, true);                                                 \
      goto function_return;                                                                          \
    }                                                                                                \
    f->temp_float[0] = 0;                                                                            \
    NEXT(1);                                                                                         \
  OP(FSRETLOCI##L)                                                                                   \
    STATEMENT_ENTRY(false, full)                                                                     \
    value = static_cast<float>(IV(ip->src1));                                                        \
    goto function_return;
    FLOAT_STATEMENTS(, true)
    FLOAT_STATEMENTS(L, false)
#undef FLOAT_STATEMENTS
#undef STATEMENT_IF_OP
#undef STATEMENT_ENTRY
    // A return's value from a block; a pending fault leaves it to the trees.
    OP(FRETBEGINF)
      if (ScriptFaultPending()) {
        value = ScriptSlimReturn(f, ip->aux.i, true);
        goto function_return;
      }
      f->temp_float[0] = 0;
      NEXT(1);
    OP(FRETBEGINI)
      f->progress = nullptr;
      if (ScriptFaultPending()) {
        value = ScriptSlimReturn(f, ip->aux.i, false);
        goto function_return;
      }
      f->temp_int[0] = 0;
      NEXT(1);
    OP(FRETF) value = f->temp_float[0]; goto function_return;
    OP(FRETI) value = f->temp_int[0]; goto function_return;
    // An int variable returned where it lives: as a float through the
    // float entry point, all its bits through the int one.
    OP(FRETLOCI)
      if (fc->as_float) {
        value = static_cast<float>(IV(ip->src1));
      } else {
        f->progress = nullptr;
        value = IV(ip->src1);
      }
      goto function_return;
    OP(FRETCALLF) value = ScriptSlimReturn(f, ip->aux.i, true); goto function_return;
    OP(FRETCALLI)
      f->progress = nullptr;
      value = ScriptSlimReturn(f, ip->aux.i, false);
      goto function_return;

    // The running function's end with its value: the caller's code goes on
    // after the call, or the run gives the value.
    function_return: {
        if (top == 0) {
          leave_activation(f, counted);
          return value;
        }
        const CallFrame& fr = frames[--top];
        const ByteCodeOp& call = fr.ret[-1];
        if (fr.self) {
          call_depth--;
          restore_stack_frame(f, fr.saved);
          back_in_caller(f, fr, call, value, R_FSELFCALLF);
          ip = fr.ret;
          NEXT(0);
        }
        leave_activation(f, fr.counted);
        if (fr.reentered) restore_stack_frame(f, fr.saved);
        f = static_cast<Fonction*>(call.src2);
        back_in_caller(f, fr, call, value, R_FCALLF);
        fc = fr.caller_code;
        code = fc->code.data();
        ip = fr.ret;
        NEXT(0);
      }

  DISPATCH_END(return 0)
#undef FULL
}

// A counted loop's code lc from its first back edge on, as the executor's
// body loop runs it: each statement and the loop's end take their budget
// and record their line. Gives the statement to go on with: the one after
// the end once the loop is done, else the one whose budget ran out.
int run_loop(Fonction* f, const ScriptFunctionCode* lc, const script_run::CountedLoop& loop) {
  using namespace script_run;
  const ByteCodeOp* code = lc->code.data();
#define FULL(p) lc->full[(p) - code]
  const ByteCodeOp* ip = code;
  DISPATCH_BEGIN
    // Never in a loop's code.
    OP(END) OP(FCALLF) OP(FCALLI) OP(FSELFCALLF) OP(FSELFCALLI) OP(FSTMT) OP(FSTMTI) OP(FSTMTP) OP(FPROG) OP(FENDF) OP(FENDI)
    OP(FSIFLT) OP(FSIFGT) OP(FSIFLE) OP(FSIFGE) OP(FSIFEQ) OP(FSIFNE) OP(FSRETBEGINF) OP(FSRETLOCI)
    OP(FSTMTL) OP(FSIFLTL) OP(FSIFGTL) OP(FSIFLEL) OP(FSIFGEL) OP(FSIFEQL) OP(FSIFNEL) OP(FSRETBEGINFL) OP(FSRETLOCIL)
    OP(FRETBEGINF) OP(FRETBEGINI) OP(FRETF) OP(FRETI) OP(FRETLOCI) OP(FRETCALLF) OP(FRETCALLI)
      return lc->end_pc + 1;
#define MEMBER_STOP GO_PAST_BLOCK
#include "script/codegen/interp_ops.inc"
#undef MEMBER_STOP
    FLOW_OPS
    // A statement of the body, its index in unused and its line in aux.
    OP(LSTMT)
      if (!budget_left()) return ip->unused;
      enter(f, f->program, ip->aux.i);
      NEXT(1);
    OP(LEND)
      if (!budget_left()) return lc->end_pc;
      enter(f, f->program, ip->aux.i);
      if (!loop.step_on()) return lc->end_pc + 1;
      ip = code;
      NEXT(0);
    // A statement left to the executor goes on in the loop's code while
    // the statement it gives is the loop's.
    OP(FSTATEMENT) {
      const int next = ScriptSlimStatement(f, ip->aux.i);
      if (next < lc->first || next > lc->end_pc) return next;
      ip = code + lc->at[next - lc->first];
      NEXT(0);
    }
  DISPATCH_END(return lc->end_pc + 1)
#undef FULL
}
#undef OP
#undef NEXT
#undef SLOW_AT
#undef DISPATCH_BEGIN
#undef DISPATCH_END
#undef FLOW_OPS
#undef GO_PAST_BLOCK
#undef IF_OP

}  // namespace

void ByteCodeBlock::Translate() {
  delete[] code_exec;
  delete[] code_bool;
  code_exec = translate(instructions, ninstructions, false);
  code_bool = translate(instructions, ninstructions, true);
}

// The executor asks for the interrupt before every statement, and a block
// runs within one statement, so the block itself only looks at the fault
// record: an interrupted call has recorded its fault there.
float ByteCodeBlock::Exec() {
  if (ScriptFaultPending()) return -1.0f;
  if (code_exec) run_code(code_exec, instructions);
  return owner ? owner->temp_float[0] : 0.0f;
}

void ByteCodeBlock::Run() {
  if (code_exec) run_code(code_exec, instructions);
}

uint8_t ByteCodeBlock::ExecBool() {
  // A faulted condition is false: its compiled body is never entered.
  if (ScriptFaultPending()) return 0;
  if (code_bool) run_code(code_bool, instructions);
  return owner ? owner->conditions[0] : 0;
}

namespace {

// Whether a tree calls nothing but its own function: no built-in, no other
// script function, no hash access (read from its text as it runs).
bool calls_only_itself(const OpNode* n, int depth = 0) {
  if (!n) return true;
  if (depth > 64 || n->kind == NK_BUILTIN_CALL || n->kind == NK_CALL || (n->kind == NK_MATH && n->text && n->text[0] == 'H'))
    return false;
  return calls_only_itself(n->first, depth + 1) && calls_only_itself(n->second, depth + 1) &&
         calls_only_itself(n->index, depth + 1) && calls_only_itself(n->member_index, depth + 1);
}

// Whether a run of f through its int entry point can meet a progress
// callback: only a built-in that f's run calls sets one (on the function
// in execution, f itself while its own statements run), and an int call
// of f by itself clears it as it returns. A function whose statements are
// of the plain kinds and call nothing but f has none, so its int entry
// point needs no progress call and takes the float entry's statement forms.
bool may_meet_progress(const Fonction* f) {
  for (int i = 0; i < f->nstatements; i++) {
    const OperationScaned& s = f->statements[i];
    switch (s.kind) {
      case ST_ASSIGN: case ST_IF: case ST_IF_INT: case ST_IF_FLOAT: case ST_IF_COMPILED: case ST_ELSE:
      case ST_END_IF: case ST_GROUP: case ST_GROUP_MEMBER: case ST_COMPILED: case ST_RETURN: case ST_FOR:
      case ST_FOR_INT: case ST_FOR_CONST: case ST_END_FOR: case ST_END_FOR_INT: case ST_END_FOR_CONST:
      case ST_WHILE: case ST_WHILE_INT: case ST_WHILE_FLOAT: case ST_END_WHILE: case ST_END_WHILE_INT:
      case ST_END_WHILE_FLOAT: case ST_BREAK:
        break;
      default: return true;
    }
    if ((s.kind == ST_ASSIGN && (!s.tree1 || !s.tree3)) || !calls_only_itself(s.tree1) ||
        !calls_only_itself(s.tree2) || !calls_only_itself(s.tree3) || !calls_only_itself(s.step_value))
      return true;
  }
  return false;
}

// Builds a slim function's code for one entry point from its statements,
// each run as the executor's slim statement loop runs it.
struct FunctionCodeBuilder {
  Fonction* f;
  bool as_float;
  ScriptFunctionCode& out;
  // A loop's code: its calls stay the executor's (the loop's runner keeps
  // no frames).
  bool loop = false;
  // Entries whose aux is a statement's index until every statement's entry
  // is known.
  std::vector<int32_t> jumps = {};
  // Entries whose dst is a statement's index until then (FSIF operations).
  std::vector<int32_t> statement_jumps = {};
  // The statement after the members of the last group, which take no
  // entries.
  int members_end = -1;
  // Entries looked at by line_only, and whether one of them may call out.
  size_t scanned = 0;
  bool called = false;

  // Whether the statement whose entry comes next may record its line
  // only: it is not where a run starts, and no entry before it may call
  // out (a function's code jumps forward only), so the running function
  // and the program's executing one are still the ones the run's first
  // statement recorded.
  bool line_only() {
    for (; scanned < out.code.size(); scanned++) {
      switch (out.code[scanned].op) {
        case R_SLOW: case R_CALLF: case R_CALLI: case R_FCALLF: case R_FCALLI: case R_FSELFCALLF:
        case R_FSELFCALLI: case R_FSTATEMENT: case R_FGROUP: case R_FPROG: case R_FSTMTP: case R_FRETCALLF: case R_FRETCALLI:
          called = true;
          break;
      }
    }
    return !out.code.empty() && !called;
  }

  // Whether statement i is a member of the group just built: it starts
  // where the next statement's entry will.
  bool member(int i) const { return i < members_end && f->statements[i].kind == ST_GROUP_MEMBER; }

  int32_t emit(uint16_t op, int32_t aux = 0, void* src1 = nullptr, void* src2 = nullptr) {
    ByteCodeOp o;
    o.op = op;
    o.aux.i = aux;
    o.src1 = src1;
    o.src2 = src2;
    out.code.push_back(o);
    out.full.emplace_back();
    return static_cast<int32_t>(out.code.size() - 1);
  }
  void emit_jump(uint16_t op, int target, void* src1 = nullptr) { jumps.push_back(emit(op, target, src1)); }
  // A block's entries for one entry point, its end left out. Its calls
  // from a value become the function's own calls, the fields they use in
  // the entry.
  void copy_block(const ByteCodeBlock* b, bool as_bool) {
    const ByteCodeOp* ops = as_bool ? b->code_bool : b->code_exec;
    if (!ops) return;
    const size_t first = out.code.size();
    out.code.insert(out.code.end(), ops, ops + b->ninstructions);
    out.full.insert(out.full.end(), b->instructions, b->instructions + b->ninstructions);
    for (size_t k = first; k < out.code.size(); k++) {
      ByteCodeOp& o = out.code[k];
      const ByteCodeInstruction& in = out.full[k];
      if (o.op == R_MEMBER) o.dst = reinterpret_cast<void*>(static_cast<intptr_t>(out.code.size()));
      if (loop || (o.op != R_CALLF && o.op != R_CALLI)) continue;
      const auto* call = static_cast<const OpNode*>(in.src1);
      if (!call || in.src2 != f || static_cast<unsigned>(in.offset) > script_run::BLOCK_CALL_LIVE ||
          static_cast<unsigned>(in.stride) > script_run::BLOCK_CALL_LIVE)
        continue;
      const bool value_float = o.op == R_CALLF;
      o.op = value_float ? R_FCALLF : R_FCALLI;
      o.aux.i = call->number;
      o.src1 = const_cast<Variable*>(in.record);
      o.src2 = in.src2;
      o.unused = static_cast<uint16_t>(in.offset | (in.stride << 8));
      if (value_float == as_float && call->kind == NK_SELF_CALL && in.record == f->params &&
          script_run::callee_at(f, call->number) == f)
        self_call(o, in);
    }
  }
  // A call of f itself through the code being built. The function's table
  // only grows, so its position names f for as long as the code lives.
  void self_call(ByteCodeOp& o, const ByteCodeInstruction& in) {
    o.op = as_float ? R_FSELFCALLF : R_FSELFCALLI;
    o.src1 = o.src2 = nullptr;
    if (f->nparams != 1) return;
    Variable& p = f->params[0];
    if (p.type == VAR_INT) {
      o.src1 = f->temp_int + in.offset;
      o.src2 = &p.value_int;
    } else {
      o.src1 = f->temp_float + in.stride;
      o.src2 = &p.value_float;
    }
  }

  // The quick float test of an if on a comparison of two float variables
  // read where they live, R_NOP for any other if.
  static uint16_t float_if_op(const OperationScaned& s) {
    const OpNode* c = s.tree1;
    if (s.kind != ST_IF_FLOAT || !c || !c->first || !c->second || !c->first->loc_float || !c->second->loc_float)
      return R_NOP;
    const uint16_t op = if_op(c->kind);
    return op == R_NOP ? op : static_cast<uint16_t>(op - R_FIFLT + R_FFIFLT);
  }

  static uint16_t if_op(uint8_t kind) {
    switch (kind) {
      case NK_LT: return R_FIFLT;
      case NK_GT: return R_FIFGT;
      case NK_LE: return R_FIFLE;
      case NK_GE: return R_FIFGE;
      case NK_EQ: return R_FIFEQ;
      case NK_NE: return R_FIFNE;
    }
    return R_NOP;
  }

  void return_statement(int i, const OperationScaned& s) {
    // A native value stays with the executor, which runs it first.
    const ByteCodeBlock* block = as_float ? (s.code ? nullptr : s.block) : (s.code_store ? nullptr : s.block2);
    if (block) {
      emit(as_float ? R_FRETBEGINF : R_FRETBEGINI, i);
      copy_block(block, false);
      emit(as_float ? R_FRETF : R_FRETI);
    } else if (!(as_float ? s.code != nullptr : s.code_store != nullptr) && s.tree1 && s.tree1->loc_int) {
      emit(R_FRETLOCI, 0, s.tree1->loc_int);
    } else {
      emit(as_float ? R_FRETCALLF : R_FRETCALLI, i);
    }
  }

  void statement(int i, const OperationScaned& s) {
    if (s.int_test) {
      const uint16_t op = if_op(s.int_test);
      if (op != R_NOP) {
        emit_jump(op, s.jump, s.tree1->first->loc_int);
        out.code.back().src2 = s.tree1->second->loc_int;
        return;
      }
    }
    if (const uint16_t op = float_if_op(s); op != R_NOP) {
      emit_jump(op, s.jump, s.tree1->first->loc_float);
      out.code.back().src2 = s.tree1->second->loc_float;
      return;
    }
    switch (s.kind) {
      case ST_RETURN: return_statement(i, s); return;
      case ST_ELSE: emit_jump(R_FJUMP, s.jump); return;
      case ST_COMPILED:
        // The block's Exec: nothing while a fault is pending.
        if (s.block && s.block->code_exec) {
          const int32_t skip = emit(R_FSKIP);
          copy_block(s.block, false);
          out.code[skip].aux.i = static_cast<int32_t>(out.code.size());
        }
        return;
      case ST_GROUP: {
        if (!s.block) break;
        if (const int members = script_run::group_members(f, s, i); members > 0) {
          // The budget of the statements after its first, then its code
          // and the line of its last statement (see group_next); where
          // the statements ran on their trees, they recorded their lines.
          const int32_t units = emit(R_FGROUP);
          out.code[static_cast<size_t>(units)].unused = static_cast<uint16_t>(i);
          out.code[static_cast<size_t>(units)].dst = reinterpret_cast<void*>(static_cast<intptr_t>(members));
          copy_block(s.block, false);
          const int32_t past = emit(R_LINE, f->statements[s.jump - 1].line) + 1;
          out.code[static_cast<size_t>(units)].aux.i = past;
          // A fault that ends the block keeps the line it recorded.
          for (int32_t k = units + 1; k < past; k++)
            if (out.code[static_cast<size_t>(k)].op == R_MEMBER)
              out.code[static_cast<size_t>(k)].dst = reinterpret_cast<void*>(static_cast<intptr_t>(past));
        } else {
          jumps.push_back(emit(R_FSKIP, s.jump));
          copy_block(s.block, false);
        }
        // Its members, which it runs, have no code of their own: the code
        // goes on to the statement after them.
        bool members = s.jump > i;
        for (int k = i + 1; members && k < s.jump; k++) members = f->statements[k].kind == ST_GROUP_MEMBER;
        if (members) members_end = s.jump;
        else emit_jump(R_FJUMP, s.jump);
        return;
      }
      case ST_IF_COMPILED:
        // ExecBool: false while a fault is pending, else condition byte 0.
        if (!s.block || !s.block->owner) break;
        emit_jump(R_FSKIP, s.jump);
        copy_block(s.block, true);
        emit_jump(R_FIFCOND, s.jump, &s.block->owner->conditions[0]);
        return;
      case ST_IF: case ST_IF_INT: case ST_IF_FLOAT: break;
      default: return;  // an end of if or a group member: on to the next
    }
    emit(R_FSTATEMENT, i);
  }

  bool build() {
    const int n = f->nstatements;
    if (n <= 0 || n > UINT16_MAX || !f->statements) return false;
    out.as_float = as_float;
    out.at.assign(static_cast<size_t>(n) + 1, 0);
    int32_t entry = 0;
    // The int entry point's progress call comes before every statement but
    // the one a run starts with, where a run may meet a callback; else its
    // statements have the float entry point's forms (returns apart).
    const bool progress = !as_float && may_meet_progress(f);
    out.progress = progress;
    for (int i = 0; i < n; i++) {
      const OperationScaned& s = f->statements[i];
      if (member(i)) {
        out.at[i] = static_cast<int32_t>(out.code.size());
        continue;
      }
      const uint16_t test = s.int_test ? if_op(s.int_test) : static_cast<uint16_t>(R_NOP);
      const bool line = !progress && line_only();
      if (as_float && s.kind == ST_RETURN && !s.code && (s.block || (s.tree1 && s.tree1->loc_int))) {
        // The statement's entry and the return's first step in one entry.
        if (s.block) {
          out.at[i] = emit(line ? R_FSRETBEGINFL : R_FSRETBEGINF, s.line);
          out.code.back().unused = static_cast<uint16_t>(i);
          copy_block(s.block, false);
          emit(R_FRETF);
        } else {
          out.at[i] = emit(line ? R_FSRETLOCIL : R_FSRETLOCI, s.line, s.tree1->loc_int);
        }
        continue;
      }
      if (!progress && test != R_NOP) {
        // The statement's entry and its test in one entry.
        out.at[i] = emit(static_cast<uint16_t>(test - R_FIFLT + (line ? R_FSIFLTL : R_FSIFLT)), s.line,
                         s.tree1->first->loc_int, s.tree1->second->loc_int);
        out.code.back().dst = reinterpret_cast<void*>(static_cast<intptr_t>(s.jump));
        statement_jumps.push_back(out.at[i]);
        continue;
      }
      if (!progress) {
        out.at[i] = emit(line ? R_FSTMTL : R_FSTMT, s.line);
      } else if (i == 0) {
        out.at[0] = emit(R_FPROG);
        entry = emit(R_FSTMTI, s.line);
      } else {
        out.at[i] = emit(R_FSTMTP, s.line);
        out.code.back().unused = static_cast<uint16_t>(i);
      }
      statement(i, s);
    }
    out.at[n] = emit(as_float ? R_FENDF : R_FENDI);
    out.start = out.code.data() + entry;
    auto entry_of = [&](intptr_t target) {
      return out.at[static_cast<uintptr_t>(target) < static_cast<uintptr_t>(n) ? target : n];
    };
    for (const int32_t k : jumps) out.code[k].aux.i = entry_of(out.code[k].aux.i);
    for (const int32_t k : statement_jumps)
      out.code[k].dst = reinterpret_cast<void*>(static_cast<intptr_t>(entry_of(reinterpret_cast<intptr_t>(out.code[k].dst))));
    return true;
  }
};

// Builds the code of the counted loop whose head is statement head and
// whose end is statement end_pc: false where a statement of its body is
// not of the simple kinds or jumps out of it.
bool build_loop(Fonction* f, int head, int end_pc, ScriptFunctionCode& out) {
  const int first = head + 1;
  if (first >= end_pc || end_pc >= f->nstatements || end_pc > UINT16_MAX) return false;
  FunctionCodeBuilder b{f, false, out, true};
  out.first = first;
  out.end_pc = end_pc;
  out.at.assign(static_cast<size_t>(end_pc - first) + 1, 0);
  for (int i = first; i < end_pc; i++) {
    const OperationScaned& s = f->statements[i];
    switch (s.kind) {
      case ST_IF: case ST_IF_INT: case ST_IF_FLOAT: case ST_IF_COMPILED: case ST_ELSE: case ST_GROUP:
        if (s.jump < first || s.jump > end_pc) return false;
        break;
      case ST_END_IF: case ST_GROUP_MEMBER: case ST_COMPILED: break;
      default: return false;
    }
    if (b.member(i)) {
      out.at[i - first] = static_cast<int32_t>(out.code.size());
      continue;
    }
    out.at[i - first] = b.emit(R_LSTMT, s.line);
    out.code.back().unused = static_cast<uint16_t>(i);
    b.statement(i, s);
  }
  out.at[end_pc - first] = b.emit(R_LEND, f->statements[end_pc].line);
  for (const int32_t k : b.jumps) out.code[k].aux.i = out.at[out.code[k].aux.i - first];
  out.start = out.code.data();
  return true;
}

void backend_free_function(Fonction* f) {
  for (ScriptFunctionCode*& code : f->function_code) {
    delete code;
    code = nullptr;
  }
  while (ScriptFunctionCode* lc = f->loop_code) {
    f->loop_code = lc->next;
    delete lc;
  }
}

void backend_build_function(Fonction* f) {
  backend_free_function(f);
  if (f->call_type != CALL_SCRIPT || !f->statements) return;
  // Counted int loops, the inclusive ones among them (neither a float loop
  // nor a while).
  for (int head = 0; head < f->nstatements; head++) {
    const OperationScaned& s = f->statements[head];
    if (s.kind != ST_FOR_INT && s.kind != ST_FOR_CONST && !(s.kind == ST_FOR && script_run::ScriptInclusiveLoop(s))) continue;
    auto* lc = new ScriptFunctionCode;
    if (build_loop(f, head, s.jump - 1, *lc)) {
      lc->next = f->loop_code;
      f->loop_code = lc;
    } else {
      delete lc;
    }
  }
  if (!f->slim_run || !f->short_call) return;
  for (int as_float = 0; as_float < 2; as_float++) {
    auto* code = new ScriptFunctionCode;
    if (FunctionCodeBuilder{f, as_float != 0, *code}.build()) {
      f->function_code[as_float] = code;
    } else {
      delete code;
    }
  }
}

double backend_run_function(Fonction* f, bool as_float) {
  const ScriptFunctionCode* fc = f->function_code[as_float];
  if (fc->native_run) return fc->native_run(f, fc);
  return run_function(f, fc);
}

int backend_run_loop(Fonction* f, int end_pc, const script_run::CountedLoop& loop) {
  for (const ScriptFunctionCode* lc = f->loop_code; lc; lc = lc->next)
    if (lc->end_pc == end_pc) return run_loop(f, lc, loop);
  return -1;
}

float backend_exec(ByteCodeBlock* b) { return b ? b->Exec() : -1.0f; }
void backend_run(ByteCodeBlock* b) { b->Run(); }
uint8_t backend_exec_bool(ByteCodeBlock* b) { return b ? b->ExecBool() : 0; }
void backend_free(ByteCodeBlock* b) { delete b; }

ByteCodeBlock* backend_new(Fonction* f) { return new ByteCodeBlock(f); }
bool backend_assign(ByteCodeBlock* b, int index, OperationScaned* st, int target_class, bool stack) {
  return b->FGenCode(index, st, target_class, stack);
}
void backend_condition(ByteCodeBlock* b, OpNode* tree) { b->CodeOpTreeBoolean(tree); }
void backend_call(ByteCodeBlock* b, Fonction* caller, Fonction* callee, OpNode* args) {
  b->CodeVoidCompileNodeParamsFonctions(caller, callee, args);
}
int backend_pending(ByteCodeBlock* b) { return b->list.count; }
bool backend_failed(ByteCodeBlock* b) { return b->failed != 0; }
void backend_append(ByteCodeBlock* b, ByteCodeBlock* other, int32_t line, int32_t head_line) {
  b->AddMember(other, line, head_line);
}
void backend_clear(ByteCodeBlock* b) { b->list.Free(); }
void backend_flatten(ByteCodeBlock* b) { b->Set(); }

}  // namespace

void ScriptCodegenInstall() {
  // Programs run or released on other threads read the table meanwhile:
  // an entry is written only when it changes.
  auto put = [](auto& entry, auto fn) {
    if (entry != fn) entry = fn;
  };
  put(script_backend.exec, backend_exec);
  put(script_backend.run, backend_run);
  put(script_backend.exec_bool, backend_exec_bool);
  put(script_backend.free_block, backend_free);
  put(script_backend.new_block, backend_new);
  put(script_backend.gen_assign, backend_assign);
  put(script_backend.gen_condition, backend_condition);
  put(script_backend.gen_call, backend_call);
  put(script_backend.gen_value, ByteCodeGenValue);
  put(script_backend.pending, backend_pending);
  put(script_backend.failed, backend_failed);
  put(script_backend.append, backend_append);
  put(script_backend.clear, backend_clear);
  put(script_backend.flatten, backend_flatten);
  put(script_backend.build_function, backend_build_function);
  put(script_backend.free_function, backend_free_function);
  put(script_backend.run_function, backend_run_function);
  put(script_backend.run_loop, backend_run_loop);
}
