// Immediate primitives: one triangle or quad written into a small shared
// buffer and drawn at once through a built-in effect, and the depth-tested
// and particle 2D quads that join the quad batches.
#include <algorithm>
#include <cmath>

#include "mesh/object3d.h"
#include "render/api/batch2d.h"
#include "render/api/builtin_effects.h"

namespace {

constexpr int kQuadsPerBatch = 512;
// One corner of an immediate primitive.
struct Corner {
  CVector p;
  CRGBA c;
  CVector2 uv;
};

CRGBA opaque(const CRGBA& c) { return {c.r, c.g, c.b, 1.0f}; }
CRGBA face_colour(const CFace* f) { return f->Diffuse; }
CVector flip_y(const CVector& p) { return {p.x, -p.y, p.z}; }

void set_corners(CVertexBuffer& vb, int first, const Corner* c, int n, bool mapped) {
  for (int i = 0; i < n; i++) {
    vb.SetColor(first + i, c[i].c.r, c[i].c.g, c[i].c.b, c[i].c.a);
    vb.SetVertex(first + i, c[i].p);
    if (mapped) vb.SetTexCoo(first + i, c[i].uv);
  }
}

void write_corners(CVertexBuffer& vb, const Corner* c, int n, bool mapped) {
  vb.LockVertices();
  set_corners(vb, 0, c, n, mapped);
  vb.UnlockVertices();
}

// Draws the first `indices` indices of one of the immediate buffers.
void draw_immediate(C3DAPIBASE& api, CVertexBuffer& vb, CVertexBuffer& effect, int indices) {
  vb.nIndices = indices;
  DrawOwnBuffer(api, &vb, &effect);
}

// Textured primitives through "DIFFUSEMDL"; the buffer's index count is
// back at its 6 afterwards, which the quad relies on.
void draw_mapped(C3DAPI& api, const Corner* c, int n) {
  if (!api.DrawingEnabled) return;
  CVertexBuffer& vb = api.TriMappedBuffer;
  write_corners(vb, c, n, true);
  CVertexBuffer& e = effect_hll_diffuse_model;
  e.setTexture("Tex", BoundTextureNumber(api.StageTexture[0]));
  e.setMatrixWorldViewProj("MODEL");
  draw_immediate(api, vb, e, n == 4 ? 6 : 3);
  vb.nIndices = vb.nIndicesMax;
}

// Untextured primitives through "DIFFUSEONLY", with "MODEL" given.
void draw_flat(C3DAPI& api, const Corner* c, int n, const CMatrix* model) {
  if (!api.DrawingEnabled) return;
  CVertexBuffer& vb = api.TriFlatBuffer;
  write_corners(vb, c, n, false);
  CVertexBuffer& e = effect_hll_diffuse_nomap;
  if (model) e.setMatrix("MODEL", *model);
  else e.setMatrixWorldViewProj("MODEL");
  draw_immediate(api, vb, e, n == 4 ? 6 : 3);
}

// Corners of a face: position and colour chosen by the caller, texture
// coordinates from the face's corner pairs or from the vertices.
enum class Pos { Calc, CalcFlipped, Stok };
enum class Col { VertexOpaque, Vertex, Face, FaceOpaque };
enum class Map { Face, Vertex };

void face_corners(const CFace* f, Pos pos, Col col, Map map, Corner (&c)[3]) {
  const CVertex* v[3] = {f->v0, f->v1, f->v2};
  const CVector2 fm[3] = {f->mp0, f->mp1, f->mp2};
  for (int i = 0; i < 3; i++) {
    c[i].p = pos == Pos::Stok ? v[i]->Stok : pos == Pos::Calc ? v[i]->Calc : flip_y(v[i]->Calc);
    switch (col) {
      case Col::VertexOpaque: c[i].c = opaque(v[i]->Diffuse); break;
      case Col::Vertex: c[i].c = v[i]->Diffuse; break;
      case Col::Face: c[i].c = face_colour(f); break;
      case Col::FaceOpaque: c[i].c = opaque(face_colour(f)); break;
    }
    c[i].uv = map == Map::Face ? fm[i] : v[i]->Map;
  }
}

void mapped_face(C3DAPI& api, const CFace* f, Pos pos, Col col, Map map) {
  if (!api.DrawingEnabled) return;
  Corner c[3];
  face_corners(f, pos, col, map, c);
  draw_mapped(api, c, 3);
}

void flat_face(C3DAPI& api, const CFace* f, Pos pos, Col col) {
  if (!api.DrawingEnabled) return;
  Corner c[3];
  face_corners(f, pos, col, Map::Vertex, c);
  draw_flat(api, c, 3, nullptr);
}

// Depth quads of the plain batch: never mixed with the plain 2D quads, so a
// batch of those is drawn first.
bool open_depth_quad(C3DAPIBASE& api) {
  if (api.OverQuadCount > 0) api.Flush();
  if (!api.QuadsKeepDepth || api.QuadCount >= kQuadsPerBatch) api.Flush();
  return api.QuadCount < kQuadsPerBatch;
}

void add_depth_quad(C3DAPIBASE& api, const QuadCorners& q, float z) {
  if (!open_depth_quad(api)) return;
  WriteQuad(api, api.QuadBatch, api.QuadCount, q, z);
  api.QuadCount++;
  api.QuadsKeepDepth = 1;
}

bool clip_keeps(const C3DAPIBASE& api, float x, float y, float w, float h) {
  return x + w >= float(api.ClipRect[0]) && y + h >= float(api.ClipRect[1]) &&
         x <= float(api.ClipRect[2]) && y <= float(api.ClipRect[3]);
}

QuadCorners rect_quad(float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                      const CRGBA& c) {
  QuadCorners q;
  q.Rectangle(x, y, w, h);
  q.Standard(u0, v0, u1, v1);
  q.Colour(c.r, c.g, c.b, c.a);
  return q;
}

}  // namespace

