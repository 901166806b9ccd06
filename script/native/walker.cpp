#include "script/native/walker.h"

#include <cstring>

#include "foundation/checked.h"
#include "script/codegen/bytecode.h"
#include "script/codegen/fastmath.h"
#include "script/codegen/operands.h"
#include "script/native/templates.h"

using codegen::Form;
using codegen::form_of;
using codegen::float_literal;
using codegen::int_literal;

namespace {

bool is_member(int k) {
  return k == NK_GLOBAL_MEMBER_INT || k == NK_GLOBAL_MEMBER_FLOAT || k == NK_LOCAL_MEMBER_INT ||
         k == NK_LOCAL_MEMBER_FLOAT || k == NK_PARAM_MEMBER_INT || k == NK_PARAM_MEMBER_FLOAT;
}
bool is_element(int k) {
  return (k >= NK_LOCAL_INT_ELEM && k <= NK_PARAM_INT_ELEM) || k == NK_LOCAL_CHAR || k == NK_GLOBAL_CHAR ||
         k == NK_PARAM_CHAR || (k >= NK_LOCAL_FLOAT_ELEM && k <= NK_PARAM_FLOAT_ELEM);
}

// The x87 arithmetic emitter of an operation on two float operands.
using FloatOp = int (*)(Fonction*, uint8_t*, float*, const float*, const float*);
FloatOp float_op(int kind) {
  switch (kind) {
    case NK_ADD: return code_floatfloatadd;
    case NK_MUL: return code_floatfloatmul;
    default: return code_floatfloatdiv;
  }
}

// Walks an additive chain after its head operand: every linked node's first
// operand is subtracted, the last node's second operand added or subtracted
// by its kind. Answers the last node.
template <class Step>
OpNode* walk_chain(OpNode* head, Step step) {
  OpNode* n = head;
  while (n->index) {
    n = n->index;
    if (n->first) step(n->first, false);
  }
  if (n->second) step(n->second, n->kind == NK_ADD);
  return n;
}

}  // namespace

float* NativeWalker::take_float() {
  if (f->ntemp_float >= SCRIPT_TEMPORARIES) {
    fail();
    return &f->temp_float[SCRIPT_TEMPORARIES - 1];
  }
  return &f->temp_float[f->ntemp_float++];
}

int32_t* NativeWalker::take_int() {
  if (f->ntemp_int >= SCRIPT_TEMPORARIES) {
    fail();
    return &f->temp_int[SCRIPT_TEMPORARIES - 1];
  }
  return &f->temp_int[f->ntemp_int++];
}

float* NativeWalker::float_value(OpNode* n, float* dest) {
  if (!n) {
    fail();
    return nullptr;
  }
  const int16_t entry = f->ntemp_float;
  float* r = dest ? dest : take_float();
  if (form_of(n) == Form::Computed && sse_float(r, n)) {
    f->ntemp_float = static_cast<int16_t>(dest ? entry : entry + 1);
    return ok() ? r : nullptr;
  }
  switch (form_of(n) == Form::Computed ? n->kind : -1) {
    case -1:
      if (int_literal(n)) put([&](uint8_t* o) { return code_floatintptrstatic(f, o, r, n->loc_int); });
      else if (n->loc_int) put([&](uint8_t* o) { return code_floatintptr(f, o, r, n->loc_int); });
      else if (float_literal(n)) put([&](uint8_t* o) { return code_floatfloatptrstatic(f, o, r, n->loc_float); });
      else put([&](uint8_t* o) { return code_floatfloatptr(f, o, r, n->loc_float); });
      break;
    case NK_ADD: case NK_MUL: case NK_DIV: arith_f(r, n); break;
    case NK_SUB: chain_f(r, n); break;
    case NK_MOD: case NK_SHL: case NK_SHR: int_op_f(r, n); break;
    case NK_MATH: math_f(r, n); break;
    case NK_CALL: case NK_SELF_CALL:
      if (ScriptCallsIntFunction(f, n)) {
        // An int function's call: its int result, made a float.
        const int16_t save = f->ntemp_int;
        const int32_t* t = int_value(n);
        f->ntemp_int = save;
        if (t) put([&](uint8_t* o) { return code_floatintptr(f, o, r, t); });
      } else {
        call(r, n, false);
      }
      break;
    default:
      if (is_element(n->kind)) element(r, n, false);
      else if (is_member(n->kind)) member(r, n, false);
      else fail();  // calls and the kinds without a rule stay with the bytecode
      break;
  }
  f->ntemp_float = static_cast<int16_t>(dest ? entry : entry + 1);
  return ok() ? r : nullptr;
}

