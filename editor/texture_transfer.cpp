// Projected mapping and texture pasting between two meshes.
#include "editor/texture_transfer.h"

#include <cmath>

#include "mesh/object3d.h"
#include "render/api/texture_slots.h"
#include "scene/classQOR.h"
#include "scene/texture_tools.h"
#include "scene/texture_updates.h"

int32_t TAG_BUMP_TEXTURE = 0;

namespace {

constexpr float kReach = 500.0f;
constexpr float kFacing = 0.05f;
constexpr int kBorderSteps = 4;

bool Facing(const CFace& a, const CFace& b) { return std::fabs(dot(a.NormCalc, b.NormCalc)) > kFacing; }

bool Meshes(const CObject3D* a, const CObject3D* b) {
  return a && b && a->Vertices && b->Vertices && a->Faces && b->Faces;
}

// P projected along source face i's normal; the hit in src->hitPoint.
bool Project(CObject3D* src, int i, const CVector& P) {
  const CFace* f = &src->Faces[i];
  const CVector N = f->NormCalc;
  return src->IntersectFace(P - kReach * N, P + kReach * N, f);
}

}  // namespace

InfoTexture* TransferSlot(QOR& scene, int n) {
  if (n < 0 || n >= QOR_TEXTURE_SLOTS) return nullptr;
  InfoTexture& t = scene.Textures[n];
  if (!t.pixels || t.width <= 0 || t.height <= 0) return nullptr;
  return &t;
}

int TransferSteps(float value, int w, int h) {
  const int cap = (w > h ? w : h) + 8;
  if (!(value < (float)cap)) return cap;
  const int n = trunc_to_int32(value);
  return n < 1 ? 1 : n;
}

int ClampTexel(float u, int size) {
  const float x = u * (float)size;
  if (!(x >= 0)) return 0;
  if (x >= (float)size) return size - 1;
  const int i = trunc_to_int32(x);
  return i < size ? i : size - 1;
}

const uint8_t* WrappedTexel(const InfoTexture& t, float u, float v) {
  const int X = ClampTexel(UNMOD(u), t.width), Y = ClampTexel(UNMOD(v), t.height);
  return t.pixels + 4 * ((size_t)Y * (size_t)t.width + (size_t)X);
}

int AddNT(QOR& scene, int n) {
  if (TAG_BUMP_TEXTURE == 1) RaiseBumpUpdate(scene, n);
  else RaiseTextureUpdate(scene, n);
  return n;
}

void ProjectMapping(CObject3D* dst, CObject3D* src) {
  if (!Meshes(dst, src)) return;
  bool any = false;
  for (int j = 0; j < dst->nFaces; j++) {
    dst->Faces[j].tag = dst->Faces[j].tag2 != 0;
    any |= dst->Faces[j].tag2 != 0;
  }
  if (!any)
    for (int j = 0; j < dst->nFaces; j++) dst->Faces[j].tag = 1;
  dst->Calculate();
  src->Calculate();
  for (int v = 0; v < dst->nVertices; v++) dst->Vertices[v].Mass = 1000000.0f;
  for (int i = 0; i < src->nFaces; i++) {
    for (int j = 0; j < dst->nFaces; j++) {
      CFace& g = dst->Faces[j];
      if (g.tag == 0 || !Facing(src->Faces[i], g)) continue;
      CVertex* corners[3] = {g.v0, g.v1, g.v2};
      for (CVertex* c : corners) {
        const CVector P = c->Calc;
        if (!Project(src, i, P)) continue;
        const float e = (src->hitPoint - P).Norme();
        if (e < c->Mass) {
          c->Mass = e;
          c->Map = src->CalculateMappingFromPointAndFace(i, src->hitPoint);
        }
      }
    }
  }
  dst->Modified = 1;
}

namespace {

// One destination face painted from source face i.
void PasteFace(CObject3D* src, int i, const InfoTexture& S, const CFace& g, InfoTexture& T) {
  const int Wd = T.width, Hd = T.height;
  const CVector c0 = g.v0->Calc, c1 = g.v1->Calc, c2 = g.v2->Calc;
  const CVector2 t0 = g.v0->Map, t1 = g.v1->Map, t2 = g.v2->Map;
  auto span = [&](const CVector2& a, const CVector2& b) {
    const float sx = std::fabs(b.x - a.x) * Wd + 1, sy = std::fabs(b.y - a.y) * Hd + 1;
    return sx > sy ? sx : sy;
  };
  const float s1 = span(t0, t1), s2 = span(t0, t2);
  const int n = TransferSteps(s1 > s2 ? s1 : s2, Wd, Hd);
  for (int a = -kBorderSteps; a <= n + kBorderSteps; a++) {
    const float al = (float)a / (float)n;
    const CVector S3 = c0 + al * (c1 - c0), T3 = c0 + al * (c2 - c0);
    const CVector2 s{t0.x + al * (t1.x - t0.x), t0.y + al * (t1.y - t0.y)};
    const CVector2 s2{t0.x + al * (t2.x - t0.x), t0.y + al * (t2.y - t0.y)};
    const int m = TransferSteps(span(s, s2), Wd, Hd);
    for (int b = -kBorderSteps; b <= m + kBorderSteps; b++) {
      const float be = (float)b / (float)m;
      const CVector R = S3 + be * (T3 - S3);
      if (!Project(src, i, R)) continue;
      const CVector2 uv = src->CalculateMappingFromPointAndFace(i, src->hitPoint);
      const uint8_t* from = WrappedTexel(S, uv.x, uv.y);
      const int x = ClampTexel(s.x + be * (s2.x - s.x), Wd), y = ClampTexel(s.y + be * (s2.y - s.y), Hd);
      uint8_t* to = T.pixels + 4 * ((size_t)y * (size_t)Wd + (size_t)x);
      to[0] = from[0], to[1] = from[1], to[2] = from[2];
    }
  }
}

}  // namespace

void PasteTexture3d(QOR& scene, CObject3D* dst, CObject3D* src) {
  if (!Meshes(dst, src)) return;
  dst->Calculate();
  src->Calculate();
  for (int i = 0; i < src->nFaces; i++) {
    const InfoTexture* S = TransferSlot(scene, src->Faces[i].nT);
    if (!S) continue;
    for (int j = 0; j < dst->nFaces; j++) {
      const CFace& g = dst->Faces[j];
      if (!Facing(src->Faces[i], g)) continue;
      InfoTexture* T = TransferSlot(scene, g.nT);
      if (!T) continue;
      PasteFace(src, i, *S, g, *T);
      AddNT(scene, g.nT);
    }
  }
}
