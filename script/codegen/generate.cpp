// Bytecode for expressions and calls: values in float temporaries, indexes
// in int temporaries, used as stacks; leaves are used in place and float
// constants become literal operands.
#include <cstring>
#include <utility>

#include "foundation/checked.h"
#include "script/codegen/operands.h"
#include "script/compiler/diagnostics.h"

namespace codegen {

float* float_temp(ByteCodeBlock* b, int slot) {
  if (!qor::in_range(slot, SCRIPT_TEMPORARIES)) {
    b->failed = 1;
    slot = SCRIPT_TEMPORARIES - 1;
  }
  return &b->owner->temp_float[slot];
}

int32_t* int_temp(ByteCodeBlock* b, int slot) {
  if (!qor::in_range(slot, SCRIPT_TEMPORARIES)) {
    b->failed = 1;
    slot = SCRIPT_TEMPORARIES - 1;
  }
  return &b->owner->temp_int[slot];
}

int take_float(ByteCodeBlock* b) {
  int s = b->owner->ntemp_float++;
  float_temp(b, s);
  return s;
}

int take_int(ByteCodeBlock* b) {
  int s = b->owner->ntemp_int++;
  int_temp(b, s);
  return s;
}

Variable* node_variable(Fonction* f, const OpNode* n) {
  switch (n->kind) {
    case NK_LOCAL_INT_ELEM: case NK_LOCAL_CHAR: case NK_LOCAL_FLOAT_ELEM:
    case NK_LOCAL_MEMBER_INT: case NK_LOCAL_MEMBER_FLOAT:
      return qor::slot(f->locals, f->nlocals, n->number);
    case NK_GLOBAL_INT_ELEM: case NK_GLOBAL_CHAR: case NK_GLOBAL_FLOAT_ELEM:
    case NK_GLOBAL_MEMBER_INT: case NK_GLOBAL_MEMBER_FLOAT:
      return qor::slot(f->globals, f->nglobals, n->number);
    case NK_PARAM_INT_ELEM: case NK_PARAM_CHAR: case NK_PARAM_FLOAT_ELEM:
    case NK_PARAM_MEMBER_INT: case NK_PARAM_MEMBER_FLOAT:
      return qor::slot(f->params, SCRIPT_MAX_PARAMS, n->number);
    default:
      return nullptr;
  }
}

const UDStructure* structure_of(Fonction* f, const Variable* v) {
  if (!v || !f->structures || !f->nstructures || !qor::in_range(v->structure, *f->nstructures))
    return nullptr;
  return &f->structures[v->structure];
}

TranslationVars* registry_row(Fonction* f, int row) {
  if (!f->registry || row < 0) return nullptr;
  // Rows run over both sections, each ended by an end row.
  int n = 0;
  for (int section = 0; section < 2; section++) {
    while (f->registry[n].kind != TR_END) {
      if (n == row) return &f->registry[n];
      n++;
    }
    n++;
  }
  return nullptr;
}

}  // namespace codegen

using namespace codegen;

namespace {

enum { ADD_FORMS, MUL_FORMS };

// Opcodes of one arithmetic family by the offset of its eight type forms.
int family(int kind) {
  switch (kind) {
    case NK_ADD: return BYTECODE_ADDIII;
    case NK_MUL: return BYTECODE_MULIII;
    case NK_DIV: return BYTECODE_DIVIII;
    default: return BYTECODE_SUBIII;
  }
}
// Type form offsets within a family: destination, first, second.
enum { III = 0, IIF = 1, IFI = 2, IFF = 3, FII = 4, FIF = 5, FFI = 6, FFF = 7 };

int literal_op(int kind, bool int_forms) {
  switch (kind) {
    case NK_ADD: return int_forms ? BYTECODE_ADDLITERALIII : BYTECODE_ADDLITERALFFF;
    case NK_MUL: return int_forms ? BYTECODE_MULLITERALIII : BYTECODE_MULLITERALFFF;
    case NK_DIV: return int_forms ? BYTECODE_DIVLITERALIII : BYTECODE_DIVLITERALFFF;
    default: return int_forms ? BYTECODE_SUBLITERALIII : BYTECODE_SUBLITERALFFF;
  }
}

// The move of a leaf into a float (to_int false) or an int destination:
// an int leaf, an int literal, a float leaf or a float literal.
int leaf_move(const OpNode* n, bool to_int) {
  static const int moves[2][4] = {
      {BYTECODE_MOVFI, BYTECODE_MOVLITERALFI, BYTECODE_MOVFF, BYTECODE_MOVLITERALFF},
      {BYTECODE_MOVII, BYTECODE_MOVLITERALII, BYTECODE_MOVIF, BYTECODE_MOVLITERALIF}};
  const int col = n->loc_int ? (int_literal(n) ? 1 : 0) : (float_literal(n) ? 3 : 2);
  return moves[to_int][col];
}

void* leaf_source(OpNode* n) { return n->loc_int ? static_cast<void*>(n->loc_int) : n->loc_float; }

bool is_member_kind(int k) {
  return k == NK_GLOBAL_MEMBER_INT || k == NK_GLOBAL_MEMBER_FLOAT || k == NK_LOCAL_MEMBER_INT ||
         k == NK_LOCAL_MEMBER_FLOAT || k == NK_PARAM_MEMBER_INT || k == NK_PARAM_MEMBER_FLOAT;
}

Fonction* callee_of(Fonction* f, const OpNode* n) {
  if (!f->ftable) return nullptr;
  if (f->program && f->ftable == f->program->ftable) return f->program->FunctionAt(n->number);
  Fonction** slot = qor::slot(f->ftable, SCRIPT_MAX_FUNCTIONS, n->number);
  return slot ? *slot : nullptr;
}

// The statement's target when the node is the root of its value.
OpNode* target_of(OperationScaned* st) { return st ? st->tree3 : nullptr; }

struct Gen {
  ByteCodeBlock* b;
  Fonction* f;