// A float operand: a float location in place, an int location converted
// into a temporary first (the bytecode converts every int operand to float
// before it computes, which the x87 int forms would not round the same way
// past 2^24), anything else computed.
const float* NativeWalker::float_operand(OpNode* n) {
  if (n->loc_float && !n->loc_int && !float_literal(n) && !script_calls_) return n->loc_float;
  return float_value(n);
}

void NativeWalker::arith_f(float* r, OpNode* n) {
  OpNode* A = n->first;
  OpNode* B = n->second;
  if (!A || !B) return fail();
  // Two int-typed operands of a quotient are computed as ints and divide
  // as floats, but an int zero divisor gives the int quotient's value
  // (999999), as the bytecode and the trees do.
  const bool int_quotient = n->kind == NK_DIV && ScriptIntTyped(A) && ScriptIntTyped(B);
  const int16_t isave = f->ntemp_int;
  const int32_t* divisor = nullptr;
  const float* a = int_quotient ? int_as_float(A) : float_operand(A);
  const float* b = nullptr;
  if (int_quotient) {
    divisor = int_operand(B);
    if (!divisor) return fail();
    float* t = take_float();
    put([&](uint8_t* o) { return code_floatintptr(f, o, t, divisor); });
    b = t;
  } else {
    b = float_operand(B);
  }
  if (!a || !b) return fail();
  FloatOp op = float_op(n->kind);
  put([&](uint8_t* o) { return op(f, o, r, a, b); });
  // An int product's or quotient's zero has no sign (-8 * 0 is 0, as in
  // C).
  static const float ZERO = 0.0f;
  if ((n->kind == NK_MUL && ScriptIntTyped(A) && ScriptIntTyped(B)) || int_quotient)
    put([&](uint8_t* o) { return code_floatfloatadd(f, o, r, r, &ZERO); });
  // movabs rax, B; cmp dword [rax], 0; jne +16; movabs rax, r;
  // mov dword [rax], 999999.0f
  if (int_quotient) {
    put([&](uint8_t* o) {
      static const uint8_t incode[] = {0x48, 0xB8, QN_P8, 0x83, 0x38, 0x00, 0x75, 0x10, 0x48, 0xB8, QN_P8, 0xC7, 0x00, QN_P4, 0xC3};
      return code_emit(f, o, incode, {fill8(divisor), fill8(r), fill4f(999999.0f)});
    });
  }
  f->ntemp_int = isave;
}

// A - x1 - x2 ... +/- last: computed in a temporary, since the target may
// be one of the operands, then handed to r.
void NativeWalker::chain_f(float* r, OpNode* head) {
  float* p = take_float();
  if (head->first) float_value(head->first, p);
  else put([&](uint8_t* o) { return code_setzero(f, o, reinterpret_cast<int32_t*>(p)); });
  auto step = [&](OpNode* x, bool add) {
    const int16_t save = f->ntemp_float;
    const float* v = float_operand(x);
    if (!v) return fail();
    if (add) put([&](uint8_t* o) { return code_floatfloatadd(f, o, p, p, v); });
    else put([&](uint8_t* o) { return code_floatfloatsub(f, o, p, p, v); });
    f->ntemp_float = save;
  };
  OpNode* n = walk_chain(head, step);
  if (!n->second && (n != head || !n->first)) fail();
  if (r != p) put([&](uint8_t* o) { return code_floatfloatptr(f, o, r, p); });
}

