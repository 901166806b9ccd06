// The built-in effects on the GPU: every text translates, converts and
// compiles, and each one drawn over the 32 x 32 screen gives the pixels that
// its formula, evaluated here with the same inputs, predicts.
//
// Inputs are uniform over the drawn quad (one colour, one normal, one set of
// coordinates at every corner), so a probe pixel sees exactly the inputs the
// formula gets. World-space effects draw a quad 0.002 wide around kCentre,
// blown up to the screen by VIEWPROJ, so that every vertex is lit as kCentre.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "api_fixture.h"
#include "formats/image.h"
#include "render/api/builtin_effects.h"
#include "render/shader/vertexprogram.h"

namespace {

using V4 = std::array<float, 4>;

constexpr float kNone = -1.0f;  // an expected channel that is not checked
const CVector kCentre{0.3f, 0.2f, 0.5f};

// ---------------------------------------------------------------- textures

// 16 x 16 textures: solid colours given in bytes, or a ramp whose red is u
// and green is v (texel centres at (i + 0.5) / 16, so bilinear filtering
// reproduces u and v between them), blue 0.5, alpha 1.
struct TexModel {
  bool ramp = false;
  uint8_t rgba[4] = {0, 0, 0, 255};
  int slot = -1;

  V4 at(float u, float v) const {
    if (!ramp) return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
    return {u, v, 128 / 255.0f, 1.0f};
  }
  void make() {
    std::vector<uint8_t> px(16 * 16 * 4);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        uint8_t* p = &px[size_t(y * 16 + x) * 4];
        if (ramp) {
          p[0] = uint8_t(std::lround(255.0 * (x + 0.5) / 16));
          p[1] = uint8_t(std::lround(255.0 * (y + 0.5) / 16));
          p[2] = 128;
          p[3] = 255;
        } else {
          memcpy(p, rgba, 4);
        }
      }
    slot = Render.AddTexture(16, 16, px.data(), 16, 16, 1);
  }
};

TexModel solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  TexModel t;
  t.rgba[0] = r, t.rgba[1] = g, t.rgba[2] = b, t.rgba[3] = a;
  return t;
}

struct Textures {
  TexModel a = solid(204, 128, 64, 255);
  TexModel b = solid(128, 255, 192, 128);
  TexModel c = solid(64, 32, 128, 128);
  TexModel dark = solid(64, 32, 16, 255);
  TexModel low = solid(230, 230, 230, 7);  // alpha 0.027: below both discard limits
  TexModel bump = solid(192, 128, 255, 255);
  TexModel vectors = solid(192, 192, 192, 255);
  TexModel horizon = solid(64, 192, 0, 192);
  TexModel ramp;
  void make() {
    ramp.ramp = true;
    for (TexModel* t : {&a, &b, &c, &dark, &low, &bump, &vectors, &horizon, &ramp}) t->make();
  }
  void release() {
    for (TexModel* t : {&a, &b, &c, &dark, &low, &bump, &vectors, &horizon, &ramp}) {
      Render.FreeTexture(t->slot);
      t->slot = -1;
    }
  }
};

// The textures of the drawing cases, made for each test by its fixture: the
// container is shared with tests that free every texture.
Textures& tex() {
  static Textures t;
  return t;
}

// ---------------------------------------------------------------- small maths

V4 mul(V4 a, V4 b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]}; }
V4 add(V4 a, V4 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }
V4 scale(V4 a, float k) { return {a[0] * k, a[1] * k, a[2] * k, a[3] * k}; }
V4 rgb(V4 a, float alpha) { return {a[0], a[1], a[2], alpha}; }
V4 vmax(V4 a, V4 b) {
  return {std::fmax(a[0], b[0]), std::fmax(a[1], b[1]), std::fmax(a[2], b[2]), std::fmax(a[3], b[3])};
}
float sat(float x) { return x < 0 ? 0 : x > 1 ? 1 : x; }
V4 sat(V4 a) { return {sat(a[0]), sat(a[1]), sat(a[2]), sat(a[3])}; }
V4 v4(const CRGBA& c) { return {c.r, c.g, c.b, c.a}; }
CVector unit(const CVector& v) {
  const float l = std::sqrt(dot(v, v));
  return CVector{v.x / l, v.y / l, v.z / l};
}
// A texel mapped from 0..1 to -1..1.
CVector signed3(V4 t) { return CVector{2 * t[0] - 1, 2 * t[1] - 1, 2 * t[2] - 1}; }

CMatrix identity() {
  CMatrix m;
  m.Id();
  return m;
}
CMatrix translation(float x, float y, float z) {
  CMatrix m = identity();
  m.m[12] = x, m.m[13] = y, m.m[14] = z;
  return m;
}
// kCentre to the screen centre, 1000 times larger, every depth at 0.5.
CMatrix blow_up() {
  CMatrix m = identity();
  m.m[0] = m.m[5] = 1000;
  m.m[10] = 0;
  m.m[12] = -1000 * kCentre.x;
  m.m[13] = -1000 * kCentre.y;
  m.m[14] = 0.5f;
  return m;
}

// ---------------------------------------------------------------- geometry

enum class Shape {
  Screen,  // the clip-space square -1..1 at depth 0.5
  World,   // 0.002 around kCentre
  Morph,   // World as the mid-point of two streams 0.004 apart (Interpolant 0.5)
  Left,    // a small clip-space square on the left: x -1..-0.5, y -0.25..0.25
  LeftMorph,
  Splat,   // four corners at the clip-space origin, coordinates 0..1
};

struct Mesh {
  Shape shape = Shape::Screen;
  uint32_t mask = VB_POSITION | VB_COLOR | VB_TEX0;
  CRGBA colour{0.5f, 0.75f, 1.0f, 1.0f};
  float sets[4][2] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
  CVector normal{0, 0, -1};
  CVector normal2{0, 0, -1};  // second stream of the morph shapes
};

