// 2D and 3D line batches and the 2D quad batches: the operations that fill
// them, the two entries that draw them (Flush, UpdateLines), the over-class
// effect, and the one-off rectangles built on the same machinery.
#include "render/api/batch2d.h"

#include <cmath>
#include <cstring>

#include "render/api/builtin_effects.h"

namespace {

constexpr int kQuadsPerBatch = 512;
constexpr int kLineVertices = 512;
constexpr float kQuadDegree = 0.017453294f;

// Raises `Flushing` for the lifetime of the guard and then puts back what was
// there, so a nested draw of the API's own buffers cannot lower it early.
struct FlushingGuard {
  C3DAPIBASE& api;
  uint8_t was;
  explicit FlushingGuard(C3DAPIBASE& a) : api(a), was(a.Flushing) { api.Flushing = 1; }
  ~FlushingGuard() { api.Flushing = was; }
};

float centre_x(const C3DAPIBASE& api) { return api.ViewportMatrix.m[12]; }
float centre_y(const C3DAPIBASE& api) { return api.ViewportMatrix.m[13]; }

// Quads wholly outside the clip rectangle are dropped; the comparisons fail
// on NaN, which drops the quad as well.
bool inside_clip(const C3DAPIBASE& api, float left, float top, float right, float bottom) {
  return right >= float(api.ClipRect[0]) && bottom >= float(api.ClipRect[1]) &&
         left <= float(api.ClipRect[2]) && top <= float(api.ClipRect[3]);
}

// "Tex" of the quad effects: the lightmap page of stage 0 when one is set,
// else the texture of stage 0.
void bind_quad_texture(const C3DAPIBASE& api, CVertexBuffer& e) {
  if (api.StageLightmap[0] >= 0) e.setLightmap("Tex", api.StageLightmap[0]);
  else e.setTexture("Tex", BoundTextureNumber(api.StageTexture[0]));
}

void bind_over_class(const C3DAPIBASE& api, CVertexBuffer& e) {
  bind_quad_texture(api, e);
  e.setFloat("ALPHA", api.AlphaReference);
  e.setMatrix("PROJ", api.Matrix2D);
}

// The texture number "Tex" of the plain quad effect was last given, or
// RS_UNKNOWN for a lightmap page or a surface.
int32_t plain_quads_texture = RS_UNKNOWN;

// The built-in effect of plain batched quads, with its parameters bound.
CVertexBuffer* builtin_quad_effect(const C3DAPIBASE& api) {
  CVertexBuffer* e;
  if (api.AlphaTestEnabled) {
    e = &effect_hll_quads_alphatest;
    bind_quad_texture(api, *e);
    e->setFloat("ALPHA", api.AlphaReference);
  } else if (api.StageTexture[0] < 0) {
    e = &effect_hll_quads_snd;
    e->setTexture("Tex", BoundTextureNumber(api.StageTexture[0]));
  } else {
    e = api.getState(STATE_BLENDED_QUADS) == 0 ? &effect_hll_quads : &effect_hll_quads_blend;
    bind_quad_texture(api, *e);
    if (e == &effect_hll_quads) plain_quads_texture = api.StageLightmap[0] >= 0 ? RS_UNKNOWN : api.StageTexture[0];
  }
  e->setMatrix("PROJ", api.Matrix2D);
  return e;
}

// Uploads the first n quads of a batch and makes those the draw's range.
void upload_quads(CVertexBuffer& batch, int n) {
  batch.nVertices = 4 * n;
  batch.nIndices = 6 * n;
  batch.UnlockVertices();
}

void mark_white(CVertexBuffer& batch, int k);

// 2D lines through the plain quad effect, when that is the effect the quads
// draw with: a marked vertex draws its colour as the line effect does, and the
// program stays the quads' one.
bool draw_lines_as_quads(C3DAPIBASE& api, const CVertexBuffer& batch, int count) {
  CVertexBuffer& q = api.LineQuadBatch;
  if (!q.Initialised || api.AlphaTestEnabled || api.getState(STATE_BLENDED_QUADS) != 0 || count > 4 * 128)
    return false;
  memcpy(q.Positions, batch.Positions, size_t(count) * 3 * sizeof(float));
  memcpy(q.Colors, batch.Colors, size_t(count) * 4 * sizeof(float));
  for (int k = 0; k < (count + 3) / 4; k++) mark_white(q, k);
  q.nVertices = count;
  q.UnlockVertices();
  CVertexBuffer& e = effect_hll_quads;
  // The texture is never sampled: the quads' last one stays bound, a lightmap
  // page or a surface (which may be the target) gives way to none.
  if (plain_quads_texture < 0) {
    e.setTexture("Tex", RS_NO_TEXTURE);
    plain_quads_texture = RS_NO_TEXTURE;
  }
  e.setMatrix("PROJ", api.Matrix2D);
  api.DrawingLines = 1;
  DrawOwnBuffer(api, &q, &e);
  api.DrawingLines = 0;
  q.LockVertices();
  return true;
}

void draw_line_batch(C3DAPIBASE& api, CVertexBuffer& batch, int32_t& count, bool world) {
  if (count <= 0) return;
  if (!world && draw_lines_as_quads(api, batch, count)) {
    count = 0;
    return;
  }
  batch.nVertices = count;
  batch.UnlockVertices();
  CVertexBuffer& e = effect_hll_diffuse_nomap;
  if (world) e.setMatrixWorldViewProj("MODEL");
  else e.setMatrix("MODEL", api.Matrix2D);
  api.DrawingLines = 1;
  DrawOwnBuffer(api, &batch, &e);
  api.DrawingLines = 0;
  batch.LockVertices();
  count = 0;
}

// Appends one line to a batch and draws the batch once it is full.
void add_line(C3DAPIBASE& api, CVertexBuffer& batch, int32_t& count, const CVector& p1,
              const CVector& p2, const CRGBA& c1, const CRGBA& c2) {
  if (!api.DrawingEnabled) return;
  if (count < 0 || count > kLineVertices - 2) count = 0;  // never past the buffer
  const int n = count;
  batch.SetColor(n, c1.r, c1.g, c1.b, c1.a);
  batch.SetVertex(n, p1);
  batch.SetColor(n + 1, c2.r, c2.g, c2.b, c2.a);
  batch.SetVertex(n + 1, p2);
  count = n + 2;
  if (count >= kLineVertices) api.UpdateLines();
}

void add_line_2d(C3DAPIBASE& api, float x1, float y1, float z1, float x2, float y2, float z2,
                 const CRGBA& c1, const CRGBA& c2) {
  const float cx = centre_x(api), cy = centre_y(api);
  add_line(api, api.LineBatch2D, api.LineVertexCount2D, {x1 - cx, y1 - cy, z1}, {x2 - cx, y2 - cy, z2}, c1,
           c2);
}

// Over-class quads draw only through the over-class effect; without one the
// pending quads are discarded.
void flush_over_quads(C3DAPIBASE& api) {
  upload_quads(api.OverQuadBatch, api.OverQuadCount);
  if (CVertexBuffer* e = api.OverClassQuadEffect) {
    bind_over_class(api, *e);
    DrawOwnBuffer(api, &api.OverQuadBatch, e);
  }
  api.OverQuadBatch.LockVertices();
  api.OverQuadCount = 0;
}

void mark_white(CVertexBuffer& batch, int k) {
  float* tex = batch.TexCoo[0] + 8 * k;
  for (int i = 0; i < 8; i++) tex[i] = WHITE_QUAD_MARK;  // builtin_effects.h: how the effects read it
}

void flush_quads(C3DAPIBASE& api) {
  upload_quads(api.QuadBatch, api.QuadCount);
  CVertexBuffer* e = api.OverClassQuadEffect;
  if (e) bind_over_class(api, *e);
  else if (api.QuadMarkWhite) {
    // The batch's texture is bound, whichever white one is current.
    const int32_t current = api.StageTexture[0];
    api.StageTexture[0] = api.QuadBatchTexture;
    e = builtin_quad_effect(api);
    api.StageTexture[0] = current;
  } else {
    e = builtin_quad_effect(api);
  }
  api.QuadMarkWhite = 0;
  api.QuadBatchTexture = RS_UNKNOWN;
  api.QuadSegmentStart = 0;
  // Plain quads draw over everything; depth quads and over-class quads keep
  // the depth state in force.
  const bool plain = !api.OverClassQuadEffect && !api.QuadsKeepDepth;
  {
    FlushingGuard guard(api);
    if (plain) api.SetParams(PARAM_DEPTH, 0);
    DrawOwnBuffer(api, &api.QuadBatch, e);
    if (plain) api.SetParams(PARAM_DEPTH, 1);
  }
  api.QuadBatch.LockVertices();
  api.QuadCount = 0;
  api.QuadsKeepDepth = 0;
}

// Steps every batched quad takes before it is written: keep issue order with
// the over-class batch, draw pending lines (unless told not to), and start a
// new batch when this one is full or holds depth quads.
void add_quad(C3DAPIBASE& api, const QuadCorners& q, float z, bool update_lines) {
  // A shared batch takes only its own texture and white ones (stage 0 set
  // straight, as ReloadStates does, ends it).
  if (api.QuadMarkWhite && api.StageTexture[0] != api.QuadBatchTexture && !api.TextureIsWhite(api.StageTexture[0])) {
    api.Flush();
    if (api.QuadMarkWhite) return;  // a flush refused while one is drawing
  }
  if (api.OverQuadCount > 0) api.Flush();
  if (update_lines) api.UpdateLines();
  if (api.QuadsKeepDepth || api.QuadCount >= kQuadsPerBatch) api.Flush();
  if (api.QuadCount >= kQuadsPerBatch) return;  // a flush refused while one is drawing
  WriteQuad(api, api.QuadBatch, api.QuadCount, q, z);
  // While the batch is shared the current texture is its own or a white one.
  if (api.QuadMarkWhite && api.StageTexture[0] != api.QuadBatchTexture) mark_white(api.QuadBatch, api.QuadCount);
  api.QuadCount++;
  api.QuadsKeepDepth = 0;
}

void glow_through(C3DAPIBASE& api, CVertexBuffer& effect, float x, float y, float w, float h, float step,
                  int count, float intensity, float aspect) {
  CVertexBuffer* const kept = api.OverClassQuadEffect;
  const int32_t flip = api.QuadFlip;
  api.Flush();
  api.QuadFlip = 0;
  effect.setVector4("PARAM", {step, 1.0f / float(count), intensity, aspect});
  api.OverClassQuadEffect = &effect;
  api.Quad(x, y, w, h, 0, 0, 1, 1, 1, 1, 1, 1);
  api.Flush();
  api.OverClassQuadEffect = kept;
  api.QuadFlip = flip;
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

void QuadCorners::Rectangle(float x0, float y0, float w, float h) {
  x[0] = x[3] = x0;
  x[1] = x[2] = x0 + w;
  y[0] = y[1] = y0;
  y[2] = y[3] = y0 + h;
}

void QuadCorners::Rotated(float cx, float cy, float hw, float hh, float degrees) {
  const float s = sinf(degrees * kQuadDegree), c = cosf(degrees * kQuadDegree);
  const float dx[4] = {-hw, hw, hw, -hw}, dy[4] = {-hh, -hh, hh, hh};
  for (int i = 0; i < 4; i++) {
    x[i] = cx + c * dx[i] + s * dy[i];
    y[i] = cy - s * dx[i] + c * dy[i];
  }
}

void QuadCorners::Standard(float u1, float v1, float u2, float v2) {
  u[0] = u[3] = u1;
  u[1] = u[2] = u2;
  v[0] = v[1] = v1;
  v[2] = v[3] = v2;
}

void QuadCorners::Colour(float r, float g, float b, float a) {
  for (CRGBA& k : c) k = {r, g, b, a};
}

void WriteQuadShape(C3DAPIBASE& api, CVertexBuffer& batch, int k, const QuadCorners& q, float z) {
  const float dx = api.QuadOffset.x - centre_x(api), dy = api.QuadOffset.y - centre_y(api);
  float* pos = batch.Positions + 12 * k;
  float* tex = batch.TexCoo[0] + 8 * k;
  for (int i = 0; i < 4; i++) {
    pos[3 * i] = q.x[i] + dx;
    pos[3 * i + 1] = q.y[i] + dy;
    pos[3 * i + 2] = z;
    tex[2 * i] = q.u[i];
    tex[2 * i + 1] = q.v[i];
  }
}

void WriteQuad(C3DAPIBASE& api, CVertexBuffer& batch, int k, const QuadCorners& q, float z) {
  WriteQuadShape(api, batch, k, q, z);
  float* col = batch.Colors + 16 * k;
  for (int i = 0; i < 4; i++) {
    col[4 * i] = q.c[i].r;
    col[4 * i + 1] = q.c[i].g;
    col[4 * i + 2] = q.c[i].b;
    col[4 * i + 3] = q.c[i].a;
  }
}

void DrawOwnBuffer(C3DAPIBASE& api, CVertexBuffer* vb, CVertexBuffer* effect) {
  api.SettleQuadBatch();
  FlushingGuard guard(api);
  CVertexBuffer* const kept_vb = api.CurrentVertexBuffer;
  CVertexBuffer* const kept_effect = api.CurrentEffect;
  api.SetEffect(effect);
  api.SetVertexBuffer(vb);
  api.DrawVertexBuffer();
  api.CurrentVertexBuffer = kept_vb;
  api.CurrentEffect = kept_effect;
}

// ---------------------------------------------------------------- drawing the batches

bool C3DAPIBASE::TextureIsWhite(int n) const {
  const CTextureAPI* t = n >= 0 && Textures ? Textures->get(n) : nullptr;
  return t && t->White && t->Id >= 0;
}

// Only plain pending quads through the built-in quad effects, on a texture of
// the current container, share; the batch keeps one texture that is not white.
bool C3DAPIBASE::KeepQuadBatch(int t) {
  const int cur = StageTexture[0];
  // Lines still pending were added under `cur`: a flush now draws them first.
  if (QuadCount <= 0 || LineVertexCount2D > 0 || LineVertexCount3D > 0 || OverQuadCount > 0 ||
      OverClassQuadEffect || QuadsKeepDepth || Flushing || StageLightmap[0] >= 0 || cur < 0 || t < 0 || cur == t)
    return false;
  const bool cur_white = TextureIsWhite(cur), t_white = TextureIsWhite(t);
  if (!QuadMarkWhite) {
    if (cur_white != t_white) {
      // The pending quads are all of `cur`: white ones get the mark now.
      if (cur_white)
        for (int k = 0; k < QuadCount; k++) mark_white(QuadBatch, k);
      QuadMarkWhite = 1;
      QuadBatchTexture = cur_white ? t : cur;
    } else if (!cur_white) {
      return false;
    }  // else two white textures, which draw alike
    QuadSegmentStart = QuadCount;
    return true;
  }
  if (!t_white && t != QuadBatchTexture) return false;
  QuadSegmentStart = QuadCount;
  return true;
}

void C3DAPIBASE::SettleQuadBatch() {
  const int first = QuadSegmentStart, n = QuadCount;
  if (first <= 0 || Flushing) return;
  const uint8_t marked = QuadMarkWhite;
  const int32_t texture = QuadBatchTexture;
  // Lines waiting to be drawn come after these quads: the state changes of
  // the flush must not draw them.
  const int32_t lines2d = LineVertexCount2D, lines3d = LineVertexCount3D;
  LineVertexCount2D = LineVertexCount3D = 0;
  QuadCount = first;
  flush_quads(*this);
  LineVertexCount2D = lines2d;
  LineVertexCount3D = lines3d;
  // The later quads move to the front of the batch.
  CVertexBuffer& b = QuadBatch;
  const size_t left = size_t(n - first);
  memmove(b.Positions, b.Positions + 12 * first, left * 12 * sizeof(float));
  memmove(b.Colors, b.Colors + 16 * first, left * 16 * sizeof(float));
  memmove(b.TexCoo[0], b.TexCoo[0] + 8 * first, left * 8 * sizeof(float));
  QuadCount = n - first;
  if (QuadCount > 0) {
    QuadMarkWhite = marked;
    QuadBatchTexture = texture;
  }
}

void C3DAPIBASE::Flush() {
  if (Flushing) return;
  if (OverQuadCount > 0 && QuadCount <= 0) flush_over_quads(*this);
  if (!DrawingLines) UpdateLines();
  if (QuadCount > 0) flush_quads(*this);
}

void C3DAPIBASE::UpdateLines() {
  if (DrawingLines) return;
  if (LineVertexCount2D > 0 || LineVertexCount3D > 0) SettleQuadBatch();
  draw_line_batch(*this, LineBatch2D, LineVertexCount2D, false);
  draw_line_batch(*this, LineBatch3D, LineVertexCount3D, true);
}

void C3DAPIBASE::SetOverClassQuadEffect(CVertexBuffer* e) {
  Flush();
  OverClassQuadEffect = e;
}

void C3DAPIBASE::SetQuadDecals(float x, float y) { QuadOffset = {x, y}; }

// ---------------------------------------------------------------- lines

void C3DAPIBASE::Line(float x1, float y1, float x2, float y2, float r, float g, float b) {
  Line(x1, y1, x2, y2, r, g, b, 1.0f);
}

void C3DAPIBASE::Line(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
  add_line_2d(*this, x1 + LineOffset, y1, 0.1f, x2 + LineOffset, y2, 0.1f, {r, g, b, a}, {r, g, b, a});
}

void C3DAPIBASE::Line(float x1, float y1, float x2, float y2, float r1, float g1, float b1, float r2,
                      float g2, float b2) {
  add_line_2d(*this, x1, y1, 0.5f, x2, y2, 0.5f, {r1, g1, b1, 1}, {r2, g2, b2, 1});
}

void C3DAPIBASE::Line(float x1, float y1, float z1, float, float x2, float y2, float z2, float, float r,
                      float g, float b) {
  add_line_2d(*this, x1, y1, z1, x2, y2, z2, {r, g, b, 1}, {r, g, b, 1});
}

void C3DAPIBASE::Line2(const CVector& p1, const CVector& p2, float r, float g, float b) {
  const CVector4 a = Project(p1), c = Project(p2);
  add_line_2d(*this, a.x, a.y, 0.5f, c.x, c.y, 0.5f, {r, g, b, 1}, {r, g, b, 1});
}

void C3DAPIBASE::Line(const CVector& p1, const CVector& p2, float r, float g, float b) {
  Line(p1, p2, r, g, b, r, g, b);
}

void C3DAPIBASE::Line(const CVector& p1, const CVector& p2, float r1, float g1, float b1, float r2,
                      float g2, float b2) {
  add_line(*this, LineBatch3D, LineVertexCount3D, p1, p2, {r1, g1, b1, 1}, {r2, g2, b2, 1});
}

// ---------------------------------------------------------------- batched quads

void C3DAPIBASE::Quad(float x, float y, float w, float h, float u1, float v1, float u2, float v2, float r,
                      float g, float b, float a) {
  if (!DrawingEnabled || !inside_clip(*this, x, y, x + w, y + h)) return;
  QuadCorners q;
  q.Rectangle(x, y, w, h);
  q.Standard(u1, v1, u2, v2);
  q.Colour(r, g, b, a);
  add_quad(*this, q, 1.0f, true);
}

void C3DAPIBASE::Quad(float x, float y, float w, float h, float u1, float v1, float u2, float v2, float r,
                      float g, float b) {
  Quad(x, y, w, h, u1, v1, u2, v2, r, g, b, 1.0f);
}

void C3DAPIBASE::QuadDef(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                         float u1, float v1, float u2, float v2, float r, float g, float b, float a) {
  if (!DrawingEnabled) return;
  QuadCorners q{{x0, x1, x2, x3}, {y0, y1, y2, y3}, {}, {}, {}};
  q.Standard(u1, v1, u2, v2);
  q.Colour(r, g, b, a);
  add_quad(*this, q, 1.0f, true);
}

void C3DAPIBASE::QuadFour(float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                          float u2, float v2, float u3, float v3, float r, float g, float b, float a) {
  if (!DrawingEnabled || !inside_clip(*this, x, y, x + w, y + h)) return;
  QuadCorners q{{}, {}, {u0, u1, u2, u3}, {v0, v1, v2, v3}, {}};
  q.Rectangle(x, y, w, h);
  q.Colour(r, g, b, a);
  add_quad(*this, q, 1.0f, true);
}

void C3DAPIBASE::QuadGradient(float x, float y, float w, float h, float u1, float v1, float u2, float v2,
                              float r1, float g1, float b1, float a1, float r2, float g2, float b2,
                              float a2, int horizontal) {
  if (!DrawingEnabled || !inside_clip(*this, x, y, x + w, y + h)) return;
  QuadCorners q;
  q.Rectangle(x, y, w, h);
  q.Standard(u1, v1, u2, v2);
  const CRGBA first{r1, g1, b1, a1}, second{r2, g2, b2, a2};
  // Horizontal: left corners (0, 3) get the first colour; vertical: the top
  // corners (0, 1).
  q.c[0] = first;
  q.c[2] = second;
  q.c[1] = horizontal ? second : first;
  q.c[3] = horizontal ? first : second;
  add_quad(*this, q, 1.0f, true);
}

void C3DAPIBASE::QuadTaper(float x, float y, float shift, float w, float h, float u1, float v1, float u2,
                           float v2, float r, float g, float b, float a) {
  if (!DrawingEnabled) return;
  if (!inside_clip(*this, x, y, x + w - shift, y + h)) return;  // x + w against x1 + shift
  QuadCorners q{{x + shift, x + shift + w, x + w, x}, {y, y, y + h, y + h}, {}, {}, {}};
  q.Standard(u1, v1, u2, v2);
  q.Colour(r, g, b, a);
  add_quad(*this, q, 0.5f, false);
}

void C3DAPIBASE::QuadRot(float cx, float cy, float hw, float hh, float angle, float u1, float v1, float u2,
                         float v2, float r, float g, float b, float a) {
  if (!DrawingEnabled) return;
  QuadCorners q;
  q.Rotated(cx, cy, hw, hh, angle);
  q.Standard(u1, v1, u2, v2);
  q.Colour(r, g, b, a);
  add_quad(*this, q, 1.0f, false);
}

// ---------------------------------------------------------------- one-off rectangles

void C3DAPIBASE::Quad2(float x, float y, float w, float h, float u1, float v1, float u2, float v2, float s1,
                       float t1, float s2, float t2, float r, float g, float b, float a) {
  if (!DrawingEnabled) return;
  CVertexBuffer& vb = TexturedQuad;
  vb.LockVertices();
  QuadCorners q;
  q.Rectangle(x, y, w, h);
  q.Standard(u1, v1, u2, v2);
  q.Colour(r, g, b, a);
  WriteQuad(*this, vb, 0, q, 0.5f);
  q.Standard(s1, t1, s2, t2);
  for (int i = 0; i < 4; i++) vb.SetTexCoo2(i, q.u[i], q.v[i]);
  vb.UnlockVertices();
  CVertexBuffer& e = effect_hll_quad2;
  e.setTexture("Tex", BoundTextureNumber(StageTexture[0]));
  e.setTexture("Tex2", BoundTextureNumber(StageTexture[1]));
  e.setMatrix("PROJ", Matrix2D);
  DrawOwnBuffer(*this, &vb, &e);
}

void C3DAPIBASE::Glow(float x, float y, float w, float h, float step, int count, float intensity,
                      float aspect) {
  glow_through(*this, effect_hll_quadglow, x, y, w, h, step, count, intensity, aspect);
}

void C3DAPIBASE::GlowPow2(float x, float y, float w, float h, float step, int count, float intensity,
                          float aspect) {
  glow_through(*this, effect_hll_quadglow2, x, y, w, h, step, count, intensity, aspect);
}

void C3DAPIBASE::BlurTmp(float x, float y, float w, float h, float du, float dv, float r, float g, float b,
                         float a) {
  Quad(x, y, w, h, du, dv, 1, 1, r, g, b, a);
  Quad(x, y, w, h, 0, dv, 1 - du, 1, r, g, b, a);
  Quad(x, y, w, h, du, 0, 1, 1 - dv, r, g, b, a);
  Quad(x, y, w, h, 0, 0, 1 - du, 1 - dv, r, g, b, a);
}
