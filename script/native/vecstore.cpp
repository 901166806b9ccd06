#include "script/native/vecstore.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "script/compiler/fault.h"
#include "script/compiler/generictree.h"
#include "script/native/group.h"

namespace {

enum VecType { VT_NONE, VT_FLOAT, VT_VECTOR };

// The vector variables a statement reads or stores, each held in r8 + k
// (its storage) while the statement's code runs.
constexpr int VEC_VARIABLES = 4;
// xmm0..xmm2 hold the three components; each component's tree uses the
// registers from its own up to xmm7.
constexpr int VEC_REGISTERS = 8;

struct VecPlan {
  Fonction* f;
  const Variable* vars[VEC_VARIABLES] = {};
  int nvars = 0;

  Variable* variable(char tag, int n) {
    if (tag == 'V') return qor::slot(f->locals, f->nlocals, n);
    if (tag == 'G') return qor::slot(f->globals, f->nglobals, n);
    return nullptr;
  }

  // The register of a vector variable's storage, -1 when there are too many.
  int slot_of(const Variable* v) {
    for (int k = 0; k < nvars; k++)
      if (vars[k] == v) return k;
    if (nvars == VEC_VARIABLES) return -1;
    vars[nvars] = v;
    return nvars++;
  }

  static bool global_leaf(int k) { return k == GK_GLOBAL_FLOAT || k == GK_GLOBAL_INT; }

  static bool vector_variable(const Variable* v) { return v && v->type == VAR_STRUCT && v->structure == 0; }

  // A float leaf's cell: a float or int variable, or a scalar tree that is
  // a bound location or a literal.
  static bool scalar_leaf(const OpNode* n) {
    if (n->kind != GK_SCALAR || !n->second) return false;
    return n->second->loc_float || n->second->loc_int;
  }

  // The type the evaluator gives the tree, VT_NONE for what has no native
  // form here (every pair the evaluator answers with zeros among them).
  VecType type(const OpNode* n, int depth) {
    if (!n || depth > 16) return VT_NONE;
    switch (n->kind) {
      case GK_ADD: case GK_MUL: case GK_DIV:
        return combine(n->kind, type(n->first, depth + 1), type(n->second, depth + 1));
      case GK_SUB: {
        if (!n->first || n->first->kind == NK_FRESH) return VT_NONE;
        VecType v = type(n->first, depth + 1);
        const OpNode* c = n;
        while (c->index) {
          c = c->index;
          if (c->kind != GK_SUB && c->kind != GK_ADD) return VT_NONE;
          v = combine(GK_SUB, v, type(c->first, depth + 1));
        }
        return combine(c->kind == GK_ADD ? GK_ADD : GK_SUB, v, type(c->second, depth + 1));
      }
      case GK_SCALAR: return scalar_leaf(n) ? VT_FLOAT : VT_NONE;
      case GK_LOCAL_FLOAT: case GK_GLOBAL_FLOAT: case GK_LOCAL_INT: case GK_GLOBAL_INT: {
        const Variable* v = variable(global_leaf(n->kind) ? 'G' : 'V', n->number);
        return v ? VT_FLOAT : VT_NONE;
      }
      case GK_LOCAL_VECTOR: case GK_GLOBAL_VECTOR: {
        const Variable* v = variable(n->kind == GK_GLOBAL_VECTOR ? 'G' : 'V', n->number);
        return vector_variable(v) && slot_of(v) >= 0 ? VT_VECTOR : VT_NONE;
      }
      default: return VT_NONE;
    }
  }

  // The pairs the evaluator computes component by component.
  static VecType combine(int op, VecType a, VecType b) {
    if (a == VT_NONE || b == VT_NONE) return VT_NONE;
    if (a == VT_FLOAT && b == VT_FLOAT) return VT_FLOAT;
    // A float plus or minus a vector is a zero vector to the evaluator.
    if ((op == GK_ADD || op == GK_SUB) && a == VT_FLOAT) return VT_NONE;
    return VT_VECTOR;
  }