void corners(Shape s, CVector out[4], float shift = 0) {
  float x0 = -1, y0 = -1, x1 = 1, y1 = 1, z = 0.5f;
  if (s == Shape::World || s == Shape::Morph) {
    x0 = kCentre.x - 0.001f, x1 = kCentre.x + 0.001f;
    y0 = kCentre.y - 0.001f, y1 = kCentre.y + 0.001f;
    z = kCentre.z;
  } else if (s == Shape::Left || s == Shape::LeftMorph) {
    x0 = -1, x1 = -0.5f, y0 = -0.25f, y1 = 0.25f;
  } else if (s == Shape::Splat) {
    x0 = x1 = y0 = y1 = 0;
  }
  out[0] = CVector{x0 + shift, y0, z};
  out[1] = CVector{x1 + shift, y0, z};
  out[2] = CVector{x1 + shift, y1, z};
  out[3] = CVector{x0 + shift, y1, z};
}

void build(CVertexBuffer& vb, const Mesh& m) {
  const bool morph = m.shape == Shape::Morph || m.shape == Shape::LeftMorph;
  vb.Type = morph ? (VB_POSITION | VB_NORMAL | VB_TEX0 | VB_MORPH) : m.mask;
  vb.Init(4, 6, morph ? 2 : 0);
  // Coordinates first: a morph stream uploads them with its own record.
  static const float corner_uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; i++) {
    if (vb.Colors) vb.SetColor(i, m.colour.r, m.colour.g, m.colour.b, m.colour.a);
    for (int s = 0; s < 4; s++)
      if (vb.TexCoo[s]) {
        const float* uv = m.shape == Shape::Splat && s == 0 ? corner_uv[i] : m.sets[s];
        vb.TexCoo[s][2 * i] = uv[0];
        vb.TexCoo[s][2 * i + 1] = uv[1];
      }
  }
  CVector c[4];
  const float apart = m.shape == Shape::Morph ? 0.002f : 0.5f;
  for (int k = 0; k < (morph ? 2 : 1); k++) {
    corners(m.shape, c, morph ? (k == 0 ? -apart : apart) : 0);
    if (morph) vb.LockStream(k);
    for (int i = 0; i < 4; i++) {
      vb.SetVertex(i, c[i]);
      if (vb.Normals || morph) vb.SetNormal(i, k == 0 ? m.normal : m.normal2);
    }
    if (morph) vb.UnlockStream();
  }
  vb.SetIndices(0, 0, 1, 2);
  vb.SetIndices(1, 0, 2, 3);
  vb.UnlockVertices();
  vb.UnlockIndices();
}

// ---------------------------------------------------------------- cases

struct Probe {
  int x, y;
  V4 want;  // kNone channels are not checked; all four kNone: the background
};

struct Case {
  const char* name;
  CVertexBuffer* effect;
  Mesh mesh;
  std::function<void(CVertexBuffer&)> parameters;
  std::vector<Probe> probes;
};

const V4 kBackground = {0, 0, 0, 0};
const CRGBA kDiffuse{0.5f, 0.75f, 1.0f, 1.0f};
V4 diffuse() { return v4(kDiffuse); }

Probe centre(V4 want) { return {16, 16, want}; }

void world(CVertexBuffer& e) {
  e.setMatrix("WORLD", identity());
  e.setMatrix("VIEWPROJ", blow_up());
}
void model(CVertexBuffer& e) { e.setMatrix("MODEL", identity()); }
void proj(CVertexBuffer& e) { e.setMatrix("PROJ", identity()); }
void vec(CVertexBuffer& e, const char* n, float x, float y = 0, float z = 0, float w = 0) {
  e.setVector4(n, CVector4{x, y, z, w});
}
void point(CVertexBuffer& e, const char* n, const CVector& p) { vec(e, n, p.x, p.y, p.z, 1); }

// ----- meshes and quads

std::vector<Case> diffuse_cases() {
  Textures& t = tex();
  auto tex_a = [&t](CVertexBuffer& e) { e.setTexture("Tex", t.a.slot); };
  auto tex_low = [&t](CVertexBuffer& e) { e.setTexture("Tex", t.low.slot); };
  const V4 lit = mul(t.a.at(0, 0), diffuse());
  Mesh screen, at_world;
  at_world.shape = Shape::World;
  return {
      {"DIFFUSE", &effect_hll_diffuse, at_world, [=](CVertexBuffer& e) { tex_a(e), world(e); }, {centre(lit)}},
      {"DIFFUSEAT", &effect_hll_diffuse_alphatest, at_world, [=](CVertexBuffer& e) { tex_a(e), world(e); },
       {centre(lit)}},
      {"DIFFUSEAT low alpha", &effect_hll_diffuse_alphatest, at_world,
       [=](CVertexBuffer& e) { tex_low(e), world(e); }, {centre(kBackground)}},
      {"DIFFUSEMDL", &effect_hll_diffuse_model, screen, [=](CVertexBuffer& e) { tex_a(e), model(e); },
       {centre(lit)}},
      {"DIFFUSEATMDL", &effect_hll_diffuse_alphatest_model, screen,
       [=](CVertexBuffer& e) { tex_a(e), model(e); }, {centre(lit)}},
      {"DIFFUSEATMDL low alpha", &effect_hll_diffuse_alphatest_model, screen,
       [=](CVertexBuffer& e) { tex_low(e), model(e); }, {centre(kBackground)}},
      {"DIFFUSEONLY", &effect_hll_diffuse_nomap, Mesh{Shape::Screen, VB_POSITION | VB_COLOR}, model,
       {centre(diffuse())}},
  };
}

