// Plane splits of closed meshes through a sheet boolean, the open cut to
// both sides of a plane, and the small mesh tools they share.
#include "mesh/bsp/split.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/matrix.h"
#include "mesh/bsp/optimize.h"
#include "mesh/bsp/plane_cut.h"
#include "mesh/editing/cut_plane.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

int SplitObjectDown = 0;
std::atomic<int> SplitCutsGivenUp{0};

namespace {

constexpr float kSheetSizeTest = 3.464f;  // the sheet of the coverage test, in the unit box
constexpr float kDownShift = 0.2f;

void destroy(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

bool has_faces(const CObject3D* o) { return o && o->Vertices && o->Faces && o->nFaces > 0 && o->nVertices > 0; }

bool finite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

CVector unit(const CVector& v) {
  const float n = v.Norme();
  return n > 0 && std::isfinite(n) ? v * (1.0f / n) : CVector{0, 0, 0};
}

CMatrix rotation_degrees(float ax, float ay, float az) {
  CMatrix R;
  R.Id();
  R.RotationDegre(ax, ay, az);
  return R;
}

// The working copy: placement baked, mapped into its unit box and moved
// by -at, so that the cut plane passes through its origin. Null for a mesh
// that cannot be cut.
CObject3D* working_copy(CObject3D* source, UnitBox* box) {
  if (!has_faces(source) || !MeshFacesSound(source)) return nullptr;
  CObject3D* q = source->Duplicate2();
  BakePlacement(q);
  *box = BoxOfStok(q);
  MapIntoBox(q, *box);
  for (int f = 0; f < q->nFaces; f++) q->Faces[f].tag = 0;
  return q;
}

// A piece of the working copy moved back by `at`, out of the unit box, and
// placed at its mean vertex with the source's rotation and settings.
void place_piece(CObject3D* p, const CVector& at, const UnitBox& box, const CObject3D* source) {
  p->Calculate();
  CVector mean{0, 0, 0};
  for (int v = 0; v < p->nVertices; v++) {
    CVertex& V = p->Vertices[v];
    V.Stok = MapFromBox(V.Calc + at, box);
    V.mark = 0;
    mean += V.Stok;
  }
  mean = mean * (1.0f / float(p->nVertices));
  for (int v = 0; v < p->nVertices; v++) p->Vertices[v].Stok = p->Vertices[v].Stok - mean;
  p->Coo = mean;
  p->Rot = source->Rot;
  p->Env = source->Env;
  std::memcpy(p->Name, source->Name, sizeof p->Name);
  p->Status = source->Status;
  p->nGroup = source->nGroup;
}

// The volume the faces enclose, from the stored positions: negative for a
// mesh turned inside out.
double signed_volume(const CObject3D* o) {
  double v = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const CVector &a = o->Vertices[F.n0].Stok, &b = o->Vertices[F.n1].Stok, &c = o->Vertices[F.n2].Stok;
    v -= double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) + double(a.y) * (double(b.z) * c.x - double(b.x) * c.z) +
         double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
  }
  return v;
}

// The coarse rebuild of the coverage test's halves.
void coarse(CObject3D*& p) {
  if (!p) return;
  CObject3D* c = OEF_Function(p, 2.0f);
  CObject3D* r = c ? OptimizeCPX(c) : nullptr;
  destroy(c);
  destroy(p);
  p = r;
}