// Remainder and shifts: both operands as floats, truncated, combined as
// ints and converted back, as the bytecode computes them.
void NativeWalker::int_op_f(float* r, OpNode* n) {
  const int16_t fsave = f->ntemp_float, isave = f->ntemp_int;
  float* a = float_value(n->first);
  float* b = float_value(n->second);
  int32_t* q = take_int();
  int32_t* ia = take_int();
  int32_t* ib = take_int();
  if (!a || !b) return fail();
  put([&](uint8_t* o) { return code_intfloatptr(f, o, ia, a); });
  put([&](uint8_t* o) { return code_intfloatptr(f, o, ib, b); });
  auto op = n->kind == NK_MOD ? code_intintmodulo : n->kind == NK_SHL ? code_intintshl : code_intintshr;
  put([&](uint8_t* o) { return op(f, o, q, ia, ib); });
  put([&](uint8_t* o) { return code_floatintptr(f, o, r, q); });
  f->ntemp_float = fsave;
  f->ntemp_int = isave;
}

namespace {

// The script's approximate sines and cosines, as the bytecode computes
// them (x times 1/pi, the half-period count 0 past the int range). The
// templates' x87 series divides by pi, so that large arguments fall
// elsewhere in the period, and past the int range it gives infinities
// where the bytecode gives 0: the walker calls these instead.
using Series = float (*)(const float*);
float series_sin(const float* x) { return sinfast_bc(*x); }
// abs through the bytecode's rule (-0.0 and NaN kept), not the x87 fabs,
// which clears their sign.
float series_abs(const float* x) { return ScriptAbs(*x); }
float series_sin_quick(const float* x) { return sinquick_bc(*x); }
float series_cos(const float* x) { return cosfast_bc(*x); }
float series_cos_quick(const float* x) { return cosquick_bc(*x); }

// movabs rdi, s; movabs rax, fn; sub rsp, 8; call rax; add rsp, 8;
// movabs rax, d; movss [rax], xmm0. The group keeps rsp 8 modulo 16 at
// every piece and holds no x87 register here.
int series_call(uint8_t* o, Series fn, float* d, const float* s) {
  auto word = [&](int at, const void* p) {
    const uint64_t w = reinterpret_cast<uintptr_t>(p);
    std::memcpy(o + at, &w, 8);
  };
  o[0] = 0x48, o[1] = 0xBF;
  word(2, s);
  o[10] = 0x48, o[11] = 0xB8;
  word(12, reinterpret_cast<const void*>(fn));
  const uint8_t call[] = {0x48, 0x83, 0xEC, 0x08, 0xFF, 0xD0, 0x48, 0x83, 0xC4, 0x08, 0x48, 0xB8};
  std::memcpy(o + 20, call, sizeof call);
  word(32, d);
  const uint8_t store[] = {0xF3, 0x0F, 0x11, 0x00};
  std::memcpy(o + 40, store, sizeof store);
  return 44;
}

}  // namespace

void NativeWalker::math_f(float* r, OpNode* n) {
  using MathOp = int (*)(Fonction*, uint8_t*, float*, const float*);
  MathOp op = nullptr;
  Series series = nullptr;
  switch (n->text ? n->text[0] : 0) {
    case 'W': series = series_sin; break;
    case 'R': series = series_sin_quick; break;
    case 'r': op = code_floatfloatsinp; break;
    case 'Z': series = series_cos; break;
    case 'Q': series = series_cos_quick; break;
    case 'q': op = code_floatfloatcosp; break;
    case 'S': op = code_floatfloattan; break;
    case 'Y': op = code_floatfloatsqrt; break;
    case 'U': series = series_abs; break;
    default: return fail();
  }
  OpNode* arg = n->index;
  if (!arg) return fail();
  const int16_t save = f->ntemp_float;
  // An int argument is converted to float first, as the bytecode does.
  const float* src = float_operand(arg);
  f->ntemp_float = save;
  if (!src) return fail();
  if (series) put([&](uint8_t* o) { return series_call(o, series, r, src); });
  else put([&](uint8_t* o) { return op(f, o, r, src); });
}

