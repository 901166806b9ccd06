#include "mesh/toolbox/ribbon.h"

#include <cstdlib>

#include "foundation/maths.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"

namespace {

int neighbour(const CFace& f, int edge) { return edge == 0 ? f.nf01 : edge == 1 ? f.nf12 : f.nf20; }

void clear_face_tags(CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
}

bool valid_face(const CObject3D* o, int f) { return f >= 0 && f < o->nFaces; }

RibbonPoint edge_point(const CFace& f, int edge) {
  const CVertex* a = edge == 0 ? f.v0 : edge == 1 ? f.v1 : f.v2;
  const CVertex* b = edge == 0 ? f.v1 : edge == 1 ? f.v2 : f.v0;
  RibbonPoint p;
  p.position = (a->Stok + b->Stok) * 0.5f;
  p.normal = (a->Norm + b->Norm) * 0.5f;
  p.normal.Normalise();
  return p;
}

// Points a and b pull q when q's normal agrees with theirs.
void smooth_point(RibbonWalk& w, int q, int a, int b) {
  RibbonPoint& Q = w.ribbon[q];
  const RibbonPoint& A = w.ribbon[a];
  const RibbonPoint& B = w.ribbon[b];
  if (dot(Q.normal, (A.normal + B.normal) * 0.5f) <= 0) return;
  Q.position = Q.position * 0.7f + (A.position + B.position) * 0.15f;
  Q.normal = Q.normal * 0.7f + (A.normal + B.normal) * 0.15f;
  Q.normal.Normalise();
}

// Steps 1 and 2 of both builders: the strip's adjacency and a walk from a
// random face. False for a strip without faces.
bool first_walk(RibbonWalk& w, CObject3D* strip) {
  if (!strip || strip->nFaces <= 0 || !strip->Faces) return false;
  strip->SetF012Near();
  w.ribbon.clear();
  w.ribbon.reserve(size_t(strip->nFaces) * 2);
  w.nribbon = 0;
  w.ribbonclosed = true;
  const int start = std::rand() % strip->nFaces;
  clear_face_tags(strip);
  ParseRecObj(w, strip, start, start);
  return true;
}

// The copy of point `from` after the last counted point.
void append_closing_copy(RibbonWalk& w, int from) {
  w.ribbon.resize(size_t(w.nribbon));
  w.ribbon.push_back(w.ribbon[size_t(from)]);
}

void smooth_four_times(RibbonWalk& w) {
  for (int pass = 0; pass < 4; pass++) {
    SmoothRibbon(w, 0);
    SmoothRibbon(w, 1);
  }
}

}  // namespace

void ParseRecObj(RibbonWalk& w, CObject3D* obj, int f, int previous) {
  if (!obj || !valid_face(obj, f) || obj->Faces[f].tag != 0) return;
  for (;;) {
    CFace& F = obj->Faces[f];
    F.tag = 1;
    int next = -1, edge = 0;
    for (int e = 0; e < 3 && next < 0; e++) {
      const int n = neighbour(F, e);
      if (valid_face(obj, n) && obj->Faces[n].tag == 0) next = n, edge = e;
    }
    if (next < 0) {
      bool openEnd = true;
      for (int e = 0; e < 3; e++) {
        const int n = neighbour(F, e);
        if (n != -1 && n != previous) openEnd = false;
      }
      if (openEnd) w.ribbonclosed = false;
      return;
    }
    w.ribbon.resize(size_t(w.nribbon));
    w.ribbon.push_back(edge_point(F, edge));
    w.nribbon++;
    previous = f;
    f = next;
  }
}

void SmoothRibbon(RibbonWalk& w, int parity) {
  if (w.nribbon < 2 || (parity != 0 && parity != 1)) return;
  // The points and the copied closing point after them.
  const int defined = int(w.ribbon.size());
  for (int i = 0; i < w.nribbon / 2; i++) {
    const int q = parity == 0 ? 2 * i + 1 : 2 * i;
    const int a = parity == 0 ? 2 * i : 2 * i + 1;
    const int b = parity == 0 ? 2 * i + 2 : 2 * i + 3;
    if (b >= defined) break;
    smooth_point(w, q, a, b);
  }
}

