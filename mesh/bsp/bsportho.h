#pragma once
#include <utility>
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
class CBSPVolumicOld;
struct CFigure;

// Smallest spread of corners along an axis that is worth a split, and the
// switch that keeps the splits of Build to x and z.
extern float DIM_ORTHOBSP;
extern bool BUILD_ORHOBSP_2D;

// One slot per physics job: the pool runs up to this many at once.
constexpr int BSPORTHO_SLOTS = 128;

// A connected set of coplanar faces of one texture, lightmap and tag, with
// its outline contours (mesh vertex indices). It owns its lists; copies are
// made with CopyGroup only.
struct CFaceGROUP {
  CList<int>* faces = nullptr;
  CList<CFigure>* figures = nullptr;
  short id = 0;
  short nT = 0;
  short nL = 0;
  short tag3 = 0;
  CList<CBSPVolumicOld*>* volumes = nullptr;  // hung on by the light projection

  CFaceGROUP() = default;
  ~CFaceGROUP();
  CFaceGROUP(const CFaceGROUP&) = delete;
  CFaceGROUP& operator=(const CFaceGROUP&) = delete;
  // Frees the volumes only.
  void clean();
};

// New lists of the source's faces and figures, and its numbers; the
// destination's volumes are left as they were.
void CopyGroup(CFaceGROUP* destination, const CFaceGROUP* source);

struct CBSPOrthoNode {
  uint8_t type = 2;  // 1 split node, 2 leaf
  float a = 0, b = 0, c = 0, d = 0;
  CBSPOrthoNode* front = nullptr;
  CBSPOrthoNode* back = nullptr;
  CList<int>* faces = nullptr;          // at a leaf
  CList<CFaceGROUP>* groups = nullptr;  // at a leaf of a group tree: copies
  void clean();
};

// Most steps of one contour walk of BuildWithFigures (BuildWithFigures2
// stops at 100).
constexpr int BSPORTHO_CONTOUR_STEPS = 500;

class CBSPOrtho {
 public:
  CBSPOrthoNode* root = nullptr;
  CList<int>* result = nullptr;
  CList<int>* slotResult[BSPORTHO_SLOTS] = {};
  CList<CFaceGROUP>* groups = nullptr;       // the groups of a group build
  CList<CFaceGROUP*>* groupResult = nullptr;  // last group query; the groups are not owned
  int faceCount = 0;  // faces of the mesh built over

  CBSPOrtho() = default;
  ~CBSPOrtho() { Free(); }
  CBSPOrtho(const CBSPOrtho&) = delete;
  CBSPOrtho& operator=(const CBSPOrtho&) = delete;
  // Exchanges the trees, lists and counts of two partitions (the records a
  // table moves keep their trees); every field above takes part.
  void Swap(CBSPOrtho& o) {
    std::swap(root, o.root);
    std::swap(result, o.result);
    for (int k = 0; k < BSPORTHO_SLOTS; k++) std::swap(slotResult[k], o.slotResult[k]);
    std::swap(groups, o.groups);
    std::swap(groupResult, o.groupResult);
    std::swap(faceCount, o.faceCount);
  }

  // A negative depth counts as 0. An existing tree is released first.
  void Build(int depth, CObject3D* mesh);
  CBSPOrthoNode* BuildNode(int depth, CList<int>* faces, CObject3D* mesh, int axis);
  CBSPOrthoNode* BuildNode2D(int depth, CList<int>* faces, CObject3D* mesh, int axis);
  CList<int>* GetFaceList(const CVector& position, float radius, const CMatrix& matrix);
  // Null for a slot outside 0 .. BSPORTHO_SLOTS - 1.
  CList<int>* GetFaceList(const CVector& position, float radius, const CMatrix& matrix, int slot);
  // The pyramid of five points (apex and one point on each corner ray).
  CList<int>* FrustumGetFaceList(const CVector* points, const CMatrix& matrix);
  // ---- group builds (bsportho_groups.cpp) ----
  // Group the faces and build the tree over whole groups. The faces' tags
  // come back folded to 16 bits (a tag of 70,000 reads 4,464, -1 reads
  // 65,535): stored groups rely on that. BuildWithFigures2 groups only
  // tagged faces and picks its own depth from the number of groups.
  void BuildWithFigures(int depth, CObject3D* mesh);
  void BuildWithFigures2(int depth, CObject3D* mesh);
  CBSPOrthoNode* BuildNodeWithFigures(int depth, CList<CFaceGROUP>* groups, CObject3D* mesh, int axis);
  CBSPOrthoNode* BuildNodeWithFigures2D(int depth, CList<CFaceGROUP>* groups, CObject3D* mesh, int axis);
  // The groups in the leaves the pyramid reaches, each id once.
  CList<CFaceGROUP*>* FrustumGetGroupList(const CVector* points, const CMatrix& matrix);
  CList<CFaceGROUP*>* GetGroupList();
  // Frees the volumes hung on the groups of the leaves.
  void clean();
  void Free();
};
