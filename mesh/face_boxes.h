#pragma once
// A bounding-box tree over the faces of one mesh, on its stored or its
// calculated positions, built once for a run of queries: a segment or a box
// gives the faces whose boxes it meets, in ascending face order, so a query
// that keeps "the last face in order" walks the same faces in the same
// order as a scan of every face, only fewer of them. The tree holds copies
// of the boxes: it stays valid while the positions it was built from do.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"

class CObject3D;

struct FaceBoxTree {
  enum class Source : uint8_t { Stored, Calculated };
  struct Node {
    CVector lo, hi;
    int32_t first = 0, count = 0;  // a leaf: faces order[first .. first + count)
    int32_t right = -1;            // an inner node: its left child follows it
  };
  std::vector<Node> nodes;
  std::vector<int32_t> order;
  std::vector<CVector> lo, hi;  // the box of face order[i]

  // Builds over every face whose three corners exist; false (an empty
  // tree) for a mesh without faces or with positions that are not finite.
  bool Build(const CObject3D& o, Source source);
  bool empty() const { return nodes.empty(); }
  // The faces whose boxes the segment A -> B meets, ascending.
  void Segment(const CVector& A, const CVector& B, std::vector<int32_t>& faces) const;
  // The faces whose boxes meet the box [lo, hi], ascending.
  void Box(const CVector& lo, const CVector& hi, std::vector<int32_t>& faces) const;
};
