// Fire motion and ribbons. The fire rows advance a flame the script keeps
// in its own vectors; a position or velocity that is not finite leaves the
// vectors as they were and answers the size unchanged. The ribbon rows
// draw a band through the script's arrays of points, normals (and widths)
// named by their arguments; nb must lie in 1..64 and every array must hold
// nb entries, else -1 and nothing is drawn.
#include <cmath>

#include "effects/fire_ribbons.h"
#include "render/api/api.h"
#include "scene/builtins/scene_effect_rows.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtin_kit.h"

extern float QUADS_R, QUADS_G, QUADS_B, QUADS_A;

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using namespace qor::rt;

namespace {

constexpr int kRibbonsSecondaryFirst = 50038, kRibbonsSecondaryLast = 50058;

int api_texture(int nt) {
  return nt >= kRibbonsSecondaryFirst && nt <= kRibbonsSecondaryLast ? (kRibbonsSecondaryFirst - 1) - nt : nt;
}

bool finite3(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// p, v, R, t, DT.
template <bool BASIC>
float fire(Variable* v) {
  float* p = builtins::VectorArg(v[0]);
  float* w = builtins::VectorArg(v[1]);
  const float R = v[2].value_float, t = v[3].value_float, DT = v[4].value_float;
  if (!p || !w || !finite3(p) || !finite3(w)) return R;
  CVector P{p[0], p[1], p[2]}, V{w[0], w[1], w[2]};
  const float r = BASIC ? FireCalculateBasic(P, V, R, t, DT) : FireCalculate(P, V, R, t, DT);
  p[0] = P.x;
  p[1] = P.y;
  p[2] = P.z;
  if (BASIC) w[1] = V.y;
  return r;
}

// The floats of the array variable named `name` when it holds at least
// `need` of them; null otherwise.
const float* floats_named(const char* name, int64_t need) {
  Variable* a = find_var(function_in_execution, name);
  if (!a || !a->data_float || array_elements(*a) < need) return nullptr;
  return a->data_float;
}

CVector vec(Variable& v) {
  const float* p = builtins::VectorArg(v);
  return p ? CVector{p[0], p[1], p[2]} : CVector{0, 0, 0};
}

// pos, norms, (scales), nb, coo, scl, rot, size, nt.
template <bool SCALED>
int32_t ribbon(Variable* v) {
  const int k = SCALED ? 1 : 0;
  const int nb = v[2 + k].value_int;
  if (nb < 1 || nb > RIBBON_POINTS) return -1;
  const float* pos = floats_named(v[0].text, 3 * int64_t(nb));
  const float* nor = floats_named(v[1].text, 3 * int64_t(nb));
  const float* scl = SCALED ? floats_named(v[2].text, nb) : nullptr;
  if (!pos || !nor || (SCALED && !scl)) return -1;
  CVector P[RIBBON_POINTS], N[RIBBON_POINTS];
  float h[RIBBON_POINTS];
  const float size = v[7 + k].value_float;
  for (int i = 0; i < nb; i++) {
    P[i] = {pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]};
    N[i] = {nor[3 * i], nor[3 * i + 1], nor[3 * i + 2]};
    h[i] = SCALED ? size * scl[i] : size;
  }
  RibbonVertex verts[2 * RIBBON_POINTS];
  RibbonVertices(P, N, h, nb, verts);
  const CMatrix M = RibbonWorld(vec(v[3 + k]), vec(v[4 + k]), vec(v[5 + k]));
  RibbonDraw(Render, verts, nb, api_texture(v[8 + k].value_int), M, QUADS_R, QUADS_G, QUADS_B, QUADS_A);
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kRibbonsIntRows[] = {
    {"ribbonDraw", as_int<ribbon<false>>},
    {"ribbonScaleDraw", as_int<ribbon<true>>},
};

constexpr FloatRow kRibbonsFloatRows[] = {
    {"fireCalculate", as_float<fire<false>>},
    {"fireCalculateBasic", as_float<fire<true>>},
};

}  // namespace

void RibbonBuiltinsInstall() {
  qor::registry::bind_builtins(kRibbonsIntRows);
  qor::registry::bind_builtins(kRibbonsFloatRows);
}