// The cut of working copy q (the plane through its origin, normal n): the
// solid cut of the tag groups' boolean (CuttingPlane), each half closed by
// its cap. On a miss *out1 is a plain copy of the source.
void cut(CObject3D*& q, const CVector& n, CVector at, const UnitBox& box, CObject3D* source, bool test,
         CObject3D** out1, CObject3D** out2) {
  // The boolean breaks where vertices lie on the plane (a cut through the
  // centre of a regular grid): the copy is moved off it by a hair, and the
  // pieces moved back.
  constexpr float kOnPlane = 1e-4f, kNudge = 3e-4f;
  float nearest = 1;
  for (int v = 0; v < q->nVertices; v++) {
    const CVector& p = q->Vertices[v].Stok;
    nearest = std::min(nearest, std::fabs(n.x * p.x + n.y * p.y + n.z * p.z));
  }
  if (nearest < kOnPlane) {
    for (int v = 0; v < q->nVertices; v++) q->Vertices[v].Stok = q->Vertices[v].Stok + n * kNudge;
    at = at - n * kNudge;
  }
  // The fracture cuts meshes turned inside out (their solid is the space
  // around them): such a copy is cut turned outside out, and its pieces
  // turned back.
  const bool inverted = signed_volume(q) < 0;
  if (inverted) q->InverseOrientation();
  CObject3D *a = nullptr, *b = nullptr;
  const PlaneCut made = CuttingPlane(q, n.x, n.y, n.z, &a, &b);
  destroy(q);
  if (inverted)
    for (CObject3D* h : {a, b})
      if (h) h->InverseOrientation();
  // A cut asked to end leaves both halves null: its caller gives up.
  if (made == PlaneCut::Stopped) return;
  if (made != PlaneCut::Cut || (a && !b)) {
    // The plane misses the mesh (or leaves one side empty), or no cut can
    // be made of it: it goes on whole.
    if (made == PlaneCut::NoCap || made == PlaneCut::TooLarge) SplitCutsGivenUp.fetch_add(1);
    destroy(a);
    *out1 = source->Duplicate2();
    return;
  }
  // The cap (the highest lightmap number of a piece) forms a tag3 group
  // of its own, above the source's.
  int top = 0;
  for (int f = 0; f < source->nFaces; f++) top = std::max(top, int(source->Faces[f].tag3));
  for (CObject3D* h : {a, b}) {
    if (!h) continue;
    int cap = 0;
    for (int f = 0; f < h->nFaces; f++) cap = std::max(cap, h->Faces[f].nL);
    for (int f = 0; f < h->nFaces; f++)
      if (h->Faces[f].nL == cap) h->Faces[f].tag3 = short(std::min(top + 1, 32767));
  }
  if (test) coarse(a), coarse(b);
  for (CObject3D** half : {&a, &b})
    if (*half && !has_faces(*half)) destroy(*half);
  if (a) place_piece(a, at, box, source);
  if (b) place_piece(b, at, box, source);
  *out1 = a;
  *out2 = b;
}

// True when every point where an edge of q crosses the plane through the
// origin of normal n lies inside the test sheet: the sheet covers the
// section.
bool sheet_covers(const CObject3D* q, const CVector& n) {
  CMatrix M;
  M.Id();
  M.Orientation_y(CVector{0, 0, 0}, n);
  CObject3D sheet;
  sheet.EquiTriangle(kSheetSizeTest);
  CVector c[3];
  for (int k = 0; k < 3; k++) c[k] = sheet.Vertices[k].Stok * M;
  sheet.Free();
  const auto inside = [&](const CVector& p) {
    for (int k = 0; k < 3; k++) {
      const CVector e = c[(k + 1) % 3] - c[k], w = p - c[k];
      const CVector x = cross(e, w);
      const CVector ref = cross(e, c[(k + 2) % 3] - c[k]);
      if (x.x * ref.x + x.y * ref.y + x.z * ref.z < 0) return false;
    }
    return true;
  };
  for (int f = 0; f < q->nFaces; f++) {
    const CFace& F = q->Faces[f];
    const CVector p[3] = {q->Vertices[F.n0].Stok, q->Vertices[F.n1].Stok, q->Vertices[F.n2].Stok};
    for (int k = 0; k < 3; k++) {
      const CVector& u = p[k];
      const CVector& v = p[(k + 1) % 3];
      const float du = n.x * u.x + n.y * u.y + n.z * u.z, dv = n.x * v.x + n.y * v.y + n.z * v.z;
      if ((du > 0) == (dv > 0)) continue;
      if (!inside(u + (v - u) * (du / (du - dv)))) return false;
    }
  }
  return true;
}

bool split_pn(CObject3D* source, const CVector& p, const CVector& v, float k, bool test, CObject3D** out1,
              CObject3D** out2) {
  *out1 = *out2 = nullptr;
  const CVector n = unit(v * k);
  if (!(n.NormeCarree() > 0) || !finite(p)) return false;
  UnitBox box;
  CObject3D* q = working_copy(source, &box);
  if (!q) return false;
  const CVector at = MapIntoBox(p, box);
  for (int i = 0; i < q->nVertices; i++) q->Vertices[i].Stok = q->Vertices[i].Stok - at;
  const bool covered = !test || sheet_covers(q, n);
  cut(q, n, at, box, source, test, out1, out2);
  return covered;
}