std::vector<Case> quad_cases() {
  Textures& t = tex();
  const V4 a = t.a.at(0, 0), b = t.b.at(0, 0);
  Mesh screen, two;
  two.mask = VB_POSITION | VB_COLOR | VB_TEX0 | VB_TEX1;
  auto quads = [](int slot) {
    return [slot](CVertexBuffer& e) { e.setTexture("Tex", slot), proj(e); };
  };
  auto quads_at = [&t](float alpha) {
    return [&t, alpha](CVertexBuffer& e) {
      e.setTexture("Tex", t.b.slot), proj(e);
      e.setFloat("ALPHA", alpha);
    };
  };
  // Blur: "Tex" at four coordinate sets.
  Mesh four;
  four.mask = VB_POSITION | VB_COLOR | VB_FORMAT10;
  const float blur_sets[4][2] = {{0.1f, 0.2f}, {0.2f, 0.1f}, {0.15f, 0.05f}, {0.05f, 0.15f}};
  memcpy(four.sets, blur_sets, sizeof blur_sets);
  V4 blurred = {0, 0, 0, 0};
  for (auto& s : blur_sets) blurred = add(blurred, t.ramp.at(s[0], s[1]));
  // Bump: Colors, Bump, Vectors, Tex at the sets 0 to 3.
  Mesh bump_quad = four;
  bump_quad.colour = CRGBA{0.5f, 0.75f, 1.0f, 0.75f};
  const float k = dot(signed3(t.bump.at(0, 0)), signed3(t.vectors.at(0, 0)));
  const V4 bumped = rgb(scale(mul(mul(t.dark.at(0, 0), a), v4(bump_quad.colour)), 2 * k), 0.75f);
  // Specular: "Vectors" (the ramp) at set 1 moved by 0.15 (2 Bump - 1).xy.
  Mesh spec_quad = two;
  spec_quad.colour = bump_quad.colour;
  spec_quad.sets[1][0] = 0.4f, spec_quad.sets[1][1] = 0.6f;
  const CVector shift = signed3(t.bump.at(0, 0));
  const V4 shifted = rgb(t.ramp.at(0.4f + 0.15f * shift.x, 0.6f + 0.15f * shift.y), 0.75f);
  return {
      {"QUADS", &effect_hll_quads, screen, quads(t.a.slot), {centre(mul(a, diffuse()))}},
      {"QUADS second", &effect_hll_quads_snd, screen, quads(t.a.slot), {centre(mul(a, diffuse()))}},
      {"QUADSBLEND", &effect_hll_quads_blend, screen, quads(t.b.slot), {centre(rgb(mul(b, diffuse()), 1))}},
      {"QUADSAT kept", &effect_hll_quads_alphatest, screen, quads_at(0.4f), {centre(mul(b, diffuse()))}},
      {"QUADSAT discarded", &effect_hll_quads_alphatest, screen, quads_at(0.6f), {centre(kBackground)}},
      {"QUAD2", &effect_hll_quad2, two,
       [&t](CVertexBuffer& e) { e.setTexture("Tex", t.a.slot), e.setTexture("Tex2", t.b.slot), proj(e); },
       {centre(mul(mul(a, b), diffuse()))}},
      {"QUADBLUR", &effect_hll_quadblur, four,
       [&t](CVertexBuffer& e) { e.setTexture("Tex", t.ramp.slot), proj(e); },
       {centre(rgb(mul(blurred, diffuse()), 1))}},
      {"QUADBUMP", &effect_hll_quadbump, bump_quad,
       [&t](CVertexBuffer& e) {
         e.setTexture("Colors", t.a.slot), e.setTexture("Bump", t.bump.slot);
         e.setTexture("Vectors", t.vectors.slot), e.setTexture("Tex", t.dark.slot), proj(e);
       },
       {centre(bumped)}},
      {"QUADSPEC", &effect_hll_quadspec, spec_quad,
       [&t](CVertexBuffer& e) { e.setTexture("Bump", t.bump.slot), e.setTexture("Vectors", t.ramp.slot), proj(e); },
       {centre(shifted)}},
  };
}

// The glow sum of one pixel with coordinates (u, v), on the ramp.
V4 glow(const V4& p, float u, float v, bool squared) {
  V4 result = {0, 0, 0, 0};
  int step = 0;
  for (float x = 0; x < 1; x += p[1], step++) {
    const float z = p[0] * step, w = z * p[3];
    const float du = u * (1 - z), dv = v * (1 - w);
    const float at[4][2] = {{du + z, dv + w}, {du, dv + w}, {du + z, dv}, {du, dv}};
    V4 c = {0, 0, 0, 0};
    for (auto& q : at) {
      V4 texel = tex().ramp.at(q[0], q[1]);
      c = add(c, squared ? mul(texel, texel) : texel);
    }
    result = add(result, scale(c, p[2] * (1 - x)));
  }
  return rgb(result, 1);
}

std::vector<Case> glow_cases() {
  Mesh m;
  m.sets[0][0] = 0.4f, m.sets[0][1] = 0.6f;
  const V4 p = {0.1f, 0.25f, 0.05f, 0.5f};
  auto params = [p](CVertexBuffer& e) {
    e.setTexture("Tex", tex().ramp.slot), proj(e);
    vec(e, "PARAM", p[0], p[1], p[2], p[3]);
    e.setFloat("ALPHA", 0.5f);
  };
  return {
      {"QUADGLOW", &effect_hll_quadglow, m, params, {centre(glow(p, 0.4f, 0.6f, false))}},
      {"QUADGLOW2", &effect_hll_quadglow2, m, params, {centre(glow(p, 0.4f, 0.6f, true))}},
  };
}

