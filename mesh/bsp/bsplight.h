#pragma once
// Light BSP trees: for one light, the shadow volumes cast by the scene's
// occluders, one tree of planes per occluder region. A point is lit when
// every tree sends it to a lit leaf; meshes are cut along the trees' planes
// into wholly lit and wholly shadowed faces (bsplight_apply.cpp).
//
// A tree is built from a list of planar groups (CTriangles) whose normals
// point into the shadow volume: the first group of a list splits, the rest
// are cut by its plane and passed to the two sides. Copies made by
// Duplicate share the base's trees read-only, so several threads can query
// the same trees, each through its own copy.
#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/list.h"
#include "foundation/maths.h"
#include "mesh/object3d.h"

class CDataContainer;
class CDataReader;

struct CTriangle {
  CVector p0, p1, p2;
};

// One planar polygon group: its triangles, the plane's normal (any length)
// and a point of it, and the kind of group (1 a side of a shadow volume, 0
// the occluder's own triangles).
struct CTriangles {
  CList<CTriangle> triangles;
  CVector normal;
  CVector point;
  int tag = 0;
};

// A working triangle of a mesh being cut or triangulated.
struct CShortFace {
  int vertex0, vertex1, vertex2;
  short nT;
  short nT2;
  int nL;
  short tag;
  uint8_t flags;
  CVertex* p0;
  CVertex* p1;
  CVertex* p2;
};

enum : uint8_t { BSP_SPLIT = 255, BSP_SHADOW = 0, BSP_LIT = 1 };

struct CBSPLightNode {
  uint8_t type = BSP_SHADOW;
  uint8_t tag = 0;
  int16_t index = 0;
  CBSPLightNode* front = nullptr;  // signed distance >= -SMALLF
  CBSPLightNode* back = nullptr;
  float a = 0, b = 0, c = 0, d = 0;

  float Distance(const CVector& p) const { return a * p.x + b * p.y + c * p.z + d; }
  bool IsLeaf() const { return type != BSP_SPLIT; }
};

// Limits of the stream form: node numbers are 16-bit, and a loaded tree
// holds at most this many nodes.
constexpr int BSP_STREAM_MAX_NODES = 30000;
constexpr int BSP_SAVE_MAX_NODES = 32767;
constexpr int BSP_STREAM_MAX_TREES = 65535;

class CBSPLight {
 public:
  int nodeCounter = 0;
  CBSPLightNode* root = nullptr;  // made by Build; Free leaves it alone
  CList<CBSPLightNode*> trees;
  CList<CVertex> vertices;
  CList<CShortFace> litFaces;
  CList<CShortFace> keptFaces;
  CList<CShortFace> cutFaces;
  CList<CShortFace> facesToCut;
  int vertexCount = 0;
  CList<CPlane> planes;
  float tesselateValue = 1.0f;
  int shadowFound = 0;
  bool shared = false;

  CBSPLight() = default;
  ~CBSPLight() { Free(); }
  CBSPLight(const CBSPLight&) = delete;
  CBSPLight& operator=(const CBSPLight&) = delete;

  // ---- construction (bsplight.cpp) ----
  void Add(CList<CTriangles>* groups, CVector& light);
  CBSPLightNode* Build(CList<CTriangles>* groups, CVector& light);
  // The tree of the group list, null for an empty list. Built with a work
  // stack, not recursion: the trees are unbalanced and the builders run on
  // workers with small stacks.
  CBSPLightNode* BuildNode(CList<CTriangles>* groups, CVector& light);
  static void FreeNode(CBSPLightNode* node);
  void Duplicate(CBSPLight* other);
  void Free();
  void SetTesselateValue(float v) { tesselateValue = v; }

  // ---- stream form (bsplight_stream.cpp) ----
  // Refuses (false, nothing written) when a tree has more nodes than 16-bit
  // numbers can hold.
  bool SaveBsp(CDataContainer* data);
  // Reads the trees at the reader's position and appends them. A stream that
  // is short, has a tree over BSP_STREAM_MAX_NODES nodes, a node type that
  // does not exist, or children that are missing, outside the tree, shared or
  // not after their parent in pre-order is refused whole: false, nothing
  // added, the reason through `why`, and the reader left where it was.
  bool LoadBsp(CDataReader* data, const char** why = nullptr);
  int NodeIndice(CBSPLightNode* node);
  void getNode(CBSPLightNode* node, int i, CBSPLightNode** out);