  // ---- helpers ----
  float* ft(int s) { return float_temp(b, s); }
  int32_t* it(int s) { return int_temp(b, s); }

  // Generates a node with the float generator into the next float slot.
  int float_slot(OpNode* n) {
    int s = b->owner->ntemp_float;
    b->CodeFloatNodeRecursEvalueSymbolicExpression(nullptr, n);
    b->owner->ntemp_float = static_cast<int16_t>(s + 1);
    ft(s);
    return s;
  }
  int int_slot(OpNode* n) {
    int s = b->owner->ntemp_int;
    b->CodeIntNodeRecursEvalueSymbolicExpression(nullptr, n);
    b->owner->ntemp_int = static_cast<int16_t>(s + 1);
    it(s);
    return s;
  }

  // A float operand's address: a leaf in place, anything else computed.
  void* float_operand(OpNode* n, bool* is_int) {
    Form fm = form_of(n);
    *is_int = fm == Form::IntLeaf;
    if (fm == Form::IntLeaf) return n->loc_int;
    if (fm == Form::FloatLeaf) return n->loc_float;
    return ft(float_slot(n));
  }

  // A leaf moved into a float or an int destination.
  void leaf(void* dst, OpNode* n, bool to_int) { b->CodeAddInstruction(leaf_move(n, to_int), dst, leaf_source(n)); }

  // ---- float generator ----

  // Addition, multiplication and division in one of three lanes: a float
  // destination with float temporaries, an int target written straight
  // from float temporaries (addition and multiplication), and an int
  // destination with int temporaries. An operand is a leaf in place or a
  // temporary of the lane; the form is picked by the types of the
  // destination and of both operands.
  enum class Lane { Float, IntoInt, Int };

  struct Operand {
    void* p;
    bool is_float;
  };

  template <Lane L>
  Operand computed(OpNode* x) {
    if constexpr (L == Lane::Int) return {it(int_slot(x)), false};
    else return {ft(float_slot(x)), true};
  }

