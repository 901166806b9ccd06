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

// The working mesh and which vertices pair: every vertex, crease vertices
// with any (mixed), or crease vertices only (flat).
enum PairMode { ALL, MIXED, FLAT };
struct WorkingMesh {
  CObject3D* mesh = nullptr;
  PairMode mode = ALL;
};

// A small mesh is tessellated until it has enough vertices to pair, a large
// one welded down to a searchable size. Meshes made here go into `made`.
WorkingMesh ChooseWorkingMesh(CObject3D* B, float Rmax, std::vector<CObject3D*>& made) {
  if (B->nVertices > kMostSearched) {
    CObject3D* w = Reduced(B, Rmax);
    if (w) made.push_back(w);
    return {w, ALL};
  }
  if (B->nVertices > 100) return {B, ALL};
  const float L = Rmax * 0.05f;
  CObject3D* t = B->TesselateLength2(L);
  made.push_back(t);
  if (t->nVertices > kEnoughVertices) return {B, ALL};
  for (int k = 0; k < 3; k++) {
    t = t->TesselateLength2(L);
    made.push_back(t);
    if (t->nVertices > kEnoughVertices) return {t, MIXED};
  }
  CObject3D* w = t->TesselateLength2(L);
  made.push_back(w);
  return {w, FLAT};
}

// Numbers the flat regions of W and gives each vertex a code of the
// regions it touches (one region's number, or a larger code on a crease).
// The first number no region has: codes from it on are creases.
int CodeVertices(CObject3D* W) {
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
  return F;
}

// Places spheres at the midpoints of vertex pairs of the working mesh, in
// bands of falling radius. The checks are independent filters; the cheap
// ones run first, and the radius scan stops once the sphere is too small to
// keep.
class SpherePlacer {
 public:
  SpherePlacer(CSphereTree* tree, const CBSPVolumic& solid, const WorkingMesh& w, float Rmax, float minR)
      : tree_(tree), solid_(solid), W_(w.mesh), mode_(w.mode), minR_(minR), minR2_(minR * minR),
        step_((Rmax - minR) * 0.1f), spacing2_(minR * minR * 16.0f),
        cellSide_(std::sqrt(spacing2_) > 0 ? std::sqrt(spacing2_) : 1.0f) {
    crease_ = CodeVertices(W_);
    // The vertices a radius is measured to, packed for the inner scan.
    for (int m = 0; m < W_->nVertices; m++) {
      if (mode_ != ALL && Code(m) >= crease_) continue;
      near_.insert(near_.end(), {P(m).x, P(m).y, P(m).z});
    }
  }

  void PlaceAll() {
    const int n = W_->nVertices;
    bool full = false;
    for (int level = 9; level >= 0 && !full; level--) {
      const float lo = minR_ + float(level) * step_, hi = minR_ + float(level + 1) * step_;
      for (int j = 0; j + 1 < n && !full; j++) {
        if (mode_ == FLAT && Code(j) >= crease_) continue;
        for (int k = j + 1; k < n && !full; k++) {
          if (Code(k) == Code(j)) continue;
          if (mode_ != ALL && Code(k) >= crease_) continue;
          TryPair(j, k, lo, hi);
          full = tree_->nb >= kLeaves;
        }
      }
    }
  }

 private:
  const CVector& P(int k) const { return W_->Vertices[k].Stok; }
  int Code(int k) const { return W_->Vertices[k].tag; }

  // Accepted centres on a grid of the spacing's side: a centre closer than
  // the spacing lies in one of the 27 cells around.
  uint64_t CellKey(const CVector& p, int dx, int dy, int dz) const {
    const int64_t x = int64_t(std::floor(p.x / cellSide_)) + dx, y = int64_t(std::floor(p.y / cellSide_)) + dy,
                  z = int64_t(std::floor(p.z / cellSide_)) + dz;
    return (uint64_t(x) * 73856093u) ^ (uint64_t(y) * 19349663u) ^ (uint64_t(z) * 83492791u);
  }
  bool Crowded(const CVector& M) const {
    for (int dx = -1; dx <= 1; dx++)
      for (int dy = -1; dy <= 1; dy++)
        for (int dz = -1; dz <= 1; dz++) {
          auto it = cells_.find(CellKey(M, dx, dy, dz));
          if (it == cells_.end()) continue;
          for (int s : it->second)
            if ((tree_->nodes[s].centre - M).NormeCarree() < spacing2_) return true;
        }
    return false;
  }

  // The squared distance from M to the nearest vertex, starting from d2;
  // the scan stops once it is under the smallest radius kept.
  float NearestSquared(const CVector& M, float d2) const {
    float r2 = d2;
    for (size_t m = 0; m < near_.size() && r2 > minR2_; m += 3) {
      const float dx = M.x - near_[m], dy = M.y - near_[m + 1], dz = M.z - near_[m + 2];
      const float q = dx * dx + dy * dy + dz * dz;
      if (q < r2) r2 = q;
    }
    return r2;
  }

  // The six points at 0.8 r along the axes lie inside the solid.
  bool SixPointsInside(const CVector& M, float r) const {
    for (int axis = 0; axis < 3; axis++)
      for (float s : {0.8f, -0.8f}) {
        CVector q = M;
        (axis == 0 ? q.x : axis == 1 ? q.y : q.z) += s * r;
        if (!solid_.Inside(q)) return false;
      }
    return true;
  }

  void TryPair(int j, int k, float lo, float hi) {
    const CVector M = (P(j) + P(k)) * 0.5f;
    const float d = (M - P(j)).Norme();
    if (!(lo < d && d < hi) || !solid_.Inside(M) || Crowded(M)) return;
    const float r = std::sqrt(NearestSquared(M, d * d));
    if (!(r > minR_) || !SixPointsInside(M, r)) return;
    cells_[CellKey(M, 0, 0, 0)].push_back(tree_->nb);
    tree_->AddLeaf(M, r);
  }

  CSphereTree* tree_;
  const CBSPVolumic& solid_;
  CObject3D* W_;
  const PairMode mode_;
  const float minR_, minR2_, step_, spacing2_, cellSide_;
  int crease_ = 0;
  std::vector<float> near_;
  std::unordered_map<uint64_t, std::vector<int>> cells_;
};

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

  std::vector<CObject3D*> made;
  const WorkingMesh W = ChooseWorkingMesh(B, Rmax, made);
  CBSPVolumic solid;
  ClearTags(B);
  solid.Build(B, 1.0f, 1.0f);
  if (W.mesh && W.mesh->nVertices >= 2) SpherePlacer(tree, solid, W, Rmax, minR).PlaceAll();
  solid.Free();
  tree->levels = tree->Recurs(0, 1);
  for (CObject3D*& s : made)
    if (s != B) Release(s);
  Release(B);
  Release(A);
  return tree;
}
