#pragma once
// A bounding-volume tree over a mesh's faces on their calculated positions
// (Calc), for rays that want the nearest face without testing every face.
//
// The mesh owns its tree (CObject3D::FaceTree). FaceTreeOf builds it on the
// first query and again whenever the mesh changed since: its change count
// (CObject3D::Modified.Changes(), advanced by every setting of Modified, by
// Calculate when a calculated position moved and by the vertex writers), its
// vertex or face arrays or their counts differ from what the tree was built
// from. Building and querying one mesh's tree from several threads at once
// is not supported.
#include <cstdint>
#include <vector>

#include "mesh/object3d.h"

namespace face_tree {

// Moller-Trumbore on the calculated corners of f: true when the half-line
// from A along the unit direction dir meets the face at t >= 0 (t written).
// Faces seen edge-on (|det| < SMALLF) and faces whose test gives no number
// are never met.
inline bool RayFace(const CFace& f, const CVector& A, const CVector& dir, float& t) {
  if (!f.v0 || !f.v1 || !f.v2) return false;
  const CVector& V0 = f.v0->Calc;
  const CVector E1 = f.v1->Calc - V0, E2 = f.v2->Calc - V0;
  const CVector P = cross(dir, E2);
  const float det = E1.dot(P);
  if (!(det >= SMALLF || det <= -SMALLF)) return false;
  const CVector S = A - V0;
  const float u = S.dot(P) / det;
  if (!(u >= 0.0f && u <= 1.0f)) return false;
  const CVector Q = cross(S, E1);
  const float v = dir.dot(Q) / det;
  if (!(v >= 0.0f && u + v <= 1.0f)) return false;
  const float s = E2.dot(Q) / det;
  if (!(s >= 0.0f)) return false;
  t = s;
  return true;
}

// The nearest face a ray met: its number, the distance along the unit
// direction and that distance over the length of B - A (the ratio).
struct RayHit {
  int face = -1;
  float t = 0;
  float ratio = 0;
};

class FaceBVH {
 public:
  struct Node {
    float lo[3], hi[3];
    // A leaf (count > 0) holds faces order[first .. first + count); an inner
    // node (count 0) has its children at first and first + 1.
    uint32_t first;
    uint32_t count;
  };

  // Builds the tree over o's faces. Faces without corners or with a corner
  // that is not a finite number are left out (no ray meets them).
  void Build(const CObject3D& o);
  // True while the tree still describes o (see the file's comment).
  bool Fresh(const CObject3D& o) const;
  // The nearest face on the half-line from A through B (faces beyond B
  // included) with a ratio below max_ratio; equal ratios keep the lower
  // face. False (hit unchanged) when none, or when B - A has no length or
  // is not a number.
  bool Nearest(const CObject3D& o, const CVector& A, const CVector& B, float max_ratio, RayHit& hit) const;

  size_t FaceCount() const { return order_.size(); }
  size_t NodeCount() const { return nodes_.size(); }
  // How many times this tree was built (tests and the benchmark read it).
  uint32_t Builds() const { return builds_; }

 private:
  std::vector<Node> nodes_;
  std::vector<uint32_t> order_;
  uint32_t changes_ = 0;
  const CVertex* vertices_ = nullptr;
  const CFace* faces_ = nullptr;
  int nv_ = -1, nf_ = -1;
  uint32_t builds_ = 0;
};

// o's tree, built or rebuilt first when it is missing or stale.
const FaceBVH& FaceTreeOf(CObject3D& o);

}  // namespace face_tree
