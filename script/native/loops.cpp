// Loops as one native routine: a for loop over an int variable with an int
// limit (kinds 23 and 31, and a generic one of the inclusive form
// `i <= n`, stepped and tested as CountedLoop does), or a while loop on a quick int or float test
// (kinds 21 and 22) or on another condition without calls (kind 13),
// whose body holds only statement groups, "+=" and "-=" into int and float
// locations, native conditions, quick int and float conditions and else
// branches becomes one routine that runs the body and every back edge,
// with the groups end to end and the branches as jcc rel32 (an if's order
// test of two floats compared on SSE straight into its branch). A for loop
// whose body stores register trees only keeps the float variables it
// assigns in xmm8..xmm15 for its whole run (see mirror_candidates): each
// store still writes the variable, and the trees read the register.
//
// The executor tests the loop's first entry and then calls the routine,
// which goes on as the executor would: each group and compiled condition
// does nothing when a fault is pending (a condition then fails), the back
// edge ends the loop on a pending fault, adds the step with wrapping,
// stores it and compares with the limit, read every time, leaving the
// variable where the test failed, as C does. It also ends the loop when the
// interrupt byte is set; the executor, going on after the loop, then ends
// the call. A statement budget needs each statement counted, so with a
// budget the executor runs the loop itself.
#include <algorithm>
#include <cstring>
#include <vector>

#include "script/codegen/operands.h"
#include "script/compiler/activation.h"
#include "script/compiler/fault.h"
#include "script/native/assign.h"
#include "script/native/templates.h"
#include "script/native/walker.h"

namespace {

// mov rax, imm64 of p.
void movabs_rax(NativeBuffer& b, const void* p) {
  uint8_t* at = b.reserve(10);
  if (!at) return;
  at[0] = 0x48;
  at[1] = 0xB8;
  const uint64_t a = reinterpret_cast<uintptr_t>(p);
  std::memcpy(at + 2, &a, 8);
  b.len += 10;
}

// A branch to a statement of the body, resolved when it is placed.
struct Pending {
  int fixup;
  int target;
};

struct Fuser {
  Fonction* f;
  NativeGroup& g;
  std::vector<Pending> pending;

  OperationScaned& st(int j) { return f->statements[j]; }

  void branch_to(uint8_t cc, int target) { pending.push_back({g.branch_forward(cc), target}); }
  void place(int j) {
    for (Pending& p : pending)
      if (p.target == j && p.fixup >= 0) {
        g.place(p.fixup);
        p.fixup = -1;
      }
  }

  // The quick test of an if on two int or two float locations, as the
  // executor's tree test: IEEE comparisons, and for floats == and != of a
  // with b truncated.
  bool quick(OpNode* c, bool ints) {
    uint8_t* flag = &f->conditions[0];
    OpNode* A = c->first;
    OpNode* B = c->second;
    if (ints) {
      // The int forms of the compiled conditions compute the same tests.
      NativeWalker w(f, g, 0);
      f->ncond = 0;
      return w.condition(c);
    }
    const float* a = A->loc_float;
    const float* b = B->loc_float;
    const int k = c->kind;
    if (k == NK_EQ || k == NK_NE) {
      int32_t* t = &f->native.temp_value[1];
      // fld b; fisttp [t]; fild [t]; fld a; fcomip; fstp; then ZF and PF
      if (!g.put([&](uint8_t* o) { return code_fld(f, o, b); })) return false;
      movabs_rax(g.buf, t);
      g.buf.bytes({0xDB, 0x08, 0xDB, 0x00});
      if (!g.put([&](uint8_t* o) { return code_fld(f, o, a); })) return false;
      movabs_rax(g.buf, flag);
      if (k == NK_EQ)  // sete cl; setnp dl; and cl, dl (false on NaN)
        g.buf.bytes({0xDF, 0xF1, 0xDD, 0xD8, 0x0F, 0x94, 0xC1, 0x0F, 0x9B, 0xC2, 0x20, 0xD1, 0x88, 0x08});
      else  // setne cl; setp dl; or cl, dl (true on NaN)
        g.buf.bytes({0xDF, 0xF1, 0xDD, 0xD8, 0x0F, 0x95, 0xC1, 0x0F, 0x9A, 0xC2, 0x08, 0xD1, 0x88, 0x08});
      return !g.failed();
    }
    // > and >= with a on top; <= and < as b >= a and b > a, b on top: all
    // false on NaN.
    const bool a_top = k == NK_GT || k == NK_GE;
    const float* below = a_top ? b : a;
    const float* top = a_top ? a : b;
    auto test = (k == NK_GT || k == NK_LT) ? code_sup : code_supeq;
    return g.put([&](uint8_t* o) { return code_fld(f, o, below); }) &&
           g.put([&](uint8_t* o) { return code_fld(f, o, top); }) &&
           g.put([&](uint8_t* o) { return test(f, o, flag); });
  }

