#include "scene/formula_lanes.h"

#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "script/codegen/bytecode.h"
#include "script/compiler/program.h"

namespace {

// The slots of x, y and z; the block's other addresses follow.
enum { LANE_X = 0, LANE_Y = 1, LANE_Z = 2, LANE_FIRST_FREE = 3 };
constexpr int LANE_MAX_SLOTS = 64;

}  // namespace

bool FormulaLanes::Build(Fonction* loop, const Variable* x, const Variable* y, const Variable* z,
                         const Variable* f) {
  ops_.clear();
  slots_ = result_ = 0;
  if (!loop || !x || !y || !z || !f || loop->nstatements != 1 || !loop->statements || !loop->temp_float ||
      !loop->temp_int)
    return false;
  const OperationScaned& s = loop->statements[0];
  // "f = value": a group whose block stores f itself, or an assignment
  // storing its block's value (float temporary 0) as a float through the
  // bytecode's float assignment callback.
  constexpr int FLOAT_SET_FROM_BLOCK = FNOPS_BLOCK_FIRST + 1;
  const bool group = s.kind == ST_GROUP && s.jump == 1;
  const bool assign = s.kind == ST_ASSIGN && s.op == _array_fnops_bytecode[FLOAT_SET_FROM_BLOCK] && s.tree3 &&
                      s.tree3->loc_float == &f->value_float;
  if ((!group && !assign) || !s.block || s.block2 || s.block->owner != loop || !s.block->instructions ||
      s.block->ninstructions <= 0)
    return false;
  const float* const target = group ? &f->value_float : &loop->temp_float[0];
  const ByteCodeBlock& b = *s.block;
  auto temp_float = [&](const void* p) {
    const float* q = static_cast<const float*>(p);
    return q >= loop->temp_float && q < loop->temp_float + SCRIPT_TEMPORARIES;
  };
  auto temp_int = [&](const void* p) {
    const int32_t* q = static_cast<const int32_t*>(p);
    return q >= loop->temp_int && q < loop->temp_int + SCRIPT_TEMPORARIES;
  };
  // Each address the block names, its slot and whether the slot holds an
  // int (an int literal, kept as the float every float form reads of it).
  struct Slot {
    int index;
    bool is_int;
  };
  std::map<const void*, Slot> at = {{&x->value_float, {LANE_X, false}},
                                    {&y->value_float, {LANE_Y, false}},
                                    {&z->value_float, {LANE_Z, false}}};
  int next = LANE_FIRST_FREE;
  std::vector<Op> ops;
  auto fail = [&] {
    ops_.clear();
    return false;
  };
  // A read: a slot written before, x, y or z, or a value outside the
  // temporaries (a constant of the table or of the tree), read when a row
  // starts; an int one as the float every float form makes of it.
  auto read = [&](const void* p, bool as_int, int& slot) {
    if (!p) return false;
    auto it = at.find(p);
    if (it != at.end()) {
      slot = it->second.index;
      return it->second.is_int == as_int;
    }
    if (temp_float(p) || temp_int(p) || p == &f->value_float || next >= LANE_MAX_SLOTS) return false;
    slot = next++;
    at[p] = {slot, as_int};
    if (as_int) ops.push_back({LOADI, (uint8_t)slot, 0, 0, 0, nullptr, static_cast<const int32_t*>(p)});
    else ops.push_back({LOAD, (uint8_t)slot, 0, 0, 0, static_cast<const float*>(p), nullptr});
    return true;
  };
  // A write: to a temporary (a float one, or an int one for an int
  // literal) or the target, each write a fresh slot so a later read sees
  // the new value.
  auto write = [&](void* p, bool as_int, int& slot) {
    if (!p || !(as_int ? temp_int(p) : temp_float(p) || p == target) || next >= LANE_MAX_SLOTS) return false;
    slot = next++;
    at[p] = {slot, as_int};
    return true;
  };
  for (int k = 0; k < b.ninstructions; k++) {
    const ByteCodeInstruction& in = b.instructions[k];
    const int op = in.opcode;
    int d = 0, a = 0, c = 0;
    if (op == BYTECODE_MOVLITERALFF || op == BYTECODE_MOVLITERALFI || op == BYTECODE_MOVLITERALII) {
      const bool int_slot = op == BYTECODE_MOVLITERALII;
      const float v = op == BYTECODE_MOVLITERALFF ? in.literal.f : static_cast<float>(in.literal.i);
      if (!write(in.dst, int_slot, d)) return fail();
      ops.push_back({LIT, (uint8_t)d, 0, 0, v, nullptr});
      continue;
    }
    if (op == BYTECODE_MOVFF || op == BYTECODE_MOVFI) {
      if (!read(in.src1, op == BYTECODE_MOVFI, a) || !write(in.dst, false, d)) return fail();
      ops.push_back({MOV, (uint8_t)d, (uint8_t)a, 0, 0, nullptr});
      continue;
    }
    // A float operation with a literal: the literal first for * and +,
    // second for / and -, as the block runs them.
    if (op >= BYTECODE_MULLITERALFFF && op <= BYTECODE_SUBLITERALFFF) {
      const int lit = next++;
      if (lit >= LANE_MAX_SLOTS || !read(in.src1, false, a) || !write(in.dst, false, d)) return fail();
      ops.push_back({LIT, (uint8_t)lit, 0, 0, in.literal.f, nullptr});
      switch (op) {
        case BYTECODE_MULLITERALFFF: ops.push_back({MUL, (uint8_t)d, (uint8_t)lit, (uint8_t)a, 0, nullptr}); break;
        case BYTECODE_ADDLITERALFFF: ops.push_back({ADD, (uint8_t)d, (uint8_t)lit, (uint8_t)a, 0, nullptr}); break;
        case BYTECODE_DIVLITERALFFF: ops.push_back({DIV, (uint8_t)d, (uint8_t)a, (uint8_t)lit, 0, nullptr}); break;
        default: ops.push_back({SUB, (uint8_t)d, (uint8_t)a, (uint8_t)lit, 0, nullptr}); break;
      }
      continue;
    }
    // The float-result forms of the four operations (base + 4 .. base + 7:
    // F with sources II, IF, FI, FF); II divides by the int rule, left out.
    Code code;
    int base;
    if (op >= BYTECODE_MULIII && op <= BYTECODE_MULFFF) code = MUL, base = BYTECODE_MULIII;
    else if (op >= BYTECODE_ADDIII && op <= BYTECODE_ADDFFF) code = ADD, base = BYTECODE_ADDIII;
    else if (op >= BYTECODE_DIVIII && op <= BYTECODE_DIVFFF) code = DIV, base = BYTECODE_DIVIII;
    else if (op >= BYTECODE_SUBIII && op <= BYTECODE_SUBFFF) code = SUB, base = BYTECODE_SUBIII;
    else return fail();
    const int form = op - base;
    if (form < 5) return fail();
    const bool int1 = form == 5, int2 = form == 6;
    if (!read(in.src1, int1, a) || !read(in.src2, int2, c) || !write(in.dst, false, d)) return fail();
    ops.push_back({code, (uint8_t)d, (uint8_t)a, (uint8_t)c, 0, nullptr});
  }
  // The value stored: f, or float temporary 0, as the block leaves it.
  auto it = at.find(target);
  if (it == at.end() || it->second.is_int) return fail();
  ops_ = std::move(ops);
  slots_ = next;
  result_ = it->second.index;
  return true;
}