  template <Lane L>
  void arith(void* dst, OpNode* n) {
    OpNode* A = n->first;
    OpNode* B = n->second;
    if (!A || !B) {
      b->failed = 1;
      return;
    }
    const int fam = family(n->kind);
    const bool commutes = n->kind != NK_DIV && n->kind != NK_SUB;
    const Form fa = form_of(A), fb = form_of(B);
    if (L == Lane::Float && n->kind == NK_DIV && ScriptIntTyped(A) && ScriptIntTyped(B)) {
      // Two int-typed operands: both computed as ints, so an int zero
      // divisor gives the int quotient's value, as on the trees.
      const int entry = b->owner->ntemp_int;
      int32_t* a = fa == Form::IntLeaf ? A->loc_int : it(int_slot(A));
      int32_t* d = fb == Form::IntLeaf ? B->loc_int : it(int_slot(B));
      b->CodeAddInstruction(fam + FII, dst, a, d);
      b->owner->ntemp_int = static_cast<int16_t>(entry);
      return;
    }
    const int entry = b->owner->ntemp_float;
    const Form lane_leaf = L == Lane::Int ? Form::IntLeaf : Form::FloatLeaf;
    auto leaf_operand = [](OpNode* x, Form fm) { return Operand{leaf_source(x), fm == Form::FloatLeaf}; };
    Operand a = fa != Form::Computed ? leaf_operand(A, fa) : computed<L>(A);
    // After a computed first operand the second stays in place only as a
    // leaf of the lane's own type (never in the int-target lane).
    const bool b_in_place = fb != Form::Computed && (fa != Form::Computed || (L != Lane::IntoInt && fb == lane_leaf));
    Operand o = b_in_place ? leaf_operand(B, fb) : computed<L>(B);
    if constexpr (L == Lane::Float) {
      if (a.is_float && o.is_float) {
        if (b_in_place && float_literal(B)) {
          b->CodeAddInstruction(literal_op(n->kind, false), dst, a.p, B->constant);
          return;
        }
        if (commutes && fa != Form::Computed && float_literal(A)) {
          b->CodeAddInstruction(literal_op(n->kind, false), dst, o.p, A->constant);
          return;
        }
      }
    }
    if constexpr (L == Lane::Int) {
      if (fa == Form::Computed && b_in_place && int_literal(B)) {
        b->CodeAddInstruction(literal_op(n->kind, true), dst, a.p, B->number);
        return;
      }
    }
    // The float-lane forms take a mixed pair float first only where the
    // operation does not commute.
    if (L != Lane::Int && commutes && a.is_float && !o.is_float) std::swap(a, o);
    const int form = (L == Lane::Float ? 4 : 0) + (a.is_float ? 2 : 0) + (o.is_float ? 1 : 0);
    b->CodeAddInstruction(fam + form, dst, a.p, o.p);
    // An int product's zero has no sign: one of two int leaves is made so
    // by its instruction, one of computed int values here.
    if (L == Lane::Float && n->kind == NK_MUL && (a.is_float || o.is_float) && ScriptIntTyped(A) && ScriptIntTyped(B))
      b->CodeAddInstruction(BYTECODE_ADDLITERALFFF, dst, dst, 0.0f);
    if (L == Lane::IntoInt) b->owner->ntemp_float = static_cast<int16_t>(entry);
  }

  // Walks an additive chain after its head operand: every linked node's
  // first operand is subtracted, the last node's second operand added or
  // subtracted by its kind. Answers the last node.
  template <typename Step>
  static OpNode* walk_chain(OpNode* head, Step step) {
    OpNode* n = head;
    while (n->index) {
      n = n->index;
      if (n->first) step(n->first, false);
    }
    if (n->second) step(n->second, n->kind == NK_ADD);
    return n;
  }

  // The temporaries counter of a lane: ints or floats.
  template <bool Int>
  int16_t& counter() {
    return Int ? b->owner->ntemp_int : b->owner->ntemp_float;
  }
  template <bool Int>
  void* temp(int slot) {
    if constexpr (Int) return it(slot);
    else return ft(slot);
  }
  template <bool Int>
  int slot_of(OpNode* n) {
    if constexpr (Int) return int_slot(n);
    else return float_slot(n);
  }

  // Subtracts (or adds) one chain operand from slot p of the lane. A float
  // chain takes int leaves in place; an int chain computes float leaves.
  template <bool Int>
  void chain_step(void* p, int slot_p, OpNode* x, bool add) {
    const int op = Int ? (add ? BYTECODE_ADDIII : BYTECODE_SUBIII) : (add ? BYTECODE_ADDFFF : BYTECODE_SUBFFF);
    if (Int ? int_literal(x) : float_literal(x)) {
      const int lit = Int ? (add ? BYTECODE_ADDLITERALIII : BYTECODE_SUBLITERALIII)
                          : (add ? BYTECODE_ADDLITERALFFF : BYTECODE_SUBLITERALFFF);
      if constexpr (Int) b->CodeAddInstruction(lit, p, p, x->number);
      else b->CodeAddInstruction(lit, p, p, x->constant);
    } else if (Int ? x->loc_int != nullptr : x->loc_float != nullptr) {
      b->CodeAddInstruction(op, p, p, leaf_source(x));
    } else if (!Int && x->loc_int) {
      b->CodeAddInstruction(add ? BYTECODE_ADDFFI : BYTECODE_SUBFFI, p, p, x->loc_int);
    } else {
      counter<Int>() = static_cast<int16_t>(slot_p + 1);
      b->CodeAddInstruction(op, p, p, temp<Int>(slot_of<Int>(x)));
    }
    counter<Int>() = static_cast<int16_t>(slot_p + 1);
  }

