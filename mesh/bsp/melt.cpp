#include "mesh/bsp/melt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/log.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/optimize.h"
#include "mesh/editing/principal_axes.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

// The face tag CloseMeltObj gives the faces it takes out of the melted
// region (those near the other object and those eroded from its border);
// the melt reads the tag after the close.
constexpr int kClosedFace = 666;
// The face tag of a face given a new corner in this pass of the open-edge
// close, cleared once the pass ends.
constexpr int kReCornered = 666;

void melt_release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

bool melt_face_ok(const CObject3D* o, int f) { return o && f >= 0 && f < o->nFaces; }

// The three neighbours of a face across edges n0-n1, n1-n2, n2-n0.
void melt_neighbours(const CFace& f, int nb[3]) {
  nb[0] = f.nf01;
  nb[1] = f.nf12;
  nb[2] = f.nf20;
}

bool melt_corners_ok(const CObject3D* o, const CFace& f) {
  const int n = o->nVertices;
  return f.n0 >= 0 && f.n0 < n && f.n1 >= 0 && f.n1 < n && f.n2 >= 0 && f.n2 < n;
}

// Calls edge(length) for the three stored-position edges of every face
// whose corners exist.
template <class Fn>
void melt_each_edge(const CObject3D* o, Fn edge) {
  if (!o || !o->Vertices || !o->Faces) return;
  for (int k = 0; k < o->nFaces; k++) {
    const CFace& f = o->Faces[k];
    if (!melt_corners_ok(o, f)) continue;
    const CVector& a = o->Vertices[f.n0].Stok;
    const CVector& b = o->Vertices[f.n1].Stok;
    const CVector& c = o->Vertices[f.n2].Stok;
    edge((b - a).Norme());
    edge((c - b).Norme());
    edge((a - c).Norme());
  }
}

// Closed-interval overlap of two boxes (the toolbox's box test, which sits
// above this library).
bool melt_boxes_meet(const CVector& minA, const CVector& maxA, const CVector& minB, const CVector& maxB) {
  return maxA.x >= minB.x && maxA.y >= minB.y && maxA.z >= minB.z && minA.x <= maxB.x && minA.y <= maxB.y &&
         minA.z <= maxB.z;
}

// The half extents of the oriented box fitted to the faces of o tagged
// `tag`, fitted on a copy of those faces; false when there is none.
bool melt_fit_halves(CObject3D* o, int tag, float h[3]) {
  CObject3D* part = o->DuplicateSelected2(tag);
  if (!part || part->nFaces == 0) {
    melt_release(part);
    return false;
  }
  CVector a, b, c;
  CalcJacobiAxes(part, a, b, c);
  melt_release(part);
  h[0] = a.Norme();
  h[1] = b.Norme();
  h[2] = c.Norme();
  return true;
}

// The border of the region tagged v: vertex mark and tag cleared, then
// both ends of every edge whose neighbour exists and is not tagged v
// get tag 1.
void melt_mark_border(CObject3D* A, int v) {
  for (int i = 0; i < A->nVertices; i++) A->Vertices[i].mark = 0, A->Vertices[i].tag = 0;
  for (int k = 0; k < A->nFaces; k++) {
    const CFace& f = A->Faces[k];
    if (f.tag != v || !melt_corners_ok(A, f)) continue;
    int nb[3];
    melt_neighbours(f, nb);
    const int ends[3][2] = {{f.n0, f.n1}, {f.n1, f.n2}, {f.n2, f.n0}};
    for (int e = 0; e < 3; e++) {
      if (nb[e] < 0 || nb[e] >= A->nFaces || A->Faces[nb[e]].tag == v) continue;
      A->Vertices[ends[e][0]].tag = 1;
      A->Vertices[ends[e][1]].tag = 1;
    }
  }
}

// Six times the signed volume a mesh encloses (stored positions): its sign
// tells which way the faces wind.
double melt_winding_volume(const CObject3D* o) {
  double v = 0;
  for (int k = 0; k < o->nFaces; k++) {
    const CFace& f = o->Faces[k];
    if (!melt_corners_ok(o, f)) continue;
    const CVector &a = o->Vertices[f.n0].Stok, &b = o->Vertices[f.n1].Stok, &c = o->Vertices[f.n2].Stok;
    v += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) + double(a.y) * (double(b.z) * c.x - double(b.x) * c.z) +
         double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
  }
  return v;
}

}  // namespace