// ---------------------------------------------------------------- mesh-face triangles

void C3DAPI::Tri_GouraudMapping(CFace* f) { mapped_face(*this, f, Pos::CalcFlipped, Col::VertexOpaque, Map::Face); }
void C3DAPI::Tri_Mapping(CFace* f) { mapped_face(*this, f, Pos::Calc, Col::FaceOpaque, Map::Face); }
void C3DAPI::Tri_MappingStokF(CFace* f) { mapped_face(*this, f, Pos::Stok, Col::VertexOpaque, Map::Face); }
void C3DAPI::Tri_MappingStok(CFace* f) { mapped_face(*this, f, Pos::Stok, Col::Face, Map::Vertex); }

// The faces' corners fill the batch in order and each full batch is one
// draw; triangles of one draw reach the surface in their order, as separate
// draws would. A draw puts culling back on afterwards (clockwise when it was
// off) and every later draw keeps what it finds, so the first face is drawn
// alone and the rest under the culling it leaves, as one draw per face does.
void C3DAPI::Tri_MappingStok(CFace* const* faces, int n) {
  if (!DrawingEnabled || !faces || n <= 0) return;
  Tri_MappingStok(faces[0]);
  CVertexBuffer& vb = TriMappedBatch;
  const int per_draw = vb.nIndicesMax / 3;
  if (per_draw <= 0) return;
  for (int first = 1; first < n; first += per_draw) {
    const int count = std::min(n - first, per_draw);
    vb.LockVertices();
    for (int t = 0; t < count; t++) {
      Corner c[3];
      face_corners(faces[first + t], Pos::Stok, Col::Face, Map::Vertex, c);
      set_corners(vb, 3 * t, c, 3, true);
    }
    vb.UnlockVertices();
    CVertexBuffer& e = effect_hll_diffuse_model;
    e.setTexture("Tex", BoundTextureNumber(StageTexture[0]));
    e.setMatrixWorldViewProj("MODEL");
    draw_immediate(*this, vb, e, 3 * count);
  }
  vb.nIndices = vb.nIndicesMax;
}
void C3DAPI::Triv_Mapping(CFace* f) { mapped_face(*this, f, Pos::Calc, Col::Face, Map::Vertex); }
void C3DAPI::Triv_GouraudMapping(CFace* f) { mapped_face(*this, f, Pos::Calc, Col::Vertex, Map::Vertex); }
void C3DAPI::Triv_GouraudMappingStok(CFace* f) { mapped_face(*this, f, Pos::Stok, Col::Vertex, Map::Vertex); }