  // An if's quick test as a branch to target when it is false. An order
  // test of two floats compares on SSE straight into the branch (ucomiss:
  // unordered, so every order test of a NaN is false, as on the x87);
  // the others through the flag of quick().
  bool quick_branch(OpNode* c, bool ints, int target) {
    const int k = c->kind;
    if (ints || k == NK_EQ || k == NK_NE) {
      if (!quick(c, ints)) return false;
      unless_flag(target);
      return !g.failed();
    }
    // a > b and a >= b with a in xmm0; a < b and a <= b as b > a, b >= a.
    const bool a_left = k == NK_GT || k == NK_GE;
    const float* left = a_left ? c->first->loc_float : c->second->loc_float;
    const float* right = a_left ? c->second->loc_float : c->first->loc_float;
    // A variable the loop keeps in xmm8 + k is read there.
    if (const int k = g.mirror_of(left); k >= 0) {
      g.buf.bytes({0x41, 0x0F, 0x28, static_cast<uint8_t>(0xC0 | k)});  // movaps xmm0, xmm(8 + k)
    } else {
      movabs_rax(g.buf, left);
      g.buf.bytes({0xF3, 0x0F, 0x10, 0x00});  // movss xmm0, [rax]
    }
    if (const int k = g.mirror_of(right); k >= 0) {
      g.buf.bytes({0x41, 0x0F, 0x2E, static_cast<uint8_t>(0xC0 | k)});  // ucomiss xmm0, xmm(8 + k)
    } else {
      movabs_rax(g.buf, right);
      g.buf.bytes({0x0F, 0x2E, 0x00});  // ucomiss xmm0, [rax]
    }
    // False: below or equal (>), below (>=); NaN sets CF and ZF.
    branch_to(k == NK_GT || k == NK_LT ? 0x86 : 0x82, target);
    return !g.failed();
  }

