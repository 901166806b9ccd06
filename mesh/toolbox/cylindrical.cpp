// Oriented cylindrical texture mapping.
#include "mesh/toolbox/cylindrical.h"

#include <cmath>
#include <utility>

#include "foundation/matrix.h"
#include "mesh/editing/pobfit.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/box_overlay.h"

namespace {

constexpr float kMapFar = 10000000;
constexpr float kCornerFar = 10000;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kSeam = 0.9f;
constexpr float kBestStart = 1000;
constexpr float kReach = 1.1f;
constexpr int kMaxSegments = 4;

// Face tags = selection flags and their corners marked; everything when
// no face is selected. True when some face is selected.
bool mark_selection(CObject3D* o) {
  bool any = false;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    F.tag = F.tag2;
    if (F.tag2) any = true, F.v0->tag = F.v1->tag = F.v2->tag = 1;
  }
  if (!any) {
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 1;
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 1;
  }
  return any;
}

float ratio(float v, float lo, float hi) { return hi - lo > 0 ? (v - lo) / (hi - lo) : 0.0f; }

CVector2* corners(CFace& F, int k) { return k == 0 ? &F.mp0 : k == 1 ? &F.mp1 : &F.mp2; }

// The angle of N around S from the components x = N.B1, y = N.B0, in
// [0, 2 pi].
float around(float x, float y) {
  float a;
  if (x > 0) a = std::atan(y / x);
  else if (x < 0) a = PI - std::atan(y / -x);
  else a = y > 0 ? PI / 2 : 3 * PI / 2;
  while (a < 0) a += TWO_PI;
  while (a > TWO_PI) a -= TWO_PI;
  return a;
}

struct Segment {
  CPOB* box = nullptr;
  CVector S{0, 0, 1}, B0{1, 0, 0}, B1{0, 1, 0};
  float e = 0;
};

Segment segment_of(CPOB* box, const CVector& A) {
  Segment s;
  s.box = box;
  const CVector axes[3] = {box->axisX, box->axisY, box->axisZ};
  const float half[3] = {box->maxX, box->maxY, box->maxZ};
  int best = 0;
  for (int k = 1; k < 3; k++)
    if (dot(axes[k], A) > dot(axes[best], A)) best = k;
  s.S = axes[best];
  s.e = half[best];
  s.S.Normalise();
  if (dot(s.S, A) < 0) s.S = s.S * -1.0f;
  s.B0.Base(s.S, 0);
  s.B1.Base(s.S, 1);
  return s;
}

}  // namespace

void OrientedNorms(CObject3D* o) {
  if (!o || o->nFaces == 0) return;
  const bool selected = mark_selection(o);
  CVector g{0, 0, 0};
  if (selected) {
    int n = 0;
    for (int i = 0; i < o->nVertices; i++)
      if (o->Vertices[i].tag) g += o->Vertices[i].Stok, n++;
    if (n) g = g * (1.0f / float(n));
  }
  o->SetMappingFacesFromVertices();
  CVector lo{kMapFar, kMapFar, kMapFar}, hi{-kMapFar, -kMapFar, -kMapFar};
  for (int i = 0; i < o->nVertices; i++) {
    if (!o->Vertices[i].tag) continue;
    const CVector d = o->Vertices[i].Stok - g;
    lo = {std::fmin(lo.x, d.x), std::fmin(lo.y, d.y), std::fmin(lo.z, d.z)};
    hi = {std::fmax(hi.x, d.x), std::fmax(hi.y, d.y), std::fmax(hi.z, d.z)};
  }
  const CVector ext = hi - lo;
  const CVector a = ext.x >= ext.y && ext.x >= ext.z ? CVector{1, 0, 0} : ext.y >= ext.z ? CVector{0, 1, 0} : CVector{0, 0, 1};
  float tmin = kMapFar, tmax = -kMapFar;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) {
      const float t = dot(o->Vertices[i].Stok - g, a);
      tmin = std::fmin(tmin, t), tmax = std::fmax(tmax, t);
    }
  CMatrix frame;
  frame.Id();
  frame.Orientation_z(CVector{0, 0, 0}, a);
  const CMatrix Minv = frame.Inverse4x4();
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    if (!F.tag) continue;
    const CVertex* v[3] = {F.v0, F.v1, F.v2};
    float umax = -kMapFar, umin = kMapFar;
    for (int k = 0; k < 3; k++) {
      const CVector n = v[k]->Norm * Minv;
      float angle;
      if (f_abs(n.x) < SMALLF) angle = n.y > 0 ? PI / 2 : 3 * PI / 2;
      else {
        angle = std::acos(n.x / std::sqrt(n.x * n.x + n.y * n.y));
        if (n.y < 0) angle = TWO_PI - angle;
      }
      const float u = angle * kInvTwoPi;
      *corners(F, k) = {u, ratio(dot(v[k]->Stok - g, a), tmin, tmax)};
      umax = std::fmax(umax, u), umin = std::fmin(umin, u);
    }
    if (umax - umin > kSeam)
      for (int k = 0; k < 3; k++)
        if (corners(F, k)->x < 0.5f) corners(F, k)->x += 1;
  }
  float ulo = kCornerFar, uhi = -kCornerFar, vlo = kCornerFar, vhi = -kCornerFar;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag)
      for (int k = 0; k < 3; k++) {
        const CVector2& m = *corners(o->Faces[f], k);
        ulo = std::fmin(ulo, m.x), uhi = std::fmax(uhi, m.x), vlo = std::fmin(vlo, m.y), vhi = std::fmax(vhi, m.y);
      }
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag)
      for (int k = 0; k < 3; k++) {
        CVector2& m = *corners(o->Faces[f], k);
        m = {ratio(m.x, ulo, uhi), ratio(m.y, vlo, vhi)};
      }
  o->SetMappingVerticesFromFaces();
  o->Modified = 1;
}

