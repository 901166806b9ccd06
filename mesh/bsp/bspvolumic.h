#pragma once
// Solid BSP volumes: trees whose split planes come from the faces of a
// closed mesh (or from a few hand-made planes) and whose leaves say whether
// a cell is solid (in) or empty (out). The same object carries the working
// copy of a mesh being cut along a volume, and the mesh booleans use it:
// the faces of A that cross B's surface are cut along B's planes, and the
// pieces are kept or dropped by where their centres fall in the tree of
// the whole of B.
//
// One volume object serves one thread: queries write the cached face
// centre, and the booleans keep all their working state in the object.
// There is no process-wide instance; every caller owns its own.
//
// The working maps live in storage the object owns and grows (up to
// BSPV_MAX_MAPS entries, or `mapLimit` when lower), or in arrays a caller
// lends with UseArrays. A cut that would need more room than either allows
// is not made: `overflow` is set, the operation stops, and the booleans
// give no result. After a boolean `overflow` still says so, which tells a
// null result that ran out of room from one that kept nothing (the next
// boolean clears it).
#include <cstdint>
#include <vector>

#include "foundation/list.h"
#include "foundation/maths.h"
#include "mesh/bsp/bsplight.h"

class CObject3D;
struct CFace;
struct CFaceGROUP;

enum : int { BSPV_SPLIT = 1, BSPV_OUT = 2, BSPV_IN = 3 };

struct CBSPNode {
  CBSPNode* left = nullptr;   // front: distance above the query's threshold
  CBSPNode* right = nullptr;  // back
  float a = 0, b = 0, c = 0, d = 0;
  int type = BSPV_OUT;

