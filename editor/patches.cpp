// Patch capture and transfer.
#include "editor/patches.h"

#include <cmath>

#include "editor/texture_transfer.h"
#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"
#include "render/api/texture_slots.h"
#include "scene/classQOR.h"

PatchRecord Patch;
float RADIUS_IMPOSTORS_PATCHSILLY = 1.0f;

namespace {

constexpr float kReach = 500.0f;
constexpr float kFacing = 0.1f;
constexpr uint32_t kCounting = 0x11000000u;  // alpha 17 or more
constexpr int kBorderSteps = 4;

bool Captured() { return Patch._patchouli_obj && Patch.patchouli.target; }

// The captured pixel seen from point X on patch face i; false for a pixel
// that does not count.
bool Lookup(int i, const CVector& X, uint32_t* value, float* z) {
  const CObject3D* p = Patch._patchouli_obj;
  const CVector2 uv = p->CalculateMappingFromPointAndFace(i, X);
  const int col = trunc_to_int32(uv.x * (float)Patch.patchouli.width);
  const int row = trunc_to_int32(uv.y * (float)Patch.patchouli.height);
  *value = Patch.patchouli.GetValue(col, row);
  *z = Patch.patchouli.GetZ(col, row);
  return *value >= kCounting;
}

// The placed patch: scale, then the rotation Rot, then the position Coo.
void PlacePatch() {
  CObject3D* p = Patch._patchouli_obj;
  CMatrix R, M;
  R.Id();
  R.RotationDegre(p->Rot);
  const float s = RADIUS_IMPOSTORS_PATCHSILLY;
  M.Id();
  M.Scaling(s, s, s);
  M.Mul(R);
  M.Translation(p->Coo);
  for (int i = 0; i < p->nVertices; i++) {
    p->Vertices[i].Calc = p->Vertices[i].Stok * M;
    p->Vertices[i].NormCalc = Rotated(p->Vertices[i].Norm, R);
  }
  for (int i = 0; i < p->nFaces; i++) p->Faces[i].NormCalc = Rotated(p->Faces[i].Norm, R);
}

bool HitPatch(int i, const CVector& X, const CVector& Np) {
  CObject3D* p = Patch._patchouli_obj;
  return p->IntersectFace(X - kReach * Np, X + kReach * Np, &p->Faces[i]);
}

float Span(const CVector2& a, const CVector2& b, int W, int H) {
  const float sx = std::trunc(std::fabs(b.x - a.x) * W + 1), sy = std::trunc(std::fabs(b.y - a.y) * H + 1);
  return sx > sy ? sx : sy;
}

void ColourFace(int i, const CVector& Np, const CFace& F, InfoTexture& T) {
  const int Wt = T.width, Ht = T.height;
  const CVector Q0 = F.v0->Calc, Q1 = F.v1->Calc, Q2 = F.v2->Calc;
  const CVector2 T0 = F.v0->Map, T1 = F.v1->Map, T2 = F.v2->Map;
  const float s1 = Span(T0, T1, Wt, Ht), s2 = Span(T0, T2, Wt, Ht);
  const int n = TransferSteps(std::trunc(1.5f * (s1 > s2 ? s1 : s2)), Wt, Ht);
  for (int m = -kBorderSteps; m <= n + kBorderSteps; m++) {
    const float s = (float)m / (float)n;
    const CVector P = Q0 + s * (Q1 - Q0), Q = Q0 + s * (Q2 - Q0);
    const CVector2 p{T0.x + s * (T1.x - T0.x), T0.y + s * (T1.y - T0.y)};
    const CVector2 q{T0.x + s * (T2.x - T0.x), T0.y + s * (T2.y - T0.y)};
    const int n2 = TransferSteps(std::trunc(1.5f * Span(p, q, Wt, Ht)), Wt, Ht);
    for (int l = -kBorderSteps; l <= n2 + kBorderSteps; l++) {
      const float t = (float)l / (float)n2;
      const CVector X = P + t * (Q - P);
      const int col = ClampTexel(p.x + t * (q.x - p.x), Wt), row = ClampTexel(p.y + t * (q.y - p.y), Ht);
      if (!HitPatch(i, X, Np)) continue;
      uint32_t value;
      float z;
      if (!Lookup(i, Patch._patchouli_obj->hitPoint, &value, &z)) continue;
      uint8_t* texel = T.pixels + 4 * ((size_t)row * (size_t)Wt + (size_t)col);
      texel[0] = (uint8_t)(value >> 16), texel[1] = (uint8_t)(value >> 8), texel[2] = (uint8_t)value;
    }
  }
}

void TransferColours(QOR& scene, CObject3D* target) {
  const CObject3D* p = Patch._patchouli_obj;
  for (int i = 0; i < p->nFaces; i++) {
    const CVector Np = p->Faces[i].NormCalc;
    for (int f = 0; f < target->nFaces; f++) {
      const CFace& F = target->Faces[f];
      if (!(dot(Np, F.NormCalc) > kFacing)) continue;
      InfoTexture* T = TransferSlot(scene, F.nT);
      if (!T || !T->used) continue;
      ColourFace(i, Np, F, *T);
      AddNT(scene, F.nT);
    }
  }
}

void TransferRelief(CObject3D* target) {
  const CObject3D* p = Patch._patchouli_obj;
  for (int i = 0; i < p->nFaces; i++) {
    const CVector Np = p->Faces[i].NormCalc;
    for (int v = 0; v < target->nVertices; v++) {
      CVertex& V = target->Vertices[v];
      if (!HitPatch(i, V.Calc, Np)) continue;
      uint32_t value;
      float z;
      if (!Lookup(i, Patch._patchouli_obj->hitPoint, &value, &z)) continue;
      V.Stok = V.Stok - (2.0f - z) * Patch._patchouli_dy * V.Norm;
    }
  }
  target->CalculateNormals(-1);
  target->Modified = 1;
}

}  // namespace