  // A - x1 - x2 ... +/- last into slot slot_p of the lane.
  template <bool Int>
  void chain(OpNode* head, int slot_p) {
    void* p = temp<Int>(slot_p);
    counter<Int>() = static_cast<int16_t>(slot_p);
    if (head->first) slot_of<Int>(head->first);
    else if constexpr (Int) b->CodeAddInstruction(BYTECODE_MOVLITERALII, p, nullptr, 0);
    else b->CodeAddInstruction(BYTECODE_MOVLITERALFF, p, nullptr, 0.0f);
    counter<Int>() = static_cast<int16_t>(slot_p + 1);
    OpNode* n = walk_chain(head, [&](OpNode* x, bool add) { chain_step<Int>(p, slot_p, x, add); });
    if (!n->second && (n != head || !n->first)) b->failed = 1;
  }

  // Modulo and shifts: operands computed in the lane, then the operation
  // in ints. In the float lane both operands are converted into int
  // temporaries first and the result goes back to the float destination
  // (dst, or float slot dst_slot when dst is null).
  template <bool Int>
  void int_op(void* dst, int dst_slot, OpNode* n) {
    const int op = n->kind == NK_MOD ? BYTECODE_MODULO : n->kind == NK_SHL ? BYTECODE_SHL : BYTECODE_SHR;
    const int q = b->owner->ntemp_int;
    const int p = b->owner->ntemp_float;
    if constexpr (Int) b->owner->ntemp_int = static_cast<int16_t>(q + 1);
    void* ta = temp<Int>(slot_of<Int>(n->first));
    void* tb = temp<Int>(slot_of<Int>(n->second));
    if constexpr (Int) {
      b->CodeAddInstruction(op, dst, ta, tb);
      b->owner->ntemp_int = static_cast<int16_t>(q + 1);
    } else {
      b->CodeAddInstruction(BYTECODE_MOVIF, it(q + 1), ta);
      b->CodeAddInstruction(BYTECODE_MOVIF, it(q + 2), tb);
      b->CodeAddInstruction(op, it(q), it(q + 1), it(q + 2));
      b->owner->ntemp_float = static_cast<int16_t>(p);
      b->owner->ntemp_int = static_cast<int16_t>(q);
      b->CodeAddInstruction(BYTECODE_MOVFI, dst ? dst : ft(dst_slot), it(q));
    }
  }

  static int math_opcode(char letter) {
    switch (letter) {
      case 'W': return BYTECODE_SIN;
      case 'r': return BYTECODE_SINP;
      case 'R': return BYTECODE_SINQ;
      case 'Z': return BYTECODE_COS;
      case 'q': return BYTECODE_COSP;
      case 'Q': return BYTECODE_COSQ;
      case 'S': return BYTECODE_TAN;
      case 'Y': return BYTECODE_SQRT;
      case 'U': return BYTECODE_ABS;
      default: return -1;
    }
  }

  void math_f(float* dst, int entry, OpNode* n) {
    int op = math_opcode(n->text ? n->text[0] : 0);
    OpNode* arg = n->index;
    if (op < 0 || !arg) {
      b->failed = 1;
      return;
    }
    void* src;
    if (arg->loc_int) {
      src = ft(entry + 1);
      b->CodeAddInstruction(BYTECODE_MOVFI, src, arg->loc_int);
    } else if (arg->loc_float) {
      src = arg->loc_float;
    } else {
      int save = b->owner->ntemp_float;
      src = ft(float_slot(arg));
      b->owner->ntemp_float = static_cast<int16_t>(save);
    }
    b->CodeAddInstruction(op, dst, src);
  }

  // The index operand of an element or member read: an int leaf in place,
  // anything else in the int slot at the counter (freed afterwards).
  int32_t* index_operand(OpNode* index) {
    if (!index) {
      b->failed = 1;
      return it(0);
    }
    if (index->loc_int) return index->loc_int;
    int entry = b->owner->ntemp_int;
    int32_t* slot = it(int_slot(index));
    b->owner->ntemp_int = static_cast<int16_t>(entry);
    return slot;
  }

