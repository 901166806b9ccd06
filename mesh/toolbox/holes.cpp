// Hole closing, border outlines, the bridge between two border loops, the
// removal of dangling faces and the marking of a face selection's outline.
#include "mesh/toolbox/holes.h"

#include <vector>

#include "mesh/bsp/figure.h"
#include "mesh/bsp/triangularisation.h"
#include "mesh/edgelist.h"
#include "mesh/editing/pobfit.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"

namespace {

constexpr float kWalkStart = 100000.0f;  // a start farther than this is never taken
constexpr int kBridgeRoom = 16384;       // vertices and faces of the bridge's triangulation
constexpr int kPatchRoomFactor = 16;     // patch buffers: 16 times the mesh's counts

int corner(const CFace& f, int c) { return c == 0 ? f.n0 : c == 1 ? f.n1 : f.n2; }
int link(const CFace& f, int e) { return e == 0 ? f.nf01 : e == 1 ? f.nf12 : f.nf20; }

// Chains the open list into one closed polygon by nearest starts (see the
// header); false when no free edge starts within reach of the current end.
// Each step takes one edge, so the walk ends within nItems steps.
bool nearest_start_walk(EdgeListD& edges, const CVertex* v, std::vector<int>& polygon) {
  polygon.clear();
  if (edges.nItems <= 0) return false;
  EdgeListDItem* e = edges.Items;
  e[0].used = 1;
  polygon.push_back(e[0].a);
  int end = e[0].b;
  for (int step = 0; step <= edges.nItems; step++) {
    float best = kWalkStart;
    int found = -1;
    for (int i = 0; i < edges.nItems; i++) {
      if (e[i].used) continue;
      const float d = (v[e[i].a].Stok - v[end].Stok).Norme();
      if (d < best) best = d, found = i;
    }
    if (step == 0) e[0].used = 0;
    if (found == 0) return true;
    if (found < 0) return false;
    e[found].used = 1;
    polygon.push_back(e[found].a);
    end = e[found].b;
  }
  return false;
}

bool long_enough(const CObject3D* o, int a, int b) { return (o->Vertices[a].Stok - o->Vertices[b].Stok).Norme() > SMALLF; }

// A new mesh holding the triangulation's vertices and faces, the faces'
// corners in the order given by `order`.
CObject3D* mesh_from(const TriOutput& out, const int order[3]) {
  CObject3D* m = new CObject3D();
  m->Init(out.vertexCount, out.faceCount);
  for (int i = 0; i < out.vertexCount; i++) {
    m->Vertices[i] = out.vertices[i];
    m->Vertices[i].tag = 0;
    m->Vertices[i].Fixed = 1;
  }
  for (int i = 0; i < out.faceCount; i++) {
    const CShortFace& s = out.faces[i];
    const int c[3] = {s.vertex0, s.vertex1, s.vertex2};
    CFace& f = m->Faces[i];
    f.Init(c[order[0]], c[order[1]], c[order[2]]);
    f.tag = 0;
    f.tag2 = 1;
  }
  return m;
}

// The border faces' plane normal: the thinnest axis of a box fitted to the
// faces with tag 1 (the later axis on equal extents), turned away from the
// border's offset m - g, scaled by s and normalised.
CVector patch_normal(CObject3D* o, const CVector& g, const CVector& m, float s) {
  CPOBGenerator fit;
  CPOB* box = fit.POBFrom2Topo(o, 1);
  CVector n{0, 0, 0};
  if (box) {
    n = box->axisX;
    float e = box->maxX;
    if (box->maxY <= e) n = box->axisY, e = box->maxY;
    if (box->maxZ <= e) n = box->axisZ;
    delete box;
  }
  if ((m - g).dot(n) > 0) n = n * -1.0f;
  n = n * s;
  n.Normalise();
  return n;
}

}  // namespace