// A face record of a copied into the concatenation.
void copy_face(CFace& d, const CFace& s, int shift, bool inverted) {
  d.n0 = s.n0 + shift;
  d.n1 = (inverted ? s.n2 : s.n1) + shift;
  d.n2 = (inverted ? s.n1 : s.n2) + shift;
  d.Norm = inverted ? s.Norm * -1.0f : s.Norm;
  d.nT = s.nT;
  d.nT2 = s.nT2;
  d.tag3 = s.tag3;
  d.tag = s.tag;
  d.mark = s.mark;
}

CObject3D* concat(const CObject3D* a, const CObject3D* b, bool invertA) {
  if (!a || !b) return nullptr;
  CObject3D* r = new CObject3D();
  r->Init(a->nVertices + b->nVertices, a->nFaces + b->nFaces);
  int v = 0;
  for (const CObject3D* o : {a, b})
    for (int i = 0; i < o->nVertices; i++, v++) {
      r->Vertices[v].Stok = o->Vertices[i].Stok;
      r->Vertices[v].Norm = o->Vertices[i].Norm;
      r->Vertices[v].Map = o->Vertices[i].Map;
    }
  for (int i = 0; i < a->nFaces; i++) copy_face(r->Faces[i], a->Faces[i], 0, invertA);
  for (int i = 0; i < b->nFaces; i++) copy_face(r->Faces[a->nFaces + i], b->Faces[i], a->nVertices, false);
  r->SetFaces();
  return r;
}

CObject3D* heap_part(CObject3D&& part) {
  if (part.nFaces <= 0) {
    part.Free();
    return nullptr;
  }
  return new CObject3D(std::move(part));
}

}  // namespace

UnitBox BoxOfStok(const CObject3D* o) {
  UnitBox b;
  b.mini = CVector{1e7f, 1e7f, 1e7f};
  b.maxi = CVector{-1e7f, -1e7f, -1e7f};
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& p = o->Vertices[v].Stok;
    b.mini = CVector{std::min(b.mini.x, p.x), std::min(b.mini.y, p.y), std::min(b.mini.z, p.z)};
    b.maxi = CVector{std::max(b.maxi.x, p.x), std::max(b.maxi.y, p.y), std::max(b.maxi.z, p.z)};
  }
  b.centre = (b.mini + b.maxi) * 0.5f;
  const auto extent = [](float lo, float hi) {
    const float e = hi - lo;
    return e > 0 && std::isfinite(e) ? e : 1.0f;
  };
  b.extent = CVector{extent(b.mini.x, b.maxi.x), extent(b.mini.y, b.maxi.y), extent(b.mini.z, b.maxi.z)};
  return b;
}

CVector MapIntoBox(const CVector& p, const UnitBox& b) {
  const CVector d = p - b.centre;
  return CVector{d.x / b.extent.x, d.y / b.extent.y, d.z / b.extent.z};
}

CVector MapFromBox(const CVector& p, const UnitBox& b) {
  return CVector{p.x * b.extent.x, p.y * b.extent.y, p.z * b.extent.z} + b.centre;
}

void MapIntoBox(CObject3D* o, const UnitBox& b) {
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Stok = MapIntoBox(o->Vertices[v].Stok, b);
}

void BakePlacement(CObject3D* o) {
  CMatrix M = rotation_degrees(o->Rot.x, o->Rot.y, o->Rot.z);
  const CMatrix R = M;
  M.Translation(o->Coo);
  o->Apply(M, R);
  o->Coo = o->Rot = CVector{0, 0, 0};
}

void SplitObject(CObject3D* source, int f, float sign, float ax, float ay, float az, CObject3D** out1,
                 CObject3D** out2) {
  SplitObjectAt(source, f, sign, ax, ay, az, SplitObjectDown != 0, out1, out2);
}