CObject3D* MakeRibbon(CObject3D* strip, float width) {
  RibbonWalk w;
  if (!first_walk(w, strip)) return nullptr;
  if (!w.ribbonclosed) {
    // Walk the open strip again from its last end face.
    int start = -1;
    for (int i = 0; i < strip->nFaces; i++) {
      const CFace& F = strip->Faces[i];
      if ((F.nf01 == -1) + (F.nf12 == -1) + (F.nf20 == -1) == 2) start = i;
    }
    if (start >= 0) {
      w.ribbon.clear();
      w.nribbon = 0;
      w.ribbonclosed = true;
      clear_face_tags(strip);
      ParseRecObj(w, strip, start, start);
    }
  }
  if (w.nribbon == 0) return nullptr;
  append_closing_copy(w, 0);
  float e = 0;
  for (int i = 0; i < strip->nFaces; i++) {
    CFace& F = strip->Faces[i];
    F.tag = 0;
    e += (F.v1->Stok - F.v0->Stok).Norme() + (F.v2->Stok - F.v1->Stok).Norme() + (F.v0->Stok - F.v2->Stok).Norme();
  }
  const float half = e / (3.0f * float(strip->nFaces)) * width;
  smooth_four_times(w);
  const int N = w.nribbon / 2;
  w.nribbon = N;
  if (N < 2) return nullptr;

  const bool closed = w.ribbonclosed;
  const int nf = closed ? 2 * N : 2 * N - 2;
  CObject3D* r = new CObject3D;
  r->Init(2 * N, nf);
  for (int j = 0; j < N; j++) {
    const RibbonPoint& p = w.ribbon[size_t(2 * j)];
    CVector s;
    s.Base(p.normal, 0);
    const float v = float(j) / float(N);
    CVertex& a = r->Vertices[2 * j];
    CVertex& b = r->Vertices[2 * j + 1];
    a.Stok = p.position + s * half;
    b.Stok = p.position - s * half;
    a.Map = {0, v};
    b.Map = {1, v};
    a.Fixed = b.Fixed = 0;
  }
  auto face = [&](int i, int n0, int n1, int n2) {
    CFace& F = r->Faces[i];
    F.Init(n0, n1, n2);
    F.nT = 0;
    F.flag = 0;
    F.tag2 = 0;
    F.mp0 = r->Vertices[n0].Map;
    F.mp1 = r->Vertices[n1].Map;
    F.mp2 = r->Vertices[n2].Map;
  };
  for (int j = 0; j + 1 < N; j++) {
    face(2 * j, 2 * j, 2 * j + 1, 2 * j + 3);
    face(2 * j + 1, 2 * j, 2 * j + 3, 2 * j + 2);
  }
  if (closed) {
    face(2 * N - 2, 2 * N - 2, 2 * N - 1, 1);
    face(2 * N - 1, 2 * N - 2, 1, 0);
  }
  r->SetFaces();
  r->CalculateNormals(-1);
  r->Coo = strip->Coo;
  r->Rot = strip->Rot;
  CObject3D* welded = ConvertLinear(r, SMALLF, SMALLF2, 1);
  DisposeObject(r);
  return welded;
}

CVector* MakeRibbonShape(CObject3D* strip, int* count) {
  if (count) *count = 0;
  RibbonWalk w;
  if (!first_walk(w, strip) || w.nribbon == 0) return nullptr;
  append_closing_copy(w, w.ribbonclosed ? 0 : w.nribbon - 1);
  clear_face_tags(strip);
  smooth_four_times(w);
  const int N = w.nribbon / 2;
  const int n = w.ribbonclosed ? N + 1 : N;
  if (n <= 0) return nullptr;
  CVector* out = new CVector[size_t(n)];
  for (int j = 0; j < N; j++) out[j] = w.ribbon[size_t(2 * j)].position;
  if (w.ribbonclosed) out[N] = w.ribbon[0].position;
  if (count) *count = n;
  return out;
}