bool CalculateFigureClosingEdges(CObject3D* o, CFigure* figure) {
  if (!figure) return false;
  figure->SetPoints({});
  if (!o || o->nFaces <= 0) return false;
  o->SetF012Near();
  EdgeListD edges;
  edges.Init(3 * o->nFaces);
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    F.tag = 0;
    for (int e = 0; e < 3; e++) {
      const int a = corner(F, e), b = corner(F, (e + 1) % 3);
      if (link(F, e) == -1 && long_enough(o, a, b)) edges.AddEdge(a, b);
    }
  }
  if (edges.nItems == 0) return false;
  std::vector<int> polygon;
  const bool closed = nearest_start_walk(edges, o->Vertices, polygon);
  figure->SetPoints(polygon);
  return closed;
}

int CloseObjectSelectedVertex(CObject3D* o, float s, bool keep) {
  if (!o || o->nFaces <= 0) return 1;
  std::vector<int> marked;
  CVector g{0, 0, 0};
  for (int v = 0; v < o->nVertices; v++)
    if (o->Vertices[v].Fixed != 0) marked.push_back(v), g += o->Vertices[v].Stok;
  if (marked.size() <= 2) return 1;
  g = g * (1.0f / float(marked.size()));
  o->SetF012Near();

  EdgeListD edges;
  edges.Init(3 * o->nFaces);
  CVector sum{0, 0, 0};
  int found = 0, nT = 0;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    F.tag = 0;
    for (int e = 0; e < 3; e++) {
      const int a = corner(F, e), b = corner(F, (e + 1) % 3);
      if (link(F, e) != -1 || !long_enough(o, a, b)) continue;
      if (o->Vertices[a].Fixed == 0 || o->Vertices[b].Fixed == 0) continue;
      edges.AddEdge(a, b);
      F.tag = 1;
      nT = F.nT;
      sum += o->Vertices[a].Stok + o->Vertices[b].Stok;
      found++;
    }
  }
  if (found == 0) return 1;
  const CVector m = sum * (1.0f / float(2 * found));
  const CVector n = patch_normal(o, g, m, s);
  // A zero normal (s == 0) flattens nothing and has no side to see the
  // outline from: no patch.
  if (n.NormeCarree() == 0.0f) return 1;

  // Flatten the marked vertices onto the plane, their positions saved in
  // Calc (the triangulation copies them into the patch) and here, so that
  // every way out without a patch puts them back.
  float d = 0;
  for (int v : marked) d += n.dot(o->Vertices[v].Stok);
  d /= float(marked.size());
  std::vector<CVector> saved(marked.size());
  for (size_t i = 0; i < marked.size(); i++) {
    CVertex& V = o->Vertices[marked[i]];
    saved[i] = V.Stok;
    V.Calc = V.Stok;
    V.Stok = V.Stok - n * (n.dot(V.Stok) - d);
  }
  auto restore = [&] {
    for (size_t i = 0; i < marked.size(); i++) o->Vertices[marked[i]].Stok = saved[i];
  };

  std::vector<int> outline;
  if (!nearest_start_walk(edges, o->Vertices, outline)) {
    // "Can not found a closed edges."
    restore();
    return 1;
  }
  CFigure figure;
  figure.SetPoints(outline);
  std::vector<CVertex> vs((size_t)kPatchRoomFactor * (size_t)o->nVertices);
  std::vector<CShortFace> fs((size_t)kPatchRoomFactor * (size_t)o->nFaces);
  TriOutput out;
  out.vertices = vs.data();
  out.vertexCapacity = (int)vs.size();
  out.faces = fs.data();
  out.faceCapacity = (int)fs.size();
  TriParams prm = TriParams::Current();
  prm.forDegen = true;
  const TriAttributes attr{nT, 0, 0, 0, 1};
  const bool done = TriangularisationSimple({o->Vertices, o->nVertices}, &figure, n, out, attr, prm);
  if (!done || out.refused) {
    restore();
    return 1;
  }

  static const int kReversed[3] = {0, 2, 1};
  CObject3D* patch = mesh_from(out, kReversed);
  for (int i = 0; i < patch->nVertices; i++)
    if (!keep) patch->Vertices[i].Stok = patch->Vertices[i].Calc;
  for (int f = 0; f < patch->nFaces; f++) patch->Faces[f].nT = (short)nT;
  patch->SetFaces();
  patch->CalculateNormals(-1);
  if (!keep) restore();
  o->Add(patch);
  DisposeObject(patch);
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Modified = 1;
  return 0;
}

