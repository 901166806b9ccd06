// Full-rectangle screen passes (four-tap blur, bump, specular): one quad in
// viewport-centred pixels drawn through a built-in overlay effect; and the
// device queries.
#include "foundation/checked.h"
#include "render/api/api.h"
#include "render/api/builtin_effects.h"

int G_Dot3 = 0;
int G_PS = 0;

namespace {

struct Extent {
  float u = 1.0f, v = 1.0f;
};

void set_coords(CVertexBuffer* q, int set, int i, float u, float v) {
  switch (set) {
    case 0: q->SetTexCoo(i, u, v); break;
    case 1: q->SetTexCoo2(i, u, v); break;
    case 2: q->SetTexCoo3(i, u, v); break;
    default: q->SetTexCoo4(i, u, v); break;
  }
}

// Corners of a coordinate set from (u0, v0) to (u1, v1), in the quad's order.
void set_rectangle(CVertexBuffer* q, int set, float u0, float v0, float u1, float v1) {
  set_coords(q, set, 0, u0, v0);
  set_coords(q, set, 1, u1, v0);
  set_coords(q, set, 2, u1, v1);
  set_coords(q, set, 3, u0, v1);
}

}  // namespace

namespace screen_pass {

// Colour and corners of the quad, shifted so that (0, 0) is the viewport's
// centre, which is where Matrix2D puts the origin.
void fill(C3DAPIBASE& api, CVertexBuffer* q, float x, float y, float w, float h, const CRGBA& c) {
  const float x0 = x - api.ViewportMatrix.m[12], y0 = y - api.ViewportMatrix.m[13];
  const float px[4] = {x0, x0 + w, x0 + w, x0}, py[4] = {y0, y0, y0 + h, y0 + h};
  for (int i = 0; i < 4; i++) {
    q->SetColor(i, c.r, c.g, c.b, c.a);
    q->SetVertex(i, px[i], py[i], 0.5f);
  }
}

// The part of a texture that a screen-sized pass covers: all of it, or, with
// the bump and specular option on, the render size's share of a secondary
// surface.
Extent extent(const C3DAPIBASE& api, int t) {
  Extent e;
  if (api.getState(STATE_BUMP_SPECULAR_OPTION) == 0 || t >= 0) return e;
  const int k = -1 - t;
  if (!qor::in_range(k, API_SECONDARY) || api.SecondaryWidth[k] <= 0 || api.SecondaryHeight[k] <= 0)
    return e;
  e.u = float(api.RenderWidth) / float(api.SecondaryWidth[k]);
  e.v = float(api.RenderHeight) / float(api.SecondaryHeight[k]);
  return e;
}

void set_extent(CVertexBuffer* q, int set, const Extent& e) { set_rectangle(q, set, 0, 0, e.u, e.v); }

void bind(CVertexBuffer* e, const char* name, int t) { e->setTexture(name, BindableTexture(t)); }

// Uploads the quad and draws it with the effect, then puts the current
// buffer and effect back.
void draw(C3DAPIBASE& api, CVertexBuffer* q, CVertexBuffer* e) {
  q->UnlockVertices();
  e->setMatrix("PROJ", api.Matrix2D);
  CVertexBuffer* saved_vb = api.CurrentVertexBuffer;
  CVertexBuffer* saved_effect = api.CurrentEffect;
  api.SetEffect(e);
  api.SetVertexBuffer(q);
  api.DrawVertexBuffer();
  api.CurrentVertexBuffer = saved_vb;
  api.CurrentEffect = saved_effect;
}

}  // namespace screen_pass

void C3DAPIBASE::Blur(float x, float y, float w, float h, float d, float r, float g, float b, float a) {
  Blur(x, y, w, h, d, d, r, g, b, a);
}

void C3DAPIBASE::Blur(float x, float y, float w, float h, float du, float dv, float r, float g, float b,
                      float a) {
  CVertexBuffer* q = &ScreenQuad;
  screen_pass::fill(*this, q, x, y, w, h, {r, g, b, a});
  // Secondary surfaces are stored top row first like every other texture
  // (the back end renders with an upper-left origin), so a surface takes the
  // same coordinates as a texture; flipping v for it would show it upside down.
  set_rectangle(q, 0, du, dv, 1, 1);
  set_rectangle(q, 1, 0, dv, 1 - du, 1);
  set_rectangle(q, 2, du, 0, 1, 1 - dv);
  set_rectangle(q, 3, 0, 0, 1 - du, 1 - dv);
  CVertexBuffer* e = &effect_hll_quadblur;
  SetBUILTINVertexBuffer(e);
  screen_pass::bind(e, "Tex", StageTexture[0]);
  screen_pass::draw(*this, q, e);
}

void C3DAPIBASE::DoBump(float x, float y, float w, float h, int tex, int colors, int bump, int vectors,
                        float r, float g, float b, float a) {
  CVertexBuffer* q = &ScreenQuad;
  screen_pass::fill(*this, q, x, y, w, h, {r, g, b, a});
  const int sets[4] = {colors, bump, vectors, tex};
  for (int s = 0; s < 4; s++) screen_pass::set_extent(q, s, screen_pass::extent(*this, sets[s]));
  CVertexBuffer* e = &effect_hll_quadbump;
  SetBUILTINVertexBuffer(e);
  screen_pass::bind(e, "Colors", colors);
  screen_pass::bind(e, "Bump", bump);
  screen_pass::bind(e, "Vectors", vectors);
  screen_pass::bind(e, "Tex", tex);
  screen_pass::draw(*this, q, e);
}

void C3DAPIBASE::DoSpecular(float x, float y, float w, float h, int bump, int vectors, float r, float g,
                            float b, float a) {
  CVertexBuffer* q = &TexturedQuad;
  screen_pass::fill(*this, q, x, y, w, h, {r, g, b, a});
  screen_pass::set_extent(q, 0, screen_pass::extent(*this, bump));
  screen_pass::set_extent(q, 1, screen_pass::extent(*this, vectors));
  CVertexBuffer* e = &effect_hll_quadspec;
  SetBUILTINVertexBuffer(e);
  screen_pass::bind(e, "Bump", bump);
  screen_pass::bind(e, "Vectors", vectors);
  screen_pass::draw(*this, q, e);
}

int C3DAPIBASE::GetSurfaceActive() const {
  return ActiveSecondary == -1 ? API_SCREEN_TARGET : API_FIRST_SECONDARY + ActiveSecondary;
}

int C3DAPIBASE::CheckDevice(int what) const {
  switch (what) {
    case 1: return StencilAvailable != 0;
    case 2: return G_Multitexture != 0;
    case 3: return SecondaryEnabled != 0;
    case 4: return G_Dot3 != 0;
    case 5: return G_PS != 0;
    case 6: return getState(STATE_MAX_TEXTURE_SIDE) > 256;
    default: return 0;
  }
}