std::vector<Case> multi_cases() {
  Textures& t = tex();
  Mesh two;
  two.mask = VB_POSITION | VB_COLOR | VB_TEX0 | VB_TEX1;
  const V4 c1 = t.a.at(0, 0), c2 = t.c.at(0, 0), d = diffuse();
  auto params = [&t](float alpha) {
    return [&t, alpha](CVertexBuffer& e) {
      e.setTexture("Tex1", t.a.slot), e.setTexture("Tex2", t.c.slot), model(e);
      e.setFloat("ALPHA", alpha);
    };
  };
  const V4 m00 = {c1[0] * c2[0] * d[0], c1[1] * c2[1] * d[1], c1[2] * c2[2] * d[2], c1[3] * c2[3]};
  const V4 m01 = sat(add(mul(c1, d), c2)), m10 = sat(mul(add(c1, d), c2)), m11 = sat(add(add(c1, d), c2));
  return {
      {"MULTI00", &effect_hll_multi00, two, params(0), {centre(m00)}},
      {"MULTI00AT", &effect_hll_multi00_at, two, params(0.4f), {centre(mul(mul(c1, c2), d))}},
      {"MULTI00AT discarded", &effect_hll_multi00_at, two, params(0.6f), {centre(kBackground)}},
      {"MULTI01", &effect_hll_multi01, two, params(0), {centre(m01)}},
      {"MULTI01AT", &effect_hll_multi01_at, two, params(0.5f), {centre(m01)}},
      {"MULTI10", &effect_hll_multi10, two, params(0), {centre(m10)}},
      {"MULTI10AT", &effect_hll_multi10_at, two, params(0.4f), {centre(m10)}},
      {"MULTI10AT discarded", &effect_hll_multi10_at, two, params(1.5f), {centre(kBackground)}},
      {"MULTI11", &effect_hll_multi11, two, params(0), {centre(m11)}},
      {"MULTI11AT", &effect_hll_multi11_at, two, params(0.5f), {centre(m11)}},
  };
}

// ----- lit meshes

struct Light {
  CVector at;
  CRGBA colour;
};

// Light 1 in front, light 2 to the side, light 3 behind (its negative term
// is dropped), the others black.
const Light kLights[8] = {
    {kCentre + CVector{0, 0, -1}, {0.5f, 0.25f, 0.125f, 0.5f}},
    {kCentre + CVector{1, 0, -1}, {0.25f, 0.5f, 0.25f, 0.3f}},
    {kCentre + CVector{0, 0, 1}, {1, 1, 1, 1}},
    {kCentre + CVector{0, 1, 0}, {0, 0, 0, 0}},
    {kCentre + CVector{0, -1, 0}, {0, 0, 0, 0}},
    {kCentre + CVector{1, 1, 1}, {0, 0, 0, 0}},
    {kCentre + CVector{-1, 1, 1}, {0, 0, 0, 0}},
    {kCentre + CVector{1, -1, 1}, {0, 0, 0, 0}},
};
const CVector kCamera = kCentre + CVector{0.5f, 0, -2};
const V4 kAmbient = {0.1f, 0.1f, 0.1f, 0.0f};
constexpr float kPower = 2.0f;

void lit_set(CVertexBuffer& e) {
  world(e);
  e.setTexture("Tex", tex().b.slot);
  char name[16];
  for (int i = 0; i < 8; i++) {
    snprintf(name, sizeof name, "LIGHT%d", i + 1);
    point(e, name, kLights[i].at);
    snprintf(name, sizeof name, "COUL%d", i + 1);
    const CRGBA& c = kLights[i].colour;
    e.setRGBA(name, c.r, c.g, c.b, c.a);
  }
  vec(e, "AMBIENT", kAmbient[0], kAmbient[1], kAmbient[2], kAmbient[3]);
  point(e, "CAMERA", kCamera);
  vec(e, "POWER", kPower);
  vec(e, "Interpolant", 0.5f);
}

// The lit colour at kCentre for the normal n: the texture times the lights,
// plus the specular sum raised per light (each) or once (!each).
V4 lit(const CVector& n, bool specular, bool each) {
  V4 d = {0, 0, 0, 0};
  for (const Light& l : kLights) {
    const float k = dot(n, unit(l.at - kCentre));
    d = add(d, vmax(scale(v4(l.colour), k), {0, 0, 0, 0}));
  }
  d = sat(vmax(d, kAmbient));
  const V4 t = tex().b.at(0, 0);
  V4 out = {t[0] * d[0], t[1] * d[1], t[2] * d[2], t[3]};
  if (!specular) return out;
  const CVector r = unit(n + n + unit(kCamera - kCentre));
  float s = 0;
  for (const Light& l : kLights) {
    const float term = std::fmax(dot(r, unit(l.at - kCentre)) * l.colour.a, 0.0f);
    s += each ? std::pow(term, kPower) : term;
  }
  if (!each) s = std::pow(s, kPower);
  s = sat(s);
  return {out[0] + s, out[1] + s, out[2] + s, out[3]};
}

std::vector<Case> lit_cases() {
  Mesh w;
  w.shape = Shape::World;
  w.mask = VB_POSITION | VB_NORMAL | VB_TEX0;
  w.normal = CVector{0.6f, 0, -0.8f};
  Mesh m = w;
  m.shape = Shape::Morph;
  m.normal = CVector{0.8f, 0, -0.6f};
  m.normal2 = CVector{0.4f, 0, -1.0f};  // mid-point (0.6, 0, -0.8)
  const CVector n = w.normal;
  auto alpha = [](float a) {
    return [a](CVertexBuffer& e) { lit_set(e), e.setFloat("ALPHA", a); };
  };
  return {
      {"TNL", &effect_hll_TNL, w, lit_set, {centre(lit(n, false, false))}},
      {"TNL ALPHA", &effect_hll_TNL_alphatest, w, alpha(0.4f), {centre(lit(n, false, false))}},
      {"TNL ALPHA discarded", &effect_hll_TNL_alphatest, w, alpha(0.6f), {centre(kBackground)}},
      {"TNL SPECULAR", &effect_hll_TNL_specular, w, lit_set, {centre(sat(lit(n, true, true)))}},
      {"TNL SPECULAR_ALPHA", &effect_hll_TNL_specular_alphatest, w, alpha(0.4f),
       {centre(sat(lit(n, true, true)))}},
      {"TNL MORPH", &effect_hll_TNL_morph, m, lit_set, {centre(lit(n, false, false))}},
      {"TNL MORPH AT", &effect_hll_TNL_morph_alphatest, m, alpha(0.6f), {centre(kBackground)}},
      {"TNL SPECULAR MORPH", &effect_hll_TNL_specular_morph, m, lit_set, {centre(sat(lit(n, true, false)))}},
      {"TNL SPECULAR MORPH AT", &effect_hll_TNL_specular_morph_alphatest, m, alpha(0.4f),
       {centre(sat(lit(n, true, false)))}},
  };
}

