// Arithmetic trees in registers: float trees in SSE registers, int sums,
// differences and products of int leaves in general registers.
//
// Float arithmetic trees in SSE registers. A tree of float and int
// variables, literals, sums, differences, products and float quotients is
// computed in xmm0..xmm7 and stored once at its target, in place of one
// memory-to-memory x87 piece per node: each of those stores its result and
// the next node loads it back, so a chain of operations waits on a store
// and a load between every two of them. The scalar single-precision
// operations round every result to a float, as the x87 pieces do when they
// store it (and as the bytecode computes), over the float's whole range:
// values, overflows and underflows are the same.
#include "foundation/checked.h"
#include "script/codegen/operands.h"
#include "script/native/templates.h"
#include "script/native/walker.h"

using codegen::Form;
using codegen::form_of;
using codegen::float_literal;
using codegen::int_literal;

namespace {

// Registers a tree may hold at once.
constexpr int SSE_REGISTERS = 8;

// The register (R) a tree of n needs beside the ones below it, or -1 when
// some node has no register form here (calls, element and member reads,
// remainders, shifts, math, quotients of two int-typed operands).
bool sse_calls(const OpNode* n, int depth = 0) {
  if (!n) return false;
  if (depth > 64 || n->kind == NK_CALL || n->kind == NK_SELF_CALL || n->kind == NK_BUILTIN_CALL) return true;
  return sse_calls(n->first, depth + 1) || sse_calls(n->second, depth + 1) || sse_calls(n->index, depth + 1);
}

// An element or member read: computed before the registers are loaded,
// into a temporary read as a float variable. A read has no effect but
// its fault, and the reads keep their order, so the first to fault is the
// same.
bool sse_read(const OpNode* n) {
  if (n->loc_int || n->loc_float) return false;
  const int k = n->kind;
  const bool element = (k >= NK_LOCAL_INT_ELEM && k <= NK_PARAM_INT_ELEM) || k == NK_LOCAL_CHAR ||
                       k == NK_GLOBAL_CHAR || k == NK_PARAM_CHAR || (k >= NK_LOCAL_FLOAT_ELEM && k <= NK_PARAM_FLOAT_ELEM);
  const bool member = k == NK_GLOBAL_MEMBER_INT || k == NK_GLOBAL_MEMBER_FLOAT || k == NK_LOCAL_MEMBER_INT ||
                      k == NK_LOCAL_MEMBER_FLOAT || k == NK_PARAM_MEMBER_INT || k == NK_PARAM_MEMBER_FLOAT;
  return (element || member) && !sse_calls(n);
}

int sse_need(const OpNode* n, int depth) {
  if (!n || depth > 64) return -1;
  if (n->loc_int || n->loc_float || sse_read(n)) return 1;
  switch (n->kind) {
    case NK_DIV:
      if (ScriptIntTyped(n->first) && ScriptIntTyped(n->second)) return -1;
      [[fallthrough]];
    case NK_ADD: case NK_MUL: {
      const int a = sse_need(n->first, depth + 1), b = sse_need(n->second, depth + 1);
      if (a < 0 || b < 0) return -1;
      return a > b + 1 ? a : b + 1;
    }
    case NK_SUB: {
      // The chain as NativeWalker::chain_f walks it: the head's first
      // operand (or zero), each linked node's first operand, the last
      // node's second.
      int need = n->first ? sse_need(n->first, depth + 1) : 1;
      if (need < 0) return -1;
      const OpNode* link = n;
      while (link->index) {
        link = link->index;
        if (link->first) {
          const int x = sse_need(link->first, depth + 1);
          if (x < 0) return -1;
          need = need > x + 1 ? need : x + 1;
        }
      }
      if (!link->second && (link != n || !n->first)) return -1;
      if (link->second) {
        const int x = sse_need(link->second, depth + 1);
        if (x < 0) return -1;
        need = need > x + 1 ? need : x + 1;
      }
      return need;
    }
    default:
      return -1;
  }
}

struct SseCode {
  uint8_t* out;
  int len = 0;
  void byte(uint8_t b) { out[len++] = b; }
  void address(const void* p) {
    byte(0x48);  // movabs rax, p
    byte(0xB8);
    const uint64_t v = reinterpret_cast<uintptr_t>(p);
    for (int k = 0; k < 8; k++) byte(static_cast<uint8_t>(v >> (8 * k)));
  }
  // F3 0F op: a scalar single operation of register r with [rax].
  void with_memory(uint8_t op, int r) {
    byte(0xF3);
    byte(0x0F);
    byte(op);
    byte(static_cast<uint8_t>(r << 3));
  }
  void registers(uint8_t op, int r, int s) {
    byte(0xF3);
    byte(0x0F);
    byte(op);
    byte(static_cast<uint8_t>(0xC0 | r << 3 | s));
  }
  void constant(int r, float v) {
    uint32_t bits;
    __builtin_memcpy(&bits, &v, 4);
    byte(0xB8);  // mov eax, bits; movd xmm_r, eax
    for (int k = 0; k < 4; k++) byte(static_cast<uint8_t>(bits >> (8 * k)));
    byte(0x66);
    byte(0x0F);
    byte(0x6E);
    byte(static_cast<uint8_t>(0xC0 | r << 3));
  }
};

constexpr uint8_t SSE_LOAD = 0x10, SSE_STORE = 0x11, SSE_FROM_INT = 0x2A, SSE_ADD = 0x58, SSE_MUL = 0x59,
                  SSE_SUB = 0x5C, SSE_DIV = 0x5E;

// A leaf into register r: a float variable or literal as it stands, an
// int one converted (rounded to nearest, as the x87 pieces convert).
int sse_leaf(uint8_t* o, const OpNode* n, int r) {
  SseCode c{o};
  if (int_literal(n)) c.constant(r, static_cast<float>(*n->loc_int));
  else if (float_literal(n)) c.constant(r, *n->loc_float);
  else if (n->loc_int) {
    c.address(n->loc_int);
    c.with_memory(SSE_FROM_INT, r);
  } else {
    c.address(n->loc_float);
    c.with_memory(SSE_LOAD, r);
  }
  return c.len;
}

// Register r op= register s.
int sse_op(uint8_t* o, uint8_t op, int r, int s) {
  SseCode c{o};
  c.registers(op, r, s);
  return c.len;
}

// Register r op= a float variable read in place.
int sse_op_memory(uint8_t* o, uint8_t op, int r, const float* v) {
  SseCode c{o};
  c.address(v);
  c.with_memory(op, r);
  return c.len;
}

int sse_zero(uint8_t* o, int r) {
  o[0] = 0x0F;  // xorps xmm_r, xmm_r
  o[1] = 0x57;
  o[2] = static_cast<uint8_t>(0xC0 | r << 3 | r);
  return 3;
}

int sse_store(uint8_t* o, int r, float* d) {
  SseCode c{o};
  c.address(d);
  c.with_memory(SSE_STORE, r);
  return c.len;
}

uint8_t sse_opcode(int kind) {
  switch (kind) {
    case NK_ADD: return SSE_ADD;
    case NK_MUL: return SSE_MUL;
    default: return SSE_DIV;
  }
}

bool plain_float_variable(const OpNode* n) { return n->loc_float && !n->loc_int && !float_literal(n); }

}  // namespace