CObject3D* CalulatejonctionReplace(CObject3D* a, CObject3D* b, const CVector& n) {
  if (!a || !b) return nullptr;
  CFigure fa, fb;
  if (!CalculateFigureClosingEdges(a, &fa) || !CalculateFigureClosingEdges(b, &fb)) return nullptr;
  // The working vertices: A's outline then B's, in outline order, at their
  // transformed positions, numbered in that order.
  std::vector<CVertex> work;
  CList<CFigure> contours;
  for (auto [o, fig] : {std::pair{a, &fa}, std::pair{b, &fb}}) {
    std::vector<int> renumbered;
    for (int v : fig->Points()) {
      if (v < 0 || v >= o->nVertices) return nullptr;
      CVertex w = o->Vertices[v];
      w.Stok = w.Calc;
      renumbered.push_back((int)work.size());
      work.push_back(w);
    }
    CFigure ordered;
    ordered.SetPoints(renumbered);
    contours.InsertLast()->InvCopy(&ordered);
  }
  std::vector<CVertex> vs(kBridgeRoom);
  std::vector<CShortFace> fs(kBridgeRoom);
  TriOutput out;
  out.vertices = vs.data();
  out.vertexCapacity = kBridgeRoom;
  out.faces = fs.data();
  out.faceCapacity = kBridgeRoom;
  const bool done = Triangularisation2({work.data(), (int)work.size()}, &contours, n * -1.0f, out, TriAttributes{});
  if (!done || out.refused) return nullptr;
  static const int kOwnOrder[3] = {0, 1, 2};
  CObject3D* bridge = mesh_from(out, kOwnOrder);
  const short nT = b->Faces[0].nT;
  for (int f = 0; f < bridge->nFaces; f++) bridge->Faces[f].nT = nT;
  bridge->SetFaces();
  bridge->CalculateNormals(-1);
  return bridge;
}

void DeleteDoubleEdgesVoid(CObject3D* o) {
  if (!o) return;
  o->SetF012Near();
  bool any = false;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    const int open = (F.nf01 == -1) + (F.nf12 == -1) + (F.nf20 == -1);
    F.tag = open >= 2 ? 1 : 0;
    any |= F.tag == 1;
  }
  if (any)
    if (CObject3D* kept = o->DuplicateSelected2(0)) AdoptMeshOf(o, kept);
  o->Modified = 1;
}

void Tag2VerticesWithSelected(CObject3D* o) {
  if (!o) return;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Fixed = 0;
  // SetF012Near clears the face tags, which hold the selection read here:
  // they are kept across it.
  std::vector<int> selection(size_t(o->nFaces));
  for (int f = 0; f < o->nFaces; f++) selection[size_t(f)] = o->Faces[f].tag;
  o->SetF012Near();
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = selection[size_t(f)];
  // Both sides of the boundary: neighbours found by position need not share
  // vertex records.
  for (int pass = 0; pass < 2; pass++)
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      if ((F.tag != 0) != (pass == 0)) continue;
      for (int e = 0; e < 3; e++) {
        const int nb = link(F, e);
        if (nb < 0 || nb >= o->nFaces) continue;
        if ((o->Faces[nb].tag != 0) == (F.tag != 0)) continue;
        o->Vertices[corner(F, e)].Fixed = 1;
        o->Vertices[corner(F, (e + 1) % 3)].Fixed = 1;
      }
    }
}