// ----- shadow volumes: where the extruded quad lands

std::vector<Case> stencil_cases() {
  Mesh left;
  left.shape = Shape::Left;
  left.mask = VB_POSITION | VB_NORMAL | VB_TEX0;
  left.normal = CVector{-1, 0, 0};
  left.sets[0][0] = 1.0f;  // extruded by all of VAR.x
  Mesh morph = left;
  morph.shape = Shape::LeftMorph;
  morph.normal2 = morph.normal;
  // The light far to the left: every vertex moves right by VAR.x.
  auto params = [](float threshold, float near) {
    return [threshold, near](CVertexBuffer& e) {
      e.setMatrix("WORLD", identity());
      e.setMatrix("VIEWPROJ", identity());
      e.setMatrix("VIEW", identity());
      e.setMatrix("PROJNEARPLANE", translation(0, 0.5f, 0));
      point(e, "Light", CVector{-1000, 0, 0.5f});
      vec(e, "VAR", 1.0f, threshold, near);
      vec(e, "Interpolant", 0.5f);
    };
  };
  const V4 white = {1, 1, 1, kNone};
  const Probe stays{4, 16, white}, moved{20, 16, white}, left_empty{4, 16, kBackground};
  const Probe right_empty{20, 16, kBackground}, raised{20, 8, white};
  return {
      {"STENCIL SIMPLE", &effect_hll_stencil_simple, left, params(0, 0), {left_empty, moved}},
      {"STENCIL SIMPLE facing", &effect_hll_stencil_simple, left, params(-2, 0), {stays, right_empty}},
      {"STENCIL SIMPLE MORPH", &effect_hll_stencil_simple_morph, morph, params(0, 0), {left_empty, moved}},
      {"STENCIL ALTERNATIVE", &effect_hll_stencil_alternative, left, params(0, 0.4f), {left_empty, moved}},
      {"STENCIL ALTERNATIVE near", &effect_hll_stencil_alternative, left, params(0, 0.6f),
       {right_empty, raised}},
      {"STENCIL ALTERNATIVE MORPH near", &effect_hll_stencil_alternative_morph, morph, params(0, 0.6f),
       {right_empty, raised}},
  };
}

// ----- environment maps

const CVector kEnvNormal{0.48f, 0.6f, -0.64f};
const CVector kVecLight{0, 0, 1}, kVecLight2{0.5f, 0, 0};
constexpr float kFactorY = 0.5f;

void env_set(CVertexBuffer& e, int surface) {
  world(e);
  e.setMatrix("MATLIGHT", identity());
  point(e, "CAMERA", kCamera);
  vec(e, "VECLIGHT", kVecLight.x, kVecLight.y, kVecLight.z);
  vec(e, "VECLIGHT2", kVecLight2.x, kVecLight2.y, kVecLight2.z);
  vec(e, "AMBIENT", 0.7f, 0.0f, 0.0f, 0.0f);
  vec(e, "FactorMap", 1.0f, kFactorY);
  vec(e, "Interpolant", 0.5f);
  e.setTexture("Env", tex().ramp.slot);
  e.setTexture("Tex", surface);
}

V4 env_coordinates(const CVector& m) { return {0.5f + 0.5f * m.x, 0.5f + 0.5f * kFactorY * m.y, 0, 0}; }

V4 envmap1(V4 surface) {
  const CVector n = kEnvNormal * -1.0f;
  const float d = sat(dot(n, kVecLight));
  const V4 st = env_coordinates(n);
  const V4 env = tex().ramp.at(st[0], st[1]);
  return {env[0] * d + surface[0], env[1] * d + surface[1], env[2] * d + surface[2], surface[3]};
}

V4 envmap2(V4 surface) {
  const CVector n = kEnvNormal * -1.0f;
  const float sum = std::fmin(dot(n, kVecLight) + dot(n, kVecLight2), 1.0f);
  const V4 d = sat(vmax({sum, sum, sum, sum}, {0.7f, 0, 0, 0}));
  const CVector v = unit(unit(kCentre - kCamera) + n + n) * -1.0f;
  const V4 st = env_coordinates(v);
  const V4 env = tex().ramp.at(st[0], st[1]);
  return {surface[0] + env[0] * d[0], surface[1] + env[1] * d[1], surface[2] + env[2] * d[2], surface[3]};
}

std::vector<Case> env_cases() {
  Textures& t = tex();
  Mesh w;
  w.shape = Shape::World;
  w.mask = VB_POSITION | VB_NORMAL | VB_TEX0;
  w.normal = kEnvNormal;
  Mesh m = w;
  m.shape = Shape::Morph;
  m.normal = kEnvNormal + CVector{0.2f, 0, 0};
  m.normal2 = kEnvNormal - CVector{0.2f, 0, 0};
  auto with = [](int surface) { return [surface](CVertexBuffer& e) { env_set(e, surface); }; };
  const V4 dark = t.dark.at(0, 0);
  return {
      {"ENVMAP 1", &effect_hll_envmap1, w, with(t.dark.slot), {centre(sat(envmap1(dark)))}},
      {"ENVMAP 1 discarded", &effect_hll_envmap1, w, with(t.low.slot), {centre(kBackground)}},
      {"ENVMAP 1 MORPH", &effect_hll_envmap1_morph, m, with(t.dark.slot), {centre(sat(envmap1(dark)))}},
      {"ENVMAP 2", &effect_hll_envmap2, w, with(t.dark.slot), {centre(sat(envmap2(dark)))}},
      {"ENVMAP 2 discarded", &effect_hll_envmap2, w, with(t.low.slot), {centre(kBackground)}},
      {"ENVMAP 2 MORPH", &effect_hll_envmap2_morph, m, with(t.dark.slot), {centre(sat(envmap2(dark)))}},
  };
}