  // ---- queries (bsplight_query.cpp) ----
  bool Lighted(const CVector& p) const;
  static bool RootLight(const CBSPLightNode* root, const CVector& p);
  static bool RootShadow(const CBSPLightNode* root, const CVector& p);
  static bool RootExtShadowVolume(const CBSPLightNode* root, const CVector& p);
  static bool RootShadowedQuad(const CBSPLightNode* root, const CVector& q0, const CVector& q1,
                               const CVector& q2, const CVector& q3);
  static bool RootShadowedFace(const CBSPLightNode*, const CShortFace*) { return true; }
  static bool ObjectInShadow(const CBSPLightNode* root, CObject3D* obj);
  bool TestIfShadowsExt(CObject3D* box, const CBSPLightNode* root, const CVector& unused);
  bool TestIfShadows(CObject3D* box, const CBSPLightNode* root, const CVector& unused) {
    return TestIfShadowsExt(box, root, unused);
  }
  void ApplyToFacesGruged(const CBSPLightNode* node, CList<CShortFace>* faces);

  // ---- cutting meshes (bsplight_apply.cpp) ----
  // Each returns a new mesh owned by the caller. `failed`, when given, is set
  // when a tree's cut had to be dropped because its re-merge failed.
  CObject3D* BspApply(CObject3D* obj, int bit, CVector& light, bool* failed = nullptr);
  CObject3D* BspDirectionnalApply(CObject3D* obj, int bit, CVector& direction, bool* failed = nullptr);
  CObject3D* RootApply(CBSPLightNode* tree, CObject3D* obj, int bit, CVector& light);
  CObject3D* RootApplyDirectionnal(CBSPLightNode* tree, CObject3D* obj, int bit, CVector& direction);
  void PlaneList(CBSPLightNode* node);
  void CutFacesFast(int plane, CList<CShortFace>* faces, int count, float coef);
  void ShadowTraitment(CBSPLightNode* node, CList<CShortFace>* faces, float unused, int bit);

 private:
  // The working vertices by index (the list keeps their records in place).
  std::vector<CVertex*> workIndex_;
  void ClearWork();
  CVertex* AddWorkVertex(const CVertex& v);
  CObject3D* ApplyTrees(CObject3D* obj, int bit, CVector& light, bool directional, bool* failed);
  CObject3D* RootApplyWith(CBSPLightNode* tree, CObject3D* obj, int bit, CVector& light, bool directional);
};

// The shadow leaf test of a segment p-q: true when some part of it may lie
// in shadow (both sides of a crossed plane are asked). The root must not be
// null.
bool __RootShadow(const CBSPLightNode* root, const CVector& p, const CVector& q);

// Splits triangle t by the plane into the front and back lists (corners
// counted in front at distance >= coef * SMALLF; pieces placed by centroid).
// The two group pointers are not used.
void DecoupeTRIANGLE3(float coef, CTriangles* unused1, CTriangles* unused2, CTriangle* t, float a,
                      float b, float c, float d, CList<CTriangle>* front, CList<CTriangle>* back);
// The same split into vectors, for the builders.
void SplitTriangle(float coef, const CTriangle& t, const CPlane& p, std::vector<CTriangle>& front,
                   std::vector<CTriangle>& back);
// Whether the centroid of t lies more than -SMALLF in front of the plane.
bool CotePlusTriangle(const CTriangle* t, float a, float b, float c, float d);
// Where group g lies with respect to the plane of s: 1 all in front, 2 none
// (or g is a side group, tag not 0), 3 across.
int TestSurface(CTriangles* s, CTriangles* g);

// Set when a light BSP's cut had to be dropped; kept for the editing
// commands, which clear it before a split or fracture. Atomic: cuts run on
// several threads. The cut itself reports the failure to its caller.
extern std::atomic<bool> TRIANGULARISATION_ERROR;