bool MeltIntersectFace(const CVector& a, const CVector& b, const CFace* f) {
  if (!f || !f->v0 || !f->v1 || !f->v2) return false;
  const CVector N = f->NormCalc;
  const CVector q = f->v0->Calc;
  const float da = N.dot(a) - N.dot(q), db = N.dot(b) - N.dot(q);
  if (da * db >= 0) return false;
  const CVector P = a + (b - a) * (da / (da - db));
  // Inside: on the same side of the three edges (seen along N), whichever
  // way the face winds.
  const CVector* c[3] = {&f->v0->Calc, &f->v1->Calc, &f->v2->Calc};
  int below = 0, above = 0;
  for (int e = 0; e < 3; e++) {
    const CVector& s = *c[e];
    const CVector& t = *c[(e + 1) % 3];
    const float side = cross(t - s, P - s).dot(N);
    below += side < 0;
    above += side > 0;
  }
  return below == 0 || above == 0;
}

void MeltBox(const CFace* f, CVector* min, CVector* max) {
  *min = CVector{10000, 10000, 10000};
  *max = CVector{-10000, -10000, -10000};
  if (!f || !f->v0 || !f->v1 || !f->v2) return;
  for (const CVertex* v : {f->v0, f->v1, f->v2}) {
    min->x = std::min(min->x, v->Calc.x), max->x = std::max(max->x, v->Calc.x);
    min->y = std::min(min->y, v->Calc.y), max->y = std::max(max->y, v->Calc.y);
    min->z = std::min(min->z, v->Calc.z), max->z = std::max(max->z, v->Calc.z);
  }
}

bool MeltShort(const CObject3D* o, float length) {
  bool longer = false;
  melt_each_edge(o, [&](float l) { longer = longer || l > length; });
  return longer;
}

float MeltShortSize(const CObject3D* o) {
  float s = 10000;
  melt_each_edge(o, [&](float l) { s = std::min(s, l); });
  return s;
}

float MeltAverageSize(const CObject3D* o) {
  double sum = 0;
  long long n = 0;
  melt_each_edge(o, [&](float l) { sum += l, n++; });
  return n ? float(sum / double(n)) : 0.0f;
}

float MeltLargeSize(const CObject3D* o) {
  float s = 0;
  melt_each_edge(o, [&](float l) { s = std::max(s, l); });
  return s;
}

CObject3D* MeltTess(CObject3D* o, float length) {
  if (!o) return nullptr;
  CObject3D* r = o->TesselateLength2(length);
  melt_release(o);
  return r;
}

CObject3D* MeltTessLength(CObject3D* o, float length) {
  if (!o) return nullptr;
  CObject3D* mid = o->TesselateLength42(length);
  melt_release(o);
  if (!mid) return nullptr;
  CObject3D* r = mid->TesselateLength42(length);
  melt_release(mid);
  return r;
}

CObject3D* MeltTess(CObject3D* o) {
  if (!o) return nullptr;
  CObject3D* r = o->Tesselate2();
  melt_release(o);
  return r;
}

int NbCountFacesTag(const CObject3D* o, int v) {
  if (!o || !o->Faces) return 0;
  int n = 0;
  for (int k = 0; k < o->nFaces; k++) n += o->Faces[k].tag == v;
  return n;
}

int MeltChiasseMolle(const CObject3D* o, int face, int v) {
  if (!melt_face_ok(o, face)) return 0;
  int nb[3], n = 0;
  melt_neighbours(o->Faces[face], nb);
  for (int e : nb) n += e >= 0 && e < o->nFaces && o->Faces[e].tag == v;
  return n;
}

int MeltOpen(const CObject3D* o, int face) {
  if (!melt_face_ok(o, face)) return 0;
  int nb[3];
  melt_neighbours(o->Faces[face], nb);
  return (nb[0] < 0) + (nb[1] < 0) + (nb[2] < 0);
}