// ----- lightmapped bump mapping

const CVector kFadeLight[3] = {kCentre + CVector{0, 0, -2}, kCentre + CVector{1, 0, 0}, kCentre + CVector{0, 3, 0}};
const V4 kFadeVar[3] = {{0.5f, 0.25f, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 0}};
const CVector kEye = kCentre + CVector{0.3f, 0.4f, -1.5f};

void bump_set(CVertexBuffer& e) {
  Textures& t = tex();
  world(e);
  e.setTexture("tex", t.ramp.slot), e.setTexture("lightmap", t.a.slot);
  e.setTexture("vectors", t.vectors.slot), e.setTexture("bump", t.bump.slot);
  e.setTexture("displace", t.a.slot), e.setTexture("horizon", t.horizon.slot);
  char name[16];
  for (int i = 0; i < 3; i++) {
    snprintf(name, sizeof name, "vecLight%d", i + 1);
    point(e, name, kFadeLight[i]);
    snprintf(name, sizeof name, "vecVar%d", i + 1);
    vec(e, name, kFadeVar[i][0], kFadeVar[i][1], kFadeVar[i][2], kFadeVar[i][3]);
  }
  point(e, "Eye", kEye);
}

V4 fade() {
  V4 d = {1, 1, 1, 1};
  for (int i = 0; i < 3; i++) {
    const CVector l = kFadeLight[i] - kCentre;
    const float len = std::sqrt(dot(l, l));
    if (len > 0) d = add(d, scale(kFadeVar[i], -1 / len));
  }
  return sat(d);
}

constexpr float kBumpU = 1.3f, kBumpV = 2.6f;  // fractional parts 0.3 and 0.6

V4 bump_mapping(bool faded) {
  Textures& t = tex();
  const float k = dot(signed3(t.bump.at(0, 0)), signed3(t.vectors.at(0, 0)));
  V4 c = mul(t.ramp.at(0.3f, 0.6f), t.a.at(0, 0));
  c = rgb(scale(c, 2 * k), kNone);
  return faded ? rgb(mul(c, fade()), kNone) : c;
}

// The displacement effect's colour, step by step as its pixel stage works.
V4 displacement(const float set3[2]) {
  Textures& t = tex();
  const CVector n = CVector{0.6f, 0, -0.8f};
  const CVector v = unit(kEye - kCentre);
  CVector tangent{-n.z, 0, n.x};
  if (1 - std::fabs(n.y) < 0.025f) tangent = CVector{n.y, -n.x, 0};
  const CVector b = cross(n, tangent);
  const float view[2] = {dot(v, tangent) * set3[0], dot(v, b) * set3[1]};
  const float d = 0.04f * (2 * t.a.at(0, 0)[3] - 1);
  float u0 = 0.3f + d * view[0], v0 = 0.6f - d * view[1];
  u0 -= std::floor(u0), v0 -= std::floor(v0);
  const V4 c = mul(mul(t.ramp.at(u0, v0), t.a.at(0, 0)), fade());
  const CVector bs = signed3(t.bump.at(0, 0)), vs = signed3(t.vectors.at(0, 0));
  const float k = dot(bs, vs);
  const CVector q = bs - vs * 0.5f;
  float s = sat(set3[0] * q.x + set3[1] * q.y);
  s *= s;
  V4 out = rgb(scale(c, 2 * k), c[3]);
  for (int i = 0; i < 3; i++) out[i] += out[i] * s;
  const V4 h = t.horizon.at(0, 0);
  const float l[4] = {vs.x, vs.y, -vs.x, -vs.y};
  float f = 0;
  for (int i = 0; i < 4; i++) f += l[i] - h[i] >= 0 ? 1.0f : 0.0f;
  f *= 0.5f;
  for (int i = 0; i < 3; i++) out[i] *= 1 - f;
  return sat(out);
}

std::vector<Case> bump_cases() {
  Mesh m;
  m.shape = Shape::World;
  m.mask = VB_POSITION | VB_COLOR | VB_TEX0 | VB_TEX1 | VB_TEX2;
  m.sets[0][0] = kBumpU, m.sets[0][1] = kBumpV;
  Mesh d = m;
  d.mask = VB_POSITION | VB_COLOR | VB_NORMAL | VB_TEX0 | VB_TEX1 | VB_TEX2 | VB_TEX3;
  d.normal = CVector{0.6f, 0, -0.8f};
  d.sets[3][0] = 0.75f, d.sets[3][1] = 0.25f;
  const V4 black = {0, 0, 0, 1};
  return {
      {"BUMP MAPPING", &effect_hll_bump_mapping, m, bump_set, {centre(bump_mapping(false))}},
      {"BUMP MAPPING ANIMATED", &effect_hll_bump_mapping_anim, m, bump_set, {centre(bump_mapping(true))}},
      {"BUMP MAPPING DISPLACE", &effect_hll_bump_mapping_displacement, d, bump_set,
       {centre(displacement(d.sets[3]))}},
      {"BUMP MAPPING STENCIL", &effect_hll_bump_mapping_s, m, world, {centre(black)}},
      {"BUMP MAPPING DISPLACE STENCIL", &effect_hll_bump_mapping_displacement_s, d, world, {centre(black)}},
  };
}

