// Skeleton extraction by edge flips and by vertex removal over a welded
// working copy of a mesh, and the segment store both fill.
#include "mesh/toolbox/medial_axis.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/matrix.h"
#include "mesh/editing/principal_axes.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/medial_tests.h"
#include "mesh/toolbox/small.h"

MedialSegment SegmentsMedialAxis[MEDIAL_SEGMENTS_MAX];
int nSegmentsMedialAxis = 0;

namespace {

// Mapping tolerance of the weld: large enough that mapping seams never
// keep two coincident vertices apart.
constexpr float kWeldMapping = 1000.0f;
// Faces whose normals are closer to perpendicular than this are not
// flipped across their shared edge.
constexpr float kFlipNormalDot = 0.3f;

int& neighbour(CFace& F, int e) { return e == 0 ? F.nf01 : e == 1 ? F.nf12 : F.nf20; }

bool face_uses(const CFace& F, int v) { return F.n0 == v || F.n1 == v || F.n2 == v; }

void record(const CVector& A, const CVector& B) {
  if (nSegmentsMedialAxis < 0) nSegmentsMedialAxis = 0;
  if (nSegmentsMedialAxis >= MEDIAL_SEGMENTS_MAX) return;
  SegmentsMedialAxis[nSegmentsMedialAxis++] = {A, B, 0.0f};
}

void face_normal(CObject3D* W, int f) {
  CFace& F = W->Faces[f];
  F.v0 = W->Vertices + F.n0;
  F.v1 = W->Vertices + F.n1;
  F.v2 = W->Vertices + F.n2;
  FaceNormalePrecalc(&F, W);
}

void all_normals(CObject3D* W) {
  W->SetFaces();
  for (int f = 0; f < W->nFaces; f++) FaceNormalePrecalc(&W->Faces[f], W);
}

}  // namespace

CObject3D* MedialWorkingCopy(CObject3D* mesh, int inside) {
  if (!mesh || !MeshFacesSound(mesh)) return nullptr;
  CObject3D* W = ConvertLinear(mesh, SMALLF, kWeldMapping, 1);
  if (!W) return nullptr;
  if (inside > 0) W->InverseOrientation();
  CMatrix R;
  R.Id();
  R.RotationDegre(mesh->Rot);
  W->Apply(R, R);
  W->Rot = {0, 0, 0};
  all_normals(W);
  W->SetF012Cull(0);
  return W;
}

// ---- edge flips ----

bool IterationObjectMedialAxis(CObject3D* W, int a, int b, int& o1, int& o2, bool flip, const CVector& axis,
                               bool shift) {
  if (!W || a < 0 || b < 0 || a >= W->nFaces || b >= W->nFaces || a == b) return false;
  CFace& Fa = W->Faces[a];
  CFace& Fb = W->Faces[b];
  if (std::fabs(Fa.Norm.dot(Fb.Norm)) <= kFlipNormalDot || !FaceSecante(W, a)) return false;
  const int c[3] = {Fa.n0, Fa.n1, Fa.n2};
  int k = -1;
  for (int e = 0; e < 3 && k < 0; e++)
    if (!face_uses(Fb, c[e]) && face_uses(Fb, c[(e + 1) % 3]) && face_uses(Fb, c[(e + 2) % 3])) k = e;
  if (k < 0) return false;
  const int p = c[k], s1 = c[(k + 1) % 3], s2 = c[(k + 2) % 3];
  const int cb[3] = {Fb.n0, Fb.n1, Fb.n2};
  int q = -1;
  for (int v : cb)
    if (v != s1 && v != s2) q = v;
  if (q < 0 || q == p) return false;
  o1 = neighbour(Fa, (k + 2) % 3);
  o2 = neighbour(Fa, k);
  if (FaceInterstionnante(W, s1, p, q) || FaceInterstionnante(W, s2, q, p)) return false;
  if (!flip) return true;
  const CVector& Vp = W->Vertices[p].Stok;
  const CVector& Vq = W->Vertices[q].Stok;
  if (shift && axis.dot(Vq - Vp) >= 0.0f) record(Vq, Vp);
  else record(Vp, Vq);
  Fb.Init(s1, p, q);
  Fa.Init(s2, q, p);
  SetF012(W, a, b);
  face_normal(W, a);
  face_normal(W, b);
  return true;
}