  // "+=" or "-=" into an int or float location, whose value routine and
  // callback run outside groups: the value added to the target as the
  // callback adds it, an int variable or literal to an int target in 32
  // bits, any other value to an int target through float, truncated;
  // nothing while a fault is pending.
  bool compound(OperationScaned& s, int next) {
    OpNode* t = s.tree3;
    const char* op = s.text2 ? s.text2 : "=";
    if (!s.code || !s.tree1 || !t || !(t->loc_int || t->loc_float) || s.struct_assign) return false;
    if ((op[0] != '+' && op[0] != '-') || op[1] != '=') return false;
    float* v = &f->temp_float[0];
    // A fault pending before it ends the call there: it does nothing.
    g.test_fault();
    branch_to(0x85, next);
    if (t->loc_int && s.tree1->loc_int) {
      movabs_rax(g.buf, s.tree1->loc_int);
      g.buf.bytes({0x8B, 0x08});  // mov ecx, [rax]
      movabs_rax(g.buf, t->loc_int);
      g.buf.bytes({static_cast<uint8_t>(op[0] == '+' ? 0x01 : 0x29), 0x08});  // add / sub [rax], ecx
      return !g.failed();
    }
    InitGenCode(f);
    NativeWalker w(f, g, s.line);
    if (!w.float_value(s.tree1, v) || !w.ok()) return false;
    const uint8_t combine = op[0] == '+' ? 0x00 : 0x20;  // fadd / fsub dword [rax]
    if (t->loc_int) {
      // fild [p]; fstp [scratch]; fld [scratch]: the target rounded to
      // float; then combined and truncated back
      int32_t* scratch = &f->native.temp_value[1];
      movabs_rax(g.buf, t->loc_int);
      g.buf.bytes({0xDB, 0x00});
      movabs_rax(g.buf, scratch);
      g.buf.bytes({0xD9, 0x18, 0xD9, 0x00});
      movabs_rax(g.buf, v);
      g.buf.bytes({0xD8, combine});
      movabs_rax(g.buf, t->loc_int);
      g.buf.bytes({0xDB, 0x08});  // fisttp dword [rax]
    } else {
      movabs_rax(g.buf, t->loc_float);
      g.buf.bytes({0xD9, 0x00});
      movabs_rax(g.buf, v);
      g.buf.bytes({0xD8, combine});
      movabs_rax(g.buf, t->loc_float);
      g.buf.bytes({0xD9, 0x18});  // fstp dword [rax]
    }
    return !g.failed();
  }

  // The flag's test: a false condition goes to target.
  void unless_flag(int target) {
    movabs_rax(g.buf, &f->conditions[0]);
    g.buf.bytes({0x80, 0x38, 0x00});  // cmp byte [rax], 0
    branch_to(0x84, target);
  }