int32_t* NativeWalker::int_value(OpNode* n) {
  if (!n) {
    fail();
    return nullptr;
  }
  const int16_t entry = f->ntemp_int;
  int32_t* r = take_int();
  if (form_of(n) == Form::Computed && int_registers(r, n)) {
    f->ntemp_int = static_cast<int16_t>(entry + 1);
    return ok() ? r : nullptr;
  }
  switch (form_of(n) == Form::Computed ? n->kind : -1) {
    case -1:
      if (int_literal(n)) put([&](uint8_t* o) { return code_intintptrstatic(f, o, r, n->loc_int); });
      else if (n->loc_int) put([&](uint8_t* o) { return code_intintptr(f, o, r, n->loc_int); });
      else if (float_literal(n)) put([&](uint8_t* o) { return code_intfloatptrstatic(f, o, r, n->loc_float); });
      else put([&](uint8_t* o) { return code_intfloatptr(f, o, r, n->loc_float); });
      break;
    case NK_ADD: case NK_MUL: case NK_DIV: arith_i(r, n); break;
    case NK_SUB: chain_i(r, n); break;
    case NK_MOD: case NK_SHL: case NK_SHR: int_op_i(r, n); break;
    case NK_MATH: {
      // Computed in floats, truncated into the slot.
      const int16_t save = f->ntemp_float;
      float* t = float_value(n);
      f->ntemp_float = save;
      if (t) put([&](uint8_t* o) { return code_intfloatptr(f, o, r, t); });
      break;
    }
    case NK_CALL: case NK_SELF_CALL: call(r, n, true); break;
    default:
      if (is_element(n->kind)) element(r, n, true);
      else if (is_member(n->kind)) member(r, n, true);
      else fail();
      break;
  }
  f->ntemp_int = static_cast<int16_t>(entry + 1);
  return ok() ? r : nullptr;
}

// Int leaves combine as ints; with a float operand the operation runs in
// floats and the result is truncated.
void NativeWalker::arith_i(int32_t* r, OpNode* n) {
  OpNode* A = n->first;
  OpNode* B = n->second;
  if (!A || !B) return fail();
  Form fa = form_of(A), fb = form_of(B);
  const bool a_float = fa == Form::FloatLeaf, b_float = fb == Form::FloatLeaf;
  if (a_float || b_float) {
    const int16_t save = f->ntemp_float;
    const float* a = a_float ? float_operand(A) : int_as_float(A);
    const float* b = b_float ? float_operand(B) : int_as_float(B);
    float* t = take_float();
    if (!a || !b) return fail();
    FloatOp op = float_op(n->kind);
    put([&](uint8_t* o) { return op(f, o, t, a, b); });
    put([&](uint8_t* o) { return code_intfloatptr(f, o, r, t); });
    f->ntemp_float = save;
    return;
  }
  const int32_t* a = int_operand(A);
  const int32_t* b = int_operand(B);
  if (!a || !b) return fail();
  auto op = n->kind == NK_ADD ? code_intintadd : n->kind == NK_MUL ? code_intintmul : code_intintdiv;
  put([&](uint8_t* o) { return op(f, o, r, a, b); });
}

// An int operand used in place when it is a variable; a literal's value is
// built into the code instead, since the tree holding it goes away once the
// function is compiled.
const int32_t* NativeWalker::int_operand(OpNode* n) {
  if (n->loc_int && !int_literal(n) && !script_calls_) return n->loc_int;
  return int_value(n);
}

// An int operand of a float operation: its int value converted to float.
const float* NativeWalker::int_as_float(OpNode* n) {
  const int32_t* v = int_operand(n);
  if (!v) return nullptr;
  float* t = take_float();
  put([&](uint8_t* o) { return code_floatintptr(f, o, t, v); });
  return t;
}

void NativeWalker::chain_i(int32_t* p, OpNode* head) {
  if (head->first) {
    const int32_t* a = int_value(head->first);
    if (!a) return fail();
    put([&](uint8_t* o) { return code_intintptr(f, o, p, a); });
  } else {
    put([&](uint8_t* o) { return code_setzero(f, o, p); });
  }
  auto step = [&](OpNode* x, bool add) {
    const int16_t save = f->ntemp_int;
    const int32_t* v = int_operand(x);
    if (!v) return fail();
    if (add) put([&](uint8_t* o) { return code_intintadd(f, o, p, p, v); });
    else put([&](uint8_t* o) { return code_intintsub(f, o, p, p, v); });
    f->ntemp_int = save;
  };
  walk_chain(head, step);
}

