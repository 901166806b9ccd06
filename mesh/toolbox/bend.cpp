// Cylindrical bend, vertical stretches and unsetting from the oriented box.
#include "mesh/toolbox/bend.h"

#include <cmath>

#include "foundation/matrix.h"
#include "mesh/editing/pobfit.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

constexpr int kKeyFrames = 32;
constexpr float kDegreeOver32 = 0.00054541545f;  // pi / 180 / 32
constexpr int kMaxSteps = 16;
constexpr float kStepGrowth = 1.1f;
constexpr float kFar = 10000000;

struct KeyFrame {
  CMatrix M;
  CVector V;
};

// Key frame i of the wrap: the segment at i x step moved to the origin,
// turned by the bend angle and placed on the arc of radius R.
KeyFrame key_frame(int i, bool alongX, float angle, float start, float step, float R) {
  const float b = float(i) * angle / kKeyFrames;
  const float f = float(i + 1) * angle * kDegreeOver32;
  KeyFrame k;
  k.M.Id();
  if (alongX) {
    k.M.Translation(-(start + float(i) * step), 0, 0);
    k.M.RotationDegre(0, 0, -b);
    k.M.Translation(R * std::cos(f), R * std::sin(f), 0);
    k.V = {std::cos(f), std::sin(f), 0};
  } else {
    k.M.Translation(0, 0, -(start + float(i) * step));
    k.M.RotationDegre(b, 0, 0);
    k.M.Translation(0, R * std::sin(f), R * std::cos(f));
    k.V = {0, std::sin(f), std::cos(f)};
  }
  return k;
}

// The selection's mean height and range, with the highest and lowest y of
// the whole mesh; every selection flag is cleared.
struct Band {
  int n = 0;
  float mean = 0, range = 0, top = -kFar, bottom = kFar;
};

Band selected_band(CObject3D* o) {
  Band b;
  float hi = -kFar, lo = kFar;
  double sum = 0;
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    b.top = std::fmax(b.top, v.Stok.y);
    b.bottom = std::fmin(b.bottom, v.Stok.y);
    if (v.Fixed) {
      b.n++;
      sum += v.Stok.y;
      hi = std::fmax(hi, v.Stok.y);
      lo = std::fmin(lo, v.Stok.y);
    }
    v.Fixed = 0;
  }
  if (b.n) b.mean = float(sum / b.n), b.range = hi - lo;
  return b;
}

// The steps of a stretch over the height a from the mean (a > 0 upward
// in y, a < 0 downward): every vertex beyond each level goes 10 % further.
int stretch(CObject3D* o, const Band& b, float a) {
  if (b.n == 0 || !(b.range > 0)) return 0;
  const int d = trunc_to_int32(f_abs(a) / b.range + 1);
  if (d <= 0) return 0;
  const int N = d < kMaxSteps ? d : kMaxSteps;
  for (int i = 0; i < N; i++) {
    const float level = b.mean + float(i) * a / float(N);
    for (int k = 0; k < o->nVertices; k++) {
      float& y = o->Vertices[k].Stok.y;
      if (a > 0 ? y > level : y < level) y = (y - level) * kStepGrowth + level;
    }
  }
  o->Modified = 1;
  return N;
}

// Marks and face tags 1 on what the box is fitted to: the faces touching a
// selected vertex, else the selected faces, else everything.
void choose_fitted(CObject3D* o) {
  bool anyVertex = false, anyFace = false;
  for (int i = 0; i < o->nVertices; i++) anyVertex |= o->Vertices[i].Fixed != 0;
  for (int f = 0; f < o->nFaces; f++) anyFace |= o->Faces[f].tag2 != 0;
  if (anyVertex) {
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = o->Vertices[i].Fixed;
    for (int f = 0; f < o->nFaces; f++) {
      CFace& F = o->Faces[f];
      F.tag = (F.v0->Fixed || F.v1->Fixed || F.v2->Fixed) ? 1 : 0;
    }
  } else if (anyFace) {
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
    for (int f = 0; f < o->nFaces; f++) {
      CFace& F = o->Faces[f];
      F.tag = F.tag2;
      if (F.tag2) F.v0->tag = F.v1->tag = F.v2->tag = 1;
    }
  } else {
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 1;
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 1;
  }
}

}  // namespace

void ApplyCylindrical(CObject3D* o, float angle, int a) {
  if (!o || o->nVertices == 0) return;
  CVector mini, maxi;
  Box(o, mini, maxi);
  const float dx = maxi.x - mini.x, dz = maxi.z - mini.z;
  const bool alongX = float(a) * dx > float(a) * dz;
  const float L = alongX ? dx : dz;
  if (!(L > 0) || !std::isfinite(L)) return;  // no length to wrap: t would be 0 / 0
  o->Coo += o->BoundingCentered();
  Box(o, mini, maxi);
  const float start = alongX ? mini.x : mini.z;
  const float R = L / 3, step = L / kKeyFrames;
  KeyFrame keys[kKeyFrames + 1];
  for (int i = 0; i <= kKeyFrames; i++) keys[i] = key_frame(i, alongX, angle, start, step, R);
  for (int i = 0; i < o->nVertices; i++) {
    CVector& p = o->Vertices[i].Stok;
    const float t = ((alongX ? p.x : p.z) - start) * kKeyFrames / L;
    int k = trunc_to_int32(t);
    k = k < 0 ? 0 : k > kKeyFrames ? kKeyFrames : k;
    const float w = t - float(k);
    const CVector q{p.x, mini.y, p.z};
    const float h = p.y - mini.y;
    const CVector at = q * keys[k].M - keys[k].V * h;
    if (k == kKeyFrames) {
      p = at;
      continue;
    }
    const CVector next = q * keys[k + 1].M - keys[k + 1].V * h;
    p = at * (1 - w) + next * w;
  }
  o->CalculateNormals(-1);
  o->Modified = 1;
}

int StretchDown(CObject3D* o) {
  if (!o) return 0;
  const Band b = selected_band(o);
  return stretch(o, b, b.top - b.mean);
}

int StretchUp(CObject3D* o) {
  if (!o) return 0;
  const Band b = selected_band(o);
  return stretch(o, b, b.bottom - b.mean);
}

void UnsetFromOrientedBox(CObject3D* o) { UnsetFromOrientedBox(o, {}); }

void UnsetFromOrientedBox(CObject3D* o, std::span<CVector* const> pivots) {
  if (!o) return;
  CleanNaN(o);
  // Sound faces come out tagged 1; none left means no box to unset from.
  bool sound = false;
  for (int f = 0; f < o->nFaces; f++) sound |= o->Faces[f].tag == 1;
  if (!sound) return;
  choose_fitted(o);
  CPOB* box = genPob.POBFrom2(o, 1, 0);
  if (!box) return;
  CMatrix A;
  A.Id();
  const CVector axes[3] = {box->axisX, box->axisY, box->axisZ};
  for (int r = 0; r < 3; r++) A.m[4 * r] = axes[r].x, A.m[4 * r + 1] = axes[r].y, A.m[4 * r + 2] = axes[r].z;
  const CMatrix B = A.Inverse4x4();
  const CVector c = box->centre;
  delete box;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = (o->Vertices[i].Stok - c) * B + c;
  for (CVector* p : pivots)
    if (p) *p = (*p - c) * B + c;
  o->Modified = 1;
}
