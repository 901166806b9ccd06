#pragma once
// Procedural trees: a parameter record, a trunk length and a seed grow a
// recursive branch skeleton, one mesh per level (0 the trunk, L the leaf
// cards). Variant 0 dresses it with tubes, variant 1 with coarse triangular
// tubes and no geometry on the last branch level, and the metaball trunk
// turns the wood into one smooth surface. All three draw the random
// sequence in the same order, so they share the skeleton.
//
// The vertex buffers and the drawing are the render API's (render/api/
// vegetal_draw.h): a tree built here holds its meshes, and its buffer slots
// are filled there, shared with its clones like the meshes.
#include <cstdint>
#include <memory>

#include "mesh/object3d.h"
#include "mesh/procedural/random.h"

class C3DAPIBASE;
class CGenerator;
class CMetaballs;
class CVertexBuffer;

constexpr int VEGETAL_LEVELS = 10;
constexpr int VEGETAL_LEVEL_CAP = 50000;  // vertices and faces per level

struct CVegetalParams {
  int32_t levels = 0;
  float spare = 0;
  float lengthRatio = 0;
  float radiusRatio = 0;
  float branching = 0;
  float leafSize = 0;
  int32_t sides = 0;
  int32_t angle = 0;
  float branchStart = 0;
  CRandomManager* random = &hazard;
  int32_t woodLevels = 0;
  float arcDetail = 0;
  int32_t carried[6] = {};
};

// Why a record grows no tree, or null when it may: levels outside 0..9, an
// angle below 5, a field that is not finite.
const char* VegetalParamsFault(const CVegetalParams& p);

class CVegetal {
 public:
  int32_t cloneFlag = 0;
  C3DAPIBASE* device = nullptr;  // drawing target, set by the creator
  CObject3D* meshes[VEGETAL_LEVELS] = {};
  CVertexBuffer* buffers[VEGETAL_LEVELS] = {};  // null for a level without faces
  CVegetalParams* params = nullptr;
  int32_t textures[VEGETAL_LEVELS] = {};
  int32_t bumps[VEGETAL_LEVELS] = {};
  int32_t faceTotal = 0, vertexTotal = 0;
  CVector position{0, 0, 0};
  // An optional mesh of the tree's bounds, owned by the tree: kept by clean,
  // freed by freeUnusefullStuffs and with the tree.
  CObject3D* boundsObject = nullptr;
  int32_t mode = 0;
  CVector distort{0, 0, 0};
  CVector leafBoxMin{100000, 100000, 100000}, leafBoxMax{-100000, -100000, -100000};
  CVector boxMin{0, 0, 0}, boxMax{0, 0, 0};
  int32_t foliageOnly = 0;
  int32_t metaballTrunk = 1;
  float length = 0;   // the trunk length it was grown (or cloned) with
  int32_t blend = 0;  // the package's blend flag, carried

  // The scene's per-tree state: the lighting's box around the position (and
  // relative to it), valid while BoxReady is 1 (cleared by gen), and the
  // tree's exclusion from the sun's shadows.
  CVector BoxMin{0, 0, 0}, BoxMax{0, 0, 0}, Centre{0, 0, 0};
  CVector OffsetMin{0, 0, 0}, OffsetMax{0, 0, 0};
  uint8_t BoxReady = 0;
  int32_t NoShadow = 0;

  // The meshes above are views of these; a clone shares them, so cleaning
  // the source first leaves the clone its geometry.
  std::shared_ptr<CObject3D> owners[VEGETAL_LEVELS];
  std::shared_ptr<CVertexBuffer> bufferOwners[VEGETAL_LEVELS];

  CVegetal() = default;
  ~CVegetal();
  CVegetal(const CVegetal&) = delete;
  CVegetal& operator=(const CVegetal&) = delete;

  // Grows the tree into an empty tree. False (nothing built) when the
  // record is refused (VegetalParamsFault) or the length not finite.
  bool gen(CVegetalParams* p, float length, int seed, int variant);
  // Drops this tree's meshes and buffers (each is deleted with the last
  // tree that holds it); cloneFlag becomes 0.
  void clean();
  // The leaf level L (0 without a record).
  int levelCount() const { return params ? params->levels : 0; }
  // True when the tree casts a shadow: its record has leaves.
  bool castsShadow() const { return params && params->leafSize > 0; }
  void setTex(int t0, int t1, int t2, int t3, int t4);
  void setBump(int b0, int b1, int b2, int b3, int b4);
  void setMode(int m) { mode = m; }
  void setDistort(float x, float y, float z) { distort.Init(x, y, z); }
  // 1 when the records describe the same tree (arcDetail included), else 0.
  static int isClone(const CVegetalParams* a, float lengthA, const CVegetalParams* b, float lengthB);
  // Shares the geometry of source: meshes, buffers, textures, bumps, boxes.
  void clone(CVegetalParams* p, const CVegetal* source);
  // Drops the CPU meshes of levels 0 .. L and the bounds mesh, keeping the
  // buffers.
  void freeUnusefullStuffs();

 private:
  CGenerator* generators[VEGETAL_LEVELS] = {};
  CMetaballs* metaballs = nullptr;
  int variant = 0;
  void recurs(int level, CVector P, CVector D, float len);
  void wood_meta(int level, const CVector& P, const CVector& N, float len, float r, float rf);
  void card(int level, const CVector& at, const CVector& axis);
  void tube(int level, const CVector& at, const CVector& axis, float len, float rBase, float rTip, int sides, bool flared);
  bool full(int level) const;
};
