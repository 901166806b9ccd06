// The quarter height grid (four rows of four heights over a rectangle,
// shared by every scene) and the segment queries of added objects deformed
// by it.
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/classQOR.h"
#include "render/api/vertexbuffer.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;
using namespace collide_rows;
using collide::QuarterRows;

namespace {

constexpr int QUARTER_FLOATS = 16;
constexpr const char* RAW_NAMES[4] = {"raw0", "raw1", "raw2", "raw3"};

int32_t script_set_quarter_raw(Variable* v) {
  const int raw = v[0].value_int;
  const CVector4 row{v[1].value_float, v[2].value_float, v[3].value_float, v[4].value_float};
  if (raw < 0 || raw > 3 || !collide::Finite(row.x) || !collide::Finite(row.y) || !collide::Finite(row.z) ||
      !collide::Finite(row.w))
    return 0;
  QuarterRows[raw] = row;
  return 0;
}

// The sixteen floats of global variable qs of the running function's
// program: a float array or a matrix of at least sixteen floats, else null.
const float* quarter_floats(int qs) {
  Fonction* f = function_in_execution;
  if (!f || !f->globals || qs < 0 || qs >= f->nglobals) return nullptr;
  const Variable& g = f->globals[qs];
  if (g.type != VAR_FLOAT_ARRAY && g.type != VAR_STRUCT) return nullptr;
  if (!g.data_float || qor::rt::array_elements(g) < QUARTER_FLOATS) return nullptr;
  return g.data_float;
}

int32_t script_set_quarters_raw(Variable* v) {
  const float* q = quarter_floats(v[0].value_int);
  if (!q) return 0;
  for (int i = 0; i < QUARTER_FLOATS; i++)
    if (!collide::Finite(q[i])) return 0;
  for (int j = 0; j < 4; j++) QuarterRows[j] = {q[4 * j], q[4 * j + 1], q[4 * j + 2], q[4 * j + 3]};
  return 0;
}

int32_t script_set_vactors_quarters_raw(Variable* v) {
  const int ns = v[0].value_int;
  const float* q = quarter_floats(v[1].value_int);
  if (!builtins::ActingScene() || !q || ns < 0 || ns >= QOR_LIGHT_EFFECTS || !builtins::ActingScene()->LightEffects[ns])
    return 0;
  for (int j = 0; j < 4; j++)
    builtins::ActingScene()->LightEffects[ns]->setVector4(RAW_NAMES[j],
                                                          {q[4 * j], q[4 * j + 1], q[4 * j + 2], q[4 * j + 3]});
  return 0;
}

// The grid placement arguments dec, mini, (maxi,) bound from argument k.
bool read_grid(Variable* v, int k, CVector& dec, collide::QuarterGrid& g) {
  return VectorIn(v, k, dec) && VectorIn(v, k + 1, g.mini) && VectorIn(v, k + 3, g.bound);
}

int32_t script_vertex_quarter(Variable* v) {
  CVector pos, dec;
  collide::QuarterGrid g;
  if (!VectorIn(v, 0, pos) || !read_grid(v, 1, dec, g)) return 0;
  const CVector moved = pos + dec * collide::QuarterHeight(g, pos);
  if (collide::Finite(moved)) VectorOut(v, 0, moved);
  return 0;
}

struct QuarterRow {
  collide::QuarterForm form;
  bool lod;
  bool warped;
};

// (add, O, dir, dec, mini, maxi, bound, coo, [rot | keof]).
int32_t collide_quarter(Variable* v, QuarterRow row) {
  const int add = v[0].value_int;
  CObject3D* o = Added(add);
  collide::QuarterQuery qq;
  CVector O, dir;
  if (!o || !VectorIn(v, 1, O) || !VectorIn(v, 2, dir) || !read_grid(v, 3, qq.dec, qq.grid) || !VectorIn(v, 7, qq.coo))
    return 0;
  if (row.form == collide::QuarterForm::Placed && !VectorIn(v, 8, qq.rot)) return 0;
  if (row.warped && !FloatIn(v, 8, qq.grid.keof)) return 0;
  qq.grid.warped = row.warped;
  qq.form = row.form;
  if (!collide::MakeQuery(O, dir, qq.q)) return 0;
  if (row.form != collide::QuarterForm::Placed) o->awake();
  const CObject3D* mesh = row.lod && o->ObjSecond ? o->ObjSecond : o;
  MeshHit h;
  if (!collide::CollideQuarter(*builtins::ActingScene(), *mesh, qq, h)) return 0;
  collide::Record(h, -1, add);
  return 1;
}

template <collide::QuarterForm F, bool Lod, bool Warped>
int32_t quarter_row(Variable* v) {
  return collide_quarter(v, {F, Lod, Warped});
}

using collide::QuarterForm;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kCollideQuartersRows[] = {
    {"setQuarterRaw", as_int<script_set_quarter_raw>},
    {"setQuartersRaw", as_int<script_set_quarters_raw>},
    {"setVectorQuartersRaw", as_int<script_set_vactors_quarters_raw>},
    {"vertexQuarter", as_int<script_vertex_quarter>},
    {"collideAddedQuarter", as_int<quarter_row<QuarterForm::Placed, false, false>>},
    {"collideAddedQuarterLOD", as_int<quarter_row<QuarterForm::Placed, true, false>>},
    {"collideAddedQuarterPosition", as_int<quarter_row<QuarterForm::Position, false, false>>},
    {"collideAddedQuarterLODPosition", as_int<quarter_row<QuarterForm::Position, true, false>>},
    {"collideAddedQuarterPositionSin", as_int<quarter_row<QuarterForm::Position, false, true>>},
    {"collideAddedQuarterLODPositionSin", as_int<quarter_row<QuarterForm::Position, true, true>>},
    {"collideAddedQuarterPositionSinNoTest", as_int<quarter_row<QuarterForm::NoTest, false, true>>},
};

}  // namespace

void CollideQuartersInstall() { qor::registry::bind_builtins(kCollideQuartersRows); }
