#include "mesh/toolbox/volumes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/log.h"
#include "foundation/matrix.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/editing/pobfit.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

void (*VolumeMessage)(const char* text) = nullptr;

namespace {

constexpr float kBspOrientation = 1.0f;
constexpr float kBspTolerance = 1.0f;
constexpr float kBaseDepth = 0.3f;
constexpr float kViewStart = 10000.0f;

void message(const char* text) {
  if (VolumeMessage) VolumeMessage(text);
  else qor::log("toolbox", qor::LogLevel::Info, "%s", text);
}

bool sound(const CObject3D* o) { return o && MeshFacesSound(o); }

void clear_face_tags(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
}

// The solid of a primitive for the selections: its merged copy, turned
// inside out for inverse > 0, placed where the volume object stands. False
// (with the message) for a volume that is not a primitive.
bool build_selection_volume(CObject3D* o, CObject3D* volume, int inverse, CBSPVolumic* bsp) {
  if (!sound(o) || !sound(volume) || volume->nFaces <= 0) return false;
  if (volume->nFaces > VOLUME_MAX_FACES) {
    message("You must select a primitive object for selection");
    return false;
  }
  o->Calculate();
  volume->Calculate();
  clear_face_tags(volume);
  CObject3D* T = volume->OptimizeMeshBoolean();
  if (!T) return false;
  T->Coo = volume->Coo;
  T->Rot = volume->Rot;
  if (inverse > 0) T->InverseOrientation();
  clear_face_tags(T);
  bsp->Build(T, kBspOrientation, kBspTolerance);
  T->Free();
  delete T;
  return bsp->root != nullptr;
}

CVector corner(const CObject3D* o, int n) { return o->Vertices[n].Calc; }

// Fewest points a job of the inside tests takes.
constexpr int kPointsPerJob = 4096;

// body(first, end) over slices of [0, n) on jobs of one group, waited for;
// on the calling thread alone for small counts. Each slice writes only its
// own elements, and the tree is only read.
template <class Body>
void on_jobs(int n, const Body& body) {
  const int slices = std::min(qor::job_workers(), n / kPointsPerJob);
  if (slices <= 1) {
    body(0, n);
    return;
  }
  qor::JobGroup group;
  for (int s = 0; s < slices; s++) {
    const int a = int(int64_t(n) * s / slices), b = int(int64_t(n) * (s + 1) / slices);
    group.run([&body, a, b] {
      body(a, b);
      return 0;
    });
  }
  group.wait();
}

}  // namespace

void SelectFacesVolum(CObject3D* o, CObject3D* volume, int inverse, int outside) {
  CBSPVolumic bsp;
  if (!build_selection_volume(o, volume, inverse, &bsp)) return;
  on_jobs(o->nFaces, [o, &bsp, outside](int first, int end) {
    for (int f = first; f < end; f++) {
      CFace& F = o->Faces[f];
      if (F.tag2 != 0) continue;
      int in = 0;
      for (int n : {F.n0, F.n1, F.n2}) in += bsp.Inside(corner(o, n)) ? 1 : 0;
      if ((outside == 0 && in == 3) || (outside != 0 && in == 0)) F.tag2 = 1;
    }
  });
  bsp.Free();
}

void SelectVerticesVolum(CObject3D* o, CObject3D* volume, int inverse, int outside) {
  if (!sound(o) || !sound(volume)) return;
  if (volume->nFaces > VOLUME_MAX_FACES) {
    message("You must select a primitive object for selection");
    return;
  }
  // The selection passes through the 16-bit mark, as the tools have always
  // kept it.
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].mark = short(uint16_t(uint32_t(o->Vertices[i].Fixed)));
  CBSPVolumic bsp;
  const bool built = build_selection_volume(o, volume, inverse, &bsp);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Fixed = o->Vertices[i].mark;
  if (!built) return;
  on_jobs(o->nVertices, [o, &bsp, outside](int first, int end) {
    for (int i = first; i < end; i++) {
      CVertex& v = o->Vertices[i];
      if (v.Fixed == 0 && bsp.Inside(v.Calc) == (outside == 0)) v.Fixed = 1;
    }
  });
  bsp.Free();
}

