// Condition trees of the native back end, flag for flag as the bytecode
// computes them: a comparison or combination at flag counter c writes
// flag c; && and || evaluate both operands (no short cut), the first into
// flag c and the second into c + 1, then combine into c. Two int locations
// compare as ints (a literal second operand built in); anything else is
// computed into float temporaries, then compared on the x87 stack, with
// == and != on the values truncated toward zero.
#include <cstring>

#include "script/codegen/operands.h"
#include "script/native/templates.h"
#include "script/native/walker.h"

using codegen::int_literal;

namespace {

using IntTest = int (*)(Fonction*, uint8_t*, uint8_t*, const int32_t*, const int32_t*);
using X87Test = int (*)(Fonction*, uint8_t*, uint8_t*);

IntTest int_test(int kind, bool constant) {
  switch (kind) {
    case NK_EQ: return constant ? code_equalstatic : code_equal;
    case NK_NE: return constant ? code_notequalstatic : code_notequal;
    case NK_GE: return constant ? code_supiistaticeq : code_supiieq;
    case NK_LE: return constant ? code_infiistaticeq : code_infiieq;
    case NK_GT: return constant ? code_supiistatic : code_supii;
    default: return constant ? code_infiistatic : code_infii;
  }
}

X87Test x87_test(int kind) {
  switch (kind) {
    case NK_GE: return code_supeq;
    case NK_LE: return code_infeq;
    case NK_GT: return code_sup;
    default: return code_inf;
  }
}

}  // namespace

bool NativeWalker::condition(OpNode* n) {
  if (!n) {
    fail();
    return false;
  }
  const int16_t temps = f->ntemp_float, itemps = f->ntemp_int;
  const int c = f->ncond;
  // The flags end one short of the 128, as in the bytecode: past them the
  // condition stays with the interpreter.
  if (c >= SCRIPT_TEMPORARIES - 1) {
    fail();
    return false;
  }
  uint8_t* flag = &f->conditions[c];
  if (n->kind == NK_AND || n->kind == NK_OR) {
    condition(n->first);
    f->ncond = static_cast<int16_t>(c + 1);
    condition(n->second);
    uint8_t* second = &f->conditions[c + 1];
    auto op = n->kind == NK_AND ? code_and : code_or;
    put([&](uint8_t* o) { return op(f, o, flag, flag, second); });
  } else if (n->kind >= NK_EQ && n->kind <= NK_NE && n->first && n->second) {
    f->ncond = static_cast<int16_t>(c + 1);
    OpNode* A = n->first;
    OpNode* B = n->second;
    if (A->loc_int && B->loc_int) {
      const bool k = int_literal(B);
      IntTest t = int_test(n->kind, k);
      put([&](uint8_t* o) { return t(f, o, flag, A->loc_int, B->loc_int); });
    } else {
      // The first operand is copied out before the second is computed (a
      // call there may change it); the second is used in place.
      const float* a = float_value(A);
      const float* b = float_operand(B);
      if (a && b && (n->kind == NK_EQ || n->kind == NK_NE)) {
        int32_t* ia = take_int();
        int32_t* ib = take_int();
        put([&](uint8_t* o) { return code_intfloatptr(f, o, ia, a); });
        put([&](uint8_t* o) { return code_intfloatptr(f, o, ib, b); });
        IntTest t = int_test(n->kind, false);
        put([&](uint8_t* o) { return t(f, o, flag, ia, ib); });
      } else if (a && b) {
        X87Test t = x87_test(n->kind);
        // fld loads exactly; both operands are floats already.
        put([&](uint8_t* o) { return code_fld(f, o, b); });
        put([&](uint8_t* o) { return code_fld(f, o, a); });
        put([&](uint8_t* o) { return t(f, o, flag); });
      }
    }
  } else {
    fail();
  }
  f->ncond = static_cast<int16_t>(c + 1);
  f->ntemp_float = temps;
  f->ntemp_int = itemps;
  return ok();
}

bool NativeWalker::tree_condition(OpNode* n) {
  if (!n) {
    fail();
    return false;
  }
  const int16_t temps = f->ntemp_float, itemps = f->ntemp_int;
  const int c = f->ncond;
  if (c >= SCRIPT_TEMPORARIES - 1) {
    fail();
    return false;
  }
  uint8_t* flag = &f->conditions[c];
  if (n->kind == NK_AND || n->kind == NK_OR) {
    // Both sides are computed, as in the compiled conditions: the first
    // into flag c, the second into c + 1, combined into c.
    tree_condition(n->first);
    f->ncond = static_cast<int16_t>(c + 1);
    tree_condition(n->second);
    uint8_t* second = &f->conditions[c + 1];
    auto op = n->kind == NK_AND ? code_and : code_or;
    put([&](uint8_t* o) { return op(f, o, flag, flag, second); });
  } else if (n->kind >= NK_EQ && n->kind <= NK_NE && n->first && n->second) {
    f->ncond = static_cast<int16_t>(c + 1);
    const float* a = float_value(n->first);
    const float* b = float_operand(n->second);
    if (!a || !b) return fail(), false;
    if (n->kind == NK_EQ || n->kind == NK_NE) {
      int32_t* ia = take_int();
      int32_t* ib = take_int();
      put([&](uint8_t* o) { return code_intfloatptr(f, o, ia, a); });
      put([&](uint8_t* o) { return code_intfloatptr(f, o, ib, b); });
      IntTest t = int_test(n->kind, false);
      put([&](uint8_t* o) { return t(f, o, flag, ia, ib); });
    } else {
      // > and >= with a on top; <= and < as b >= a and b > a, b on top.
      const bool a_top = n->kind == NK_GT || n->kind == NK_GE;
      const float* below = a_top ? b : a;
      const float* top = a_top ? a : b;
      X87Test t = n->kind == NK_GT || n->kind == NK_LT ? code_sup : code_supeq;
      put([&](uint8_t* o) { return code_fld(f, o, below); });
      put([&](uint8_t* o) { return code_fld(f, o, top); });
      put([&](uint8_t* o) { return t(f, o, flag); });
    }
  } else {
    fail();
  }
  f->ncond = static_cast<int16_t>(c + 1);
  f->ntemp_float = temps;
  f->ntemp_int = itemps;
  return ok();
}