int MeltOther(const CObject3D* o, int face, int a, int b) {
  if (!melt_face_ok(o, face)) return -1;
  const CFace& f = o->Faces[face];
  const int i[3] = {f.n0, f.n1, f.n2};
  // By numbers: the edge (i[k], i[k+1]) in either direction leaves i[k+2].
  for (int k = 0; k < 3; k++) {
    const int p = i[k], q = i[(k + 1) % 3];
    if ((p == a && q == b) || (p == b && q == a)) return i[(k + 2) % 3];
  }
  // By positions: a corner matches a vertex when their stored positions lie
  // within SMALLF.
  if (a < 0 || b < 0 || a >= o->nVertices || b >= o->nVertices || !melt_corners_ok(o, f)) return -1;
  const CVector& A = o->Vertices[a].Stok;
  const CVector& B = o->Vertices[b].Stok;
  auto near = [&](int c, const CVector& P) { return (o->Vertices[c].Stok - P).Norme() < SMALLF; };
  for (int k = 0; k < 3; k++) {
    const int p = i[k], q = i[(k + 1) % 3];
    if ((near(p, A) && near(q, B)) || (near(p, B) && near(q, A))) return i[(k + 2) % 3];
  }
  return -1;
}

float MeltVolum(CObject3D* o, int v) {
  if (!o || !o->Faces || o->nFaces <= 0) return 0;
  CObject3D* c = o->Duplicate2();
  for (int k = 0; k < c->nFaces; k++) c->Faces[k].tag = c->Faces[k].tag != v ? 1 : 0;
  float h[3];
  const bool any = melt_fit_halves(c, 1, h);
  melt_release(c);
  return any ? 8.0f * std::fabs(h[0]) * std::fabs(h[1]) * std::fabs(h[2]) : 0.0f;
}

float SizeFormMeltObj(CObject3D* o) {
  if (!o || !o->Faces || o->nFaces <= 0) return 0;
  CObject3D* c = o->Duplicate2();
  for (int k = 0; k < c->nFaces; k++)
    if (c->Faces[k].tag == 0) c->Faces[k].tag = 1;
  float h[3];
  const bool any = melt_fit_halves(c, 1, h);
  melt_release(c);
  return any ? std::min({std::fabs(h[0]), std::fabs(h[1]), std::fabs(h[2])}) : 0.0f;
}

float FormMeltObj(CObject3D* o, float limit) {
  if (!o || !o->Faces) return -1;
  int best = -1;
  float bestSize = 10000;
  for (int k = 0; k < o->nFaces; k++) {
    CFace& f = o->Faces[k];
    if (f.tag >= 0 || MeltChiasseMolle(o, k, 0) == 0) continue;
    const int was = f.tag;
    f.tag = 0;
    const float s = SizeFormMeltObj(o);
    f.tag = was;
    if (s < bestSize) bestSize = s, best = k;
  }
  if (best >= 0 && bestSize < limit) {
    o->Faces[best].tag = 0;
    return bestSize;
  }
  return -1;
}

CObject3D* Optimize2(CObject3D* o) {
  if (!o) return nullptr;
  // The mark (Fixed) rides in Calc2.x through the weld, which rewrites
  // Fixed; the merge then keeps the runs of vertices of different Fixed.
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Calc2.x = o->Vertices[i].Fixed != 0 ? 1.0f : 0.0f;
  CObject3D* w = ConvertLinear(o, SMALLF, 0.001f, 1);
  if (!w) return nullptr;
  for (int i = 0; i < w->nVertices; i++) {
    CVertex& x = w->Vertices[i];
    x.Fixed = x.Calc2.x != 0 ? 1 : 0;
    x.tag = x.Fixed;
  }
  for (int k = 0; k < w->nFaces; k++) w->Faces[k].tag = 0, w->Faces[k].tag2 = 0;
  CObject3D* r = w->OptimizeMeshBooleanPreserveTag2();
  if (!r) r = w->Duplicate2();
  melt_release(w);
  if (!r) return nullptr;
  for (int i = 0; i < r->nVertices; i++) r->Vertices[i].tag = r->Vertices[i].Fixed;
  r->nGroup = o->nGroup;
  r->Group = o->Group;
  return r;
}