void ReplaceVolum(CObject3D* o, CObject3D* volume, int a, int flag, bool leftShift) {
  if (!sound(o) || !sound(volume) || volume->nFaces <= 0) return;
  o->Calculate();
  volume->Calculate();
  clear_face_tags(volume);
  {
    CBSPVolumic bsp;
    bsp.Build(volume, kBspOrientation, a > 0 ? 1.0f : -1.0f);
    for (int i = 0; i < o->nVertices; i++) {
      CVertex& v = o->Vertices[i];
      const bool in = bsp.root && bsp.Inside(v.Calc);
      v.tag = (flag != 0) == in ? 1 : 0;
    }
    bsp.Free();
  }
  CObject3D* T = volume->Tesselate2();
  CPOB* box = nullptr;
  if (T) {
    clear_face_tags(T);
    CPOBGenerator fit;
    box = fit.POBFrom2(T, 0, 0);
    T->Free();
    delete T;
  }
  if (box) {
    const float e[3] = {box->maxX, box->maxY, box->maxZ};
    const CVector axes[3] = {box->axisX, box->axisY, box->axisZ};
    int pick = 0;
    for (int k = 0; k < 3; k++)
      if (e[k] <= e[(k + 1) % 3] && e[k] <= e[(k + 2) % 3]) pick = k;
    CMatrix R;
    R.Id();
    R.RotationDegre(volume->Rot);
    CVector N = Rotated(axes[pick], R);
    N.Normalise();
    R.Translation(volume->Coo);
    const CVector through = box->centre * R;
    FreePob(box);
    CPlane plane;
    plane.Init(N.x, N.y, N.z, -N.dot(through));
    CMatrix place;
    place.Id();
    place.RotationDegre(o->Rot);
    place.Translation(o->Coo);
    CMatrix Minv;
    Minv.Inverse4x4(place);
    for (int i = 0; i < o->nVertices; i++) {
      CVertex& v = o->Vertices[i];
      if (v.tag != 1) continue;
      const CVector P = v.Calc - N * plane.Distance(v.Calc);
      if (a == 1 || a == -1) v.Calc = P;
      else if (leftShift) v.Calc = (P + v.Calc * 2.0f) * (1.0f / 3.0f);
      else v.Calc = (P + v.Calc) * 0.5f;
      v.Stok = v.Calc * Minv;
    }
  }
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  o->Modified = 1;
}

void FrustumOfInterest(CObject3D* o, CVector points[FRUSTUM_POINTS], float k) {
  if (!points) return;
  if (!o) return;
  if (o->nFaces <= 0 || !sound(o)) {
    for (int i = 0; i < FRUSTUM_POINTS; i++) points[i] = o->Coo;
    return;
  }
  o->Calculate();
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  CVector S{0, 0, 0}, N{0, 0, 0};
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    for (int n : {F.n0, F.n1, F.n2}) {
      S += o->Vertices[n].Calc;
      N += o->Vertices[n].NormCalc;
      o->Vertices[n].tag = 1;
    }
  }
  S = S * (1.0f / (3.0f * float(o->nFaces)));
  float R = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    for (int n : {F.n0, F.n1, F.n2}) {
      const float d = (o->Vertices[n].Calc - S).Norme();
      if (d > R) R = d;
    }
  }
  N.Normalise();
  if (o->Status != 0) N = N * -1.0f;
  const CVector E = S + N * R;
  points[0] = E;
  const CVector origin{0, 0, 0};
  CMatrix V0, Vinv, V;
  V0.Id();
  V0.View(origin, N * -1.0f, 0);
  Vinv.Inverse4x4(V0);
  V.Id();
  V.View(E, N * -1.0f, 0);
  float maxX = -kViewStart, maxY = -kViewStart, minX = kViewStart, minY = kViewStart;
  for (int i = 0; i < o->nVertices; i++) {
    if (o->Vertices[i].tag != 1) continue;
    const CVector p = o->Vertices[i].Calc * V;
    if (p.x > maxX) maxX = p.x;
    if (p.y > maxY) maxY = p.y;
    if (p.x < minX) minX = p.x;
    if (p.y < minY) minY = p.y;
  }
  const float d = kBaseDepth * R;
  points[1] = S + CVector{minX * k, minY * k, d} * Vinv;
  points[2] = S + CVector{maxX * k, minY * k, d} * Vinv;
  points[3] = S + CVector{maxX * k, maxY * k, d} * Vinv;
  points[4] = S + CVector{minX * k, maxY * k, d} * Vinv;
}

bool InsideFrustum(const CFace* f, const CVector points[FRUSTUM_POINTS], float) {
  if (!f || !points || !f->v0 || !f->v1 || !f->v2) return false;
  const CVector* c[3] = {&f->v0->Calc, &f->v1->Calc, &f->v2->Calc};
  for (int i = 0; i < 4; i++) {
    const CVector& a = points[i + 1];
    const CVector& b = points[((i + 1) % 4) + 1];
    CVector n = cross(a - points[0], b - points[0]);
    n.Normalise();
    const float d = n.dot(points[0]);
    bool behind = true;
    for (const CVector* p : c) behind &= n.dot(*p) - d < 0;
    if (behind) return false;
  }
  return true;
}

float fnvoc(float x) { return x > -x ? x : -x; }
