// Border-vertex filtering and the bridge between the two border loops of one
// mesh (the two rims of a gap in a tube).
#include <cmath>
#include <vector>

#include "mesh/editing/repair.h"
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

constexpr int kBridgeLoopEntries = 8192;  // with the closing entry

bool near3(const CVector& a, const CVector& b) { return (a - b).Norme() < SMALLF3; }


// Both ends of every open edge whose ends are selected get mark 1; then only
// the marked selected vertices stay selected (at 1).
void keep_open_selected(CObject3D* o) {
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    for (int e = 0; e < 3; e++) {
      const int a = CornerIndex(F, e), b = CornerIndex(F, (e + 1) % 3);
      if (EdgeLink(F, e) >= 0 || !o->Vertices[a].Fixed || !o->Vertices[b].Fixed) continue;
      o->Vertices[a].tag = o->Vertices[b].tag = 1;
    }
  }
  for (int v = 0; v < o->nVertices; v++) {
    CVertex& x = o->Vertices[v];
    x.Fixed = (x.Fixed != 0 && x.tag != 0) ? 1 : 0;
  }
}

struct Entry {
  CVector pos;
  CVector2 map;
  float angle;
};

// The thin axis of the selected vertices' box and the two axes across it.
void plane_axes(const CObject3D* o, int& first, int& second) {
  CVector lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (int v = 0; v < o->nVertices; v++) {
    if (!o->Vertices[v].Fixed) continue;
    const CVector& p = o->Vertices[v].Stok;
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
  if (dz < dx && dz < dy) first = 0, second = 1;
  else if (dy < dx && dy < dz) first = 0, second = 2;
  else first = 1, second = 2;
}

float component(const CVector& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

// The loop's entries sorted by angle about its centre and closed by a copy
// of the first; false when the loop does not fit.
bool loop_entries(const CObject3D* o, int flag, int first, int second, std::vector<Entry>& out) {
  CVector c{0, 0, 0};
  int n = 0;
  for (int v = 0; v < o->nVertices; v++)
    if (o->Vertices[v].Fixed == flag) c += o->Vertices[v].Stok, n++;
  if (n == 0) return true;
  if (n > kBridgeLoopEntries - 1) return false;
  c = c * (1.0f / float(n));
  for (int v = 0; v < o->nVertices; v++) {
    const CVertex& x = o->Vertices[v];
    if (x.Fixed != flag) continue;
    CVector2 d{component(x.Stok, first) - component(c, first), component(x.Stok, second) - component(c, second)};
    d.Normalise();
    out.push_back({x.Stok, x.Map, std::atan2(d.y, d.x) + PI});
  }
  for (size_t i = 0; i < out.size(); i++)
    for (size_t j = i + 1; j < out.size(); j++)
      if (out[j].angle < out[i].angle) std::swap(out[i], out[j]);
  Entry close = out.front();
  close.angle = out.back().angle + 0.1f;
  out.push_back(close);
  return true;
}

}  // namespace

void UnselectNonEdges(CObject3D* o) {
  if (!o) return;
  o->SetF012();
  keep_open_selected(o);
}

void UnselectNonEdgesNear(CObject3D* o) {
  if (!o) return;
  o->SetF012Near();
  keep_open_selected(o);
}

bool IsInFace(const CObject3D* o, int face, int vertex) {
  if (!o || face < 0 || face >= o->nFaces || vertex < 0 || vertex >= o->nVertices) return false;
  const CFace& F = o->Faces[face];
  const CVector& p = o->Vertices[vertex].Stok;
  for (int c = 0; c < 3; c++)
    if (Same(o->Vertices[CornerIndex(F, c)].Stok, p)) return true;
  return false;
}

bool NonLinkNonEdgesMergeSingle(const CObject3D* o, int a, int b) {
  if (!o) return true;
  for (int f = 0; f < o->nFaces; f++)
    if (IsInFace(o, f, a) && IsInFace(o, f, b)) return false;
  return true;
}

void recursTag2(CObject3D* o, const CVector& start) {
  if (!o) return;
  // The flood keeps its own stack: a long rim would take one call frame
  // per point.
  std::vector<CVector> stack{start};
  while (!stack.empty()) {
    const CVector P = stack.back();
    stack.pop_back();
    bool changed = false;
    for (int v = 0; v < o->nVertices; v++) {
      CVertex& x = o->Vertices[v];
      if (x.Fixed == 1 && near3(x.Stok, P)) x.Fixed = 2, changed = true;
    }
    if (!changed) continue;
    std::vector<CVector> next;
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      for (int c = 0; c < 3; c++) {
        if (!near3(o->Vertices[CornerIndex(F, c)].Stok, P)) continue;
        // The two edges at this corner: (c, c + 1) and (c - 1, c).
        const int edges[2][3] = {{c, (c + 1) % 3, c}, {(c + 2) % 3, c, (c + 2) % 3}};
        for (const auto& e : edges) {
          const CVector& u = o->Vertices[CornerIndex(F, e[0])].Stok;
          const CVector& w = o->Vertices[CornerIndex(F, e[1])].Stok;
          if (EdgeLink(F, e[2]) < 0) next.push_back(e[0] == c ? w : u);
          if (near3(u, P) && near3(w, P)) next.push_back(u), next.push_back(w);
        }
      }
    }
    // Visited in the order the recursion would take them.
    stack.insert(stack.end(), next.rbegin(), next.rend());
  }
}