  // Statements first..end-1 of the body; false when one has no native form.
  bool body(int first, int end) {
    for (int j = first; j < end;) {
      place(j);
      OperationScaned& s = st(j);
      switch (s.kind) {
        case ST_GROUP: {
          if (!s.code || s.block || s.jump <= j || s.jump > end) return false;
          // A fault pending before it ends the call there: the group does
          // nothing.
          g.test_fault();
          branch_to(0x85, s.jump);
          for (int m = j; m < s.jump; m++) {
            // A statement calling script functions, and a call made as
            // its trees make it, keep their own routines.
            if (!st(m).struct_assign && (NativeHasScriptCall(f, st(m).tree1) || NativeIsTreeCall(f, &st(m)))) return false;
            // A fault of the statements before ends the group here.
            if (m > j) {
              g.test_fault();
              branch_to(0x85, s.jump);
            }
            NativeWalker w(f, g, st(m).line);
            InitGenCode(f);
            if (!NativeGenStatement(f, g, w, &st(m)) || !w.ok()) return false;
          }
          j = s.jump;
          break;
        }
        case ST_IF_COMPILED: {
          if (!s.code_store || s.block || s.jump <= j || s.jump > end) return false;
          g.test_fault();
          branch_to(0x85, s.jump);
          InitGenCode(f);
          NativeWalker w(f, g, s.line);
          if (!w.condition(s.tree1)) return false;
          unless_flag(s.jump);
          j++;
          break;
        }
        case ST_IF_INT: case ST_IF_FLOAT:
          if (!s.tree1 || s.jump <= j || s.jump > end) return false;
          InitGenCode(f);
          if (!quick_branch(s.tree1, s.kind == ST_IF_INT, s.jump)) return false;
          j++;
          break;
        case ST_ASSIGN:
          if (!compound(s, j + 1)) return false;
          j++;
          break;
        case ST_ELSE:
          if (s.jump <= j || s.jump > end) return false;
          branch_to(0, s.jump);
          j++;
          break;
        case ST_END_IF:
          j++;
          break;
        default:
          return false;
      }
      if (g.failed()) return false;
    }
    place(end);
    for (const Pending& p : pending)
      if (p.fixup >= 0) return false;
    return true;
  }
};

// The back edge's end of the routine: it ends on the interrupt byte, or
// jumps back to top.
bool close_loop(Fonction* f, NativeGroup& g, OperationScaned& s, int top) {
  movabs_rax(g.buf, ScriptInterruptByte());
  g.buf.bytes({0x80, 0x38, 0x00});  // cmp byte [rax], 0
  g.leave(0x85);
  g.branch(0, top);
  if (!g.finish() || !InitAsmCode(f, &s, g.buf.len)) return false;
  std::memcpy(reinterpret_cast<void*>(s.code), g.buf.data, static_cast<size_t>(g.buf.len));
  return true;
}

// The float variables assigned in the body first..end-1 that the loop's
// routine keeps in registers (out, at most NativeGroup::MIRRORS, with the
// count of statements assigning each): none unless the body holds only
// groups whose statements store register trees ("=" of a tree without
// calls or element reads, into an int or float variable), quick int and
// float tests and their ends, so that nothing in the routine calls out
// (a call would lose the registers) and nothing else writes them.
int mirror_candidates(Fonction* f, int first, int end, const float** out, int* expected) {
  int n = 0;
  for (int j = first; j < end; j++) {
    const OperationScaned& s = f->statements[j];
    switch (s.kind) {
      case ST_GROUP: case ST_GROUP_MEMBER: {
        const OpNode* t = s.tree3;
        const char* op = s.text2 ? s.text2 : "";
        if (!t || !s.tree1 || s.struct_assign || !NativeSseTree(s.tree1) || (op[0] && strcmp(op, "=") != 0)) return 0;
        if (t->loc_int && !t->loc_float) break;
        if (!t->loc_float || t->loc_int) return 0;
        int k = 0;
        while (k < n && out[k] != t->loc_float) k++;
        if (k == n) {
          if (n == NativeGroup::MIRRORS) return 0;
          out[n] = t->loc_float;
          expected[n++] = 0;
        }
        expected[k]++;
        break;
      }
      case ST_IF_FLOAT: case ST_IF_INT: case ST_ELSE: case ST_END_IF: break;
      default: return 0;
    }
  }
  return n;
}

// Appends a 32-bit immediate or an address.
bool put_word(NativeBuffer& b, const void* p, int n) {
  uint8_t* at = b.reserve(n);
  if (!at) return false;
  std::memcpy(at, p, static_cast<size_t>(n));
  b.len += n;
  return true;
}

// The back edge of a counted loop: ends on a pending fault, adds the step
// with wrapping and stores it, then ends when it reaches the limit.
bool counted_back_edge(NativeGroup& g, int32_t* v, const int32_t* limit, int32_t step) {
  g.test_fault();
  g.leave(0x85);
  movabs_rax(g.buf, v);
  g.buf.bytes({0x8B, 0x08, 0x81, 0xC1});  // mov ecx, [rax]; add ecx, step
  if (!put_word(g.buf, &step, 4)) return false;
  g.buf.bytes({0x89, 0x08});  // mov [rax], ecx
  g.buf.bytes({0x48, 0xBA});  // movabs rdx, limit; cmp ecx, [rdx]
  const uint64_t limit_at = reinterpret_cast<uintptr_t>(limit);
  if (!put_word(g.buf, &limit_at, 8)) return false;
  g.buf.bytes({0x3B, 0x0A});
  g.leave(0x8D);  // jge: the loop ends
  return !g.failed();
}

// The back edge of an inclusive loop (`i <= n`), as CountedLoop steps it:
// the step added and stored, then the end on a pending fault, then the
// test. While the variable, its next value and the limit lie within 2^24
// of zero, where the float sum and comparison are exact, in ints; else in
// floats (cvttss2si gives INT32_MIN out of range, as the trees' truncation
// does).
bool inclusive_back_edge(NativeGroup& g, int32_t* v, const int32_t* limit, int32_t step) {
  constexpr int32_t EXACT = (1 << 24) - 1;  // |value| <= EXACT: exact as a float
  const bool ints = step >= -EXACT && step <= EXACT;
  int to_floats = -1, to_float_test = -1, done = -1;
  const uint64_t limit_at = reinterpret_cast<uintptr_t>(limit);
  movabs_rax(g.buf, v);
  g.buf.bytes({0x8B, 0x08});  // mov ecx, [rax]
  if (ints) {
    // The variable within lo..hi keeps it and its next value exact.
    const int32_t lo = std::max(-EXACT, -EXACT - step), span = std::min(EXACT, EXACT - step) - lo;
    const int32_t bias = 2 * EXACT;
    g.buf.bytes({0x89, 0xCA, 0x81, 0xEA});  // mov edx, ecx; sub edx, lo
    put_word(g.buf, &lo, 4);
    g.buf.bytes({0x81, 0xFA});  // cmp edx, span
    put_word(g.buf, &span, 4);
    to_floats = g.branch_forward(0x87);  // ja
    g.buf.bytes({0x81, 0xC1});           // add ecx, step
    put_word(g.buf, &step, 4);
    g.buf.bytes({0x89, 0x08});  // mov [rax], ecx
    g.test_fault();
    g.leave(0x85);
    g.buf.bytes({0x48, 0xBA});  // movabs rdx, limit; mov edx, [rdx]
    put_word(g.buf, &limit_at, 8);
    g.buf.bytes({0x8B, 0x12, 0x8D, 0x82});  // lea eax, [rdx + EXACT]
    put_word(g.buf, &EXACT, 4);
    g.buf.bytes({0x3D});  // cmp eax, 2 * EXACT
    put_word(g.buf, &bias, 4);
    to_float_test = g.branch_forward(0x87);  // ja
    g.buf.bytes({0x39, 0xD1});               // cmp ecx, edx
    g.leave(0x8F);                           // jg: past the limit, the loop ends
    done = g.branch_forward(0);
    g.place(to_floats);
  }
  g.buf.bytes({0xF3, 0x0F, 0x2A, 0xC1, 0xBA});  // cvtsi2ss xmm0, ecx; mov edx, step
  put_word(g.buf, &step, 4);
  g.buf.bytes({0xF3, 0x0F, 0x2A, 0xCA,  // cvtsi2ss xmm1, edx
               0xF3, 0x0F, 0x58, 0xC1,  // addss xmm0, xmm1
               0xF3, 0x0F, 0x2C, 0xC8,  // cvttss2si ecx, xmm0
               0x89, 0x08});            // mov [rax], ecx
  g.test_fault();
  g.leave(0x85);
  g.buf.bytes({0x48, 0xBA});  // movabs rdx, limit; mov edx, [rdx]
  put_word(g.buf, &limit_at, 8);
  g.buf.bytes({0x8B, 0x12});
  if (ints) g.place(to_float_test);
  g.buf.bytes({0xF3, 0x0F, 0x2A, 0xC1,  // cvtsi2ss xmm0, ecx
               0xF3, 0x0F, 0x2A, 0xCA,  // cvtsi2ss xmm1, edx
               0x0F, 0x2E, 0xC1});      // ucomiss xmm0, xmm1
  g.leave(0x87);                        // ja: past the limit, the loop ends
  if (ints) g.place(done);
  return !g.failed();
}

// The end statement of the for loop at head (its jump is one past it).
// mirrored: the body's float variables kept in registers (false when the
// body does not allow it).
bool fuse_for(Fonction* f, int head, bool mirrored) {
  OperationScaned& s = f->statements[head];
  const int end = s.jump - 1;
  if (end <= head + 1 || end >= f->nstatements) return false;
  OperationScaned& e = f->statements[end];
  const bool inclusive = s.kind == ST_FOR && e.kind == ST_END_FOR && script_run::ScriptInclusiveLoop(s);
  if (e.kind != ST_END_FOR_INT && e.kind != ST_END_FOR_CONST && !inclusive) return false;
  OpNode* var = s.tree1;
  OpNode* cond = s.tree3;
  if (!inclusive && !script_run::ScriptTestsItsVariable(s, NK_LT)) return false;
  int32_t* v = var->loc_int;
  const int32_t* limit = cond->second->loc_int;
  const int32_t step = s.step;
  NativeGroup g(f);
  int expected[NativeGroup::MIRRORS] = {};
  if (mirrored) {
    g.nmirrors = mirror_candidates(f, head + 1, end, g.mirrors, expected);
    if (g.nmirrors == 0) return false;
  }
  if (!g.begin()) return false;
  for (int k = 0; k < g.nmirrors; k++) {
    movabs_rax(g.buf, g.mirrors[k]);
    g.buf.bytes({0xF3, 0x44, 0x0F, 0x10, static_cast<uint8_t>(k << 3)});  // movss xmm(8 + k), [rax]
  }
  const int top = g.label();
  Fuser fu{f, g, {}};
  if (!fu.body(head + 1, end)) return false;
  if (inclusive) {
    if (!inclusive_back_edge(g, v, limit, step)) return false;
  } else {
    if (!counted_back_edge(g, v, limit, step)) return false;
  }
  // Every store of a kept variable went through its register, and no
  // guard calls out: else the loop is made again without them.
  if (g.nmirrors && g.has_tails()) return false;
  for (int k = 0; k < g.nmirrors; k++)
    if (g.mirror_stores[k] != expected[k]) return false;
  return close_loop(f, g, s, top);
}


// Whether a tree holds a call of a function or a pseudo-function.
bool has_call(const OpNode* n) {
  if (!n) return false;
  if (n->kind == NK_CALL || n->kind == NK_SELF_CALL || n->kind == NK_BUILTIN_CALL) return true;
  return has_call(n->first) || has_call(n->second) || has_call(n->index);
}

// A while loop on a quick int or float test (kinds 21 and 22), or on any
// other condition without calls (kind 13) tested as its tree is: the
// executor tests the first entry; the back edge ends on a pending fault or
// a false test, as the executor's loop test.
bool fuse_while(Fonction* f, int head) {
  OperationScaned& s = f->statements[head];
  const int end = s.jump - 1;
  if (!s.tree1 || end <= head + 1 || end >= f->nstatements) return false;
  const uint8_t closing = f->statements[end].kind;
  const bool general = s.kind == ST_WHILE;
  if (general ? closing != ST_END_WHILE || has_call(s.tree1)
              : closing != ST_END_WHILE_INT && closing != ST_END_WHILE_FLOAT)
    return false;
  NativeGroup g(f);
  if (!g.begin()) return false;
  const int top = g.label();
  Fuser fu{f, g, {}};
  if (!fu.body(head + 1, end)) return false;
  g.test_fault();
  g.leave(0x85);
  InitGenCode(f);
  if (general) {
    NativeWalker w(f, g, s.line);
    f->ncond = 0;
    if (!w.tree_condition(s.tree1)) return false;
  } else if (!fu.quick(s.tree1, s.kind == ST_WHILE_INT)) {
    return false;
  }
  movabs_rax(g.buf, &f->conditions[0]);
  g.buf.bytes({0x80, 0x38, 0x00});  // cmp byte [rax], 0
  g.leave(0x84);
  return close_loop(f, g, s, top);
}

}  // namespace

void NativeFuseLoops(Fonction* f) {
  for (int j = 0; f->statements && j < f->nstatements; j++) {
    OperationScaned& s = f->statements[j];
    if (s.code) continue;
    if (s.kind == ST_FOR_INT || s.kind == ST_FOR_CONST || (s.kind == ST_FOR && script_run::ScriptInclusiveLoop(s))) {
      if (!fuse_for(f, j, true)) fuse_for(f, j, false);
    }
    else if (s.kind == ST_WHILE || s.kind == ST_WHILE_INT || s.kind == ST_WHILE_FLOAT) fuse_while(f, j);
  }
}