// n's value into register r, the registers above it free.
struct SseWalk {
  NativeGroup& g;
  // The reads computed first, in the order the walk meets them.
  const float* const* reads = nullptr;
  int next_read = 0;
  bool ok = true;
  template <class E>
  void put(E&& emit) {
    if (!g.put(emit)) ok = false;
  }
  // Register r combined with operand x (into register r + 1 unless it is
  // a float variable, used in place).
  void combine(uint8_t op, int r, const OpNode* x) {
    if (plain_float_variable(x)) {
      if (const int k = g.mirror_of(x->loc_float); k >= 0) {
        put([&](uint8_t* o) {  // op xmm_r, xmm(8 + k)
          SseCode c{o};
          c.byte(0xF3), c.byte(0x41), c.byte(0x0F), c.byte(op), c.byte(static_cast<uint8_t>(0xC0 | r << 3 | k));
          return c.len;
        });
        return;
      }
      put([&](uint8_t* o) { return sse_op_memory(o, op, r, x->loc_float); });
      return;
    }
    if (sse_read(x)) {
      const float* t = reads[next_read++];
      put([&](uint8_t* o) { return sse_op_memory(o, op, r, t); });
      return;
    }
    value(x, r + 1);
    put([&](uint8_t* o) { return sse_op(o, op, r, r + 1); });
  }
  void value(const OpNode* n, int r) {
    if (plain_float_variable(n)) {
      if (const int k = g.mirror_of(n->loc_float); k >= 0) {
        put([&](uint8_t* o) {  // movaps xmm_r, xmm(8 + k)
          SseCode c{o};
          c.byte(0x41), c.byte(0x0F), c.byte(0x28), c.byte(static_cast<uint8_t>(0xC0 | r << 3 | k));
          return c.len;
        });
        return;
      }
    }
    if (n->loc_int || n->loc_float) {
      put([&](uint8_t* o) { return sse_leaf(o, n, r); });
      return;
    }
    if (sse_read(n)) {
      const float* t = reads[next_read++];
      put([&](uint8_t* o) {
        SseCode c{o};
        c.address(t);
        c.with_memory(SSE_LOAD, r);
        return c.len;
      });
      return;
    }
    if (n->kind != NK_SUB) {
      value(n->first, r);
      combine(sse_opcode(n->kind), r, n->second);
      // An int product's zero has no sign (-8 * 0 is 0, as in C).
      static const float ZERO = 0.0f;
      if (n->kind == NK_MUL && ScriptIntTyped(n->first) && ScriptIntTyped(n->second))
        put([&](uint8_t* o) { return sse_op_memory(o, SSE_ADD, r, &ZERO); });
      return;
    }
    if (n->first) value(n->first, r);
    else put([&](uint8_t* o) { return sse_zero(o, r); });
    const OpNode* link = n;
    while (link->index) {
      link = link->index;
      if (link->first) combine(SSE_SUB, r, link->first);
    }
    if (link->second) combine(link->kind == NK_ADD ? SSE_ADD : SSE_SUB, r, link->second);
  }
};