CObject3D* MeltScies(CObject3D* o) {
  if (!o) return nullptr;
  // The mark goes in Fixed, which the mapping split below copies to the
  // vertices it adds (it rewrites the tags).
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Fixed = o->Vertices[i].tag != 0 ? 1 : 0;
  o->SetMappingVerticesFromFaces();
  CObject3D* R = Optimize2(o);
  melt_release(o);
  if (!R) return nullptr;
  // The marks first: the mapping split below rewrites the vertex tags.
  std::vector<uint8_t> marked(size_t(std::max(R->nVertices, 0)));
  for (int i = 0; i < R->nVertices; i++) marked[size_t(i)] = R->Vertices[i].Fixed != 0;
  R->SetMappingFacesFromVertices();
  for (int k = 0; k < R->nFaces; k++) {
    CFace& f = R->Faces[k];
    const int n = int(marked.size());
    const bool all = melt_corners_ok(R, f) && f.n0 < n && f.n1 < n && f.n2 < n && marked[size_t(f.n0)] &&
                     marked[size_t(f.n1)] && marked[size_t(f.n2)];
    f.tag = all ? 1 : 0;
  }
  CObject3D* D = R->DuplicateSelected2(0);
  melt_release(R);
  if (D && D->nFaces == 0) {
    melt_release(D);
    return nullptr;
  }
  return D;
}

void CloseMeltObj(CObject3D* A, CObject3D* B, int v, bool keep) {
  if (!A || !A->Faces || !A->Vertices || A->nFaces <= 0) return;
  A->SetF012();
  A->SetFaces();
  // Near faces: a face box of B meeting the grown box of an A face. A
  // B edge that crosses the A face lies in such a box, so the box test
  // alone decides.
  if (B && B->Faces && B->Vertices) {
    B->SetFaces();
    std::vector<CVector> bmin(size_t(B->nFaces)), bmax(size_t(B->nFaces));
    for (int j = 0; j < B->nFaces; j++) MeltBox(&B->Faces[j], &bmin[size_t(j)], &bmax[size_t(j)]);
    const CVector grow{0.1f, 0.1f, 0.1f};
    for (int k = 0; k < A->nFaces; k++) {
      CFace& f = A->Faces[k];
      if (f.tag != v) continue;
      CVector mn, mx;
      MeltBox(&f, &mn, &mx);
      mn = mn - grow;
      mx = mx + grow;
      for (int j = 0; j < B->nFaces; j++)
        if (melt_boxes_meet(mn, mx, bmin[size_t(j)], bmax[size_t(j)])) {
          f.tag = kClosedFace;
          break;
        }
    }
  }
  // Erosion until a pass turns no face whose corners all lie on the border.
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < A->nVertices; i++) A->Vertices[i].mark = 0, A->Vertices[i].tag = 0;
    for (int k = 0; k < A->nFaces; k++) {
      CFace& f = A->Faces[k];
      if (f.tag != v) continue;
      int nb[3];
      melt_neighbours(f, nb);
      for (int e : nb)
        if (e >= 0 && e < A->nFaces && A->Faces[e].tag != v && A->Faces[e].tag != kClosedFace) {
          f.tag = kClosedFace;
          break;
        }
    }
    melt_mark_border(A, v);
    for (int k = 0; k < A->nFaces; k++) {
      CFace& f = A->Faces[k];
      if (f.tag != v || !melt_corners_ok(A, f)) continue;
      if (A->Vertices[f.n0].tag == 1 && A->Vertices[f.n1].tag == 1 && A->Vertices[f.n2].tag == 1) {
        f.tag = kClosedFace;
        changed = true;
      }
    }
  }
  if (keep) {
    std::vector<uint8_t> back(size_t(A->nFaces), 0);
    for (int k = 0; k < A->nFaces; k++) {
      const CFace& f = A->Faces[k];
      if (f.tag != kClosedFace) continue;
      int nb[3], minus = 0;
      melt_neighbours(f, nb);
      for (int e : nb) minus += e >= 0 && e < A->nFaces && A->Faces[e].tag == -1;
      back[size_t(k)] = minus == 2;
    }
    for (int k = 0; k < A->nFaces; k++)
      if (back[size_t(k)]) A->Faces[k].tag = v;
  }
  melt_mark_border(A, v);
}

