// Group-by-group mapping layout over a grid of cells.
#include "mesh/toolbox/mapping_groups.h"

#include <cmath>

#include "foundation/maths.h"
#include "mesh/editing/mapping_relax.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"

namespace {

constexpr float kBoundStart = 10000000.0f;
constexpr int kOuterSteps = 8;
constexpr int kRelaxPasses = 4;

// Face tags 1..G by edge-connected group, vertex marks the group of the
// last face using them; returns G.
int group_faces(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = 0;
  const int n = o->nFaces > 0 ? o->TagSelectingFacesClose() : 1;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    o->Vertices[F.n0].tag = o->Vertices[F.n1].tag = o->Vertices[F.n2].tag = F.tag;
  }
  return n - 1;
}

// Maps [lo, hi] onto [a, b]; a value without extent goes to the middle.
float rescale(float x, float lo, float hi, float a, float b) {
  if (!(hi > lo)) return (a + b) * 0.5f;
  return a + (x - lo) * (b - a) / (hi - lo);
}

}  // namespace

MappingGrid MappingGridFor(int G) {
  static const MappingGrid table[17] = {{1, 1}, {1, 1}, {2, 1}, {2, 2}, {2, 2}, {3, 2}, {3, 2}, {3, 3}, {3, 3},
                                        {3, 3}, {4, 3}, {4, 3}, {4, 3}, {4, 4}, {4, 4}, {4, 4}, {4, 4}};
  if (G <= 16) return table[G < 0 ? 0 : G];
  MappingGrid g;
  g.cols = trunc_to_int32(std::sqrt(float(G)));
  g.rows = G / g.cols + 1;
  return g;
}

void MappingCell(const MappingGrid& grid, int g, float& ul, float& vl, float& uh, float& vh) {
  const float du = 1.0f / float(grid.cols), dv = 1.0f / float(grid.rows);
  const int col = (g - 1) % grid.cols, row = (g - 1) / grid.cols;
  ul = float(col) * du;
  uh = float(col + 1) * du;
  vl = float(row) * dv;
  vh = float(row + 1) * dv;
}

void DecalMapping(CObject3D* o, int group, float ul, float vl, float uh, float vh) {
  if (!o || o->nVertices <= 0) return;
  float u0 = kBoundStart, v0 = kBoundStart, u1 = -kBoundStart, v1 = -kBoundStart;
  for (int i = 0; i < o->nVertices; i++) {
    const CVertex& v = o->Vertices[i];
    if (v.tag != group) continue;
    u0 = std::fmin(u0, v.Map.x), u1 = std::fmax(u1, v.Map.x);
    v0 = std::fmin(v0, v.Map.y), v1 = std::fmax(v1, v.Map.y);
  }
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    if (v.tag != group) continue;
    v.Map.x = rescale(v.Map.x, u0, u1, ul, uh);
    v.Map.y = rescale(v.Map.y, v0, v1, vl, vh);
  }
}

void MappingParts(CObject3D* o) {
  if (!o) return;
  const int G = group_faces(o);
  if (G >= 1 && o->nVertices > 0) {
    const MappingGrid grid = MappingGridFor(G);
    for (int g = 1; g <= G; g++) {
      float ul, vl, uh, vh;
      MappingCell(grid, g, ul, vl, uh, vh);
      DecalMapping(o, g, ul, vl, uh, vh);
    }
  }
  o->Modified = 1;
}

void MappingParadize2(CObject3D* o) {
  if (!o) return;
  const int G = group_faces(o);
  MP mp;
  mp.init(o);
  const MappingGrid grid = MappingGridFor(G);
  for (int g = 1; g <= G; g++) {
    float ul, vl, uh, vh;
    MappingCell(grid, g, ul, vl, uh, vh);
    mp.act(kOuterSteps, kRelaxPasses, g, ul, vl, uh, vh);
  }
  for (int i = 0; i < o->nVertices && i < mp.nVertices; i++) o->Vertices[i].Map = {mp.vertices[i].u, mp.vertices[i].v};
  mp.Free();
}

void DissociateVerticesMappingSelected(CObject3D* o) {
  if (!o || o->nFaces <= 0) return;
  int S = 0;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].tag2, S += o->Faces[f].tag2;
  if (S <= 0 || S >= o->nFaces) return;
  CObject3D* A = o->DuplicateSelected2(0);
  CObject3D* B = o->DuplicateSelected2(1);
  if (!A || !B) {
    DisposeObject(A);
    DisposeObject(B);
    o->Modified = 1;
    return;
  }
  A->Add(B);
  DisposeObject(B);
  for (int i = 0; i < A->nVertices; i++) A->Vertices[i].tag = A->Vertices[i].Fixed = 0;
  for (int f = 0; f < A->nFaces; f++) {
    CFace& F = A->Faces[f];
    if (F.tag2) A->Vertices[F.n0].Fixed = A->Vertices[F.n1].Fixed = A->Vertices[F.n2].Fixed = 1;
    F.tag = 0;
    F.tag3 = F.tagSel = 0;
  }
  delete[] o->Vertices;
  delete[] o->Faces;
  o->Vertices = A->Vertices;
  o->Faces = A->Faces;
  o->nVertices = A->nVertices;
  o->nFaces = A->nFaces;
  A->Vertices = nullptr;
  A->Faces = nullptr;
  A->nVertices = A->nFaces = 0;
  DisposeObject(A);
  o->SetFaces();
  o->Modified = 1;
}