// ----- point splats: a 16 x 16 square around the screen centre

std::vector<Case> point_cases() {
  Mesh m;
  m.shape = Shape::Splat;
  auto params = [](int texture) {
    return [texture](CVertexBuffer& e) {
      e.setMatrix("MODEL", identity());
      e.setMatrix("WORLDVIEW", identity());
      vec(e, "PSIZE", 0.5f, 0.5f);  // over the depth 0.5: one clip unit
      e.setTexture("Tex", texture);
    };
  };
  const Probe inside = centre(diffuse()), outside{4, 16, kBackground}, edge{23, 16, diffuse()};
  return {
      {"POINT CLOUDS", &effect_hll_point_cloud, m, params(tex().a.slot), {inside, outside, edge}},
      {"POINT CLOUDS transparent", &effect_hll_point_cloud, m, params(tex().low.slot), {centre(kBackground)}},
  };
}

// ---------------------------------------------------------------- drawing

class BuiltinEffects : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (!IsSkipped()) tex().make();
  }
  void TearDown() override {
    if (!IsSkipped()) tex().release();
  }
  static std::vector<uint8_t> draw(const Case& c) {
    SetBUILTINVertexBuffer(c.effect);
    CVertexBuffer vb;
    build(vb, c.mesh);
    c.parameters(*c.effect);
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 0);
    Render.SetParams(PARAM_DEPTH, 0);
    Render.SetParams(PARAM_BLEND, 0);
    Render.SetParams(PARAM_CULL, 0);
    MTLDrawPrimitives(vb.Sync(), c.effect->Sync());
    IMAGE_DATAS img;
    Render.GetScreenRAW(&img);
    std::vector<uint8_t> pixels(img.data, img.data + size_t(img.width) * size_t(img.height) * 4);
    free(img.data);
    Render.END();
    Render.FlipDoubleBuffer();
    vb.Release();
    return pixels;
  }

  static void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::vector<uint8_t> pixels = draw(c);
      ASSERT_TRUE(c.effect->Type & VB_EFFECT);
      for (const Probe& p : c.probes) {
        const uint8_t* got = &pixels[size_t(p.y * kApiW + p.x) * 4];
        for (int k = 0; k < 4; k++) {
          if (p.want[k] == kNone) continue;
          EXPECT_NEAR(got[k], sat(p.want[k]) * 255, 3.0) << "pixel " << p.x << "," << p.y << " channel " << k;
        }
      }
    }
  }
};

}  // namespace

TEST_F(BuiltinEffects, EveryTextTranslatesConvertsAndCompiles) {
  int rows = 0;
  for (const BuiltinEffect* row = BUILTIN; row->effect; row++, rows++) {
    SCOPED_TRACE(row->name);
    if (row->setup) {
      EXPECT_TRUE(row->effect->Type & VB_EFFECT) << "compiled by the set-up";
    }
    SetBUILTINVertexBuffer(row->effect);
    ASSERT_TRUE(row->effect->Type & VB_EFFECT);
    ASSERT_NE(row->effect->Program, nullptr);
    EXPECT_TRUE(row->effect->Program->translated);
    // None would fail under STRICTSHADER.
    EXPECT_FALSE(row->effect->Program->error_obsolete) << row->effect->Program->error_unknown_name;
    EXPECT_GE(row->effect->mtl.effect_slot, 0);
    EXPECT_EQ(row->effect->Program->get_pass_count(), 1);
  }
  EXPECT_EQ(rows, BUILTIN_COUNT);
}

// A lit mesh drawn without an effect of its own picks "TNL": the first draw
// compiles it, the second uses the same program and GPU effect.
TEST_F(BuiltinEffects, DrawingCompilesAnOnDemandEffectOnce) {
  Mesh m;
  m.shape = Shape::World;
  m.mask = VB_POSITION | VB_NORMAL | VB_TEX0;
  CVertexBuffer vb;
  build(vb, m);
  const uint8_t lighting = Render.LightingEnabled, specular = Render.SpecularEnabled;
  Render.LightingEnabled = 1;
  Render.SpecularEnabled = 0;
  Render.BEGIN();
  Render.SetEffect(nullptr);
  Render.SetVertexBuffer(&vb);
  Render.DrawVertexBuffer();
  ASSERT_TRUE(effect_hll_TNL.Type & VB_EFFECT);
  CVertexProgram* program = effect_hll_TNL.Program;
  const int slot = effect_hll_TNL.mtl.effect_slot;
  Render.SetVertexBuffer(&vb);
  Render.DrawVertexBuffer();
  EXPECT_EQ(effect_hll_TNL.Program, program);
  EXPECT_EQ(effect_hll_TNL.mtl.effect_slot, slot);
  Render.END();
  Render.FlipDoubleBuffer();
  Render.LightingEnabled = lighting;
  Render.SpecularEnabled = specular;
  vb.Release();
}

TEST_F(BuiltinEffects, OrdinaryBuffersAreLeftAlone) {
  CVertexBuffer vb;
  vb.Type = VB_POSITION | VB_COLOR;
  vb.Init(3, 3);
  SetBUILTINVertexBuffer(&vb);
  SetBUILTINVertexBuffer(nullptr);
  EXPECT_EQ(vb.Program, nullptr);
  EXPECT_EQ(vb.Type, uint32_t(VB_POSITION | VB_COLOR));
  vb.Release();
}