void C3DAPI::Quad_MappingStok(CVertex* a, CVertex* b, CVertex* c, CVertex* d, float r, float g, float bl,
                              float alpha) {
  if (!DrawingEnabled) return;
  const CRGBA k{r, g, bl, alpha};
  const Corner q[4] = {{a->Stok, k, a->Map}, {b->Stok, k, b->Map}, {c->Stok, k, c->Map}, {d->Stok, k, d->Map}};
  draw_mapped(*this, q, 4);
}

void C3DAPI::Tri_Gouraud(CFace* f) { flat_face(*this, f, Pos::Calc, Col::Vertex); }
void C3DAPI::Tri_GouraudStok(CFace* f) { flat_face(*this, f, Pos::Stok, Col::Vertex); }
void C3DAPI::Tri_Flat(CFace* f) { flat_face(*this, f, Pos::Calc, Col::Face); }

void C3DAPI::Tri_Flat(const CVector& p0, const CVector& p1, const CVector& p2, float r, float g, float b) {
  Tri_Flat(p0, p1, p2, r, g, b, 1.0f);
}

void C3DAPI::Tri_Flat(const CVector& p0, const CVector& p1, const CVector& p2, float r, float g, float b,
                      float a) {
  const CRGBA k{r, g, b, a};
  const Corner c[3] = {{p0, k, {}}, {p1, k, {}}, {p2, k, {}}};
  draw_flat(*this, c, 3, nullptr);
}

// Drawn after the quads already pending, unlike the other immediate draws.
void C3DAPI::Quad_Flat(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3, float r,
                       float g, float b) {
  if (!DrawingEnabled) return;
  if (QuadCount > 0) Flush();
  if (OverQuadCount > 0) Flush();
  const CRGBA k{r, g, b, 1.0f};
  const Corner c[4] = {{p0, k, {}}, {p1, k, {}}, {p2, k, {}}, {p3, k, {}}};
  draw_flat(*this, c, 4, nullptr);
}

void C3DAPI::Tri_Gouraud2D(float x0, float y0, float x1, float y1, float x2, float y2, const CRGBA& c0,
                           const CRGBA& c1, const CRGBA& c2) {
  const float cx = ViewportMatrix.m[12], cy = ViewportMatrix.m[13];
  const Corner c[3] = {{{x0 - cx, y0 - cy, 0.5f}, opaque(c0), {}},
                       {{x1 - cx, y1 - cy, 0.5f}, opaque(c1), {}},
                       {{x2 - cx, y2 - cy, 0.5f}, opaque(c2), {}}};
  draw_flat(*this, c, 3, &Matrix2D);
}

void C3DAPI::TriMC(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0, float u1,
                   float v1, float u2, float v2, float r, float g, float b, float a) {
  if (!DrawingEnabled) return;
  const float cx = ViewportMatrix.m[12], cy = ViewportMatrix.m[13];
  const CRGBA k{r, g, b, a};
  const Corner c[3] = {{{x0 - cx, y0 - cy, 0.5f}, k, {u0, v0}},
                       {{x1 - cx, y1 - cy, 0.5f}, k, {u1, v1}},
                       {{x2 - cx, y2 - cy, 0.5f}, k, {u2, v2}}};
  CVertexBuffer& vb = TriMappedBuffer;
  write_corners(vb, c, 3, true);
  CVertexBuffer& e = effect_hll_quads_alphatest;
  e.setTexture("Tex", BoundTextureNumber(StageTexture[0]));
  e.setFloat("ALPHA", AlphaReference);
  e.setMatrix("PROJ", Matrix2D);
  draw_immediate(*this, vb, e, 3);
  vb.nIndices = vb.nIndicesMax;
}