CObject3D* ConvertLinearTag2(CObject3D* o) {
  if (!o) return nullptr;
  // The weld takes the selection flags and the 16-bit mark as its own work
  // words; the vertex tag word passes through it untouched, so the
  // selection's low 16 bits ride there.
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = int(short(o->Vertices[v].Fixed & 0xffff));
  CObject3D* w = ConvertLinear(o, SMALLF, 100.0f, 1);
  if (!w) return nullptr;
  for (int v = 0; v < w->nVertices; v++) w->Vertices[v].Fixed = w->Vertices[v].tag;
  for (int f = 0; f < w->nFaces && f < o->nFaces; f++) o->Faces[f].tag2 = 0;
  return w;
}

CObject3D* UnselectNonEdgesMergeSingle(CObject3D* o) {
  if (!o || o->nFaces == 0) return nullptr;
  const short texture = o->Faces[0].nT;
  o->SetF012Near();
  keep_open_selected(o);
  int s = -1;
  for (int v = 0; v < o->nVertices && s < 0; v++)
    if (o->Vertices[v].Fixed) s = v;
  if (s < 0) return nullptr;
  for (int j = 1; j < o->nVertices; j++) {
    if (!o->Vertices[j].Fixed) continue;
    for (int k = 0; k < j; k++)
      if (!o->Vertices[k].Fixed && Same(o->Vertices[k].Stok, o->Vertices[j].Stok)) o->Vertices[k].Fixed = 1;
  }
  recursTag2(o, o->Vertices[s].Stok);
  int first = 0, second = 1;
  plane_axes(o, first, second);
  std::vector<Entry> A, B;
  if (!loop_entries(o, 1, first, second, A) || !loop_entries(o, 2, first, second, B)) return nullptr;
  if (A.empty() || B.empty()) return nullptr;

  const int room = int(A.size() + B.size()) + 2;
  auto* r = new CObject3D;
  r->Init(3 * room, room);
  int faces = 0;
  auto triangle = [&](const Entry& p, const Entry& q, const Entry& x) {
    const Entry* e[3] = {&p, &q, &x};
    for (int c = 0; c < 3; c++) {
      CVertex& v = r->Vertices[3 * faces + c];
      v.Stok = e[c]->pos;
      v.Map = e[c]->map;
    }
    CFace& F = r->Faces[faces];
    F.Init(3 * faces, 3 * faces + 2, 3 * faces + 1);
    F.nT = texture;
    F.flag = 0;
    F.tag = 0;
    F.tag2 = 0;
    faces++;
  };
  size_t a = 0, b = 0;
  auto left = [](const std::vector<Entry>& v, size_t at) { return v.size() - at; };
  while ((left(A, a) >= 2 && left(B, b) >= 1) || (left(A, a) >= 1 && left(B, b) >= 2)) {
    if (left(A, a) >= 2 && B[b].angle > A[a].angle) {
      triangle(A[a], A[a + 1], B[b]);
      a++;
    } else if (left(B, b) >= 2) {
      triangle(A[a], B[b + 1], B[b]);
      b++;
    } else {
      b = B.size();
    }
  }
  r->nVertices = 3 * faces;
  r->nFaces = faces;
  r->SetFaces();
  r->CalculateNormals(-1);
  r->nGroup = o->nGroup;
  r->Coo = o->Coo;
  r->Rot = o->Rot;
  r->Status = 0;
  return r;
}