TEST_F(BuiltinEffects, MeshesDrawTheirFormula) { run(diffuse_cases()); }
TEST_F(BuiltinEffects, QuadsDrawTheirFormula) { run(quad_cases()); }
TEST_F(BuiltinEffects, GlowsDrawTheirFormula) { run(glow_cases()); }
TEST_F(BuiltinEffects, TwoTextureBlendsDrawTheirFormula) { run(multi_cases()); }
TEST_F(BuiltinEffects, LitMeshesDrawTheirFormula) { run(lit_cases()); }
TEST_F(BuiltinEffects, ShadowVolumesExtrudeAwayFromTheLight) { run(stencil_cases()); }
TEST_F(BuiltinEffects, EnvironmentMapsDrawTheirFormula) { run(env_cases()); }
TEST_F(BuiltinEffects, BumpMappingDrawsItsFormula) { run(bump_cases()); }
TEST_F(BuiltinEffects, PointSplatsCoverTheirSquare) { run(point_cases()); }

// ---------------------------------------------------------------- the set-up

TEST_F(ApiTest, SetUpMakesTheBatchBuffersAndTheWhiteTexture) {
  const CVertexBuffer& q = Render.QuadBatch;
  ASSERT_EQ(q.nIndicesMax, 3072);
  EXPECT_EQ(q.nVerticesMax, 2048);
  bool quads_ok = true;
  for (int k = 0; k < 512; k++) {
    const uint32_t want[6] = {uint32_t(4 * k), uint32_t(4 * k + 1), uint32_t(4 * k + 2),
                              uint32_t(4 * k), uint32_t(4 * k + 2), uint32_t(4 * k + 3)};
    quads_ok = quads_ok && memcmp(&q.Indices[6 * k], want, sizeof want) == 0;
  }
  EXPECT_TRUE(quads_ok);
  EXPECT_EQ(memcmp(Render.OverQuadBatch.Indices, q.Indices, 3072 * 4), 0);
  struct Buffer {
    const CVertexBuffer* vb;
    uint32_t type;
    int vertices, indices, format;
  } buffers[] = {
      {&Render.QuadBatch, 0x4000087, 2048, 3072, 3},    {&Render.OverQuadBatch, 0x40004c7, 2048, 3072, 7},
      {&Render.TriMappedBuffer, 0x4000087, 4, 6, 3},    {&Render.TriFlatBuffer, 0x4000003, 4, 6, 2},
      {&Render.TexturedQuad, 0x40000c7, 4, 6, 4},       {&Render.ScreenQuad, 0x6000000, 4, 6, 10},
      {&Render.LineBatch2D, 0x4000003, 512, 3, 2},      {&Render.LineBatch3D, 0x4000003, 512, 3, 2},
      {&Render.PlaneShadowBuffer, 0x83, 20000, 20000, 2}, {&Render.ProjectionBuffer, 0x87, 20000, 20000, 3},
      {&Render.ShadowVolumeBuffer, 3, 20000, 20000, 2},
  };
  for (const Buffer& b : buffers) {
    EXPECT_EQ(b.vb->Type, b.type);
    EXPECT_EQ(b.vb->nVerticesMax, b.vertices);
    EXPECT_EQ(b.vb->nIndicesMax, b.indices);
    EXPECT_EQ(b.vb->Format, b.format) << std::hex << b.type;
  }
  for (const CVertexBuffer* four : {&Render.TriMappedBuffer, &Render.TexturedQuad, &Render.ScreenQuad}) {
    const uint32_t want[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(memcmp(four->Indices, want, sizeof want), 0);
  }
  EXPECT_EQ(Render.ProjectionTarget, &Render.ProjectionBuffer);

  // The white texture came first: a scene texture gets another GPU id.
  ASSERT_GE(Render.WhiteTexture, 0);
  std::vector<uint8_t> grey(4 * 4 * 4, 100);
  const int n = Render.AddTexture(4, 4, grey.data(), 4, 4, 0);
  ASSERT_GE(n, 0);
  EXPECT_NE(Render.Textures->get(n)->Id, Render.WhiteTexture);
  int ww = 0, wh = 0;
  uint8_t* p = MTLGetRawTexture(Render.WhiteTexture, 0, &ww, &wh);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ww * wh, 16 * 16);
  std::vector<uint8_t> white(p, p + size_t(ww) * size_t(wh) * 4);
  free(p);
  EXPECT_EQ(std::count(white.begin(), white.end(), uint8_t(255)), ptrdiff_t(white.size()));
  Render.FreeTexture(n);
}

// Each holder carries the unit cube: 8 corners at +-0.5, 12 triangles.
TEST_F(ApiTest, EffectHoldersCarryTheUnitCube) {
  const CVertexBuffer& h = effect_hll_quads;
  EXPECT_EQ(h.nVertices, 8);
  EXPECT_EQ(h.nIndices, 36);
  for (int i = 0; i < 3 * h.nVertices; i++) EXPECT_FLOAT_EQ(std::fabs(h.Positions[i]), 0.5f) << i;
}

// MiscFree gives back every buffer, effect and the white texture; a second
// set-up makes them again.
TEST_F(ApiTest, MiscFreeReleasesWhatTheSetUpMade) {
  SetBUILTINVertexBuffer(&effect_hll_TNL);
  Render.MiscFree();
  for (const BuiltinEffect* row = BUILTIN; row->effect; row++) {
    EXPECT_EQ(row->effect->Program, nullptr) << row->name;
    EXPECT_EQ(row->effect->Type, 0u) << row->name;
  }
  for (const CVertexBuffer* vb : {&Render.QuadBatch, &Render.OverQuadBatch, &Render.ScreenQuad,
                                  &Render.LineBatch2D, &Render.ProjectionBuffer, &Render.ShadowVolumeBuffer})
    EXPECT_EQ(vb->Initialised, 0);
  EXPECT_EQ(Render.QuadCount, 0);
  EXPECT_EQ(Render.WhiteTexture, -1);
  Render.Misc();
  EXPECT_TRUE(effect_hll_quads.Type & VB_EFFECT);
  EXPECT_FALSE(effect_hll_TNL.Type & VB_EFFECT) << "compiled again only on use";
  EXPECT_EQ(Render.QuadBatch.nIndicesMax, 3072);
  EXPECT_GE(Render.WhiteTexture, 0);
}
