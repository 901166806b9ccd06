// The potential-field grid built-ins over the eight slots of `Ibliss`. A
// slot outside 0..7 or an empty one makes a row do nothing and answer 0
// (the creators: -1); a K outside 1..64, a 65th centre or a cell outside
// 0..2K-1 answers -1 and changes nothing.
#include "effects/field_grid.h"
#include "scene/builtins/scene_effect_rows.h"
#include "script/runtime/builtin_kit.h"

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

int I(const Variable* v, int k) { return v[k].value_int; }
float F(const Variable* v, int k) { return v[k].value_float; }

bool free_slot(int i) { return i >= 0 && i < FIELD_GRIDS && !Ibliss[i]; }

int32_t reset(Variable*) {
  IblissReset();
  return 0;
}

int32_t make(Variable* v) {
  if (!free_slot(I(v, 0))) return -1;
  Ibliss[I(v, 0)] = new FieldGrid;
  return 0;
}

int32_t make_with(Variable* v) {
  if (!free_slot(I(v, 0))) return -1;
  auto* g = new FieldGrid;
  if (!g->Stars(I(v, 1), F(v, 2))) {
    delete g;
    return -1;
  }
  Ibliss[I(v, 0)] = g;
  return 0;
}

int32_t make_cia(Variable* v) {
  if (!free_slot(I(v, 0))) return -1;
  auto* g = new FieldGrid;
  g->CIAInit();
  Ibliss[I(v, 0)] = g;
  return 0;
}

int32_t set_kd(Variable* v) {
  FieldGrid* g = IblissGrid(I(v, 0));
  if (!g) return 0;
  return g->SetKD(I(v, 1), F(v, 2)) ? 0 : -1;
}

int32_t get_k(Variable* v) {
  const FieldGrid* g = IblissGrid(I(v, 0));
  return g ? g->K : 0;
}

float get_d(Variable* v) {
  const FieldGrid* g = IblissGrid(I(v, 0));
  return g ? g->D : 0.0f;
}

int32_t zero(Variable* v) {
  if (FieldGrid* g = IblissGrid(I(v, 0))) g->InitMeta();
  return 0;
}

int32_t add(Variable* v) {
  FieldGrid* g = IblissGrid(I(v, 0));
  if (!g) return 0;
  return g->AddMeta(F(v, 1), F(v, 2), F(v, 3), F(v, 4)) ? 0 : -1;
}

int32_t calc(Variable* v) {
  if (FieldGrid* g = IblissGrid(I(v, 0))) g->Calc(I(v, 1), I(v, 2), F(v, 3));
  return 0;
}

// The point of cell (x, y, z) and the vector argument; -1 for a cell outside
// the grid or an argument that is not a vector.
template <bool WRITE>
int32_t point(Variable* v) {
  FieldGrid* g = IblissGrid(I(v, 0));
  if (!g) return 0;
  const int c = g->cell(I(v, 1), I(v, 2), I(v, 3));
  float* p = builtins::VectorArg(v[4]);
  if (c < 0 || !p) return -1;
  CVector& q = g->points[size_t(c)];
  if (WRITE) {
    q = {p[0], p[1], p[2]};
  } else {
    p[0] = q.x;
    p[1] = q.y;
    p[2] = q.z;
  }
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"iblissReset", as_int<reset>},        {"iblissNew", as_int<make>},
    {"iblissNewWith", as_int<make_with>},  {"iblissNewCia", as_int<make_cia>},
    {"iblissSetKD", as_int<set_kd>},       {"iblissGetK", as_int<get_k>},
    {"iblissZero", as_int<zero>},          {"iblissAdd", as_int<add>},
    {"iblissCalc", as_int<calc>},          {"iblissGet", as_int<point<false>>},
    {"iblissSet", as_int<point<true>>},
};

constexpr FloatRow kFloatRows[] = {
    {"iblissGetD", as_float<get_d>},
};

}  // namespace

void FieldGridBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