bool NativeSseTree(const OpNode* n) {
  // A read alone keeps its own piece.
  if (!n || form_of(n) != Form::Computed || sse_read(n)) return false;
  const int need = sse_need(n, 0);
  return need > 0 && need <= SSE_REGISTERS;
}

namespace {

// The reads of a tree in the order SseWalk::value meets them.
void sse_reads(const OpNode* n, const OpNode** out, int* count, int cap) {
  if (!n || n->loc_int || n->loc_float) return;
  if (sse_read(n)) {
    if (*count < cap) out[*count] = n;
    ++*count;
    return;
  }
  if (n->kind != NK_SUB) {
    sse_reads(n->first, out, count, cap);
    sse_reads(n->second, out, count, cap);
    return;
  }
  sse_reads(n->first, out, count, cap);
  const OpNode* link = n;
  while (link->index) {
    link = link->index;
    sse_reads(link->first, out, count, cap);
  }
  sse_reads(link->second, out, count, cap);
}

constexpr int SSE_READS = 16;

}  // namespace

bool NativeWalker::sse_value(OpNode* n, void* r, bool to_int) {
  // A tree here calls nothing, so reading its variables in place as it
  // goes gives what reading them into temporaries in the trees' order
  // gives, even where the statement calls script functions elsewhere.
  if (!NativeSseTree(n)) return false;
  const OpNode* nodes[SSE_READS];
  int count = 0;
  sse_reads(n, nodes, &count, SSE_READS);
  if (count > SSE_READS) return false;
  const float* reads[SSE_READS];
  for (int k = 0; k < count; k++) {
    reads[k] = float_value(const_cast<OpNode*>(nodes[k]));
    if (!reads[k]) {
      fail();
      return true;
    }
  }
  SseWalk w{g, reads};
  w.value(n, 0);
  if (to_int) {
    // cvttss2si eax, xmm0; movabs rcx, r; mov [rcx], eax: truncated toward
    // zero, 0x80000000 past the int range and for NaN, as fisttp stores.
    w.put([&](uint8_t* o) {
      SseCode c{o};
      c.byte(0xF3);
      c.byte(0x0F);
      c.byte(0x2C);
      c.byte(0xC0);
      c.byte(0x48);
      c.byte(0xB9);
      const uint64_t v = reinterpret_cast<uintptr_t>(r);
      for (int k = 0; k < 8; k++) c.byte(static_cast<uint8_t>(v >> (8 * k)));
      c.byte(0x89);
      c.byte(0x01);
      return c.len;
    });
  } else {
    w.put([&](uint8_t* o) { return sse_store(o, 0, static_cast<float*>(r)); });
    if (const int k = g.mirror_of(r); k >= 0) {
      w.put([&](uint8_t* o) {  // movaps xmm(8 + k), xmm0
        SseCode c{o};
        c.byte(0x44), c.byte(0x0F), c.byte(0x28), c.byte(static_cast<uint8_t>(0xC0 | k << 3));
        return c.len;
      });
      g.mirror_stores[k]++;
    }
  }
  if (!w.ok) fail();
  return true;
}

bool NativeWalker::sse_float(float* r, OpNode* n) {
  // Temporaries of the reads are the float walker's, given back by it.
  return sse_value(n, r, false);
}