float FormulaLanes::Constant(const Op& o) {
  if (o.code == LOAD) return *o.read;
  if (o.code == LOADI) return static_cast<float>(*o.read_int);
  return o.literal;
}

// Four lanes at a time: each SSE operation rounds every lane as the scalar
// one does, so the values are the block's bits. Lanes past n (up to the
// next four) repeat the last point and are not given back.
void FormulaLanes::Row(const float* xs, float y, float z, int n, float* out) const {
  if (n <= 0) return;
  if (n > WIDTH) n = WIDTH;
  alignas(16) float lane[LANE_MAX_SLOTS][WIDTH];
  const int n4 = (n + 3) & ~3;
  for (int i = 0; i < n4; i++) {
    lane[LANE_X][i] = xs[i < n ? i : n - 1];
    lane[LANE_Y][i] = y;
    lane[LANE_Z][i] = z;
  }
  for (const Op& o : ops_) {
    float* const d = lane[o.dst];
    const float* const a = lane[o.a];
    const float* const b = lane[o.b];
#if defined(__SSE2__)
    switch (o.code) {
      case MOV:
        for (int i = 0; i < n4; i += 4) _mm_store_ps(d + i, _mm_load_ps(a + i));
        break;
      case LIT:
      case LOAD:
      case LOADI: {
        const __m128 v = _mm_set1_ps(Constant(o));
        for (int i = 0; i < n4; i += 4) _mm_store_ps(d + i, v);
        break;
      }
      case ADD:
        for (int i = 0; i < n4; i += 4) _mm_store_ps(d + i, _mm_add_ps(_mm_load_ps(a + i), _mm_load_ps(b + i)));
        break;
      case SUB:
        for (int i = 0; i < n4; i += 4) _mm_store_ps(d + i, _mm_sub_ps(_mm_load_ps(a + i), _mm_load_ps(b + i)));
        break;
      case MUL:
        for (int i = 0; i < n4; i += 4) _mm_store_ps(d + i, _mm_mul_ps(_mm_load_ps(a + i), _mm_load_ps(b + i)));
        break;
      case DIV:
        for (int i = 0; i < n4; i += 4) _mm_store_ps(d + i, _mm_div_ps(_mm_load_ps(a + i), _mm_load_ps(b + i)));
        break;
    }
#else
    switch (o.code) {
      case MOV: for (int i = 0; i < n4; i++) d[i] = a[i]; break;
      case LIT:
      case LOAD:
      case LOADI: {
        const float v = Constant(o);
        for (int i = 0; i < n4; i++) d[i] = v;
        break;
      }
      case ADD: for (int i = 0; i < n4; i++) d[i] = a[i] + b[i]; break;
      case SUB: for (int i = 0; i < n4; i++) d[i] = a[i] - b[i]; break;
      case MUL: for (int i = 0; i < n4; i++) d[i] = a[i] * b[i]; break;
      case DIV: for (int i = 0; i < n4; i++) d[i] = a[i] / b[i]; break;
    }
#endif
  }
  for (int i = 0; i < n; i++) out[i] = lane[result_][i];
}

float FormulaLanes::At(float x, float y, float z) const {
  float lane[LANE_MAX_SLOTS];
  lane[LANE_X] = x, lane[LANE_Y] = y, lane[LANE_Z] = z;
  for (const Op& o : ops_) {
    const float a = lane[o.a], b = lane[o.b];
    float& d = lane[o.dst];
    switch (o.code) {
      case MOV: d = a; break;
      case LIT: case LOAD: case LOADI: d = Constant(o); break;
      case ADD: d = a + b; break;
      case SUB: d = a - b; break;
      case MUL: d = a * b; break;
      case DIV: d = a / b; break;
    }
  }
  return lane[result_];
}