void NativeWalker::int_op_i(int32_t* r, OpNode* n) {
  const int16_t save = f->ntemp_int;
  int32_t* a = int_value(n->first);
  int32_t* b = int_value(n->second);
  if (!a || !b) return fail();
  auto op = n->kind == NK_MOD ? code_intintmodulo : n->kind == NK_SHL ? code_intintshl : code_intintshr;
  put([&](uint8_t* o) { return op(f, o, r, a, b); });
  f->ntemp_int = save;
}

const int32_t* NativeWalker::index_of(OpNode* index) {
  if (!index) {
    fail();
    return nullptr;
  }
  if (index->loc_int && !int_literal(index)) return index->loc_int;
  const int16_t save = f->ntemp_int;
  int32_t* t = int_value(index);
  f->ntemp_int = save + 1;  // the index stays held until the read
  return t;
}

// Where an element lives. Fixed storage (locals' and globals' arrays,
// registry rows) is built into the code with the bound of generation time;
// texts and parameter arrays go through their pointer field, checked for
// null and against the variable's length when the code runs.
bool NativeWalker::element_access(OpNode* n, ElementAccess* a) {
  Variable* v = codegen::node_variable(f, n);
  const int k = n->kind;
  a->chars = k == NK_LOCAL_CHAR || k == NK_GLOBAL_CHAR || k == NK_PARAM_CHAR;
  a->ints = k >= NK_LOCAL_INT_ELEM && k <= NK_PARAM_INT_ELEM;
  const bool through = a->chars || k == NK_PARAM_INT_ELEM || k == NK_PARAM_FLOAT_ELEM;
  const bool registry = k == NK_REGISTRY_INT_ELEM || k == NK_REGISTRY_FLOAT_ELEM;
  a->data = nullptr;
  a->field = nullptr;
  a->bound = NativeBound{nullptr, BYTECODE_UNBOUNDED};
  if (registry) {
    TranslationVars* row = codegen::registry_row(f, n->number);
    a->data = row ? (a->ints ? static_cast<const void*>(row->target_int) : row->target_float) : nullptr;
    if (row) a->bound.constant = row->count;
  } else if (!v) {
    return false;
  } else if (through) {
    a->field = a->chars ? reinterpret_cast<void* const*>(&v->text)
               : a->ints ? reinterpret_cast<void* const*>(&v->data_int)
                         : reinterpret_cast<void* const*>(&v->data_float);
    // The bound is the record's length read when the code runs; a
    // two-dimensional parameter stays with the bytecode.
    if (v->dim2 >= 2) return false;
    a->bound.field = &v->length;
  } else {
    a->data = a->ints ? static_cast<const void*>(v->data_int) : v->data_float;
    a->bound.constant = ByteCodeBound(v);
  }
  return through || a->data;
}

// Guards of an element at index: the pointer, then the index. A fault
// records itself and resumes after the access, which then reads 0, as the
// bytecode goes on after a faulted access.
bool NativeWalker::guard(const ElementAccess& a, const int32_t* index) {
  if (a.field && !g.guard_pointer(a.field, 0, line_)) return false;
  return g.guard_index(index, a.bound, 0, line_);
}

void NativeWalker::element(void* r, OpNode* n, bool to_int) {
  ElementAccess a;
  if (!element_access(n, &a)) return fail();
  const int32_t* index = index_of(n->index);
  if (!index) return fail();
  if (!guard(a, index)) return fail();
  int32_t* ri = static_cast<int32_t*>(r);
  float* rf = static_cast<float*>(r);
  const bool ints = a.ints;
  const void* data = a.data;
  void* const* field = a.field;
  if (a.chars) {
    char* const* t = reinterpret_cast<char* const*>(field);
    if (to_int) put([&](uint8_t* o) { return code_strintptr(f, o, ri, t, index); });
    else put([&](uint8_t* o) { return code_strfloatptr(f, o, rf, t, index); });
  } else if (field) {
    if (ints == to_int) put([&](uint8_t* o) { return code_tabfloatfloatptr_p(f, o, r, field, index); });
    else if (ints) put([&](uint8_t* o) { return code_tabfloatintptr_p(f, o, rf, field, index); });
    else put([&](uint8_t* o) { return code_tabintfloatptr_p(f, o, ri, field, index); });
  } else {
    if (ints == to_int) put([&](uint8_t* o) { return code_tabfloatfloatptr(f, o, r, data, index); });
    else if (ints) put([&](uint8_t* o) { return code_tabfloatintptr(f, o, rf, static_cast<const int32_t*>(data), index); });
    else put([&](uint8_t* o) { return code_tabintfloatptr(f, o, ri, static_cast<const float*>(data), index); });
  }
  g.resume_here(r);
}