  // Element reads, float (to_int false) or int destination.
  void element_read(void* dst, OpNode* n, bool to_int) {
    int32_t* index = index_operand(n->index);
    Variable* v = node_variable(f, n);
    const int k = n->kind;
    int base;  // FSTR, FINT or FFLOAT; +3 for int destinations; +6 through the field
    void* data = nullptr;
    bool through = false;
    const TranslationVars* row = nullptr;
    switch (k) {
      case NK_LOCAL_INT_ELEM: case NK_GLOBAL_INT_ELEM:
        base = BYTECODE_FINT;
        data = v ? v->data_int : nullptr;
        break;
      case NK_REGISTRY_INT_ELEM: {
        row = registry_row(f, n->number);
        base = BYTECODE_FINT;
        data = row ? row->target_int : nullptr;
        v = nullptr;
        break;
      }
      case NK_PARAM_INT_ELEM:
        base = BYTECODE_FINT;
        data = v ? static_cast<void*>(&v->data_int) : nullptr;
        through = true;
        break;
      case NK_LOCAL_CHAR: case NK_GLOBAL_CHAR: case NK_PARAM_CHAR:
        base = BYTECODE_FSTR;
        data = v ? static_cast<void*>(&v->text) : nullptr;
        through = true;
        break;
      case NK_LOCAL_FLOAT_ELEM: case NK_GLOBAL_FLOAT_ELEM:
        base = BYTECODE_FFLOAT;
        data = v ? v->data_float : nullptr;
        break;
      case NK_REGISTRY_FLOAT_ELEM: {
        row = registry_row(f, n->number);
        base = BYTECODE_FFLOAT;
        data = row ? row->target_float : nullptr;
        v = nullptr;
        break;
      }
      default:  // NK_PARAM_FLOAT_ELEM
        base = BYTECODE_FFLOAT;
        data = v ? static_cast<void*>(&v->data_float) : nullptr;
        through = true;
        break;
    }
    if (!data) {
      b->failed = 1;
      return;
    }
    int op = base + (to_int ? 3 : 0) + (through ? 6 : 0);
    if (through) b->CodeAddInstructionPtr(op, dst, data, index, v);
    else if (ByteCodeInstruction* in = b->CodeAddInstruction2(op, dst, data, index, v); row)
      in->bound = row->count;  // registry storage: its registered size
  }

  // Member reads of an indexed record or of a parameter's record 0.
  void member_read(void* dst, OpNode* n, bool to_int) {
    Variable* v = node_variable(f, n);
    const UDStructure* s = structure_of(f, v);
    if (!v || !s || !qor::in_range(n->member, s->nfields)) {
      b->failed = 1;
      return;
    }
    const bool member_float = (n->kind & 1) != 0;  // odd kinds are float members
    const bool param = n->kind == NK_PARAM_MEMBER_INT || n->kind == NK_PARAM_MEMBER_FLOAT;
    const unsigned offset = static_cast<unsigned>(s->members[n->member].offset);
    const int stride = s->size / 4;
    void* field = member_float ? static_cast<void*>(&v->data_float) : static_cast<void*>(&v->data_int);
    void* data = member_float ? static_cast<void*>(v->data_float) : static_cast<void*>(v->data_int);
    const int type_form = (to_int ? 2 : 0) + (member_float ? 1 : 0);
    if (!n->index) {
      if (!param) {
        b->failed = 1;  // the optimiser binds these as leaves
        return;
      }
      ByteCodeInstruction* in = b->CodeAddInstructionStruct(BYTECODE_FNSINTPTRZ + type_form, dst, field, offset);
      in->record = v;
      return;
    }
    int32_t* index = index_operand(n->index);
    if (param) {
      b->CodeAddInstructionStruct(BYTECODE_FNSINTPTR + type_form, dst, field, offset, index, stride, v);
    } else {
      if (!data) {
        b->failed = 1;
        return;
      }
      ByteCodeInstruction* in =
          b->CodeAddInstructionStruct(BYTECODE_FNSINT + type_form, dst, data, offset, index, stride, v);
      in->record = nullptr;  // fixed storage: the bound of generation time holds
    }
  }

