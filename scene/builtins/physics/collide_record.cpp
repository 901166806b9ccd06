// The switches and counts of the collision queries: the closeness margin,
// the per-texture switches and the two object counts; and the argument
// helpers and stand-in choice the collision rows share.
#include <cmath>

#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/classQOR.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace collide_rows {

bool VectorIn(Variable* v, int k, CVector& out) {
  const float* p = VectorArg(v[k]);
  if (!p) return false;
  out = {p[0], p[1], p[2]};
  return collide::Finite(out);
}

bool VectorOut(Variable* v, int k, const CVector& c) {
  float* p = VectorArg(v[k]);
  if (!p) return false;
  p[0] = c.x;
  p[1] = c.y;
  p[2] = c.z;
  return true;
}

bool FloatIn(Variable* v, int k, float& out) {
  out = v[k].value_float;
  return std::isfinite(out);
}

Stand StandIn(int n) {
  Stand s;
  CObject3D* o = Added(n);
  if (!o || !builtins::ActingScene()) return s;
  if (CObject3D* nav = collide::NavMesh(*builtins::ActingScene(), false, n)) return {nav, Stand::Nav};
  if (o->Impostor >= 0) {
    if (!Added(o->Impostor)) return s;  // a source outside the table: nothing to test
    if (CObject3D* nav = collide::NavMesh(*builtins::ActingScene(), false, o->Impostor)) return {nav, Stand::SourceNav};
    return {Added(o->Impostor), Stand::Source};
  }
  return {o, Stand::Own};
}

CMatrix MatrixOf(CObject3D* o) { return o->Placed == MATRIX_MODE_STORED ? o->M : o->PlacementMatrix(); }

float RadiusOf(CObject3D* o) { return o->Radius > 0.0f ? o->Radius : o->CalculateRadius(); }

}  // namespace collide_rows

namespace {

int32_t script_minimal_collide(Variable* v) {
  const float r = v[0].value_float;
  if (!std::isfinite(r)) return 0;
  collide::MinimalRadius = r < 0.0f ? collide::DEFAULT_MINIMAL_RADIUS : r;
  return 0;
}

int32_t script_settexturetest(Variable* v) {
  const int nt = v[0].value_int;
  if (builtins::ActingScene() && nt >= 0 && nt < QOR_TEXTURE_TEST_FLAGS)
    builtins::ActingScene()->TexturesTest[nt] = v[1].value_int;
  return 0;
}

int32_t script_nbWO(Variable*) { return builtins::ActingScene() ? builtins::ActingScene()->nbWorldObjects : 0; }
int32_t script_nbWOA(Variable*) { return builtins::ActingScene() ? builtins::ActingScene()->nbAddedObjects : 0; }

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"minimalCollide", as_int<script_minimal_collide>},
    {"setTexturesTest", as_int<script_settexturetest>},
    {"nbWO", as_int<script_nbWO>},
    {"nbWOADD", as_int<script_nbWOA>},
};

}  // namespace

void CollideRecordInstall() { qor::registry::bind_builtins(kRows); }

void CollideBuiltinsInstall() {
  CollideRecordInstall();
  CollideRaysInstall();
  CollideBoxesInstall();
  CollidePlacementInstall();
  CollideSpheresInstall();
  CollideQuartersInstall();
  CollideVoxelInstall();
  CollideCloneInstall();
  CollideStageInstall();
}
