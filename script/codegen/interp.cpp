// The bytecode interpreter: one dispatch per instruction over the flattened
// array. Element and member accesses are checked against the bound their
// instruction carries: an index outside the variable's storage writes
// nothing, reads 0 (as the trees read an element they cannot reach) and
// records SEGFAULT; a null data address records PTRFAULT.
#include <cmath>
#include <cstring>

#include "script/codegen/bytecode.h"
#include "script/codegen/fastmath.h"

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
inline void arith(const ByteCodeInstruction& in) {
  if constexpr (D == 'I' && X == 'I' && Y == 'I')
    IV(in.dst) = arith_i<A>(IV(in.src1), IV(in.src2));
  else if constexpr (A == Arith::Div && X == 'I' && Y == 'I')
    // Two ints divide as floats, but an int zero divisor gives the int
    // quotient's value, as the trees do.
    FV(in.dst) = ScriptIntQuotientAsFloat(IV(in.src1), IV(in.src2));
  else
    store_f<D>(in.dst, arith_f<A>(load_f<X>(in.src1), load_f<Y>(in.src2)));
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
  if (!value_float) {
    I32 v = IV(src);
    I32 r = s == Store::Set ? v : s == Store::Add ? wrap_add(*e, v) : wrap_sub(*e, v);
    *e = static_cast<uint8_t>(r & 0xff);
  } else {
    float v = FV(src);
    // The byte reads 0 to 255 here too, as the trees and every byte read
    // take it (200 += 7.5 gives 207, not 208 from a signed -56).
    float base = static_cast<float>(*e);
    I32 r = ScriptTruncate(s == Store::Set ? v : s == Store::Add ? base + v : base - v);
    *e = static_cast<uint8_t>(r & 0xff);
  }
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

// Comparisons 104-121: form 0 ==, 1 !=, 2 >=, 3 <= (not >), 4 >, 5 < (not >=).
inline uint8_t compare_float(int form, float a, float b) {
  switch (form) {
    case 0: return cmp_result(ScriptTruncate(a) == ScriptTruncate(b));
    case 1: return cmp_result(ScriptTruncate(a) != ScriptTruncate(b));
    case 2: return cmp_result(a >= b);
    case 3: return cmp_result(!(a > b));
    case 4: return cmp_result(a > b);
    default: return cmp_result(!(a >= b));
  }
}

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

template <bool kBool>
void run(ByteCodeBlock* b) {
  for (int32_t pc = 0; pc < b->ninstructions; pc++) {
    const ByteCodeInstruction& in = b->instructions[pc];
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
      case BYTECODE_ABS: {
        float a = FV(in.src1);
        FV(in.dst) = a < 0 ? -a : a;
        break;
      }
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
        if constexpr (kBool) {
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
        if constexpr (!kBool)
          bytecode_offset[op - BYTECODE_OFFSET0] = wrap_mul(in.stride, IV(in.src2));
        break;
      // A script function called from a value: its arguments wait in the
      // owner's temporaries from slot offset (ints) and stride (floats).
      case BYTECODE_CALLSCRIPTF:
        FV(in.dst) = static_cast<float>(ScriptBlockCall(static_cast<Fonction*>(in.src2), static_cast<OpNode*>(in.src1), in.offset, in.stride, in.record, true));
        break;
      case BYTECODE_CALLSCRIPTI:
        IV(in.dst) = static_cast<I32>(ScriptBlockCall(static_cast<Fonction*>(in.src2), static_cast<OpNode*>(in.src1), in.offset, in.stride, in.record, false));
        break;
      default: break;  // BLUB and anything past it
    }
  }
}

}  // namespace

// An interrupted call records its fault here, so a block of a call that
// must end does nothing, as after any other fault.
float ByteCodeBlock::Exec() {
  if (ScriptCallInterrupted() || ScriptFaultPending()) return -1.0f;
  run<false>(this);
  return owner ? owner->temp_float[0] : 0.0f;
}

uint8_t ByteCodeBlock::ExecBool() {
  // A faulted condition is false: its compiled body is never entered.
  if (ScriptCallInterrupted() || ScriptFaultPending()) return 0;
  run<true>(this);
  return owner ? owner->conditions[0] : 0;
}

namespace {

float backend_exec(ByteCodeBlock* b) { return b ? b->Exec() : -1.0f; }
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
void backend_append(ByteCodeBlock* b, ByteCodeBlock* other) { b->Add(other); }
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
}
