// Thick 2D strokes, bands and circles drawn at once over the frame in
// pixels of the current surface. Round strokes, plain bands and discs go
// through the render API's shared triangle batch (render/api/thick_line.h),
// one draw per call; a stroke that needs more is drawn in full batches. The lengthened
// bands are drawn triangle by triangle, the circle outline as 64 lines.
// Arguments that are not finite numbers draw nothing.
#include <vector>

#include "foundation/reserved.h"
#include "mesh/stroke_shapes.h"
#include "render/api/api.h"
#include "render/api/batch2d.h"
#include "render/api/builtin_effects.h"
#include "render/api/thick_line.h"
#include "scene/builtins/recognition/modelling_rows.h"
#include "script/runtime/builtin_kit.h"

using namespace builtins;
namespace st = qor::stroke;

namespace {

// The shared triangle batch lives beside the render API's own triangles.
void draw_batch(const std::vector<st::Tri>& tris, float r, float g, float b, float a) {
  DrawTriangleBatch2D(tris, r, g, b, a);
}

void states_on() {
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, 1);
}

void states_off() {
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_DEPTH, 0);
}

float F(Variable* v, int i) { return v[i].value_float; }

// drawLineStrength(x1, y1, x2, y2, R, r, g, b, a) and the Two form with R2.
template <bool Two>
int32_t script_recg_drawline(Variable* v) {
  const int c = Two ? 6 : 5;
  Drawlinestuff(F(v, 0), F(v, 1), F(v, 2), F(v, 3), F(v, 4), F(v, Two ? 5 : 4), F(v, c), F(v, c + 1), F(v, c + 2),
                F(v, c + 3));
  return DONE;
}

// The bands keep the texture the script chose; the lengthened ones are
// drawn one triangle at a time.
template <bool Across, bool Lengthened>
int32_t script_recg_drawlinetex(Variable* v) {
  std::vector<st::Tri> tris;
  if (!st::Band(F(v, 0), F(v, 1), F(v, 2), F(v, 3), F(v, 4), F(v, 4), Across, Lengthened, tris)) return DONE;
  states_on();
  const float r = F(v, 5), g = F(v, 6), b = F(v, 7), a = F(v, 8);
  if (Lengthened) {
    for (const st::Tri& t : tris)
      Render.TriMC(t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], t.u[0], t.v[0], t.u[1], t.v[1], t.u[2], t.v[2], r,
                   g, b, a);
  } else {
    draw_batch(tris, r, g, b, a);
  }
  states_off();
  return DONE;
}

int32_t script_drawcircle(Variable* v) {
  std::vector<float> p;
  if (!st::CirclePoints(F(v, 0), F(v, 1), F(v, 2), p)) return DONE;
  states_on();
  Render.SetTexture(TEXTURE_WHITE);
  for (int i = 0; i < 64; i++) Render.Line(p[2 * i], p[2 * i + 1], p[2 * i + 2], p[2 * i + 3], F(v, 3), F(v, 4), F(v, 5));
  states_off();
  return DONE;
}

int32_t script_drawcirclesolid(Variable* v) {
  std::vector<st::Tri> tris;
  if (!st::Disc(F(v, 0), F(v, 1), F(v, 2), tris)) return DONE;
  states_on();
  Render.SetTexture(TEXTURE_WHITE);
  draw_batch(tris, F(v, 3), F(v, 4), F(v, 5), F(v, 6));
  states_off();
  return DONE;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"drawLineStrength", as_int<script_recg_drawline<false>>},
    {"drawLineStrengthTwo", as_int<script_recg_drawline<true>>},
    {"drawLineStrengthTexture", as_int<script_recg_drawlinetex<false, false>>},
    {"drawLineStrengthTextureCW", as_int<script_recg_drawlinetex<true, false>>},
    {"drawLineStrengthTextureR", as_int<script_recg_drawlinetex<false, true>>},
    {"drawLineStrengthTextureRCW", as_int<script_recg_drawlinetex<true, true>>},
    {"drawCircle", as_int<script_drawcircle>},
    {"drawCircleSolid", as_int<script_drawcirclesolid>},
};

}  // namespace

int StrokeBuiltinsBatchDraws() { return TriangleBatchDraws(); }

void StrokeBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
