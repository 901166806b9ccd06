// Texel alpha tests of texture-space triangles and the cutting of the
// transparent parts of textured meshes.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdint>

#include "foundation/maths.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/texture_tools.h"

namespace {

constexpr int ALPHA_TRANSPARENT_BELOW = 16;
constexpr float SAMPLE_OFFSET = 100.0f;

void CutRelease(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

const InfoTexture* SlotImage(int slot) {
  if (slot < 0 || slot >= QOR_TEXTURE_SLOTS) return nullptr;
  const InfoTexture& t = Scene.Textures[slot];
  if (!t.used || !t.pixels || t.width < 1 || t.height < 1) return nullptr;
  return &t;
}

struct Texel {
  int x, y;
};

// A wrapped coordinate as a texel position, 0..size inclusive.
int TexelOf(float u, int size) {
  float w = UNMOD(u);
  if (!(w >= 0.0f && w <= 1.0f)) w = 0.0f;
  return trunc_to_int32(w * (float)size);
}

int EdgeX(const Texel& P, const Texel& Q, int y) {
  if (Q.y == P.y) return P.x;
  return P.x + (int)((long long)(y - P.y) * (Q.x - P.x) / (Q.y - P.y));
}

// Visits the covered texels' alpha row by row; visit(alpha) answers false
// to stop. Answers false when the slot has no usable image.
template <class Visit>
bool Scan(int slot, const CVector2& a, const CVector2& b, const CVector2& c, Visit visit) {
  const InfoTexture* t = SlotImage(slot);
  if (!t) return false;
  const int W = t->width, H = t->height;
  Texel p[3] = {{TexelOf(a.x, W), TexelOf(a.y, H)}, {TexelOf(b.x, W), TexelOf(b.y, H)}, {TexelOf(c.x, W), TexelOf(c.y, H)}};
  int top = 0;
  for (int i = 1; i < 3; i++)
    if (p[i].y < p[top].y) top = i;
  const int i1 = (top + 1) % 3, i2 = (top + 2) % 3;
  // The two others in argument order, the smaller row first.
  int m = std::min(i1, i2), l = std::max(i1, i2);
  if (p[l].y < p[m].y) std::swap(m, l);
  const Texel T = p[top], M = p[m], L = p[l];
  for (int y = T.y; y < L.y; y++) {
    const int xa = y < M.y ? EdgeX(T, M, y) : EdgeX(M, L, y);
    const int xb = EdgeX(T, L, y);
    const int lo = std::min(xa, xb), hi = std::max(xa, xb);
    const int r = (int)(((long long)y + 32LL * H) % H);
    if (r < 0) continue;
    long long s = ((long long)lo + 32LL * W) % W, e = ((long long)hi + 32LL * W) % W;
    if (e < s) e += W;
    s = std::clamp<long long>(s, 0, W);
    e = std::clamp<long long>(e, 0, W);
    const uint8_t* row = t->pixels + (size_t)r * W * 4;
    for (long long x = s; x < e; x++)
      if (!visit(row[x * 4 + 3])) return true;
  }
  return true;
}

// The texel a cutting sample reads: coordinates offset by 100 so that
// values down to -100 stay positive; coordinates below that, NaN or too
// large for the offset are wrapped into the unit range first.
int SampleIndex(float u, int size) {
  if (!(u > -SAMPLE_OFFSET && u < 1000000.0f)) u = UNMOD(u);
  if (!(u > -SAMPLE_OFFSET && u < 1000000.0f)) u = 0.0f;
  const long long t = (long long)((u + SAMPLE_OFFSET) * (float)size);
  return (int)(t % size);
}

bool SampleTransparent(const InfoTexture& t, float u, float v) {
  const int x = SampleIndex(u, t.width), y = SampleIndex(v, t.height);
  return t.pixels[((size_t)y * t.width + x) * 4 + 3] < ALPHA_TRANSPARENT_BELOW;
}

// Tag 1 for a face whose corners and centroid all read transparent texels,
// 2 otherwise; a face whose slot holds no image counts as opaque.
void Classify(CObject3D* S) {
  for (int i = 0; i < S->nFaces; i++) {
    CFace& f = S->Faces[i];
    if (f.tag == 0) continue;
    const InfoTexture* t = SlotImage(f.nT);
    if (!t) {
      f.tag = 2;
      continue;
    }
    const CVector2 &m0 = f.v0->Map, &m1 = f.v1->Map, &m2 = f.v2->Map;
    const CVector2 c = {(m1.x + m0.x + m2.x) * 0.33333334f, (m1.y + m0.y + m2.y) * 0.33333334f};
    const bool clear = SampleTransparent(*t, m0.x, m0.y) && SampleTransparent(*t, m1.x, m1.y) &&
                       SampleTransparent(*t, m2.x, m2.y) && SampleTransparent(*t, c.x, c.y);
    f.tag = clear ? 1 : 2;
  }
}

// A generator with room for every vertex and face of the meshes given.
CGenerator* GeneratorFor(std::initializer_list<const CObject3D*> meshes) {
  long long nv = 0, nf = 0;
  for (const CObject3D* m : meshes)
    if (m) nv += m->nVertices, nf += m->nFaces;
  return new CGenerator((int)std::min<long long>(nv, INT32_MAX), (int)std::min<long long>(nf, INT32_MAX));
}

CObject3D* Cut(CObject3D* o, int passes) {
  if (!o || o->nFaces == 0) return nullptr;
  bool any = false;
  for (int i = 0; i < o->nFaces; i++) {
    o->Faces[i].tag = o->Faces[i].tag2 != 0 ? 1 : 0;
    any |= o->Faces[i].tag != 0;
  }
  if (!any) return nullptr;
  CObject3D* S = o->TesselateSelected2(1);
  for (int p = 1; p < passes && S; p++) {
    CObject3D* next = S->TesselateSelected2(1);
    CutRelease(S);
    S = next;
  }
  if (!S) return nullptr;
  S->SetFaces();
  Classify(S);
  CObject3D* D = S->DuplicateSelected2(0);
  CObject3D* E = S->DuplicateSelected2(2);
  if (!D || !E) {
    CutRelease(D);
    CutRelease(E);
    return S;
  }
  CObject3D* F = E->ConvertLinear(1.0f);
  CObject3D* G = F ? F->OptimizeMeshBoolean() : nullptr;
  CObject3D* H = (G ? G : F ? F : E)->ConvertLinear(1.0f);
  if (!H) H = (G ? G : F ? F : E)->Duplicate2();
  CutRelease(G);
  CutRelease(F);
  CutRelease(E);
  CutRelease(S);
  CGenerator* gen = GeneratorFor({D, H});
  gen->Add(D);
  gen->Add(H);
  CutRelease(H);
  CutRelease(D);
  CObject3D* J = gen->pResObjet();
  delete gen;
  for (int i = 0; i < J->nFaces; i++) {
    CFace& f = J->Faces[i];
    f.tag = (f.n0 == f.n1 || f.n1 == f.n2 || f.n2 == f.n0) ? 1 : 0;
  }
  CObject3D* R = J->DuplicateSelected2(0);
  if (!R) R = J->Duplicate2();
  CutRelease(J);
  R->Coo = o->Coo;
  R->Rot = o->Rot;
  for (int i = 0; i < R->nFaces; i++) R->Faces[i].tag2 = 0, R->Faces[i].tag = 0;
  return R;
}

}  // namespace

float UNMOD(float x) {
  if (std::isnan(x)) return 0.0f;
  if (x > 0) return x - std::trunc(x);
  return x + 1.0f - std::trunc(x);
}

CVector2 modUN(CVector2 t) { return {UNMOD(t.x), UNMOD(t.y)}; }

bool AlphaTest(int slot, const CVector2& a, const CVector2& b, const CVector2& c) {
  bool found = false;
  Scan(slot, a, b, c, [&found](uint8_t alpha) {
    found = alpha < ALPHA_TRANSPARENT_BELOW;
    return !found;
  });
  return found;
}

bool AlphaTest(int slot, const CVector2& a, const CVector2& b, const CVector2& c, float ratio) {
  long long covered = 0, clear = 0;
  Scan(slot, a, b, c, [&](uint8_t alpha) {
    covered++;
    clear += alpha < ALPHA_TRANSPARENT_BELOW;
    return true;
  });
  return (float)covered * ratio < (float)clear;
}

bool AlphaFullTest(int slot, const CVector2& a, const CVector2& b, const CVector2& c) {
  bool opaque = false;
  Scan(slot, a, b, c, [&opaque](uint8_t alpha) {
    opaque = alpha > ALPHA_TRANSPARENT_BELOW;
    return !opaque;
  });
  return !opaque;
}

CObject3D* AlphaTess(CObject3D* o) { return Cut(o, 3); }

CObject3D* AlphaTess2(CObject3D* o) { return Cut(o, 4); }

CObject3D* mappingcoo_tesselate(CObject3D* o) {
  if (!o) return nullptr;
  CObject3D* a = o->TesselateLength2(2.0f);
  CObject3D* b = a ? a->TesselateLength2(2.0f) : nullptr;
  CObject3D* c = b ? b->TesselateLength2(2.0f) : nullptr;
  CObject3D* r = nullptr;
  if (c) {
    // Every face gets three vertices of its own: the pools are sized so
    // that nothing is dropped.
    CGenerator gen((int)std::min<long long>(3LL * c->nFaces, INT32_MAX), c->nFaces);
    gen.AddPlanarMod(c);
    r = gen.pResObjet();
  }
  CutRelease(c);
  CutRelease(b);
  CutRelease(a);
  if (!r) r = new CObject3D;
  r->Coo = o->Coo;
  r->Rot = o->Rot;
  r->Status = o->Status;
  return r;
}