  float Distance(const CVector& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

// A vertex of a mesh being cut.
struct CShortVertexMap {
  CVector position;  // model position
  CVector calc;      // transformed position; every plane test uses it
  float mapping[2];
  int computed;      // 1 when `distance` holds the distance to the current plane
  float distance;
  int source;        // input vertex whose colour and other data a result vertex takes
};

// A triangle of a mesh being cut. Its corners are vertex-map indices: the
// maps may move when their storage grows, so no pointers are kept. The tag
// is the cell code 2 * depth + side of the classification (or -1 in, -2
// out); it is 32 bits so that trees deeper than 16,383 levels still code.
struct CShortFaceMap {
  int index[3];
  short nT;
  short nT2;
  int nL;
  int tag;
  uint8_t flags;
};

// A triangle of the array-based tree build: tag -1 once it has split, else
// 2 * depth + side of its cell (0 on input).
struct CTriangle2 {
  CVector p0, p1, p2;
  CVector normal;
  int tag;
};

// A point query for AnswerQueries: the point, and where `leans` is set,
// the unit normal (times the side asked) of a face lying in a plane:
// within SMALLF of a plane along that normal the point goes to the side
// the normal points to.
struct CBSPQuery {
  CVector centre;
  CVector lean;
  bool leans = false;
};

// Most vertex maps and face maps one volume object holds.
constexpr int64_t BSPV_MAX_MAPS = int64_t(1) << 24;
// Most records one group volume is built from (outline edges and the
// pieces of their splits).
constexpr int64_t BSPV_MAX_GROUP_RECORDS = int64_t(1) << 20;

class CBSPVolumic {
 public:
  CBSPNode* root = nullptr;
  float tolerance = 1.0f;
  int nbFaceMaps = 0;
  int nbVertexMaps = 0;
  CShortFaceMap* faceMaps = nullptr;      // the current storage (owned or lent)
  CShortVertexMap* vertexMaps = nullptr;
  int faceMapCapacity = 0;
  int vertexMapCapacity = 0;
  CList<CPlane> plans;
  bool full = false;
  bool grouped = false;
  bool overflow = false;  // a cut needed more maps than the storage allows
  // Most maps of each kind the owned storage grows to (BSPV_MAX_MAPS at
  // most); a test lowers it to make a cut run out of room.
  int64_t mapLimit = BSPV_MAX_MAPS;
  // Asked between the planes and the tree nodes of a cut (on the thread
  // that runs it); true abandons the cut as running out of room does
  // (`overflow` set, no result). Null: never.
  bool (*abandon)() = nullptr;
  bool Abandoned() {
    if (abandon && !overflow && abandon()) overflow = true;
    return overflow;
  }
  // `Boolean`'s result holds A's vertices, in their order, and of the
  // vertices the cut made only the corners of the faces it keeps; else
  // every vertex the cut made, those of the pieces it dropped too. A face
  // cut down a long chain of planes (a box through a sphere) leaves fans of
  // slivers on the side dropped, nearly every vertex the cut made: carried
  // along, the weld after a boolean worked through a million of them. The
  // fracture's cap still welds its seams with them.
  bool keptCornersOnly = false;
  CVector centre{0, 0, 0};
  // How `Boolean` sorts a face of A lying in a plane of B (its centre
  // within SMALLF of the plane, its normal along the plane's): 0 by the
  // scale x alone, whichever way the face turns; +1 as if its centre were
  // moved a little out along the face's own normal, -1 in against it. The
  // union's and the difference's first halves ask +1 and -1, so that where
  // the two surfaces share a side the halves keep it once (facing the same
  // way) or not at all (facing each other), never twice.
  int coplanarSide = 0;
  // While cutting along the tree (InOut), a face lying in a node's plane
  // that would go to a leaf while the other side holds more planes goes to
  // that side instead, so that the planes bounding the node's face cut it
  // there. Only cuts change: `Boolean` sorts the pieces afterwards with
  // the whole of B, so a face in a plane of B that reaches past B's face
  // (a box set on a larger box's side) is cut along the face's outline
  // rather than sorted whole by its centre.
  bool cutCoplanarBeyond = false;

  CBSPVolumic() = default;
  ~CBSPVolumic() { Free(); }
  CBSPVolumic(const CBSPVolumic&) = delete;
  CBSPVolumic& operator=(const CBSPVolumic&) = delete;

  // ---- the tree of a mesh (bspvolumic.cpp) ----
  // Builds `root` from the faces whose tag is 0 (the old tree is not
  // freed). The mesh's tags, transformed positions and adjacency are
  // rewritten.
  void Build(CObject3D* mesh, float orientation, float tol);
  // The same tree for point and face queries only (Inside, FaceInside):
  // for a closed mesh of more than a few dozen triangles, cells are first
  // halved by axis planes placed clear of every corner, so the tree is
  // balanced (a convex mesh no longer makes a chain as deep as its face
  // count). Its answers are those of Build's tree wherever the surface is
  // not within the tolerances. Its planes are not all the mesh's: not for
  // cutting (ListePlans, InOut). `prepared`: the mesh's transformed
  // positions and adjacency are those a Build on it just computed, and are
  // not computed again.
  void BuildForQueries(CObject3D* mesh, float orientation, float tol, bool prepared = false);
  // The answers BuildForQueries' tree gives the queries (in[i] = 1: query
  // i ends in an in leaf; a point goes front past x * SMALLF, as in
  // FaceInside), building only the cells the queries reach. `root` is
  // freed and left null.
  void AnswerQueries(CObject3D* mesh, float orientation, float tol, bool prepared,
                     const std::vector<CBSPQuery>& queries, float x, std::vector<uint8_t>& in);
  // The tree of planar groups: the first group splits, the others are cut
  // by its plane. Null for an empty list. Built on a work stack.
  CBSPNode* BuildNode(CList<CTriangles>* groups, float tol);
  bool Inside(const CVector& p) const;
  bool Outside(const CVector& p) const;
  bool FaceInside(CBSPNode* start, const CFace* f, float tol);
  bool ShortFaceInside(const CBSPNode* start, const CShortFaceMap* f) const;
  void ListePlans(const CBSPNode* node);
  void Free();
  static void FreeNode(CBSPNode* node);

  // ---- hand-built volumes (bspvolumic_build.cpp) ----
  void BuildVolumeFaceNormal(CObject3D* mesh, int face, float, float);
  void BuildVolumeQuadNormal(const CVector& n, const CVector& a, const CVector& b, const CVector& c,
                             const CVector& d, float, float);
  void BuildVolumeFace(CObject3D* mesh, int face, float, float, const CVector& L);
  // False (no tree) when the group's records would pass
  // BSPV_MAX_GROUP_RECORDS or an outline names a vertex the mesh lacks.
  bool BuildGroupVolume(CObject3D* mesh, const CFaceGROUP* group, float orientation, float tol,
                        const CVector& L);
  // The subtree of the records of one cell; pieces of splits are appended
  // to `records`. Built on a work stack.
  CBSPNode* BuildNode2(std::vector<CTriangle2>& records, int depth, int side, float tol);
  void BuildVolume(CObject3D* mesh, int, float orientation, float tol, const CVector& L, int tag);
  void BuildObjectVolume(CObject3D* mesh, float orientation, float tol);

  // ---- working maps and cutting (bspvolumic_cut.cpp) ----
  // Lends caller arrays as the storage: nothing grows past their capacity.
  void UseArrays(CShortFaceMap* faces, int faceCap, CShortVertexMap* vertices, int vertexCap);
  // Back to owned storage, emptied.
  void ClearMaps();
  // Append one map; the new index, or -1 (and `overflow`) when full.
  int AddVertexMap(const CShortVertexMap& v);
  int AddFaceMap(const CShortFaceMap& f);
  // Cut the first `count` face maps by the planes of `plans` from index i0;
  // the new face count.
  int CutFacesMap(int i0, int count, float x);
  int CutFaces(int i0, int count, float x);
  // Classify the face maps of cell (side, depth) down from node: -1 in, -2
  // out. Walks the tree on a work stack.
  void InOut(int side, int depth, CBSPNode* node, float x);
  void InOutNoMap(int side, int depth, CBSPNode* node, float x);

  // ---- booleans (bspvolumic_boolean.cpp) ----
  // Code 1 keeps A's part in B's in leaves, any other code the rest. Null
  // when the meshes do not touch, nothing survives, or the cut overflowed.
  CObject3D* Boolean(CObject3D* A, CObject3D* B, int code, float orientation, float x, bool exact);
  void Boolean2Parts(CObject3D* A, CObject3D* B, int code, float orientation, float x, CObject3D** out1,
                     CObject3D** out2);
  int NumberOfPlanes(CObject3D* A, CObject3D* B, int, float orientation, float);
  bool tagBoolean(CObject3D* A, CObject3D* B, float orientation);
  CObject3D* tagosBoolean(CObject3D* A, CObject3D* B);

 private:
  template <bool Mapping>
  friend class CellClassifier;

  std::vector<CShortFaceMap> ownFaces_;
  std::vector<CShortVertexMap> ownVertices_;
  bool lent_ = false;

  template <bool Mapping>
  int CutByPlanes(int i0, int count, float x);
  template <bool Mapping>
  void Classify(int side, int depth, CBSPNode* node, float x);
  int NewVertex(int from, int to, float t, bool mapping);
  bool SplitFace(int f, int lone, int p1, int p2);
  void FillMaps(CObject3D* A);
  CObject3D* MeshOfMaps(CObject3D* A, int faceRoom, std::vector<int>* only = nullptr);
  void CutContact(float x);
};

// The same operations; the class exists for the callers that lend arrays
// (the light projection, the editor's cut tools) and for the volumes hung
// on face groups.
class CBSPVolumicOld : public CBSPVolumic {
 public:
  int light = -1;  // the light a volume hung on a face group was built for
};

// Appends triangle t, or its pieces, to the front and back lists of the
// plane (points in front beyond tol * SMALLF).
void DecoupeTRIANGLE(float tol, const CTriangle* t, float a, float b, float c, float d, CList<CTriangle>* front,
                     CList<CTriangle>* back);
// Splits record `i` of the array in place by the plane (pieces appended);
// counts the pieces on each side.
void DecoupeTRIANGLE_array(float tol, int i, const CPlane& p, std::vector<CTriangle2>& records, int depth,
                           int* back, int* front);
bool maskequiv(int side, int depth, int tag);

// An edge of f1 crosses the triangle f2 (transformed positions and normal).
bool CalcFacesCollision(const CFace* f1, const CFace* f2);
// The boxes of f1 and f2, each scaled by s about its centre, overlap.
bool CalcFacesCollisionTag(const CFace* f1, const CFace* f2, float s);
void _Box(const CBSPVolumic* volume, const CShortFaceMap* f, CVector* min, CVector* max);