void MeltTopo(CObject3D* o) {
  if (!o || !o->Faces || !o->Vertices || o->nFaces <= 0 || !MeshFacesSound(o)) return;
  o->SetF012Near();
  o->SetFaces();
  for (int k = 0; k < o->nFaces; k++) o->Faces[k].tag = 0;
  for (int p = 0; p < o->nFaces; p++) {
    CFace& P = o->Faces[p];
    if (P.tag != 0 || MeltOpen(o, p) != 1) continue;
    int nb[3];
    melt_neighbours(P, nb);
    auto qualifies = [&](int q) { return q >= 0 && q < o->nFaces && MeltOpen(o, q) == 1; };
    // Edge e joins corners (e, e + 1); across i2-i0 first, then i0-i1,
    // then i1-i2.
    int edge = -1;
    for (int e : {2, 0, 1})
      if (qualifies(nb[e])) {
        edge = e;
        break;
      }
    if (edge < 0) continue;
    const int q = nb[edge];
    CFace& Q = o->Faces[q];
    if (Q.tag != 0 || P.NormCalc.dot(Q.NormCalc) <= 0.9f) continue;
    int idx[3] = {P.n0, P.n1, P.n2};
    // The open edge of P and the corner it shares with the common edge.
    int open = -1;
    for (int e = 0; e < 3; e++)
      if (nb[e] < 0) open = e;
    const int c0 = edge, c1 = (edge + 1) % 3;
    const int o0 = open, o1 = (open + 1) % 3;
    const int k = (c0 == o0 || c0 == o1) ? c0 : c1;
    const int old = idx[k];
    o->Vertices[old].tag = 0;
    const int far = MeltOther(o, q, idx[c0], idx[c1]);
    if (far < 0 || far >= o->nVertices || far == old) continue;  // P keeps its corners
    idx[k] = far;
    P.n0 = idx[0], P.n1 = idx[1], P.n2 = idx[2];
    Q.tag = 1;
    P.tag = kReCornered;
  }
  o->SetFaces();
  for (int k = 0; k < o->nFaces; k++)
    if (o->Faces[k].tag == kReCornered) o->Faces[k].tag = 0;
  CObject3D* D = o->DuplicateSelected2(0);
  if (!D) return;
  if (D->nFaces > 0) {
    // O takes D's arrays; its own go with D.
    std::swap(o->Vertices, D->Vertices);
    std::swap(o->Faces, D->Faces);
    std::swap(o->nVertices, D->nVertices);
    std::swap(o->nFaces, D->nFaces);
    o->SetFaces();
    o->Modified = 1;
  }
  melt_release(D);
}