  // A script function's call: each argument computed into the next
  // temporary of its parameter's kind (an int leaf copied, the other int
  // arguments of a self-call in ints, of other calls in floats truncated),
  // then the call, which reads them from there and gives back the live
  // temporaries below them.
  void script_call(void* dst, OpNode* n, bool to_int) {
    Fonction* callee = callee_of(f, n);
    if (!callee || !ScriptBlockCallable(f, n)) {
      b->failed = 1;
      return;
    }
    int16_t& ni = b->owner->ntemp_int;
    int16_t& nf = b->owner->ntemp_float;
    // The live temporaries are those taken before the call, less its own
    // destination when that is the last one taken: the arguments go from
    // there, and the value is stored once the call is over.
    const int entry_i = ni, entry_f = nf;
    const int live_i = ni - (to_int && ni > 0 && dst == it(ni - 1) ? 1 : 0);
    const int live_f = nf - (!to_int && nf > 0 && dst == ft(nf - 1) ? 1 : 0);
    if (live_i > 16 || live_f > 16) {
      b->failed = 1;
      return;
    }
    ni = static_cast<int16_t>(live_i);
    nf = static_cast<int16_t>(live_f);
    const bool self = n->kind == NK_SELF_CALL;
    int k = 0;
    for (OpNode* a = n->index; a; a = a->index, k++) {
      OpNode* e = a->second;
      if (callee->params[k].type == VAR_INT) {
        OpNode* x = e->kind == NK_SUB && !e->index && !e->loc_int && !e->loc_float ? e->first : nullptr;
        if (self && x && x->loc_int && e->second && int_literal(e->second)) {
          // n - 1: one instruction, wrapping as the chain does.
          b->CodeAddInstruction(BYTECODE_SUBLITERALIII, it(take_int(b)), x->loc_int, e->second->number);
        } else if (e->loc_int || self) {
          b->CodeIntNodeRecursEvalueSymbolicExpression(nullptr, e);  // into int slot ni
        } else {
          const int saved = nf;
          float* v = ft(float_slot(e));
          nf = static_cast<int16_t>(saved);
          b->CodeAddInstruction(BYTECODE_MOVIF, it(take_int(b)), v);
        }
      } else {
        b->CodeFloatNodeRecursEvalueSymbolicExpression(nullptr, e);  // into float slot nf
      }
    }
    ByteCodeInstruction* in = b->CodeAddInstruction(to_int ? BYTECODE_CALLSCRIPTI : BYTECODE_CALLSCRIPTF, dst, n, f);
    in->record = callee->params;
    in->offset = static_cast<int16_t>(live_i);
    in->stride = static_cast<int16_t>(live_f);
    ni = static_cast<int16_t>(entry_i);
    nf = static_cast<int16_t>(entry_f);
  }

  void call_f(float* dst, OpNode* n) {
    Fonction* callee = callee_of(f, n);
    if (!callee) {
      b->failed = 1;
      return;
    }
    b->CodeFloatCompileNodeParamsFonctions(dst, f, callee, n->index);
  }

};

}  // namespace

int ByteCodeBlock::CodeFloatNodeRecursEvalueSymbolicExpression(OperationScaned* st, OpNode* n) {
  if (!n) {
    AddDebug("missspelling of definitions", "");
    failed = 1;
    return 0;
  }
  Gen g{this, owner};
  OpNode* target = target_of(st);
  // At the root of an assignment the value may go straight to the target.
  const bool pair = n->kind == NK_ADD || n->kind == NK_MUL || (n->kind == NK_SUB && !n->index);
  if (target && target->loc_int && !target->loc_float && pair && form_of(n) == Form::Computed) {
    g.arith<Gen::Lane::IntoInt>(target->loc_int, n);
    return -1;
  }
  const bool to_target = target && target->loc_float;
  const int entry = owner->ntemp_float;
  float* dst;
  int slot = -1;
  if (n->kind == NK_SUB && form_of(n) == Form::Computed) {
    g.chain<false>(n, entry);
    owner->ntemp_float = static_cast<int16_t>(entry + 1);
    if (to_target) CodeAddInstruction(BYTECODE_MOVFF, target->loc_float, g.ft(entry));
    return 1;
  }
  if (to_target) {
    dst = target->loc_float;
  } else {
    slot = take_float(this);
    dst = g.ft(slot);
  }
  switch (form_of(n) == Form::Computed ? n->kind : -1) {
    case -1: g.leaf(dst, n, false); break;
    case NK_ADD: case NK_MUL: case NK_DIV: g.arith<Gen::Lane::Float>(dst, n); break;
    case NK_MOD: case NK_SHL: case NK_SHR:
      if (slot >= 0) owner->ntemp_float = static_cast<int16_t>(slot);
      g.int_op<false>(dst, slot, n);
      break;
    case NK_MATH: g.math_f(dst, entry, n); break;
    case NK_CALL: case NK_SELF_CALL:
      if (ScriptCallsIntFunction(owner, n)) {
        // An int function's call: its int result, made a float.
        const int ints = owner->ntemp_int;
        int32_t* value = g.it(g.int_slot(n));
        owner->ntemp_int = static_cast<int16_t>(ints);
        CodeAddInstruction(BYTECODE_MOVFI, dst, value);
      } else if (Fonction* callee = callee_of(owner, n); callee && callee->call_type == CALL_SCRIPT) {
        g.script_call(dst, n, false);
      } else if (n->kind == NK_CALL) {
        g.call_f(dst, n);
      } else {
        failed = 1;
      }
      break;
    case NK_LOCAL_INT_ELEM: case NK_GLOBAL_INT_ELEM: case NK_REGISTRY_INT_ELEM: case NK_PARAM_INT_ELEM:
    case NK_LOCAL_CHAR: case NK_GLOBAL_CHAR: case NK_PARAM_CHAR:
    case NK_LOCAL_FLOAT_ELEM: case NK_GLOBAL_FLOAT_ELEM: case NK_REGISTRY_FLOAT_ELEM: case NK_PARAM_FLOAT_ELEM:
      g.element_read(dst, n, false);
      break;
    default:
      if (is_member_kind(n->kind)) g.member_read(dst, n, false);
      else failed = 1;
      break;
  }
  owner->ntemp_float = static_cast<int16_t>(slot >= 0 ? slot + 1 : entry);
  return 1;
}