namespace {

// Int trees in ecx and edx: sums, differences (the chains NativeWalker::
// chain_i walks) and products of int variables and literals only, every
// operation wrapping as the int pieces do. The register count a tree
// needs, or -1.
int int_need(const OpNode* n, int depth) {
  if (!n || depth > 64) return -1;
  if (n->loc_float && !n->loc_int) return -1;
  if (n->loc_int) return 1;
  auto operand = [&](const OpNode* x, int base) {
    if (!x) return -1;
    if (x->loc_int) return base;  // read in place or built in
    const int k = int_need(x, depth + 1);
    return k < 0 ? -1 : (base > k + 1 ? base : k + 1);
  };
  switch (n->kind) {
    case NK_ADD: case NK_MUL: {
      const int a = int_need(n->first, depth + 1);
      return a < 0 ? -1 : operand(n->second, a);
    }
    case NK_SUB: {
      int need = n->first ? int_need(n->first, depth + 1) : 1;
      const OpNode* link = n;
      while (need > 0 && link->index) {
        link = link->index;
        if (link->kind != NK_SUB && link->kind != NK_ADD) return -1;
        if (link->first) need = operand(link->first, need);
      }
      if (need < 0 || (!link->second && (link != n || !n->first))) return -1;
      return link->second ? operand(link->second, need) : need;
    }
    default:
      return -1;
  }
}

// Register numbers: ecx, edx.
constexpr int INT_REG[] = {1, 2};
constexpr int INT_REGISTERS = 2;

struct IntWalk {
  NativeGroup& g;
  bool ok = true;
  template <class E>
  void put(E&& emit) {
    if (!g.put(emit)) ok = false;
  }
  // Register k = int leaf x.
  void leaf(const OpNode* x, int k) {
    put([&](uint8_t* o) {
      SseCode c{o};
      const int r = INT_REG[k];
      if (int_literal(x)) {
        c.byte(static_cast<uint8_t>(0xB8 + r));  // mov r, imm32
        const uint32_t v = static_cast<uint32_t>(*x->loc_int);
        for (int b = 0; b < 4; b++) c.byte(static_cast<uint8_t>(v >> (8 * b)));
      } else {
        c.address(x->loc_int);
        c.byte(0x8B);  // mov r, [rax]
        c.byte(static_cast<uint8_t>(r << 3));
      }
      return c.len;
    });
  }
  // Register k op= operand x (NK_ADD, NK_SUB or NK_MUL).
  void combine(int kind, int k, const OpNode* x) {
    const int r = INT_REG[k];
    if (x->loc_int) {
      put([&](uint8_t* o) {
        SseCode c{o};
        if (int_literal(x)) {
          const uint32_t v = static_cast<uint32_t>(*x->loc_int);
          if (kind == NK_MUL) {
            c.byte(0x69);  // imul r, r, imm32
            c.byte(static_cast<uint8_t>(0xC0 | r << 3 | r));
          } else {
            c.byte(0x81);  // add r, imm32 (/0) or sub r, imm32 (/5)
            c.byte(static_cast<uint8_t>(0xC0 | (kind == NK_ADD ? 0 : 5) << 3 | r));
          }
          for (int b = 0; b < 4; b++) c.byte(static_cast<uint8_t>(v >> (8 * b)));
        } else {
          c.address(x->loc_int);
          if (kind == NK_MUL) c.byte(0x0F), c.byte(0xAF);  // imul r, [rax]
          else c.byte(kind == NK_ADD ? 0x03 : 0x2B);        // add / sub r, [rax]
          c.byte(static_cast<uint8_t>(r << 3));
        }
        return c.len;
      });
      return;
    }
    value(x, k + 1);
    const int s = INT_REG[k + 1];
    put([&](uint8_t* o) {
      SseCode c{o};
      if (kind == NK_MUL) {
        c.byte(0x0F);  // imul r, s
        c.byte(0xAF);
        c.byte(static_cast<uint8_t>(0xC0 | r << 3 | s));
      } else {
        c.byte(kind == NK_ADD ? 0x01 : 0x29);  // add / sub r, s
        c.byte(static_cast<uint8_t>(0xC0 | s << 3 | r));
      }
      return c.len;
    });
  }
  void value(const OpNode* n, int k) {
    if (n->loc_int) return leaf(n, k);
    if (n->kind != NK_SUB) {
      value(n->first, k);
      combine(n->kind, k, n->second);
      return;
    }
    if (n->first) {
      value(n->first, k);
    } else {
      const int r = INT_REG[k];
      put([&](uint8_t* o) {
        o[0] = 0x31;  // xor r, r
        o[1] = static_cast<uint8_t>(0xC0 | r << 3 | r);
        return 2;
      });
    }
    const OpNode* link = n;
    while (link->index) {
      link = link->index;
      if (link->first) combine(NK_SUB, k, link->first);
    }
    if (link->second) combine(link->kind == NK_ADD ? NK_ADD : NK_SUB, k, link->second);
  }
};

}  // namespace

bool NativeWalker::int_registers(int32_t* r, OpNode* n) {
  const int need = int_need(n, 0);
  if (need <= 0 || need > INT_REGISTERS) return false;
  IntWalk w{g};
  w.value(n, 0);
  w.put([&](uint8_t* o) {
    SseCode c{o};
    c.address(r);
    c.byte(0x89);  // mov [rax], ecx
    c.byte(static_cast<uint8_t>(INT_REG[0] << 3));
    return c.len;
  });
  if (!w.ok) fail();
  return true;
}
