// Ring selection by a walk over the edge list, and the open-border
// selection.
#include "mesh/toolbox/vertex_rings.h"

#include <cmath>
#include <memory>
#include <vector>

#include "mesh/edgelist.h"
#include "mesh/object3d.h"

namespace {

// The neighbours of each vertex in edge-list order: for each edge, the
// second end when the vertex is the first, then the first end when it is
// the second: the order in which the walk tries its candidates.
struct RingAdjacency {
  std::vector<int> start, other;
  RingAdjacency(const CObject3D* o, const EdgeList* e) : start(size_t(o->nVertices) + 1, 0) {
    const auto valid = [o](int v) { return v >= 0 && v < o->nVertices; };
    for (int i = 0; i < e->nItems; i++) {
      const EdgeListItem& it = e->Items[i];
      if (!valid(it.a) || !valid(it.b)) continue;
      start[size_t(it.a) + 1]++;
      start[size_t(it.b) + 1]++;
    }
    for (size_t v = 0; v + 1 < start.size(); v++) start[v + 1] += start[v];
    other.resize(size_t(start.back()));
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int i = 0; i < e->nItems; i++) {
      const EdgeListItem& it = e->Items[i];
      if (!valid(it.a) || !valid(it.b)) continue;
      other[size_t(fill[size_t(it.a)]++)] = it.b;
      other[size_t(fill[size_t(it.b)]++)] = it.a;
    }
  }
};

void BuildRingEdges(const CObject3D* o, EdgeList& e) {
  e.Init(3 * o->nFaces);
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    e.AddEdge2(f.n0, f.n1);
    e.AddEdge2(f.n1, f.n2);
    e.AddEdge2(f.n2, f.n0);
  }
}

CVector Unit(CVector v) {
  v.Normalise();
  return v;
}

bool Turnable(const CObject3D* o, int w, int n, const CVector& D, CVector& S) {
  S = Unit(o->Vertices[n].Calc - o->Vertices[w].Calc);
  const CVector& N = o->Vertices[w].NormCalc;
  const CVector A = Unit(cross(S, N)), B = Unit(cross(D, N));
  return std::fabs(dot(A, B)) > 0.9f;
}

struct WalkFrame {
  int depth, w;
  CVector D;
  int next;  // the next neighbour slot to try
};

void Walk(RingSearch& r, const RingAdjacency& adj, CObject3D* o, int start, int w0, int d0, const CVector& D0) {
  std::vector<WalkFrame> stack;
  // Entering a vertex: steps 1 and 2 of the walk; true when it goes on.
  const auto enter = [&](int d, int w, const CVector& D) {
    r.ring[d] = w;
    o->Vertices[w].tag = d + 1;
    if (d > 0 && w == start) {
      if (d >= r.maxring) {
        for (int i = 0; i <= d; i++) r.retainedring[i] = r.ring[i];
        r.maxring = d + 1;
      }
      return;
    }
    stack.push_back({d, w, D, adj.start[size_t(w)]});
  };
  enter(d0, w0, D0);
  while (!stack.empty()) {
    WalkFrame& f = stack.back();
    if (f.next >= adj.start[size_t(f.w) + 1]) {
      stack.pop_back();
      continue;
    }
    const int n = adj.other[size_t(f.next++)];
    if (n != start && o->Vertices[n].tag != 0) continue;
    CVector S;
    if (!Turnable(o, f.w, n, f.D, S) || f.depth + 1 >= RING_CAPACITY) continue;
    const int d = f.depth + 1;  // f may move when the stack grows
    enter(d, n, S);
  }
}

bool VertexValid(const CObject3D* o, int v) { return o && o->Vertices && v >= 0 && v < o->nVertices; }

void ClearMarks(CObject3D* o) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
}

using StartingPoint = int (*)(RingSearch&, CObject3D*, int, EdgeList*);

