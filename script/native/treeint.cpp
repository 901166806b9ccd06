// The int walker of the trees' int evaluator, for the int entry point of a
// return statement: the same order of reads and calls as the evaluator,
// and its int arithmetic, which the bytecode's int forms do not follow (a
// float operand of a sum is truncated on its own, a quotient of two floats
// divides their int values).
#include "script/codegen/operands.h"
#include "script/native/templates.h"
#include "script/native/walker.h"

using codegen::float_literal;
using codegen::int_literal;


int32_t* NativeWalker::tree_int_value(OpNode* n) {
  const int16_t entry = f->ntemp_int;
  int32_t* r = take_int();
  if (!n) {
    // An absent operand counts 0, as the evaluator answers it.
    put([&](uint8_t* o) { return code_setzero(f, o, r); });
  } else if (n->loc_int) {
    put([&](uint8_t* o) { return int_literal(n) ? code_intintptrstatic(f, o, r, n->loc_int) : code_intintptr(f, o, r, n->loc_int); });
  } else if (n->loc_float) {
    put([&](uint8_t* o) { return float_literal(n) ? code_intfloatptrstatic(f, o, r, n->loc_float) : code_intfloatptr(f, o, r, n->loc_float); });
  } else {
    switch (n->kind) {
      case NK_ADD: tree_sum_i(r, n); break;
      case NK_SUB: tree_chain_i(r, n); break;
      case NK_MUL: case NK_DIV: case NK_MOD: {
        const int32_t* a = tree_int_value(n->first);
        const int32_t* b = tree_int_value(n->second);
        if (!a || !b) break;
        auto op = n->kind == NK_MUL ? code_intintmul : n->kind == NK_DIV ? code_intintdiv : code_intintmodulo;
        put([&](uint8_t* o) { return op(f, o, r, a, b); });
        break;
      }
      case NK_SHL: case NK_SHR: {
        // The count is the count node's number, its value never computed.
        const int32_t count = n->second ? n->second->number : 0;
        const int32_t* a = tree_int_value(n->first);
        int32_t* c = take_int();
        if (!a) break;
        put([&](uint8_t* o) { return code_intintptrstatic(f, o, c, &count); });
        auto op = n->kind == NK_SHL ? code_intintshl : code_intintshr;
        put([&](uint8_t* o) { return op(f, o, r, a, c); });
        break;
      }
      case NK_CALL: case NK_SELF_CALL:
        // Script functions and built-ins alike, through the int entry point.
        call(r, n, true);
        break;
      case NK_MATH: {
        // A peek, and abs without its function (an int abs), have no rule;
        // the others are computed in floats and truncated.
        const char letter = n->text ? n->text[0] : 'H';
        if (letter == 'H' || (letter == 'U' && !n->function)) {
          fail();
          break;
        }
        const int16_t save = f->ntemp_float;
        const float* t = float_value(n);
        f->ntemp_float = save;
        if (t) put([&](uint8_t* o) { return code_intfloatptr(f, o, r, t); });
        break;
      }
      default: fail(); break;
    }
  }
  f->ntemp_int = static_cast<int16_t>(entry + 1);
  return ok() ? r : nullptr;
}

// A sum runs along its right operands: first + (first + (... + last)),
// each added as it is computed.
void NativeWalker::tree_sum_i(int32_t* r, OpNode* n) {
  const int16_t save = f->ntemp_int;
  const int32_t* a = tree_int_value(n->first);
  if (!a) return fail();
  put([&](uint8_t* o) { return code_intintptr(f, o, r, a); });
  auto add = [&](OpNode* x) {
    f->ntemp_int = save;
    const int32_t* v = tree_int_value(x);
    if (v) put([&](uint8_t* o) { return code_intintadd(f, o, r, r, v); });
  };
  OpNode* t = n->second;
  for (; t && t->kind == NK_ADD && !t->loc_int && !t->loc_float && ok(); t = t->second) add(t->first);
  add(t);
  f->ntemp_int = save;
}

// A - x1 - x2 ... - last, or ... - x + last when a link is a sum, as the
// evaluator walks the chain's links.
void NativeWalker::tree_chain_i(int32_t* r, OpNode* head) {
  const int16_t save = f->ntemp_int;
  const int32_t* a = tree_int_value(head->first);
  if (!a) return fail();
  put([&](uint8_t* o) { return code_intintptr(f, o, r, a); });
  auto step = [&](OpNode* x, bool plus) {
    f->ntemp_int = save;
    const int32_t* v = tree_int_value(x);
    if (!v) return;
    if (plus) put([&](uint8_t* o) { return code_intintadd(f, o, r, r, v); });
    else put([&](uint8_t* o) { return code_intintsub(f, o, r, r, v); });
  };
  OpNode* link = head;
  while (ok() && link->index && (link->index->kind == NK_SUB || link->index->kind == NK_ADD)) {
    link = link->index;
    step(link->first, false);
    if (link->kind == NK_ADD) {
      step(link->second, true);
      f->ntemp_int = save;
      return;
    }
  }
  step(link->second, false);
  f->ntemp_int = save;
}