int ByteCodeBlock::CodeIntNodeRecursEvalueSymbolicExpression(OperationScaned*, OpNode* n) {
  if (!n) {
    AddDebug("missspelling of definitions", "");
    failed = 1;
    return 0;
  }
  Gen g{this, owner};
  const int slot = owner->ntemp_int;
  int32_t* dst = g.it(slot);
  owner->ntemp_int = static_cast<int16_t>(slot + 1);
  switch (form_of(n) == Form::Computed ? n->kind : -1) {
    case -1: g.leaf(dst, n, true); break;
    case NK_ADD: case NK_MUL: case NK_DIV: g.arith<Gen::Lane::Int>(dst, n); break;
    case NK_SUB: g.chain<true>(n, slot); break;
    case NK_MOD: case NK_SHL: case NK_SHR:
      owner->ntemp_int = static_cast<int16_t>(slot);
      g.int_op<true>(dst, -1, n);
      break;
    case NK_CALL: case NK_SELF_CALL: {
      Fonction* callee = callee_of(owner, n);
      if (callee && callee->call_type == CALL_SCRIPT) g.script_call(dst, n, true);
      else if (callee && n->kind == NK_CALL) CodeIntCompileNodeParamsFonctions(dst, owner, callee, n->index);
      else failed = 1;
      break;
    }
    case NK_MATH: {
      // A math function in an index: computed in floats, truncated into the slot.
      int save = owner->ntemp_float;
      float* t = g.ft(g.float_slot(n));
      owner->ntemp_float = static_cast<int16_t>(save);
      CodeAddInstruction(BYTECODE_MOVIF, dst, t);
      break;
    }
    case NK_LOCAL_INT_ELEM: case NK_GLOBAL_INT_ELEM: case NK_REGISTRY_INT_ELEM: case NK_PARAM_INT_ELEM:
    case NK_LOCAL_CHAR: case NK_GLOBAL_CHAR: case NK_PARAM_CHAR:
    case NK_LOCAL_FLOAT_ELEM: case NK_GLOBAL_FLOAT_ELEM: case NK_REGISTRY_FLOAT_ELEM: case NK_PARAM_FLOAT_ELEM:
      g.element_read(dst, n, true);
      break;
    default:
      if (is_member_kind(n->kind)) g.member_read(dst, n, true);
      else failed = 1;  // no rule: the statement stays interpreted
      break;
  }
  owner->ntemp_int = static_cast<int16_t>(slot + 1);
  return 1;
}

void ByteCodeBlock::CodeOpGenFloatNodeRecursEvalueSymbolicExpression(OperationScaned* st, OpNode* value) {
  OpNode* target = st ? st->tree3 : nullptr;
  if (!value || !target || (!target->loc_int && !target->loc_float)) {
    if (!value) AddDebug("missspelling of definitions", "");
    failed = 1;
    return;
  }
  const bool to_int = target->loc_int != nullptr;
  void* dst = to_int ? static_cast<void*>(target->loc_int) : target->loc_float;
  if (form_of(value) != Form::Computed) {
    CodeAddInstruction(leaf_move(value, to_int), dst, leaf_source(value));
    return;
  }
  int r = CodeFloatNodeRecursEvalueSymbolicExpression(st, value);
  if (to_int && r != -1) CodeAddInstruction(BYTECODE_MOVIF, dst, &owner->temp_float[0]);
}