  // The registers a tree's component needs above its own.
  static int need(const OpNode* n) {
    switch (n->kind) {
      case GK_ADD: case GK_MUL: {
        const int a = need(n->first), b = need(n->second);
        return a > b + 1 ? a : b + 1;
      }
      case GK_DIV: {
        const int a = need(n->first), b = need(n->second) + 1;
        const int m = a > b ? a : b;
        return m > 2 ? m : 2;  // the reciprocal of a float divisor
      }
      case GK_SUB: {
        int m = need(n->first);
        const OpNode* c = n;
        while (c->index) {
          c = c->index;
          const int b = need(c->first) + 1;
          if (b > m) m = b;
        }
        const int b = need(c->second) + 1;
        return m > b ? m : b;
      }
      default: return 0;
    }
  }
};

const Variable* target_variable(VecPlan& p, const OperationScaned* s) {
  const OpNode* t = s->tree3;
  if (!t || (t->kind != GT_LOCAL_VECTOR && t->kind != GT_GLOBAL_VECTOR) || t->member < 0) return nullptr;
  const Variable* v = p.variable(t->kind == GT_GLOBAL_VECTOR ? 'G' : 'V', t->number);
  return VecPlan::vector_variable(v) ? v : nullptr;
}

bool plan_of(VecPlan& p, const OperationScaned* s) {
  if (s->kind != ST_ASSIGN && s->kind != ST_GROUP) return false;
  if (!s->struct_assign || !s->tree1) return false;
  const char* op = s->text2 ? s->text2 : "=";
  if (strcmp(op, "=") != 0) return false;
  const Variable* t = target_variable(p, s);
  if (!t || p.slot_of(t) < 0) return false;
  if (p.type(s->tree1, 0) != VT_VECTOR) return false;
  return 2 + VecPlan::need(s->tree1) < VEC_REGISTERS;
}

// ---- the instructions ----

struct VecEmitter {
  NativeGroup& g;
  VecPlan& p;

  void bytes(std::initializer_list<uint8_t> b) { g.buf.bytes(b); }
  void word32(int32_t v) {
    uint8_t* at = g.buf.reserve(4);
    if (!at) return;
    std::memcpy(at, &v, 4);
    g.buf.len += 4;
  }
  void word64(const void* a) {
    uint8_t* at = g.buf.reserve(8);
    if (!at) return;
    const uint64_t w = reinterpret_cast<uintptr_t>(a);
    std::memcpy(at, &w, 8);
    g.buf.len += 8;
  }
  // movabs reg, imm64 (rax 0, rcx 1, rsi 6, rdi 7)
  void movabs(uint8_t reg, const void* a) {
    bytes({0x48, static_cast<uint8_t>(0xB8 + reg)});
    word64(a);
  }

  // movss xmm d, [r8 + k + 4 c]: component c of vector variable k.
  void component(int d, int k, int c) {
    bytes({0xF3, 0x41, 0x0F, 0x10, static_cast<uint8_t>(0x40 | d << 3 | k), static_cast<uint8_t>(4 * c)});
  }
  // An SSE scalar op of xmm d with xmm s (0x58 add, 0x59 mul, 0x5C sub, 0x5E div).
  void arith(uint8_t op, int d, int s) { bytes({0xF3, 0x0F, op, static_cast<uint8_t>(0xC0 | d << 3 | s)}); }

  void scalar(const OpNode* n, int d) {
    if (n->kind == GK_SCALAR) {
      const OpNode* leaf = n->second;
      if (leaf->loc_float) {
        movabs(0, leaf->loc_float);
        bytes({0xF3, 0x0F, 0x10, static_cast<uint8_t>(d << 3)});  // movss xmm d, [rax]
      } else {
        movabs(0, leaf->loc_int);
        bytes({0xF3, 0x0F, 0x2A, static_cast<uint8_t>(d << 3)});  // cvtsi2ss xmm d, dword [rax]
      }
      return;
    }
    // A float or int variable's value, as the evaluator reads it.
    const Variable* v = p.variable(VecPlan::global_leaf(n->kind) ? 'G' : 'V', n->number);
    if (n->kind == GK_LOCAL_FLOAT || n->kind == GK_GLOBAL_FLOAT) {
      movabs(0, &v->value_float);
      bytes({0xF3, 0x0F, 0x10, static_cast<uint8_t>(d << 3)});
    } else {
      movabs(0, &v->value_int);
      bytes({0xF3, 0x0F, 0x2A, static_cast<uint8_t>(d << 3)});
    }
  }