void OrientedCyli(CObject3D* o, int depth, bool keepU) {
  if (!o || o->nFaces == 0) return;
  mark_selection(o);
  CPOB* root = genPob.POBFrom2zero(o, 1, depth + 1);
  mark_selection(o);
  if (!root) return;
  if (OrientedBoxOverlayHook) OrientedBoxOverlayHook(0, o, root);
  const CVector axes[3] = {root->axisX, root->axisY, root->axisZ};
  const float half[3] = {root->maxX, root->maxY, root->maxZ};
  int main = 0;
  for (int k = 1; k < 3; k++)
    if (half[k] >= half[main]) main = k;
  CVector A = axes[main];
  A.Normalise();
  const CVector O = root->centre - A;
  Segment seg[kMaxSegments];
  int count;
  float h;
  if (depth == 1) {
    count = 4, h = 0.25f;
    CPOB* parts[4] = {root->left ? root->left->left : nullptr, root->left ? root->left->right : nullptr,
                      root->right ? root->right->left : nullptr, root->right ? root->right->right : nullptr};
    for (int k = 0; k < 4; k++)
      if (parts[k]) seg[k] = segment_of(parts[k], A);
  } else {
    count = 2, h = 0.5f;
    if (root->left) seg[0] = segment_of(root->left, A);
    if (root->right) seg[1] = segment_of(root->right, A);
  }
  for (int k = 0; k < count; k++)
    if (seg[k].box && OrientedBoxOverlayHook) OrientedBoxOverlayHook(k + 1, o, seg[k].box);
  // Selection sort along A; empty slots stay where they are.
  auto along = [&](const Segment& s) { return dot(s.box->centre - O, A); };
  for (int i = 0; i < count; i++) {
    if (!seg[i].box) continue;
    for (int j = i + 1; j < count; j++)
      if (seg[j].box && along(seg[j]) < along(seg[i])) std::swap(seg[i], seg[j]);
  }
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) o->Vertices[i].Mass = kBestStart;
  for (int k = 0; k < count; k++) {
    const Segment& s = seg[k];
    if (!s.box || !(s.e > 0)) continue;
    const CVector c = s.box->centre;
    float theta0 = 0, best = 0;
    for (int i = 0; i < o->nVertices; i++) {
      if (!o->Vertices[i].tag) continue;
      const CVector N = o->Vertices[i].Stok - c;
      const float q = dot(N, s.B1);
      if (q > best) best = q, theta0 = around(dot(N, s.B1), dot(N, s.B0));
    }
    for (int i = 0; i < o->nVertices; i++) {
      CVertex& v = o->Vertices[i];
      if (!v.tag) continue;
      const CVector N = v.Stok - c;
      const float t = dot(N, s.S);
      float u = v.Map.x;
      if (!keepU) {
        float d = around(dot(N, s.B1), dot(N, s.B0)) - theta0;
        while (d < 0) d += TWO_PI;
        while (d >= TWO_PI) d -= TWO_PI;
        u = d * kInvTwoPi;
      }
      const float dist = cross(s.S, N).Norme();
      if (f_abs(t) < kReach * s.e && dist < v.Mass) {
        v.Map = {u, (t + s.e) * h / (2 * s.e) + float(k) * h};
        v.Mass = dist;
      }
    }
  }
  FreePob(root);
  o->Modified = 1;
}
