#pragma once
// An axis-aligned BSP over the faces of one mesh: splitting planes are
// perpendicular to an axis and pass through the mean of the corners they
// divide. Sphere and pyramid queries return every face stored in the leaves
// the volume reaches (a superset; the caller tests the faces exactly).
//
// Slotted sphere queries write only their own slot's list, so the physics
// workers may query one tree at once, each with its own slot.
#include <cstdint>

#include "foundation/list.h"
#include "foundation/maths.h"
#include "foundation/matrix.h"

class CObject3D;

// Smallest spread of corners along an axis that is worth a split, and the
// switch that keeps the splits of Build to x and z.
extern float DIM_ORTHOBSP;
extern bool BUILD_ORHOBSP_2D;

// One slot per physics job: the pool runs up to this many at once.
constexpr int BSPORTHO_SLOTS = 128;

struct CBSPOrthoNode {
  uint8_t type = 2;  // 1 split node, 2 leaf
  float a = 0, b = 0, c = 0, d = 0;
  CBSPOrthoNode* front = nullptr;
  CBSPOrthoNode* back = nullptr;
  CList<int>* faces = nullptr;  // at a leaf
};

class CBSPOrtho {
 public:
  CBSPOrthoNode* root = nullptr;
  CList<int>* result = nullptr;
  CList<int>* slotResult[BSPORTHO_SLOTS] = {};
  int faceCount = 0;  // faces of the mesh built over

  CBSPOrtho() = default;
  ~CBSPOrtho() { Free(); }
  CBSPOrtho(const CBSPOrtho&) = delete;
  CBSPOrtho& operator=(const CBSPOrtho&) = delete;

  // A negative depth counts as 0. An existing tree is released first.
  void Build(int depth, CObject3D* mesh);
  CBSPOrthoNode* BuildNode(int depth, CList<int>* faces, CObject3D* mesh, int axis);
  CBSPOrthoNode* BuildNode2D(int depth, CList<int>* faces, CObject3D* mesh, int axis);
  CList<int>* GetFaceList(const CVector& position, float radius, const CMatrix& matrix);
  // Null for a slot outside 0 .. BSPORTHO_SLOTS - 1.
  CList<int>* GetFaceList(const CVector& position, float radius, const CMatrix& matrix, int slot);
  // The pyramid of five points (apex and one point on each corner ray).
  CList<int>* FrustumGetFaceList(const CVector* points, const CMatrix& matrix);
  void clean() {}
  void Free();
};