// Member reads: member f of element [index] of a structure array of s words.
void NativeWalker::member(void* r, OpNode* n, bool to_int) {
  Variable* v = codegen::node_variable(f, n);
  const UDStructure* s = codegen::structure_of(f, v);
  if (!v || !s || !qor::in_range(n->member, s->nfields)) return fail();
  const bool member_float = (n->kind & 1) != 0;  // odd kinds are float members
  const bool param = n->kind == NK_PARAM_MEMBER_INT || n->kind == NK_PARAM_MEMBER_FLOAT;
  const int offset = s->members[n->member].offset;
  const int stride = s->size / 4;
  void* const* field = member_float ? reinterpret_cast<void* const*>(&v->data_float)
                                    : reinterpret_cast<void* const*>(&v->data_int);
  const void* data = *field;
  int32_t* ri = static_cast<int32_t*>(r);
  float* rf = static_cast<float*>(r);
  if (!n->index) {
    if (!param) return fail();  // the optimiser binds these as leaves
    if (!g.guard_pointer(field, 0, line_)) return fail();
    if (to_int)
      put([&](uint8_t* o) {
        return member_float ? code_intstructvaluefloat_pzero(f, o, ri, field, offset) : code_intstructvalueint_pzero(f, o, ri, field, offset);
      });
    else
      put([&](uint8_t* o) {
        return member_float ? code_floatstructvaluefloat_pzero(f, o, rf, field, offset)
                            : code_floatstructvalueint_pzero(f, o, rf, field, offset);
      });
    g.resume_here(r);
    return;
  }
  if (!param && !data) return fail();
  const int32_t* index = index_of(n->index);
  if (!index) return fail();
  if (param && !g.guard_pointer(field, 0, line_)) return fail();
  NativeBound bound = param ? NativeBound{&v->count, 0} : NativeBound{nullptr, ByteCodeRecordBound(v)};
  if (!g.guard_index(index, bound, 0, line_)) return fail();
  using IntRead = int (*)(Fonction*, uint8_t*, int32_t*, const void*, int, const int32_t*, int);
  using FloatRead = int (*)(Fonction*, uint8_t*, float*, const void*, int, const int32_t*, int);
  const void* base = param ? static_cast<const void*>(field) : data;
  if (to_int) {
    IntRead read = param ? (member_float ? code_intstructvaluefloat_p : code_intstructvalueint_p)
                         : (member_float ? code_intstructvaluefloat : code_intstructvalueint);
    put([&](uint8_t* o) { return read(f, o, ri, base, offset, index, stride); });
  } else {
    FloatRead read = param ? (member_float ? code_floatstructvaluefloat_p : code_floatstructvalueint_p)
                           : (member_float ? code_floatstructvaluefloat : code_floatstructvalueint);
    put([&](uint8_t* o) { return read(f, o, rf, base, offset, index, stride); });
  }
  g.resume_here(r);
}