void ByteCodeBlock::BasicFloatCompileNodeParamsFonctions(Fonction* caller, Fonction* callee, OpNode* args) {
  Gen g{this, caller};
  const int s = owner->ntemp_float;
  int k = 0;
  for (OpNode* a = args; a; a = a->index, k++) {
    if (k >= SCRIPT_MAX_PARAMS) {
      failed = 1;
      break;
    }
    Variable& rec = callee->params[k];
    OpNode* e = a->second;
    if (rec.type == VAR_INT || rec.type == VAR_FLOAT) {
      if (!e) {
        failed = 1;
        break;
      }
      const bool to_int = rec.type == VAR_INT;
      void* dst = to_int ? static_cast<void*>(&rec.value_int) : &rec.value_float;
      if (form_of(e) != Form::Computed)
        CodeAddInstruction(leaf_move(e, to_int), dst, leaf_source(e));
      else
        CodeAddInstruction(to_int ? BYTECODE_MOVIF : BYTECODE_MOVFF, dst, g.ft(g.float_slot(e)));
    } else if (rec.type == VAR_STRUCT) {
      // By reference, only for a whole local or global named by its two bytes.
      const char* t = a->text;
      if (t && (t[0] == 'G' || t[0] == 'V') && t[1] && !t[2]) {
        int index = static_cast<uint8_t>(t[1]) ^ 0x80;
        Variable* v = t[0] == 'G' ? qor::slot(caller->globals, caller->nglobals, index)
                                  : qor::slot(caller->locals, caller->nlocals, index);
        if (v) {
          CodeAddInstruction(BYTECODE_PTRPTR, &rec.data_float, &v->data_float);
          CodeAddInstruction(BYTECODE_PTRPTR, &rec.data_int, &v->data_int);
          CodeAddInstruction(BYTECODE_PTRINT, &rec.type, &v->type);
          CodeAddInstruction(BYTECODE_PTRINT, &rec.structure, &v->structure);
        }
      }
    }
    owner->ntemp_float = static_cast<int16_t>(s);
  }
}

namespace {

void add_call(ByteCodeBlock* b, Fonction* callee, void* dst, int int_op, int float_op) {
  ByteCodeFunction fn;
  if (callee->call_type == CALL_INT && callee->fn_int) {
    fn.as_int = callee->fn_int;
    b->CodeAddCall(int_op, dst, &callee->params[0], fn);
  } else if (callee->call_type == CALL_FLOAT && callee->fn_float) {
    fn.as_float = callee->fn_float;
    b->CodeAddCall(float_op, dst, &callee->params[0], fn);
  } else if (callee->call_type == CALL_INT || callee->call_type == CALL_FLOAT) {
    b->failed = 1;  // a built-in without its callback
  }
}

}  // namespace

void ByteCodeBlock::CodeFloatCompileNodeParamsFonctions(float* result, Fonction* caller, Fonction* callee,
                                                        OpNode* args) {
  BasicFloatCompileNodeParamsFonctions(caller, callee, args);
  add_call(this, callee, result, BYTECODE_FLOATFUNCTIONINT, BYTECODE_FLOATFUNCTIONFLOAT);
}

void ByteCodeBlock::CodeIntCompileNodeParamsFonctions(int* result, Fonction* caller, Fonction* callee,
                                                      OpNode* args) {
  BasicFloatCompileNodeParamsFonctions(caller, callee, args);
  add_call(this, callee, result, BYTECODE_INTFUNCTIONINT, BYTECODE_INTFUNCTIONFLOAT);
}

void ByteCodeBlock::CodeVoidCompileNodeParamsFonctions(Fonction* caller, Fonction* callee, OpNode* args) {
  BasicFloatCompileNodeParamsFonctions(caller, callee, args);
  add_call(this, callee, nullptr, BYTECODE_VOIDFUNCTIONINT, BYTECODE_VOIDFUNCTIONFLOAT);
}

bool ByteCodeGenValue(ByteCodeBlock* b, OpNode* tree, bool as_int) {
  if (!b || !tree) return false;
  b->failed = 0;
  b->owner->ntemp_int = b->owner->ntemp_float = 0;
  if (as_int) b->CodeIntNodeRecursEvalueSymbolicExpression(nullptr, tree);
  else b->CodeFloatNodeRecursEvalueSymbolicExpression(nullptr, tree);
  b->owner->ntemp_int = b->owner->ntemp_float = 0;
  if (b->failed || b->list.count == 0) {
    b->list.Free();
    return false;
  }
  b->Set();
  return true;
}