  // Component c of tree n into xmm d, d + 1 ... as scratch.
  VecType value(const OpNode* n, int c, int d) {
    switch (n->kind) {
      case GK_ADD: case GK_MUL: case GK_DIV: {
        const VecType a = value(n->first, c, d);
        const VecType b = value(n->second, c, d + 1);
        if (n->kind == GK_DIV && a == VT_VECTOR && b == VT_FLOAT) {
          // A vector over a float: times the float's reciprocal.
          static const float one = 1.0f;
          movabs(0, &one);
          bytes({0xF3, 0x0F, 0x10, static_cast<uint8_t>((d + 2) << 3)});
          arith(0x5E, d + 2, d + 1);
          arith(0x59, d, d + 2);
        } else {
          arith(n->kind == GK_ADD ? 0x58 : n->kind == GK_MUL ? 0x59 : 0x5E, d, d + 1);
        }
        return VecPlan::combine(n->kind, a, b);
      }
      case GK_SUB: {
        VecType v = value(n->first, c, d);
        const OpNode* l = n;
        while (l->index) {
          l = l->index;
          v = VecPlan::combine(GK_SUB, v, value(l->first, c, d + 1));
          arith(0x5C, d, d + 1);
        }
        const bool add = l->kind == GK_ADD;
        v = VecPlan::combine(add ? GK_ADD : GK_SUB, v, value(l->second, c, d + 1));
        arith(add ? 0x58 : 0x5C, d, d + 1);
        return v;
      }
      case GK_LOCAL_VECTOR: case GK_GLOBAL_VECTOR: {
        const Variable* v = p.variable(n->kind == GK_GLOBAL_VECTOR ? 'G' : 'V', n->number);
        component(d, p.slot_of(v), c);
        return VT_VECTOR;
      }
      default:
        scalar(n, d);
        return VT_FLOAT;
    }
  }
};

}  // namespace

extern "C" void native_vector_tree(Fonction* f, OperationScaned* s) {
  Fonction* was = function_in_execution;
  function_in_execution = f;
  SCRIPT_RUNTIME_ERROR_LINE = s->line;
  ScriptGenericStatement(f, s->tree1, s->tree3);
  function_in_execution = was;
}

bool NativeVectorForm(Fonction* f, const OperationScaned* s) {
  VecPlan p{f};
  return plan_of(p, s);
}

bool NativeVectorStore(Fonction* f, NativeGroup& g, OperationScaned* s) {
  VecPlan p{f};
  if (!plan_of(p, s)) return false;
  VecEmitter e{g, p};
  std::vector<int> slow;
  // Each variable a structure whose storage is set and holds the floats
  // read or stored (at the target's word for the target, else word 0);
  // its storage then in r8 + k.
  const Variable* target = target_variable(p, s);
  for (int k = 0; k < p.nvars; k++) {
    const Variable* v = p.vars[k];
    const int32_t words = v == target ? s->tree3->member + 3 : 3;
    e.movabs(1, v);
    e.bytes({0x81, 0xB9});  // cmp dword [rcx + type], VAR_STRUCT
    e.word32(static_cast<int32_t>(offsetof(Variable, type)));
    e.word32(VAR_STRUCT);
    slow.push_back(g.branch_forward(0x85));
    e.bytes({0x81, 0xB9});  // cmp dword [rcx + length], bytes
    e.word32(static_cast<int32_t>(offsetof(Variable, length)));
    e.word32(4 * words);
    slow.push_back(g.branch_forward(0x8C));  // jl
    e.bytes({0x4C, 0x8B, static_cast<uint8_t>(0x81 | k << 3)});  // mov r8 + k, [rcx + data_float]
    e.word32(static_cast<int32_t>(offsetof(Variable, data_float)));
    e.bytes({0x4D, 0x85, static_cast<uint8_t>(0xC0 | k << 3 | k)});  // test r8 + k, r8 + k
    slow.push_back(g.branch_forward(0x84));
  }
  // The three components, then their stores.
  for (int c = 0; c < 3; c++) e.value(s->tree1, c, c);
  const int t = p.slot_of(target);
  for (int c = 0; c < 3; c++) {
    // movss [r8 + t + 4 (member + c)], xmm c
    e.bytes({0xF3, 0x41, 0x0F, 0x11, static_cast<uint8_t>(0x80 | c << 3 | t)});
    e.word32(4 * (s->tree3->member + c));
  }
  const int done = g.branch_forward(0);
  for (int b : slow) g.place(b);
  e.bytes({0x48, 0x83, 0xEC, 0x08});  // sub rsp, 8: calls keep rsp 16-aligned
  e.movabs(7, f);
  e.movabs(6, s);
  e.movabs(0, reinterpret_cast<const void*>(&native_vector_tree));
  e.bytes({0xFF, 0xD0, 0x48, 0x83, 0xC4, 0x08});  // call rax; add rsp, 8
  g.place(done);
  return !g.failed();
}