namespace {

// An elliptic cylinder over b's box stands in for a cutter of many planes:
// the circle of the box's diagonal, squeezed onto its x and z extents,
// centred on the box, placed and winding as b (B's inflated copy). Null
// when the box is flat or the cylinder cannot be made.
CObject3D* EllipticStandIn(const CObject3D* B, CObject3D* b) {
  CVector mn, mx;
  BoxCalc(b, mn, mx);
  const float dx = mx.x - mn.x, dz = mx.z - mn.z, d = std::sqrt(dx * dx + dz * dz);
  if (!(d > 0 && std::isfinite(d))) return nullptr;
  auto* c = new CObject3D;
  c->Cylindre2(mx.y - mn.y, d * 0.5f, 12);
  if (c->nFaces <= 0) {
    melt_release(c);
    return nullptr;
  }
  c->Coo = B->Coo;
  c->Status = B->Status;
  const CVector centre = (mn + mx) * 0.5f - B->Coo;
  for (int i = 0; i < c->nVertices; i++) {
    CVector& s = c->Vertices[i].Stok;
    s.x *= dx / d;
    s.z *= dz / d;
    s += centre;
  }
  // The stand-in winds as B does, so that it keeps the same side.
  if ((melt_winding_volume(c) < 0) != (melt_winding_volume(b) < 0)) c->InverseOrientation();
  c->CalculateNormals(-1);
  c->Calculate();
  return c;
}

void OptimiseInPlace(CObject3D*& m) {
  if (!m) return;
  CObject3D* o = Optimize(m);
  if (o) {
    melt_release(m);
    m = o;
  }
  m->Calculate();
}

// Marks the vertices that a sound face uses; clears every tag.
void MarkUsedVertices(CObject3D* m) {
  for (int i = 0; i < m->nVertices; i++) m->Vertices[i].mark = 0, m->Vertices[i].tag = 0;
  for (int k = 0; k < m->nFaces; k++) {
    const CFace& f = m->Faces[k];
    if (!melt_corners_ok(m, f)) continue;
    m->Vertices[f.n0].mark = m->Vertices[f.n1].mark = m->Vertices[f.n2].mark = 1;
  }
}

// Tags (1) the used vertices of r1 that stand on a used vertex of r2; the
// marks are cleared.
void TagSharedVertices(CObject3D* r1, CObject3D* r2) {
  MarkUsedVertices(r1);
  if (!r2) {
    for (int i = 0; i < r1->nVertices; i++) r1->Vertices[i].mark = 0;
    return;
  }
  MarkUsedVertices(r2);
  const float limit = SMALLF;
  for (int i = 0; i < r1->nVertices; i++) {
    CVertex& q = r1->Vertices[i];
    if (!q.mark) continue;
    q.mark = 0;
    for (int j = 0; j < r2->nVertices; j++) {
      const CVertex& s = r2->Vertices[j];
      const CVector d = s.Calc - q.Calc;
      if (s.mark && d.dot(d) < limit) {
        q.tag = 1;
        break;
      }
    }
  }
}

}  // namespace

CObject3D* PrepareForFusionMerge(CObject3D* A, CObject3D* B, float inflate) {
  if (!A || !B || !MeshFacesSound(A) || !MeshFacesSound(B) || A->nFaces <= 0 || B->nFaces <= 0) return nullptr;
  CObject3D* a = A->Duplicate2();
  CObject3D* b = B->Duplicate2();
  a->ReorderY();
  b->ReorderY();
  for (int i = 0; i < b->nVertices; i++) b->Vertices[i].Stok += b->Vertices[i].Norm * inflate;
  a->Calculate();
  b->Calculate();
  qor::log("melt", qor::LogLevel::Info, "sel: %d %d", a->nVertices, a->nFaces);
  int planes;
  {
    CBSPVolumic count;
    planes = count.NumberOfPlanes(a, b, 2, -1.0f, 1.0f);
  }
  qor::log("melt", qor::LogLevel::Info, "nbplanes:%d", planes);
  if (planes > 12)
    if (CObject3D* c = EllipticStandIn(B, b)) {
      melt_release(b);
      b = c;
    }
  CObject3D* r1 = nullptr;
  CObject3D* r2 = nullptr;
  {
    CBSPVolumic work;
    work.full = true;
    work.tolerance = 1.0f;
    r1 = work.Boolean(a, b, 2, -1.0f, 1.0f, false);
    r2 = work.Boolean(a, b, 1, -1.0f, 1.0f, false);
  }
  if (r1) qor::log("melt", qor::LogLevel::Info, "res: %d %d", r1->nVertices, r1->nFaces);
  if (r2) qor::log("melt", qor::LogLevel::Info, "res2: %d %d", r2->nVertices, r2->nFaces);
  melt_release(a);
  melt_release(b);
  OptimiseInPlace(r1);
  OptimiseInPlace(r2);
  if (!r1) {
    melt_release(r2);
    return nullptr;
  }
  for (int k = 0; k < r1->nFaces; k++) r1->Faces[k].tag = 0, r1->Faces[k].tag2 = 0;
  TagSharedVertices(r1, r2);
  melt_release(r2);
  return r1;
}