CObject3D* PlaneForPatchouli(float w, float d) {
  CObject3D* p = new CObject3D;
  snprintf(p->Name, sizeof p->Name, "%s", "OBJ");
  p->Init(4, 2);
  const float x = w / 2, z = d / 2;
  const CVector stok[4] = {{-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z}};
  const CVector2 map[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; i++) {
    p->Vertices[i].Stok = stok[i];
    p->Vertices[i].Map = map[i];
  }
  p->Carre(0, 0, 1, 2, 3);
  p->Faces[0].tag = p->Faces[1].tag = 0;
  p->SetFaces();
  p->CalculateNormals(-1);
  p->Radius = p->CalculateRadius();
  return p;
}

void PatchouliRelease() {
  DisposeObject(Patch._patchouli_obj);
  Patch._patchouli_obj = nullptr;
  Patch.patchouli.Free();
  Patch._patchouli = nullptr;
  Patch._patchouli_w = Patch._patchouli_h = -1;
  Patch._patchouli_dy = 0;
}

void PatchouliTexture(QOR& scene, CObject3D* S, int W, int H) {
  if (S == Patch._patchouli && W == Patch._patchouli_w && H == Patch._patchouli_h) return;
  PatchouliRelease();
  Patch._patchouli = S;
  Patch._patchouli_w = W, Patch._patchouli_h = H;
  if (!S || !S->Vertices || W <= 0 || H <= 0 || (int64_t)W * H > INT32_MAX) return;
  CVector lo{10000, 10000, 10000}, hi{-10000, -10000, -10000};
  for (int i = 0; i < S->nVertices; i++) {
    const CVector& p = S->Vertices[i].Stok;
    lo = CVector{std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = CVector{std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  Patch._patchouli_dy = hi.y - lo.y;
  lo.y -= SMALLF2;
  hi.y += SMALLF2;
  Patch._patchouli_obj = PlaneForPatchouli(hi.x - lo.x, hi.z - lo.z);
  CSoftwareRenderer& r = Patch.patchouli;
  r.SetScreen(W, H);
  r.SetRenderTarget(r.AddSurface());
  r.Clear(0, 100.0f);
  const CVector size = hi - lo;
  // A source without extent along x or z covers no pixel.
  if (!(size.x > 0) || !(size.z > 0) || !S->Faces) return;
  auto screen = [&](const CVertex* v) {
    const CVector& p = v->Stok;
    return CVector{(p.x - lo.x) * W / size.x, (p.z - lo.z) * H / size.z, (p.y - lo.y) / size.y + 1};
  };
  for (int i = 0; i < S->nFaces; i++) {
    const CFace& f = S->Faces[i];
    if (!f.v0 || !f.v1 || !f.v2 || f.nT < 0 || f.nT >= QOR_TEXTURE_SLOTS) continue;
    const InfoTexture& t = scene.Textures[f.nT];
    if (!t.used || !t.pixels || t.width <= 0 || t.height <= 0) continue;
    r.texture = t.pixels, r.tex_w = t.width, r.tex_h = t.height;
    r.PrimitiveFlatMappingRGBBlend(screen(f.v0), screen(f.v2), screen(f.v1), f.v0->Map, f.v2->Map, f.v1->Map, -1);
  }
  r.texture = nullptr;
}

void Patchouli(QOR& scene, CObject3D* target, int flags) {
  if (!Captured() || !target || !target->Vertices || (target->nFaces > 0 && !target->Faces)) return;
  target->CalculateNormals(-1);
  target->Calculate();
  PlacePatch();
  if (flags & PATCH_COLOURS) TransferColours(scene, target);
  if (flags & PATCH_RELIEF) TransferRelief(target);
}
