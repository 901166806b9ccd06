#include "script/native/assign.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "script/codegen/generate_internal.h"
#include "script/native/region.h"
#include "script/native/templates.h"
#include "script/native/walker.h"

namespace {

bool set_operator(const OperationScaned* s) {
  const char* op = s->text2 ? s->text2 : "=";
  return op[0] == '=';
}
bool compound_operator(const OperationScaned* s) {
  const char* op = s->text2 ? s->text2 : "=";
  return (op[0] == '+' || op[0] == '-') && op[1] == '=';
}

// "=" into an int or float location: leaves copied straight, anything else
// computed with the float target as the root's destination, then truncated
// for an int target; as the bytecode's plain assignment.
bool store_into_target(Fonction* f, NativeGroup& g, NativeWalker& w, OpNode* value, OpNode* target) {
  int32_t* di = target->loc_int;
  float* df = target->loc_float;
  if (value->loc_int || value->loc_float) {
    const bool lit = value->loc_int ? codegen::int_literal(value) : codegen::float_literal(value);
    return g.put([&](uint8_t* o) {
      if (di && value->loc_int) return lit ? code_intintptrstatic(f, o, di, value->loc_int) : code_intintptr(f, o, di, value->loc_int);
      if (di) return lit ? code_intfloatptrstatic(f, o, di, value->loc_float) : code_intfloatptr(f, o, di, value->loc_float);
      if (value->loc_int) return lit ? code_floatintptrstatic(f, o, df, value->loc_int) : code_floatintptr(f, o, df, value->loc_int);
      return lit ? code_floatfloatptrstatic(f, o, df, value->loc_float) : code_floatfloatptr(f, o, df, value->loc_float);
    });
  }
  if (di && (value->kind == NK_ADD || value->kind == NK_MUL)) return w.int_root(di, value);
  // The value may read the target: it is computed into temporary 0 and
  // stored last.
  float* t = w.float_value(value, &f->temp_float[0]);
  if (!t) return false;
  if (di) return g.put([&](uint8_t* o) { return code_intfloatptr(f, o, di, t); });
  return g.put([&](uint8_t* o) { return code_floatfloatptr(f, o, df, t); });
}

}  // namespace

bool NativeGenAssign(Fonction* f, int j, OperationScaned* s) {
  OpNode* value = s->tree1;
  OpNode* target = s->tree3;
  if (!value || !target || s->struct_assign || s->kind != ST_ASSIGN) return false;
  if (!set_operator(s) && !compound_operator(s)) return false;
  // What the optimiser found compilable; element and member targets (whose
  // stores are not native yet) keep their interpreted callbacks.
  if (f->code_class < 1 || !(target->loc_int || target->loc_float)) return false;
  InitGenCode(f);
  NativeGroup g(f);
  NativeWalker w(f, g, s->line);
  // Under a pending fault the routine does nothing but leave -1 as the
  // value, as a bytecode block answers then.
  bool ok = g.begin(&f->temp_float[0]);
  if (ok && set_operator(s)) {
    ok = store_into_target(f, g, w, value, target);
  } else if (ok) {
    ok = w.float_value(value, &f->temp_float[0]) != nullptr;
  }
  ok = ok && w.ok() && g.finish();
  (void)j;
  if (!ok || !InitAsmCode(f, s, g.buf.len)) return false;
  std::memcpy(reinterpret_cast<void*>(s->code), g.buf.data, static_cast<size_t>(g.buf.len));
  return true;
}

void NativeFinish(Fonction* f) {
  std::vector<const uint8_t*> pieces;
  std::vector<int> lengths;
  std::vector<OperationScaned*> owners;
  for (int j = 0; f->statements && j < f->nstatements; j++) {
    OperationScaned& s = f->statements[j];
    if (!s.code || s.code_size <= 0) continue;
    pieces.push_back(reinterpret_cast<const uint8_t*>(s.code));
    lengths.push_back(s.code_size);
    owners.push_back(&s);
  }
  if (pieces.empty()) return;
  std::vector<const uint8_t*> entries(pieces.size(), nullptr);
  const bool placed = NativeRegionCreate(f, pieces.data(), lengths.data(), static_cast<int>(pieces.size()), entries.data());
  for (size_t k = 0; k < owners.size(); k++) {
    std::free(const_cast<uint8_t*>(pieces[k]));
    owners[k]->code = placed ? reinterpret_cast<NativeValueCode>(const_cast<uint8_t*>(entries[k])) : nullptr;
    if (!placed) owners[k]->code_size = 0;
  }
}