void SplitObjectAt(CObject3D* source, int f, float sign, float ax, float ay, float az, bool down,
                   CObject3D** out1, CObject3D** out2) {
  *out1 = *out2 = nullptr;
  if (!source || f < 0 || f >= source->nFaces || !(sign != 0) || !std::isfinite(sign)) return;
  UnitBox box;
  CObject3D* q = working_copy(source, &box);
  if (!q) return;
  const CFace& F = q->Faces[f];
  const CVector u = unit((q->Vertices[F.n0].Stok + q->Vertices[F.n1].Stok + q->Vertices[F.n2].Stok) * (1.0f / 3));
  const CVector n = unit((u * rotation_degrees(ax, ay, az)) * -sign);
  if (!(n.NormeCarree() > 0)) {
    destroy(q);
    return;
  }
  // Lowered cuts: the copy is raised before the cut and the pieces are
  // lowered again, so they stay where they were.
  const CVector at{0, down ? -kDownShift : 0.0f, 0};
  for (int v = 0; v < q->nVertices; v++) q->Vertices[v].Stok = q->Vertices[v].Stok - at;
  cut(q, n, at, box, source, false, out1, out2);
}

void SplitObjectPN(CObject3D* source, const CVector& p, const CVector& v, float k, CObject3D** out1,
                   CObject3D** out2) {
  split_pn(source, p, v, k, false, out1, out2);
}

bool SplitObjectPNTest(CObject3D* source, const CVector& p, const CVector& v, float k, CObject3D** out1,
                       CObject3D** out2) {
  return split_pn(source, p, v, k, true, out1, out2);
}

CObject3D* SplitObjectCUT(CObject3D* o, CObject3D** out1, CObject3D** out2, const CVector& p, const CVector& n,
                          float f) {
  *out1 = *out2 = nullptr;
  const CVector m = n * f;
  if (!o || !(m.NormeCarree() > 0) || !finite(m) || !finite(p)) return nullptr;
  const float d = m.x * p.x + m.y * p.y + m.z * p.z;
  *out1 = heap_part(CutPlane(o, m.x, m.y, m.z, -d));
  *out2 = heap_part(CutPlane(o, -m.x, -m.y, -m.z, d));
  return *out2;
}

CObject3D* AddObjs(const CObject3D* a, const CObject3D* b) { return concat(a, b, false); }
CObject3D* AddObjsI(const CObject3D* a, const CObject3D* b) { return concat(a, b, true); }

CObject3D* OptimizeCPX(CObject3D* o) {
  if (!has_faces(o) || !MeshFacesSound(o)) return nullptr;
  CObject3D* d = o->Duplicate2();
  int n = d->nFaces;
  const auto clear = [](CObject3D* x) {
    for (int f = 0; f < x->nFaces; f++) x->Faces[f].tag = x->Faces[f].tag2 = 0;
  };
  for (;;) {
    clear(d);
    CObject3D* w = ConvertLinear(d, COEF_MUL_OPTIMIZEFROM_LOCAL * SMALLF, SMALLF2, 1);
    if (!w) break;  // the weld left nothing: the last mesh stands
    destroy(d);
    clear(w);
    CObject3D* next = w->OptimizeMeshBooleanTag(1, false);
    if (!next || next->nFaces > n) {
      destroy(next);
      next = w->Duplicate2();
    }
    destroy(w);
    d = next;
    const int m = d->nFaces;
    if (m >= n) break;
    n = m;
  }
  d->nGroup = o->nGroup;
  return d;
}

int GetLargerFace(const CObject3D* o, float ax, float ay, float az, float sign) {
  if (!o || !o->Faces || !o->Vertices || o->nFaces <= 0 || !MeshFacesSound(o)) return -1;
  const CMatrix R = rotation_degrees(ax, ay, az);
  int best = -1, any = -1;
  float bestH = 0, anyH = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const CVector a = o->Vertices[F.n0].Stok, b = o->Vertices[F.n1].Stok, c = o->Vertices[F.n2].Stok;
    const CVector d = unit(((a + b + c) * (1.0f / 3)) * R * -sign);
    const float h = std::min({(b - a).Norme(), (c - b).Norme(), (a - c).Norme()});
    if (!(h > 0)) continue;
    if (h > anyH) any = f, anyH = h;
    const float cosine = std::fabs(F.Norm.x * d.x + F.Norm.y * d.y + F.Norm.z * d.z);
    if (cosine < 0.9f && h > bestH) best = f, bestH = h;
  }
  return best >= 0 ? best : any;
}
