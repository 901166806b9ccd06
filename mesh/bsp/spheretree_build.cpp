// Filling a closed mesh with spheres: the midpoint of two vertices on
// different flat regions is a candidate centre, its radius the distance to
// the nearest vertex; a sphere is kept when it lies inside the solid (six
// points tested), is not too small and keeps its distance from the spheres
// before it. Candidates come in ten bands of falling radius, so the large
// spheres are placed first. The result is in the mesh's centred frame.
#include "mesh/bsp/spheretree_build.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mesh/bsp/bspvolumic.h"
#include "mesh/object3d.h"
#include "mesh/spheretree.h"

namespace {

constexpr int kLeaves = 15000;
constexpr int kMostSearched = 650;
constexpr int kEnoughVertices = 500;

void Release(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

void ClearTags(CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
}

// Flat regions numbered from 1 in the face tags; the next free number.
int NumberRegions(CObject3D* o) {
  ClearTags(o);
  int g = 1;
  for (int i = 0; i < o->nFaces; i++) {
    if (o->Faces[i].tag != 0) continue;
    o->TagCoplanarFaces(i, i, g);
    o->Faces[i].tag = g;
    g++;
  }
  return g;
}

// A working mesh of at most kMostSearched vertices: welded at distances
// growing from the grid step until it fits. Null when none does.
CObject3D* Reduced(CObject3D* B, float Rmax) {
  for (float d = SMALLF2 * 2; d < Rmax; d *= 1.5f) {
    CObject3D* w = B->ConvertLinearFull(d, 1.0f);
    if (!w) continue;
    if (w->nVertices <= kMostSearched && w->nFaces > 0) return w;
    Release(w);
  }
  return nullptr;
}

}  // namespace

CSphereTree* CalculateSphereTree(CObject3D* mesh) {
  CSphereTree* tree = new CSphereTree;
  if (!tree->Reserve(kLeaves) || !mesh || mesh->nVertices < 2 || mesh->nFaces < 1) return tree;
  CObject3D* A = mesh->Duplicate2();
  A->Centered();
  ClearTags(A);
  CObject3D* B = A->Regroupe2(SMALLF2);
  ClearTags(B);
  B->CalculateNormals(-1);
  NumberRegions(B);
  float Rmax = 0;
  for (int i = 0; i < B->nVertices; i++) Rmax = std::fmax(Rmax, B->Vertices[i].Stok.Norme());
  const float minR = Rmax * 0.014285714f;

  // The working mesh and which vertices pair: every vertex, crease vertices
  // with any (mixed), or crease vertices only (flat).
  enum Mode { ALL, MIXED, FLAT } mode = ALL;
  std::vector<CObject3D*> splits;  // owned working meshes
  CObject3D* W = nullptr;
  if (B->nVertices <= 100) {
    const float L = Rmax * 0.05f;
    CObject3D* t = B->TesselateLength2(L);
    splits.push_back(t);
    if (t->nVertices > kEnoughVertices) {
      W = B;
    } else {
      for (int k = 0; k < 3 && !W; k++) {
        t = t->TesselateLength2(L);
        splits.push_back(t);
        if (t->nVertices > kEnoughVertices) {
          W = t;
          mode = MIXED;
        }
      }
      if (!W) {
        W = t->TesselateLength2(L);
        splits.push_back(W);
        mode = FLAT;
      }
    }
  } else if (B->nVertices <= kMostSearched) {
    W = B;
  } else {
    W = Reduced(B, Rmax);
    if (W) splits.push_back(W);
  }

  CBSPVolumic solid;
  ClearTags(B);
  solid.Build(B, 1.0f, 1.0f);
  if (W && W->nVertices >= 2) {
    W->CalculateNormals(-1);
    const int F = NumberRegions(W);
    for (int i = 0; i < W->nVertices; i++) W->Vertices[i].tag = 0;
    for (int i = 0; i < W->nFaces; i++) {
      const CFace& f = W->Faces[i];
      const int g = f.tag;
      for (int c : {f.n0, f.n1, f.n2}) {
        int& t = W->Vertices[c].tag;
        if (t != g) t = int(uint32_t(t) * 256u + uint32_t(g));
      }
    }
    const int n = W->nVertices;
    auto P = [W](int k) -> const CVector& { return W->Vertices[k].Stok; };
    auto code = [W](int k) { return W->Vertices[k].tag; };
    const float step = (Rmax - minR) * 0.1f;
    const float spacing2 = minR * minR * 16.0f;
    // The vertices a radius is measured to, packed for the inner scan.
    std::vector<float> near;
    for (int m = 0; m < n; m++) {
      if (mode != ALL && code(m) >= F) continue;
      near.insert(near.end(), {P(m).x, P(m).y, P(m).z});
    }
    // The checks are independent filters; the cheap ones run first, and the
    // radius scan stops once the sphere is too small to keep.
    // Accepted centres on a grid of the spacing's side: a centre closer than
    // the spacing lies in one of the 27 cells around.
    const float cellSide = std::sqrt(spacing2) > 0 ? std::sqrt(spacing2) : 1.0f;
    std::unordered_map<uint64_t, std::vector<int>> cells;
    auto cellKey = [cellSide](const CVector& p, int dx, int dy, int dz) {
      const int64_t x = int64_t(std::floor(p.x / cellSide)) + dx, y = int64_t(std::floor(p.y / cellSide)) + dy,
                    z = int64_t(std::floor(p.z / cellSide)) + dz;
      return (uint64_t(x) * 73856093u) ^ (uint64_t(y) * 19349663u) ^ (uint64_t(z) * 83492791u);
    };
    auto crowded = [&](const CVector& M) {
      for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++)
          for (int dz = -1; dz <= 1; dz++) {
            auto it = cells.find(cellKey(M, dx, dy, dz));
            if (it == cells.end()) continue;
            for (int s : it->second)
              if ((tree->nodes[s].centre - M).NormeCarree() < spacing2) return true;
          }
      return false;
    };
    const float minR2 = minR * minR;
    bool full = false;
    for (int level = 9; level >= 0 && !full; level--) {
      const float lo = minR + float(level) * step, hi = minR + float(level + 1) * step;
      for (int j = 0; j + 1 < n && !full; j++) {
        if (mode == FLAT && code(j) >= F) continue;
        for (int k = j + 1; k < n && !full; k++) {
          if (code(k) == code(j)) continue;
          if (mode != ALL && code(k) >= F) continue;
          const CVector M = (P(j) + P(k)) * 0.5f;
          const float d = (M - P(j)).Norme();
          if (!(lo < d && d < hi) || !solid.Inside(M) || crowded(M)) continue;
          float r2 = d * d;
          for (size_t m = 0; m < near.size() && r2 > minR2; m += 3) {
            const float dx = M.x - near[m], dy = M.y - near[m + 1], dz = M.z - near[m + 2];
            const float q = dx * dx + dy * dy + dz * dz;
            if (q < r2) r2 = q;
          }
          const float r = std::sqrt(r2);
          if (!(r > minR)) continue;
          bool inside = true;
          for (int axis = 0; axis < 3 && inside; axis++)
            for (float s : {0.8f, -0.8f}) {
              CVector q = M;
              (axis == 0 ? q.x : axis == 1 ? q.y : q.z) += s * r;
              if (!solid.Inside(q)) {
                inside = false;
                break;
              }
            }
          if (!inside) continue;
          cells[cellKey(M, 0, 0, 0)].push_back(tree->nb);
          tree->AddLeaf(M, r);
          full = tree->nb >= kLeaves;
        }
      }
    }
  }
  solid.Free();
  tree->levels = tree->Recurs(0, 1);
  for (CObject3D*& s : splits)
    if (s != B) Release(s);
  Release(B);
  Release(A);
  return tree;
}