bool Iterations(int depth, CObject3D* W, int f, const CVector& axis, bool shift) {
  if (!W) return false;
  // Each successful flip goes on with a's two outer neighbours, the first
  // one's whole walk before the second: the pending calls wait on a stack.
  std::vector<std::pair<int, int>> pending{{depth, f}};
  bool first = true, result = false;
  while (!pending.empty()) {
    const auto [d, g] = pending.back();
    pending.pop_back();
    bool done = false;
    int o1 = -1, o2 = -1;
    if (g >= 0 && g < W->nFaces && d < W->nFaces) {
      for (int e = 0; e < 3; e++) {
        const int nb = neighbour(W->Faces[g], e);
        if (nb <= 0) break;
        if (IterationObjectMedialAxis(W, nb, g, o1, o2, true, axis, shift)) {
          done = true;
          break;
        }
      }
    }
    if (first) result = done, first = false;
    if (done) {
      pending.push_back({d + 1, o2});
      pending.push_back({d + 1, o1});
    }
  }
  return result;
}

int MedialAxisFlips(CObject3D* mesh, int inside, bool shift, CVector& Pw) {
  nSegmentsMedialAxis = 0;
  CObject3D* W = MedialWorkingCopy(mesh, inside);
  if (!W) return 0;
  Pw = W->Coo;
  CVector first, axis, third;
  CalcJacobiAxes(W, first, axis, third);
  for (int i = 0; i < W->nFaces; i++) Iterations(0, W, i, axis, shift);
  DisposeObject(W);
  return nSegmentsMedialAxis;
}

float MedialFlipThreshold() {
  float lo = 100000.0f, hi = 0.0f;
  for (int i = 0; i < nSegmentsMedialAxis; i++) {
    const float h = (SegmentsMedialAxis[i].B - SegmentsMedialAxis[i].A).Norme() * 0.5f;
    if (h < lo) lo = h;
    if (h > hi) hi = h;
  }
  return (lo + hi) * 0.5f;
}

// ---- vertex removal ----

bool IterationObjectMedialAxis2cone(CObject3D* W, int x, int, int, int& r, bool) {
  if (!W || x < 0 || x >= W->nVertices) return false;
  struct FanEntry {
    int a, b;
    bool taken;
  };
  std::vector<FanEntry> fan;
  for (int f = 0; f < W->nFaces; f++) {
    CFace& F = W->Faces[f];
    F.tag = 0;
    if (!face_uses(F, x)) continue;
    F.tag = 1;
    if (fan.size() >= size_t(MEDIAL_FAN_MAX)) return false;
    if (F.n0 == x) fan.push_back({F.n1, F.n2, false});
    else if (F.n1 == x) fan.push_back({F.n2, F.n0, false});
    else fan.push_back({F.n0, F.n1, false});
  }
  if (fan.empty()) return false;
  std::vector<int> ring{fan[0].a, fan[0].b};
  fan[0].taken = true;
  for (;;) {
    size_t k = 0;
    while (k < fan.size() && (fan[k].taken || fan[k].a != ring.back())) k++;
    if (k == fan.size()) break;
    if (ring.size() >= size_t(MEDIAL_FAN_MAX)) return false;
    ring.push_back(fan[k].b);
    fan[k].taken = true;
  }
  const int n = int(ring.size());
  if (n < 4 || ring.back() != ring.front()) return false;
  for (int m = 0; m <= n - 4; m++)
    if (FaceInterstionnante(W, x, ring[size_t(m)], ring[size_t(m) + 1])) return false;
  CFace model = W->Faces[0];
  for (int f = 0; f < W->nFaces; f++)
    if (W->Faces[f].tag == 1) {
      model = W->Faces[f];
      break;
    }
  int count = W->nFaces;
  for (int f = 0; f < count;) {
    CFace& F = W->Faces[f];
    if (F.tag != 1) {
      f++;
      continue;
    }
    const CFace& L = W->Faces[count - 1];
    F.n0 = L.n0, F.n1 = L.n1, F.n2 = L.n2, F.tag = L.tag;
    count--;
  }
  CVector centre{0, 0, 0};
  for (int m = 0; m < n - 1; m++) centre += W->Vertices[ring[size_t(m)]].Stok;
  record(W->Vertices[x].Stok, centre * (1.0f / float(n - 1)));
  r = count;
  // The removed faces numbered at least n - 1, so the n - 3 new ones fit.
  for (int i = 1; i <= n - 3; i++) {
    CFace& F = W->Faces[count++];
    F = model;
    F.Init(ring[0], ring[size_t(i)], ring[size_t(i) + 1]);
    F.tag = 0;
  }
  W->nFaces = count;
  W->SetFaces();
  W->SetF012Cull(0);
  for (int f = 0; f < W->nFaces; f++) FaceNormalePrecalc(&W->Faces[f], W);
  return true;
}

