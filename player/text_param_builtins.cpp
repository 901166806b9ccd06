// The player's drawing rows. The texts expanded from the script's
// parameter list (scene/builtins/text_params.h) with the player's font
// Rfont: from, ending at or centred on a point of the current surface, or
// centred on the screen image of a 3D point; depth is off and blending on
// while a text draws, afterwards blending is off and depth on. And the fog
// band over the whole surface, whose texture turns with the camera.
#include "player/background.h"
#include "player/fonts.h"
#include "player/text_params.h"
#include "render/api/api.h"
#include "scene/builtins/text_params.h"
#include "scene/scene_run.h"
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

// 1 / (2 pi): the camera's heading in turns.
constexpr float kTurn = 0.15915494f;
constexpr int kSecondaryFirst = 50038, kSecondaryLast = 50058;
constexpr int kDepthOn = 1, kDepthTestOnly = 17;

int api_texture(int nt) { return nt >= kSecondaryFirst && nt <= kSecondaryLast ? (kSecondaryFirst - 1) - nt : nt; }

// drawBrouillard(z, r, g, b, a, nt): the band at the depth of a point z in
// front of the camera, its texture scrolled by the camera's heading and
// stretched vertically with z. A projection that gives the point no depth,
// or a zero distance to the screen, draws nothing.
int32_t fog_band(Variable* v) {
  const float z = v[0].value_float;
  const float W = float(Render.GetWidth()), H = float(Render.GetHeight()), D = Render.FocalDistance;
  CVector4 p = CVector4{0, 0, z, 1} * Render.ProjMatrix;
  if (p.w == 0.0f || D == 0.0f) return 0;
  p = CVector4{p.x / p.w, p.y / p.w, p.z / p.w, 1} * Render.ViewportMatrix;
  if (p.w == 0.0f) return 0;
  const float depth = p.z / p.w;
  const float rot = angle_rotation(Camera, Target) * kTurn;
  const float k = z * H / (D * 10.0f);
  const int translate = Render.TextureTranslate;
  Render.SetTextureTranslate(0);
  Render.SetTexture(api_texture(v[5].value_int));
  Render.SetParams(PARAM_DEPTH, kDepthOn);
  Render.SetParams(PARAM_DEPTH, kDepthTestOnly);
  Render.QuadZ(depth, 1, 0, 0, W, H, -0.5f - rot, -k, 1.5f - rot, k, v[1].value_float, v[2].value_float,
               v[3].value_float, v[4].value_float);
  Render.SetTextureTranslate(translate);
  Render.Flush();
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kTextParamRows[] = {
    {"drawTextParam", as_int<draw_param<Anchor::Start>>},
    {"drawRightTextParam", as_int<draw_param<Anchor::End>>},
    {"drawCenteredTextParam", as_int<draw_param<Anchor::Centre>>},
    {"drawText3DParam", as_int<draw_param_3d>},
    {"drawBrouillard", as_int<fog_band>},
};

}  // namespace

int TextParamBuiltinsInstall() { return qor::registry::bind_builtins(kTextParamRows); }
