// The built-ins that draw a text expanded from the script's parameter list
// (scene/builtins/text_params.h) with the player's font Rfont: from,
// ending at or centred on a point of the current surface, or centred on
// the screen image of a 3D point. Depth is off and blending on while the
// text draws; afterwards blending is off and depth on.
#include "player/fonts.h"
#include "player/text_params.h"
#include "render/api/api.h"
#include "scene/builtins/text_params.h"
#include "script/runtime/registry.h"
#include "ui/fonte.h"

using qor::registry_rows::as_int;

namespace {

enum class Anchor { Start, End, Centre };

void draw(const char* text, float x, float y, Variable* colour, float scale, Anchor anchor) {
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, 1);
  const float r = colour[0].value_float, g = colour[1].value_float, b = colour[2].value_float;
  if (anchor == Anchor::Centre) Rfont.AffString_c2(x, y, text, scale, r, g, b);
  else if (anchor == Anchor::End) Rfont.AffString2(x - float(int(Rfont.LenString(text) * scale)), y, text, scale, r, g, b);
  else Rfont.AffString2(x, y, text, scale, r, g, b);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_DEPTH, 1);
}

template <Anchor A>
int32_t draw_param(Variable* v) {
  char text[text_params::kExpansion];
  text_params::Expand(v[0].text, text, sizeof text);
  draw(text, v[1].value_float * float(Render.GetWidth()), v[2].value_float * float(Render.GetHeight()), &v[3],
       v[6].value_float, A);
  return 0;
}

// (x, y, z, 1) through View, Proj and Viewport, divided after each; false
// when a fourth component is 0 (the point has no image).
bool screen_point(const CVector4& p, float* x, float* y) {
  CVector4 q = p;
  for (const CMatrix* m : {&Render.ViewMatrix, &Render.ProjMatrix, &Render.ViewportMatrix}) {
    q = q * *m;
    if (q.w == 0.0f) return false;
    q = {q.x / q.w, q.y / q.w, q.z / q.w, 1.0f};
  }
  *x = q.x, *y = q.y;
  return true;
}

int32_t draw_param_3d(Variable* v) {
  char text[text_params::kExpansion];
  text_params::Expand(v[0].text, text, sizeof text);
  float x, y;
  if (screen_point({v[1].value_float, v[2].value_float, v[3].value_float, 1.0f}, &x, &y))
    draw(text, x, y, &v[4], v[7].value_float, Anchor::Centre);
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kTextParamRows[] = {
    {"drawTextParam", as_int<draw_param<Anchor::Start>>},
    {"drawRightTextParam", as_int<draw_param<Anchor::End>>},
    {"drawCenteredTextParam", as_int<draw_param<Anchor::Centre>>},
    {"drawText3DParam", as_int<draw_param_3d>},
};

}  // namespace

int TextParamBuiltinsInstall() { return qor::registry::bind_builtins(kTextParamRows); }