bool IterationObjectMedialAxis2(CObject3D* W, int a, int b, int& r, bool) {
  if (!W || a < 0 || b < 0 || a >= W->nFaces || b >= W->nFaces) return false;
  CFace& Fa = W->Faces[a];
  if (Fa.Norm.dot(W->Faces[b].Norm) <= 0.0f || !FaceSecante(W, a)) return false;
  const int c[3] = {Fa.n0, Fa.n1, Fa.n2};
  int edge = -1;
  for (int e = 0; e < 3; e++)
    if (neighbour(Fa, e) == b) edge = e;
  if (edge < 0) return false;
  const int first = c[edge], second = c[(edge + 1) % 3];
  return IterationObjectMedialAxis2cone(W, first, 0, 0, r, false) ||
         IterationObjectMedialAxis2cone(W, second, 0, 0, r, false);
}

namespace {

// Steps 1 and 2 of one chained call: a removal around face g at depth d.
bool removal_around(CObject3D* W, int d, int g, int& r) {
  r = -1;
  if (g < 0 || g >= W->nFaces || d >= W->nFaces) return false;
  for (int e = 0; e < 3; e++) {
    const int nb = neighbour(W->Faces[g], e);
    if (nb <= 0) return false;
    if (IterationObjectMedialAxis2(W, nb, g, r, false)) return true;
  }
  return false;
}

}  // namespace

bool Iterations2(int depth, CObject3D* W, int f) {
  if (!W) return false;
  int r = -1;
  if (!removal_around(W, depth, f, r)) return false;
  // A successful call tries the first new face, then the faces after it,
  // one level deeper, and ends with the first that succeeds: the chain
  // runs as a loop, one level at a time.
  int d = depth + 1, start = r;
  for (;;) {
    int next = -1;
    bool found = removal_around(W, d, start, next);
    for (int k = start + 1; !found && k < W->nFaces; k++) found = removal_around(W, d, k, next);
    if (!found) return true;
    d++;
    start = next;
  }
}

void MergeMedialSegments() {
  const int n0 = nSegmentsMedialAxis;
  MedialSegment* S = SegmentsMedialAxis;
  for (int i = 0; i < n0; i++) S[i].length = (S[i].B - S[i].A).Norme();
  for (int i = 0; i < n0; i++)
    for (int j = i + 1; j < n0; j++)
      if (S[j].length > S[i].length) std::swap(S[i], S[j]);
  int count = n0;
  for (int j = 0; j + 1 < count; j++) {
    float hj = (S[j].B - S[j].A).Norme() * 0.5f;
    CVector Mj = (S[j].A + S[j].B) * 0.5f;
    for (int k = j + 1; k < count;) {
      const float hk = (S[k].B - S[k].A).Norme() * 0.5f;
      const CVector Mk = (S[k].A + S[k].B) * 0.5f;
      if (0.7f * hj < hk && hk < 1.1f * hj && (Mk - Mj).Norme() < hk + hj) {
        S[j].A = (S[j].A + S[k].A) * 0.5f;
        S[j].B = (S[j].B + S[k].B) * 0.5f;
        std::memmove(&S[k], &S[k + 1], sizeof(MedialSegment) * size_t(count - k - 1));
        count--;
        S[j].length = (S[j].B - S[j].A).Norme();
        hj = S[j].length * 0.5f;
        Mj = (S[j].A + S[j].B) * 0.5f;
      } else {
        k++;
      }
    }
  }
  nSegmentsMedialAxis = count;
}

int MedialAxisRemovals(CObject3D* mesh, int inside, bool merge, CVector& Pw) {
  nSegmentsMedialAxis = 0;
  CObject3D* W = MedialWorkingCopy(mesh, inside);
  if (!W) return 0;
  Pw = W->Coo;
  for (int i = 0; i < W->nFaces;) i = Iterations2(0, W, i) ? 0 : i + 1;
  DisposeObject(W);
  if (merge && nSegmentsMedialAxis > 0) MergeMedialSegments();
  return nSegmentsMedialAxis;
}

// ---- marks ----

namespace {

void name_of(CObject3D* o, const char* name) {
  std::strncpy(o->Name, name, sizeof o->Name - 1);
  o->Name[sizeof o->Name - 1] = '\0';
}

}  // namespace

CObject3D* MedialPointer(const MedialSegment& s, float w, float h, const CVector& Pw) {
  auto* o = new CObject3D;
  o->Pyramid(w, w, h);
  name_of(o, "POINTER");
  CMatrix M;
  M.Id();
  M.Orientation_z(CVector{0, 0, 0}, s.B - s.A);
  M.EulersDegrees(&o->Rot.x, &o->Rot.y, &o->Rot.z);
  o->Coo = (s.A + s.B) * 0.5f + Pw;
  return o;
}

CObject3D* MedialNode(const MedialSegment& s, float d, float v, const CVector& Pw) {
  auto* o = new CObject3D;
  const float side = d * 0.33333334f;
  o->Cube(side, side, side);
  name_of(o, "NODE");
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Map.y = v;
  o->Coo = s.B + Pw;
  o->Rot = {0, 0, 0};
  return o;
}
