// The junction drivers: mark every open border of the meshes, keep on each
// the border loop nearest the others', order the meshes along their main
// direction and hand them to Junction::Do.
#include <memory>
#include <vector>

#include "mesh/editing/generator.h"
#include "mesh/editing/pobfit.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/junction.h"
#include "mesh/toolbox/junction_passes.h"

using junction::Same;
using junction::Dist;
using junction::Unit;
using junction::CornerCalc;
using junction::EdgeLink;
using junction::CornerIndex;

namespace {

constexpr int kExtraRoom = 10000;
constexpr int kLoopCopy = 1024;  // points of one loop the driver copies


struct Borders {
  int loops = 0;
  std::vector<CVector> pts[2];
  CVector centre[2] = {{0, 0, 0}, {0, 0, 0}};
};


// Marks every open edge of m and loads its loops; false without a closed
// border or with a loop beyond the local copy.
bool prepare(CObject3D* m, Borders& out) {
  m->CalculateRadius();
  m->SetF012Near();
  for (int v = 0; v < m->nVertices; v++) m->Vertices[v].Fixed = 0;
  for (int f = 0; f < m->nFaces; f++)
    for (int e = 0; e < 3; e++)
      if (EdgeLink(m->Faces[f], e) == -1) {
        m->Vertices[CornerIndex(m->Faces[f], e)].Fixed = 1;
        m->Vertices[CornerIndex(m->Faces[f], (e + 1) % 3)].Fixed = 1;
      }
  CVector lo, hi;
  BoxCalc(m, lo, hi);
  Junction& J = JUNK;
  J.nArr = 0;
  J.nPts[0][0] = J.nPts[0][1] = 0;
  out.loops = J.ARRupload(m, 0, m->Status == 0 ? -1.0f : 1.0f);
  if (out.loops <= 0) return false;
  for (int c = 0; c < out.loops; c++) {
    const int n = J.nPts[0][c] - 1;
    if (n > kLoopCopy || n < 1) return false;
    out.pts[c].assign(J.Pts[0][c], J.Pts[0][c] + n);
    CVector s{0, 0, 0};
    for (const CVector& p : out.pts[c]) s += p;
    out.centre[c] = s * (1.0f / float(n));
  }
  return true;
}

// Unmarks, on a mesh with two loops, the vertices of the loop not kept.
void unmark_other(CObject3D* m, const Borders& b, int kept) {
  if (b.loops != 2) return;
  for (const CVector& p : b.pts[1 - kept]) UnSelect(m, p);
}

// The longest axis of one oriented box fitted to the meshes' union.
CVector main_direction(std::initializer_list<CObject3D*> meshes) {
  int nv = kExtraRoom, nf = kExtraRoom;
  for (CObject3D* m : meshes) nv += m->nVertices, nf += m->nFaces;
  CGenerator g(nv, nf);
  for (CObject3D* m : meshes) g.AddCalc(m);
  CObject3D* u = g.pResObjet();
  CVector d{1, 0, 0};
  if (u) {
    for (int f = 0; f < u->nFaces; f++) u->Faces[f].tag = 0;
    CPOBGenerator fit;
    CPOB* box = fit.POBFrom2(u, 0, 0);
    if (box) {
      d = box->axisX;
      float e = box->maxX;
      if (box->maxY >= e) d = box->axisY, e = box->maxY;
      if (box->maxZ >= e) d = box->axisZ;
      delete box;
    }
    u->Free();
    delete u;
  }
  d.Normalise();
  return d;
}

}  // namespace

void UnSelect(CObject3D* m, const CVector& p) {
  if (!m) return;
  for (int v = 0; v < m->nVertices; v++)
    if (m->Vertices[v].Fixed != 0 && Same(m->Vertices[v].Calc, p)) m->Vertices[v].Fixed = 0;
}

float distminiU(const CObject3D* m, CVector d) {
  float r = 1000000.0f;
  for (int v = 0; m && v < m->nVertices; v++) r = std::min(r, d.dot(m->Vertices[v].Calc));
  return r;
}

float distmaxiU(const CObject3D* m, CVector d) {
  float r = -1000000.0f;
  for (int v = 0; m && v < m->nVertices; v++) r = std::max(r, d.dot(m->Vertices[v].Calc));
  return r;
}

CObject3D* JunctionEdgesClose2(CObject3D* a, CObject3D* b) {
  if (!a || !b) return nullptr;
  Borders A, B;
  // Both meshes get their border marks, whether or not the first closes.
  const bool readyA = prepare(a, A), readyB = prepare(b, B);
  if (!readyA || !readyB) return nullptr;
  // Each mesh keeps its loop nearest the midpoint of the nearest pair.
  float bestA = 10000.0f, bestB = 10000.0f;
  int ka = 0, kb = 0;
  for (int i = 0; i < A.loops; i++)
    for (int j = 0; j < B.loops; j++) {
      const CVector m = (A.centre[i] + B.centre[j]) * 0.5f;
      const float da = (A.centre[i] - m).Norme(), db = (B.centre[j] - m).Norme();
      if (da < bestA) bestA = da, ka = i;
      if (db < bestB) bestB = db, kb = j;
    }
  unmark_other(a, A, ka);
  unmark_other(b, B, kb);
  const CVector d = main_direction({a, b});
  const bool aFirst = distminiU(a, d) > distminiU(b, d);
  return aFirst ? JUNK.Do(a, b) : JUNK.Do(b, a);
}

CObject3D* JunctionEdgesClose3(CObject3D* a, CObject3D* b, CObject3D* e) {
  if (!a || !b || !e) return nullptr;
  Borders A, B, E;
  const bool readyA = prepare(a, A), readyB = prepare(b, B), readyE = prepare(e, E);
  if (!readyA || !readyB || !readyE) return nullptr;
  float best[3] = {10000.0f, 10000.0f, 10000.0f};
  int k[3] = {0, 0, 0};
  for (int i = 0; i < A.loops; i++)
    for (int j = 0; j < B.loops; j++)
      for (int l = 0; l < E.loops; l++) {
        const CVector T = (A.centre[i] + B.centre[j] + E.centre[l]) * (1.0f / 3.0f);
        const float d[3] = {(A.centre[i] - T).Norme(), (B.centre[j] - T).Norme(), (E.centre[l] - T).Norme()};
        const int at[3] = {i, j, l};
        for (int s = 0; s < 3; s++)
          if (d[s] < best[s]) best[s] = d[s], k[s] = at[s];
      }
  unmark_other(a, A, k[0]);
  unmark_other(b, B, k[1]);
  unmark_other(e, E, k[2]);
  const CVector d = main_direction({a, b, e});
  const float ma = distminiU(a, d), mb = distminiU(b, d), me = distminiU(e, d);
  CObject3D* first = a;
  CObject3D* rest[2] = {b, e};
  if (me > mb && me > ma) first = e, rest[0] = a, rest[1] = b;
  else if (mb > ma && mb > me) first = b, rest[0] = a, rest[1] = e;
  CGenerator g(rest[0]->nVertices + rest[1]->nVertices + kExtraRoom, rest[0]->nFaces + rest[1]->nFaces + kExtraRoom);
  g.AddCalc(rest[0]);
  g.AddCalc(rest[1]);
  CObject3D* u = g.pResObjet();
  if (!u) return nullptr;
  CObject3D* r = JUNK.Do(first, u);
  u->Free();
  delete u;
  return r;
}