// The arguments of a built-in stored into its parameter records, as the
// bytecode stores them: ints and floats converted to the record's type.
// Past the 16 records, and for structure arguments, the call stays with
// the bytecode.
void NativeWalker::arguments(Fonction* callee, OpNode* args) {
  int k = 0;
  for (OpNode* a = args; a && ok(); a = a->index, k++) {
    if (k >= SCRIPT_MAX_PARAMS) return fail();
    Variable& rec = callee->params[k];
    OpNode* e = a->second;
    if (rec.type != VAR_INT && rec.type != VAR_FLOAT) return fail();
    if (!e) return fail();
    const int16_t save = f->ntemp_float;
    const bool to_int = rec.type == VAR_INT;
    if (e->loc_int) {
      if (to_int) put([&](uint8_t* o) { return int_literal(e) ? code_intintptrstatic(f, o, &rec.value_int, e->loc_int) : code_intintptr(f, o, &rec.value_int, e->loc_int); });
      else put([&](uint8_t* o) { return int_literal(e) ? code_floatintptrstatic(f, o, &rec.value_float, e->loc_int) : code_floatintptr(f, o, &rec.value_float, e->loc_int); });
    } else {
      const float* v = e->loc_float ? e->loc_float : float_value(e);
      if (!v) return fail();
      if (to_int) put([&](uint8_t* o) { return e->loc_float && float_literal(e) ? code_intfloatptrstatic(f, o, &rec.value_int, v) : code_intfloatptr(f, o, &rec.value_int, v); });
      else put([&](uint8_t* o) { return e->loc_float && float_literal(e) ? code_floatfloatptrstatic(f, o, &rec.value_float, v) : code_floatfloatptr(f, o, &rec.value_float, v); });
    }
    f->ntemp_float = save;
  }
}

// A call of a built-in: arguments, the call, its result converted to r.
void NativeWalker::call(void* r, OpNode* n, bool to_int) {
  Fonction** slot = f->ftable ? qor::slot(f->ftable, SCRIPT_MAX_FUNCTIONS, n->number) : nullptr;
  Fonction* callee = slot ? *slot : nullptr;
  if (!callee && slot && f->program && f->ftable == f->program->ftable) callee = f->program->FunctionAt(n->number);
  if (!callee) return fail();
  // Where calls run as the trees run them, so does a built-in's: its depth
  // checked, its arguments bound as the trees bind them.
  if (n->kind == NK_SELF_CALL || callee->call_type == CALL_SCRIPT || callee->variadic || script_calls_)
    return script_call(r, n, to_int);
  const bool int_result = callee->call_type == CALL_INT && callee->fn_int;
  const bool float_result = callee->call_type == CALL_FLOAT && callee->fn_float;
  if (!int_result && !float_result) return fail();  // script functions stay with the executor
  arguments(callee, n->index);
  if (!ok()) return;
  int32_t* ri = static_cast<int32_t*>(r);
  float* rf = static_cast<float*>(r);
  if (int_result) {
    put([&](uint8_t* o) { return code_addcall(f, o, reinterpret_cast<NativeFn>(callee->fn_int), &callee->params[0]); });
    if (to_int) put([&](uint8_t* o) { return code_int_return_int(f, o, ri); });
    else put([&](uint8_t* o) { return code_int_return_float(f, o, rf); });
  } else {
    put([&](uint8_t* o) { return code_addcallfloat(f, o, reinterpret_cast<NativeFn>(callee->fn_float), &callee->params[0]); });
    if (to_int) put([&](uint8_t* o) { return code_float_return_int(f, o, ri); });
    else put([&](uint8_t* o) { return code_float_return_float(f, o, rf); });
  }
}

bool NativeWalker::int_root(int32_t* target, OpNode* n) {
  OpNode* A = n->first;
  OpNode* B = n->second;
  if (!A || !B) {
    fail();
    return false;
  }
  const int16_t fsave = f->ntemp_float, isave = f->ntemp_int;
  if (form_of(A) == Form::IntLeaf && form_of(B) == Form::IntLeaf) {
    const int32_t* a = int_operand(A);
    const int32_t* b = int_operand(B);
    auto op = n->kind == NK_ADD ? code_intintadd : n->kind == NK_MUL ? code_intintmul : code_intintsub;
    if (a && b) put([&](uint8_t* o) { return op(f, o, target, a, b); });
  } else if (!sse_value(n, target, true)) {
    const float* a = form_of(A) == Form::IntLeaf ? int_as_float(A) : float_operand(A);
    const float* b = form_of(B) == Form::IntLeaf ? int_as_float(B) : float_operand(B);
    float* t = take_float();
    FloatOp op = float_op(n->kind);
    if (a && b) {
      put([&](uint8_t* o) { return op(f, o, t, a, b); });
      put([&](uint8_t* o) { return code_intfloatptr(f, o, target, t); });
    } else {
      fail();
    }
  }
  f->ntemp_float = fsave;
  f->ntemp_int = isave;
  return ok();
}
