// The sprite built-ins: 1,024 named rectangles of textures drawn as the
// render API's batched 2D quads with the states the script has set. A
// sprite that is not registered (a name not found, an id outside the
// count) draws nothing and answers -1; the measures answer 0.
#include "effects/sprites.h"
#include "render/api/api.h"
#include "scene/builtins/scene_effect_rows.h"
#include "script/runtime/builtin_kit.h"

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

constexpr int kSecondaryFirst = 50038, kSecondaryLast = 50058;

int I(const Variable* v, int k) { return v[k].value_int; }
float F(const Variable* v, int k) { return v[k].value_float; }

// Secondary-surface codes draw that surface's render image.
int api_texture(int nt) { return nt >= kSecondaryFirst && nt <= kSecondaryLast ? (kSecondaryFirst - 1) - nt : nt; }

const SpriteRecord* by_name(const Variable& v) { return SpriteById(getSpriteNum(v.text)); }

int32_t reset(Variable*) {
  nSpriteList = 0;
  return 0;
}

int32_t add(Variable* v) {
  if (!v[0].text) return -1;
  return SpriteAdd(v[0].text, I(v, 1), F(v, 2), F(v, 3), F(v, 4), F(v, 5));
}

int32_t id(Variable* v) { return getSpriteNum(v[0].text); }

template <bool WIDTH>
float measure(const SpriteRecord* s) {
  if (!s) return 0.0f;
  return WIDTH ? s->texU2 - s->texU1 : s->texV2 - s->texV1;
}
template <bool WIDTH>
float measure_name(Variable* v) {
  return measure<WIDTH>(by_name(v[0]));
}
template <bool WIDTH>
float measure_id(Variable* v) {
  return measure<WIDTH>(SpriteById(I(v, 0)));
}

// Arguments after the sprite: x, y, w, h, then (ang), r, g, b, a.
template <bool ROTATED>
int32_t draw(const SpriteRecord* s, const Variable* v) {
  if (!s) return -1;
  Render.SetTexture(api_texture(s->texture));
  const float x = float(I(v, 1)), y = float(I(v, 2)), w = float(I(v, 3)), h = float(I(v, 4));
  const int c = ROTATED ? 6 : 5;
  if (ROTATED) {
    Render.QuadRot(x + w / 2, y + h / 2, w / 2, h / 2, F(v, 5), s->texU1, s->texV1, s->texU2, s->texV2,
                   F(v, c), F(v, c + 1), F(v, c + 2), F(v, c + 3));
  } else {
    Render.Quad(x, y, w, h, s->texU1, s->texV1, s->texU2, s->texV2, F(v, c), F(v, c + 1), F(v, c + 2),
                F(v, c + 3));
  }
  return 0;
}
template <bool ROTATED>
int32_t draw_name(Variable* v) {
  return draw<ROTATED>(by_name(v[0]), v);
}
template <bool ROTATED>
int32_t draw_id(Variable* v) {
  return draw<ROTATED>(SpriteById(I(v, 0)), v);
}

// name, x, y, def, R, wide, angle, (rot), r, g, b, a.
template <bool ROTATED>
int32_t draw_bend(Variable* v) {
  const SpriteRecord* s = by_name(v[0]);
  if (!s) return -1;
  const int def = I(v, 3);
  if (def <= 0) return 0;
  const float rot = ROTATED ? F(v, 7) : 0.0f;
  const int c = ROTATED ? 8 : 7;
  Render.SetTexture(api_texture(s->texture));
  // A few quads at a time: def is the script's, the stack stays small.
  SpriteQuad q[32];
  const int total = def;
  for (int first = 0; first < total; first += 32) {
    const int n = SpriteBend(*s, float(I(v, 1)), float(I(v, 2)), def, F(v, 4), F(v, 5), F(v, 6), rot, first,
                                  q, 32);
    for (int k = 0; k < n; k++)
      Render.QuadDef(q[k].x[0], q[k].y[0], q[k].x[1], q[k].y[1], q[k].x[2], q[k].y[2], q[k].x[3], q[k].y[3],
                     q[k].u1, q[k].v1, q[k].u2, q[k].v2, F(v, c), F(v, c + 1), F(v, c + 2), F(v, c + 3));
  }
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"spriteReset", as_int<reset>},
    {"spriteAdd", as_int<add>},
    {"spriteId", as_int<id>},
    {"spriteDraw", as_int<draw_name<false>>},
    {"spriteDrawId", as_int<draw_id<false>>},
    {"spriteDrawRot", as_int<draw_name<true>>},
    {"spriteDrawRotId", as_int<draw_id<true>>},
    {"spriteDrawBend", as_int<draw_bend<false>>},
    {"spriteDrawBendRot", as_int<draw_bend<true>>},
};

constexpr FloatRow kFloatRows[] = {
    {"spriteGetWidth", as_float<measure_name<true>>},
    {"spriteGetHeight", as_float<measure_name<false>>},
    {"spriteGetWidthById", as_float<measure_id<true>>},
    {"spriteGetHeightById", as_float<measure_id<false>>},
};

}  // namespace

void SpriteBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