// ---------------------------------------------------------------- depth and particle quads

void C3DAPI::Quad0(int x, int y, float w, float h, float u0, float v0, float u1, float v1, float r, float g,
                   float b) {
  if (!DrawingEnabled) return;
  add_depth_quad(*this, rect_quad(float(x), float(y), w, h, u0, v0, u1, v1, {r, g, b, 1}), 1.0f);
  const CMatrix kept = Matrix2D;
  Matrix2D.m[11] = 1.0f;
  Matrix2D.m[15] = 0.0f;
  Flush();
  Matrix2D = kept;
}

void C3DAPI::QuadZ(float z, float, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                   float r, float g, float b) {
  if (!DrawingEnabled || !clip_keeps(*this, x, y, w, h) || w == 0.0f || h == 0.0f) return;
  add_depth_quad(*this, rect_quad(x, y, w, h, u0, v0, u1, v1, {r, g, b, 1}), z);
}

// This form tests the sizes as integers: a quad narrower than one pixel is
// dropped.
void C3DAPI::QuadZ(float z, float, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                   float r, float g, float b, float a) {
  if (!DrawingEnabled || !clip_keeps(*this, x, y, w, h)) return;
  if (std::trunc(w) == 0.0f || std::trunc(h) == 0.0f) return;
  add_depth_quad(*this, rect_quad(x, y, w, h, u0, v0, u1, v1, {r, g, b, a}), z);
}

void C3DAPI::QuadRotZ(float z, float, float x, float y, float w, float h, float angle, float u0, float v0,
                      float u1, float v1, float r, float g, float b, float a) {
  if (!DrawingEnabled) return;
  QuadCorners q;
  q.Rotated(x, y, w, h, angle);
  q.Standard(u0, v0, u1, v1);
  q.Colour(r, g, b, a);
  add_depth_quad(*this, q, z);
}

// Particles: the second and third texture-coordinate sets carry the world
// position and size to the over-class effect.
void C3DAPI::QuadXYZ(const CVector& p, float k, float z, float, float x, float y, float w, float h, float u0,
                     float v0, float u1, float v1, float r, float g, float b, float a) {
  if (!DrawingEnabled || !clip_keeps(*this, x, y, w, h) || w == 0.0f || h == 0.0f) return;
  if (QuadCount > 0) Flush();
  if (OverQuadCount >= kQuadsPerBatch) Flush();
  if (OverQuadCount >= kQuadsPerBatch) return;  // a flush refused while one is drawing
  CVertexBuffer& vb = OverQuadBatch;
  const int n = OverQuadCount;
  WriteQuad(*this, vb, n, rect_quad(x, y, w, h, u0, v0, u1, v1, {r, g, b, a}), z);
  for (int i = 4 * n; i < 4 * n + 4; i++) {
    vb.SetTexCoo2(i, p.x, p.y);
    vb.SetTexCoo3(i, p.z, k);
  }
  OverQuadCount = n + 1;
}

// ---------------------------------------------------------------- relighting

// Grey levels from the object's normals turned by m: facing +z is full
// light, facing away never darker than 0.4. Buffer vertex i is object
// vertex i; buffer vertices past the object's own keep their colours.
void C3DAPI::SetVertexBufferAlpha(float alpha, CObject3D* obj, const CMatrix& m) {
  CVertexBuffer* vb = CurrentVertexBuffer;
  if (!DrawingEnabled || !vb || !obj || !vb->Colors) return;
  vb->LockVertices();
  const int n = std::min(vb->nVerticesMax, obj->nVertices);
  for (int i = 0; i < n; i++) {
    CVertex& v = obj->Vertices[i];
    v.NormCalc = v.Norm * m;
    const float l = std::clamp(v.NormCalc.z, 0.4f, 1.0f);
    vb->SetColor(i, l, l, l, alpha);
  }
  vb->UnlockVertices();
}