void SelectRing(CObject3D* o, int v, StartingPoint first) {
  if (!VertexValid(o, v) || !o->Faces) return;
  EdgeList edges;
  BuildRingEdges(o, edges);
  const RingAdjacency adj(o, &edges);
  auto r = std::make_unique<RingSearch>();
  const CVector pv = o->Vertices[v].Calc;
  for (int j = 0; j < o->nVertices; j++) {
    if (!((o->Vertices[j].Calc - pv).NormeCarree() < SMALLF)) continue;
    ClearMarks(o);
    r->maxring = 0;
    const int t = first(*r, o, j, &edges);
    if (t < 0) continue;
    const CVector D = Unit(o->Vertices[t].Calc - o->Vertices[j].Calc);
    Walk(*r, adj, o, j, t, 1, D);
    ClearMarks(o);
    for (int i = 0; i < r->maxring; i++) o->Vertices[r->retainedring[i]].tag = 1;
    int marked = 0;
    for (int i = 0; i < o->nVertices; i++) marked += o->Vertices[i].tag != 0;
    if (marked >= 3)
      for (int i = 0; i < o->nVertices; i++)
        if (o->Vertices[i].tag) o->Vertices[i].Fixed = 1;
  }
  edges.Free();
}

}  // namespace

void recursEdges(RingSearch& r, int depth, CObject3D* o, int start, int current, EdgeList* edges,
                 CVector direction) {
  if (!VertexValid(o, current) || !VertexValid(o, start) || !edges || depth < 0 || depth >= RING_CAPACITY) return;
  const RingAdjacency adj(o, edges);
  Walk(r, adj, o, start, current, depth, direction);
}

int StartingPointRingY(RingSearch& r, CObject3D* o, int s, EdgeList* edges) {
  if (!VertexValid(o, s) || !edges) return -1;
  r.ring[0] = s;
  o->Vertices[s].tag = 1;
  const float ys = o->Vertices[s].Calc.y;
  float best = 100000.0f;
  int pick = -1;
  for (int i = 0; i < edges->nItems; i++) {
    const EdgeListItem& e = edges->Items[i];
    const int n = e.a == s ? e.b : (e.b == s ? e.a : -1);
    if (!VertexValid(o, n) || o->Vertices[n].tag != 0) continue;
    const float dy = std::fabs(o->Vertices[n].Calc.y - ys);
    if (dy < best) best = dy, pick = n;
  }
  return pick;
}

int StartingPointRingYM(RingSearch& r, CObject3D* o, int s, EdgeList* edges) {
  if (!VertexValid(o, s) || !edges) return -1;
  r.ring[0] = s;
  o->Vertices[s].tag = 1;
  const CVector ps = o->Vertices[s].Calc;
  struct Candidate {
    int v;
    float plan;
  };
  std::vector<Candidate> c;
  for (int i = 0; i < edges->nItems && int(c.size()) < RING_CAPACITY; i++) {
    const EdgeListItem& e = edges->Items[i];
    const int n = e.a == s ? e.b : (e.b == s ? e.a : -1);
    if (!VertexValid(o, n) || o->Vertices[n].tag != 0) continue;
    const CVector& p = o->Vertices[n].Calc;
    c.push_back({n, std::sqrt((p.x - ps.x) * (p.x - ps.x) + (p.z - ps.z) * (p.z - ps.z))});
  }
  for (size_t i = 0; i < c.size(); i++)
    for (size_t k = i + 1; k < c.size(); k++)
      if (c[k].plan < c[i].plan) std::swap(c[i], c[k]);
  float best = 0.0f;
  int pick = s;
  for (const Candidate& k : c) {
    const float dy = std::fabs(o->Vertices[k.v].Calc.y - ps.y);
    if (dy > best) best = dy, pick = k.v;
  }
  return pick;
}

void SelectVerticesRing(CObject3D* o, int v) { SelectRing(o, v, StartingPointRingY); }
void SelectVerticesRingY(CObject3D* o, int v) { SelectRing(o, v, StartingPointRingYM); }

void SelectVerticesCut(CObject3D* o) {
  if (!o || !o->Vertices) return;
  o->SetF012Near();
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Fixed = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    const int c[3] = {f.n0, f.n1, f.n2};
    const int nb[3] = {f.nf01, f.nf12, f.nf20};
    for (int e = 0; e < 3; e++)
      if (nb[e] < 0) o->Vertices[c[e]].Fixed = o->Vertices[c[(e + 1) % 3]].Fixed = 1;
  }
}
