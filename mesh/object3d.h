#pragma once
// The triangle mesh of the engine: vertex and face records and CObject3D.
//
// Geometry exists twice: the stored object-space positions and normals
// (Stok, Norm) and the calculated world-space copies (Calc, NormCalc) that
// Calculate derives from the placement. Faces refer to corners by index and
// by pointer; the pointers are a cache that SetFaces rebuilds.
#include <cstdint>
#include <memory>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "mesh/edgelist.h"

namespace qor { struct ByteReader; }
class CDataContainer;
class CDataReader;
class CVertexBuffer;
class CObject3D;
class FaceEdges;
struct GridObject3D;
struct SpherePartition;
namespace face_tree {
class FaceBVH;
// Frees a mesh's face tree (mesh/face_bvh.h), where its type is whole.
struct FaceTreeRelease {
  void operator()(FaceBVH* t) const;
};
}  // namespace face_tree

// Global lightmap size (texels per side) used by the lightmap-coordinate
// operations and the scene file.
extern int SIZE_LIGHTMAPS;
void SetLightMapSize(int s);

// Releases a GPU vertex buffer of a mesh. The render API installs it; until
// then meshes own no GPU buffers and Free only clears the pointers.
extern void (*MeshReleaseVertexBuffer)(CVertexBuffer* vb);

struct CVertex {
  CVector Stok;
  CVector Calc2;
  CVector Calc;
  CVector Norm;
  CVector NormCalc;
  CVector2 Map;
  CRGBA Diffuse;
  CVector2 Map2;
  int tag;
  int Fixed;
  short mark;
  float Mass;

  void SetDiffuse(float r, float g, float b, float a) { Diffuse.r = r; Diffuse.g = g; Diffuse.b = b; Diffuse.a = a; }
};

struct CShortF2 {
  int n0, n1, n2;
  void Init(int a, int b, int c) { n0 = a; n1 = b; n2 = c; }
};

struct CFace {
  int n0, n1, n2;
  CVertex* v0;
  CVertex* v1;
  CVertex* v2;
  CVector Norm;
  CVector NormCalc;
  int tag;
  float coef;
  // The corner area: texture coordinates of the corners, or face adjacency
  // with a centre, or the collision forms, whichever operation wrote last.
  union {
    struct { CVector2 mp0, mp1, mp2; };
    struct { int nf01, nf12, nf20; CVector adjCenter; };
    struct { CVector colCenter; CVector colHalf; };
    int colEdge[3];
  };
  short nT;
  short nT2;
  uint8_t mark;
  uint8_t cell;
  int nL;
  int nLV;
  short tag2;
  short attr;
  uint8_t flag;
  uint8_t flag2;
  short tag3;
  short tagSel;   // what the selected-face highlight shows; never stored
  CRGBA Diffuse;  // the face's own colour, drawn by the immediate face triangles

  void Init(int a, int b, int c) { n0 = a; n1 = b; n2 = c; }
  void InitNorm(float x, float y, float z) { Norm.x = x; Norm.y = y; Norm.z = z; }
  void SetDiffuse(float r, float g, float b, float a) { Diffuse = {r, g, b, a}; }
  // True when P lies on the inner side of the three edge planes: those of
  // edges v1-v2 and v2-v0 from the corner area (its first and last 12
  // bytes, as PrecomputeSides stores them), that of v0-v1 from the corners
  // and NormCalc.
  bool Inside(const CVector& P) const;
};

struct CShortVertex {
  CVector Stok;
  CVector Norm;
  void InitStok(float x, float y, float z) { Stok.x = x; Stok.y = y; Stok.z = z; }
  void InitNorm(float x, float y, float z) { Norm.x = x; Norm.y = y; Norm.z = z; }
};

// The rigid body embedded in every mesh. The physics engine owns its
// contents and installs the release function; the mesh only carries it.
class CSphereTree;
struct CPhysicObject {
  void* Pob = nullptr;
  CSphereTree* SphereTree = nullptr;  // mesh/spheretree.h; freed with the body
  void* Extra = nullptr;
  static void (*Release)(CPhysicObject* body);
  CPhysicObject() = default;
  ~CPhysicObject();
  CPhysicObject(CPhysicObject&& o) noexcept : Pob(o.Pob), SphereTree(o.SphereTree), Extra(o.Extra) {
    o.Pob = o.Extra = nullptr;
    o.SphereTree = nullptr;
  }
  CPhysicObject(const CPhysicObject&) = delete;
  CPhysicObject& operator=(const CPhysicObject&) = delete;
};

// A segment's hit on a mesh: the face, the point, the fraction of the
// segment's length and the face's normal. Tests that fill one of these
// instead of the mesh's own hit record may run on several threads at once.
struct MeshHit {
  int face = -1;
  CVector point{0, 0, 0};
  float ratio = 0;
  CVector normal{0, 0, 0};
};

// The mesh's Modified flag: set when its shape or look changed, cleared by
// the preview rebuild once its buffers follow. Every setting also advances
// a change count that nothing clears; caches built from the mesh (its face
// tree) compare it with the count they were built at. Touch advances the
// count alone, for writers of positions that leave the flag to its owner.
class MeshChangeFlag {
 public:
  operator uint8_t() const { return flag_; }
  MeshChangeFlag& operator=(uint8_t v) {
    flag_ = v;
    if (v) ++changes_;
    return *this;
  }
  void Touch() { ++changes_; }
  uint32_t Changes() const { return changes_; }

 private:
  uint8_t flag_ = 1;
  uint32_t changes_ = 0;
};

// A number no other mesh of the process has had or will have (one per
// construction, from any thread).
uint64_t NextMeshSerial();

// Scales the tolerance of TagObjetCoplanarFacesTag (1 at start).
extern float COEF_MUL_OPTIMIZEFROM;

constexpr int MESH_MAX_KEYS = 1024;
constexpr int MESH_MAX_PLANES = 6;
constexpr int MESH_NAME_SIZE = 128;
// Value of CObject3D::Placed (the object's matrix mode) while M is used as
// stored; at 0 the scene drawing rebuilds M from Rot and Coo.
constexpr int MATRIX_MODE_STORED = 512;

class CObject3D {
 public:
  char Name[MESH_NAME_SIZE];
  int Placed = 0;  // matrix mode: 0 or MATRIX_MODE_STORED, written whole
  int nVertices = 0;
  int nFaces = 0;
  CVector Coo{0, 0, 0};
  CVector Rot{0, 0, 0};
  CVertex* Vertices = nullptr;
  CFace* Faces = nullptr;
  void* Influences = nullptr;
  CMatrix M;
  CMatrix MR;
  float Radius = -1.0f;
  int Shadowed = 1;
  short Precalc = 0;
  short DrawOrder = 0;
  short NoWriteZ = 0;
  EdgeListD* EdgesD = nullptr;
  CPhysicObject Physic;
  int* MCV = nullptr;
  int MCVWidth = 0;  // ints per row of MCV (32, grown when a row fills)
  CObject3D* ObjBoolean = nullptr;
  CObject3D* ObjLighting = nullptr;
  CObject3D* ObjThird = nullptr;
  EdgeList* Edges = nullptr;
  int Params[32];
  CVector OptMini, OptMaxi;
  CShortVertex* Keys[MESH_MAX_KEYS];
  int nKeys = 0;
  int Key1 = 0, Key2 = 0;
  float Interpolant = 0.0f;
  int Status = 0;
  int Attribut = 2;
  int Attribut2 = 0, Attribut3 = 0, Attribut4 = 0;
  short SmoothingGroups = 0;  // 1: normals by smoothing groups (the face tags)
  int ClothIndex = 0;
  float XMin = 0, XMax = 0, YMin = 0, YMax = 0, ZMin = 0, ZMax = 0;
  CPlane Planes[MESH_MAX_PLANES];
  int nPlanes = 0;
  // The blur of each reflection plane's reflection: a step and a count.
  float PlaneBlurStep[MESH_MAX_PLANES] = {};
  int PlaneBlurCount[MESH_MAX_PLANES] = {};
  // The reflection slots of a world object: a mode and a factor each
  // (slot 0's mode above 0 switches the object's reflection on).
  int ReflectionMode[MESH_MAX_PLANES] = {};
  float ReflectionFactor[MESH_MAX_PLANES] = {};
  uint8_t F012 = 0;
  int hitFace = -1;
  CVector hitPoint{0, 0, 0};
  float hitRatio = 0;
  CVector hitNormal{0, 0, 0};
  CObject3D* ObjSecond = nullptr;
  MeshChangeFlag Modified;
  // The mesh's identity: a holder of a table slot compares it to tell that
  // the slot now holds another mesh, even one at the same address.
  const uint64_t Serial = NextMeshSerial();
  uint8_t Moved = 0;
  uint8_t Env = 0;
  int Group = 0;
  char* AnimString = nullptr;
  CVector* Velocities = nullptr;
  CVector* Forces = nullptr;
  void* Packed = nullptr;
  uint8_t FullStream = 1;
  CVector OptCenter{0, 0, 0};
  int Impostor = -1;
  // The added object that stands in for this one in collisions and as the
  // shape of its prop (-1: none), looked up by name at each scene start.
  int NavMesh = -1;
  // A low-detail replacement of the object (not owned; null: none).
  CObject3D* LodMesh = nullptr;
  int TagMin = 0, TagMax = 0;
  int nGroup = 0;
  CVector Mini{0, 0, 0}, Maxi{0, 0, 0};
  // The unit box of OBJScale (mesh/editing/repair.h): the extent and centre
  // that OBJRestore maps a normalised mesh back through.
  CVector UnitMin{0, 0, 0}, UnitMax{0, 0, 0}, UnitCentre{0, 0, 0};
  CVertexBuffer* VB = nullptr;
  CVertexBuffer* VB2 = nullptr;
  short DrawFlat = 0, NoCollide = 0, OnlyShadow = 0;
  float Lod = 1.0f;
  float NoLodDraw = -1.0f;
  int SortWindow = -1;
  CVector OccCenter{0, 0, 0};
  float OccRadius = -1.0f;
  GridObject3D* Grid = nullptr;
  int SwapFile = -1;
  int Sleeping = 0;
  int BumpInAlpha = 0;
  int Referent = -1;
  int BaseObject = -1;  // the added object this one was made from (-1: none)
  // The object's own light from its attribute text: position in object
  // space, a factor above 0 when the light exists (-1 otherwise), range.
  CVector LightCoo{0, 0, 0};
  float LightFactor = -1.0f;
  float LightRange = 0.0f;
  // Shader contexts: script effects (holders owned by the scene's script
  // effect slots) that replace the built-in effect of one draw pass for this
  // object, or for a material when the object is its carrier. ContextSlots
  // holds the slot of each of the nine pass contexts in the order below (-1
  // none; 666 in the ambient entry: the ambient pass skips the object).
  CVertexBuffer* AmbientContext = nullptr;
  CVertexBuffer* LightContext = nullptr;
  CVertexBuffer* SpotMappingContext = nullptr;
  CVertexBuffer* DaylightContext = nullptr;
  CVertexBuffer* LightAndAmbientContext = nullptr;
  CVertexBuffer* ShadowOneContext = nullptr;
  CVertexBuffer* ShadowFourtyContext = nullptr;
  CVertexBuffer* ShadowSpotlightContext = nullptr;
  CVertexBuffer* ShadowSpotContext = nullptr;
  short ContextSlots[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  CVector4 VSParams{0, 0, 0, 0};  // sent to the vertex stage with the object's draw
  CVector4 PSParams{0, 0, 0, 0};  // sent to the pixel stage
  CVertexBuffer* ZBufferContext = nullptr;
  CVertexBuffer* ZBufferMappingContext = nullptr;
  CVertexBuffer* EdgesDGContext = nullptr;
  // The face tree of the calculated positions, made by face_tree::FaceTreeOf on
  // the first ray query and remade when the mesh changed since.
  std::unique_ptr<face_tree::FaceBVH, face_tree::FaceTreeRelease> FaceTree;

  CObject3D();
  ~CObject3D() = default;
  CObject3D(const CObject3D&) = delete;
  CObject3D& operator=(const CObject3D&) = delete;
  // A move carries the arrays, buffers and links along and leaves `o` an
  // empty mesh that owns nothing (freeing it is harmless). A new field of
  // the record joins the move in object3d.cpp.
  CObject3D(CObject3D&& o) noexcept;
  CObject3D& operator=(CObject3D&&) = delete;

  // ---- record, sizing, copies ----
  void Init(int nv, int nf);
  void Init2(int nv, int nf, int third);
  void Free();
  void SetFaces();
  CObject3D* Duplicate2();
  CObject3D Duplicate();  // Duplicate2 handed over by TakeOver
  void SetTexture(int n);
  void SetTexture2(int n);
  void SetRefTexture();
  void SetBlend(int index, char axis);
  void ApplyBlending(int ignored, CMatrix A, CMatrix B);
  // Copies placement, planes, the first 16 parameters and the scene
  // attributes from src (the common last step of derived meshes).
  void InheritSettings(const CObject3D* src);
  // Allocates key arrays of nVertices records for keys 0..n-1; false when n
  // is out of 0..MESH_MAX_KEYS.
  bool AllocKeys(int n);
  void FreeKeys();

  // ---- stream and sleep ----
  // Appends the mesh stream. read rebuilds the mesh from the stream at the
  // read position; a stream that is not whole and sound is refused (false),
  // the mesh and the reader's position left as they were.
  void store(CDataContainer* c);
  bool read(CDataReader* r);
  void storeBytes(uint8_t** out, int* size);  // whole stream, malloc'd
  bool read(qor::ByteReader& r);
  int SetForm(int form);
  int sleep();
  int pack();
  int awake();

  // ---- bounds and measures ----
  void Bounds();
  CVector BoundingCenter();
  CVector Center();
  CVector CenterCalc();
  CVector BoundingCentered();
  CVector BoundingCenteredCoo();
  CVector Centered();
  CVector CenteredVertical(bool up);
  void GravityCenter();
  float Bounding(int axis);
  float Yup();
  float Ydown();
  float CalculateRadius();
  float CalculatePlanarRadius();
  float CalculateOptimalRadius();
  float CalculateMinimalRadius();
  float OptimizedOcc();
  float CalculateVolum();
  float CalculateAverageFaceLength();
  float CalculateShortestFaceLength();
  float MinimalDistance();
  float CalculateLargestFaceLength();
  float MaximalDistance();
  void CalculateVertexMasses();
  SpherePartition* CreateSpherePartition(int n);
  bool InsideBounds(const CVector& p, float r);
  bool InsideBounds(const CVector& p, float r, const CMatrix& M);
  bool InsideBounds(const CVector& p);
  bool InsideBounds(const CVector& p, const CMatrix& M);
  bool InsideBounds(const CVector& a, const CVector& b, const CVector& e);
  bool InsideBounds(const CVector& a, const CVector& b, const CVector& e, const CMatrix& M);

  // ---- transforms and proximity ----
  // Identity x rotation of Rot (degrees, X Y Z) with Coo as translation: the
  // matrix an object is drawn with while its matrix mode is 0.
  CMatrix PlacementMatrix() const;
  void Calculate();
  void Calculate(const CMatrix* M, const CMatrix* MR);
  void Apply(const CMatrix& M, const CMatrix& MR);
  void Set();
  void Scaling(float sx, float sy, float sz);
  void Rotation(float rx, float ry, float rz);
  void InverseOrientation(int flipNormals);
  void InverseOrientation() { InverseOrientation(1); }
  bool Linked(const CObject3D* other) const;
  bool EdgeConfondue(CVector A, CVector B, CVector C, CVector D) const;

  // ---- face adjacency ----
  void SetF012();
  void SetWF012();
  void SetF012Inv();
  void SetF012Near();
  void SetF012MapNear();
  void SetF012NearInv();
  void SetF012Cull(float threshold);
  int Face_01(int face) const;
  int Face_12(int face) const;
  int Face_20(int face) const;
  int FaceClose_01(int face) const;
  int FaceClose_12(int face) const;
  int FaceClose_20(int face) const;
  int Face_01QZ(int face, int low, int high) const;
  int Face_12QZ(int face, int low, int high) const;
  int Face_20QZ(int face, int low, int high) const;
  void CreateMCV();
  void MCVSet(int vertex, int value);
  int MCVGet(int, int) const { return 0; }
  void FreeMCV();
  const int* MCVRow(int vertex) const { return MCV + (long)vertex * MCVWidth; }

  // ---- face tagging (mesh/tagging.cpp) ----
  // Flood fills from a seed face over unmarked faces (mark 0), each with its
  // own acceptance test against the reference face; they write value into
  // tag or tag2. The walk uses a work list, never the call stack.
  void TagNearToNearFaces(int face, int ref, int value);
  void TagCoplanarFaces2(int face, int ref, int value);
  void TagCloseToCloseFaces2(int face, int ref, int value);
  void TagHCoplanarFaces(int face, int ref, int value);
  void TagSetHCoplanarFaces(int face, int ref, int value);
  void TagCoplanarFaces(int face, int ref, int value);
  void TagCoplanarFacesSet(int face, int ref, int value);
  void TagCoplanarFacesCool(int face, int ref, int value);
  void TagCoplanarFacesCool2(int face, int ref, int value);
  void TagCoplanarFaces_nTnLTag3(int face, int ref, int value);
  // The same over the mesh's edge table, for callers that tag group after
  // group: a table per call costs the whole mesh each time.
  void TagCoplanarFaces_nTnLTag3(int face, int ref, int value, const FaceEdges& edges);
  void TagCoplanarFaces_nT(int face, int ref, int value);
  void TagObjetCoplanarFacesTag(int face, int ref, int value, int group);
  void TagMappingCoordiantesFaces(int face, int ref, int value);
  void TagCoplanarFacesMC(int face, int ref, int value);
  void TagCoplanarFacesMC(int face, int ref, int value, const FaceEdges& edges);
  void TagGroupFaces(int face, int ref, int value);
  void TagCloseToCloseFaces(int face, int ref, int value);
  void TagCloseToCloseFaces(int face);
  // Whole-mesh scans: every unmarked face in the plane of the given face.
  void TagCoplanarOnlyFaces(int face, int value);
  void Tag2CoplanarOnlyFaces(int face, int value);
  // Numbers the connected patches (of the selected faces, when some carry a
  // tag2) 1, 2, ... in tag; returns the next free number.
  int TagSelectingFacesClose();
  int TagSelectingFacesCloseNear();
  // The face has an edge running from texture coordinates b to a.
  bool ChecFaceMapCoord(int face, const CVector2& a, const CVector2& b) const;
  int SetTag(unsigned int t);

  // ---- ray and face intersection (mesh/intersect.cpp) ----
  // Segment tests on the calculated positions. The forms without a MeshHit
  // write the mesh's hit record (hitFace, hitPoint, hitRatio, hitNormal);
  // the forms with one write only that and leave the mesh untouched, so
  // threads may test one mesh at once.
  bool IntersectFace(const CVector& A, const CVector& B, const CFace* f);
  bool IntersectFaceApprox(const CVector& A, const CVector& B, const CFace* f);
  bool IntersectFaceMatrix(const CVector& A, const CVector& B, const CFace* f, const CVector& N);
  bool IntersectObjet(const CVector& A, const CVector& B, const CVector& R);
  bool IntersectObjetApprox(const CVector& A, const CVector& B, const CVector& R);
  bool IntersectFace(const CVector& A, const CVector& B, const CFace* f, MeshHit& hit) const;
  bool IntersectFaceApprox(const CVector& A, const CVector& B, const CFace* f, MeshHit& hit) const;
  // First face in index order hit farther from A than R is.
  bool IntersectObjet(const CVector& A, const CVector& B, const CVector& R, MeshHit& hit) const;
  bool IntersectObjetApprox(const CVector& A, const CVector& B, const CVector& R, MeshHit& hit) const;
  // The hit nearest to A among all faces (lowest index on equal distance).
  bool IntersectObjetNearest(const CVector& A, const CVector& B, MeshHit& hit) const;
  bool FaceApprox(const CVector& P, const CFace* f) const;
  CVector2 CalculateMappingFromPointAndFace(int face, const CVector& P) const;

  // ---- normals ----
  void CalculateNormals(int tag);
  void CalculateNormalsSimple(int tag);
  void CalculateNormalsBasic(int tag);
  void CalculateNormals2(int tag);
  void CalculateNormals2a(int tag);
  void CalculateNormalsSmoothingGroups();
  void CalculateNormalsSmoothingGroups2();
  void CalculateNormalsQuick();
  void CalculateFaceNormals();
  void CalculateFaceNormalsCalc();
  void InvertNormals();
  CObject3D* Triangles();

  // ---- vertex ordering and welds (ordering and the core weld live in
  // mesh/, the weld family in mesh/editing/) ----
  int ReorderY();
  int ReorderYFaces();
  // Welds that keep every face at its index: vertices within `distance`
  // whose mappings lie within `mapping` (negative: a squared difference
  // below 1e6) join; while a face is tagged only its corners look for a
  // partner. The Norm form also needs normals whose dot product passes 0.7.
  // Null without faces.
  CObject3D* ConvertLinearFull(float distance, float mapping);
  CObject3D* ConvertLinearFullNorm(float distance, float mapping);
  CObject3D* ConvertLinear(float x);
  CObject3D* ConvertLinearMap2(float x);
  CObject3D* ConvertLinearNTLV(float x);
  CObject3D* ConvertLinearSimple(float x);
  CObject3D* ConvertLinearSimple_m(float a, float b);

  // ---- face selection copies (mesh/editing/) ----
  CObject3D* DuplicateSelected2(int tag);
  CObject3D* DuplicateSelectedNot2(int tag);
  CObject3D* DuplicateSelected_nT2(int texture);
  CObject3D* DuplicateVerticesSelected(int value);
  CObject3D DuplicateSelected(int tag);
  CObject3D DuplicateSelectedNot(int tag);
  CObject3D DuplicateSelected_nT(int texture);
  void Minimal();
  CObject3D* Inverse2();
  CObject3D Inverse();
  CObject3D* Normalize2();
  CObject3D Normalize();
  CObject3D* ReArr();
  void Extend();
  // Every triangle split into four through its edge midpoints, one per
  // edge (shared by the faces on it, numbered by first appearance: faces in
  // order, edges n0-n1, n1-n2, n2-n0). Tesselate2full also interpolates the
  // transformed positions and normals. Normals are not recomputed. A mesh
  // whose faces name missing vertices gives its vertices without faces.
  // New meshes; the source is unchanged.
  CObject3D* Tesselate2full();
  CObject3D* Tesselate2();
  CObject3D Tesselate();
  // The faces whose tag equals `tag` split into four, the others copied.
  CObject3D* TesselateSelected2(int tag);
  CObject3D TesselateSelected(int tag);
  // Every edge whose two ends carry a non-zero vertex mark split at its
  // midpoint; each face re-triangulated by its split edges (coef -1).
  CObject3D* SplitEdges2();
  CObject3D SplitEdges();
  // Faces split in three around their centroids (all, or the tagged ones).
  CObject3D* Tesselate3();
  CObject3D* TesselateSelected3(int tag);
  // Curved patches: the four-way split of the faces with `tag` (-1: all)
  // with each midpoint bent along its normal by factor * (d . Norm(a)) / R
  // where a face runs along the edge from its higher end to its lower (R
  // the mesh radius; no bend at R 0). The plain form welds a copy first
  // (position SMALLF) and splits the texture seams again afterwards; it
  // rewrites the source's corner coordinates and vertex order.
  CObject3D* RTPatchSelected2(int tag, float factor);
  CObject3D* RTPatchSelected2Basic(int tag, float factor);
  CObject3D* RTPatch2(float factor);
  CObject3D RTPatch(float factor);
  CObject3D RTPatchSelected(int tag, float factor);
  // Rounded four-way split: each midpoint moved by -factor * edge length
  // along the averaged normal of its ends (coincident vertices within
  // SMALLF2 share the first one's normal); morph keys follow. The Selected
  // form splits faces with a non-zero tag and keeps the selection's border
  // edges straight. The source's vertex marks are rewritten.
  CObject3D* TesselateInf2(float factor);
  CObject3D* TesselateInfSelected2(float factor);
  CObject3D TesselateInf(float factor);
  CObject3D TesselateInfSelected(float factor);
  // The four-way split with every source vertex pushed out along its
  // normal by the mesh radius; no name or settings inherited.
  CObject3D* SphereDerivate2();
  CObject3D SphereDerivate();
  // Every vertex moved by `amount` along its unit normal, in place.
  void Displace(float amount);
  // One pass of splitting long edges (longer than L) at their midpoints,
  // shared by the faces on them: a face with long and no short edges
  // splits in four, one with long and short edges in three (along the
  // long edge and one other), the rest stay. The source faces' sel (tag2)
  // takes the class (0, 1 three-way, 2 four-way). Morph keys carry, each
  // midpoint taking its lower end's record. Normals are not recomputed.
  CObject3D* TesselateLength2(float L);
  // As TesselateLength2, the midpoints' second coordinates halfway.
  CObject3D* TesselateLength2Map2(float L);
  // Only faces whose tag equals `tag`; result faces keep the class in sel.
  CObject3D* TesselateLengthSelected2(int tag, float L);
  CObject3D TesselateLengthSelected(int tag, float L);
  // Four-way splits of faces with a long edge, only while the mesh has at
  // most n faces (else a copy); no morph keys.
  CObject3D* TesselateLengthNb2(float L, int n);
  CObject3D TesselateLengthNb(float L, int n);
  // Every face with an edge longer than L (squared comparison) splits
  // four ways through its edge midpoints; the source faces' tags become 1
  // (split) or 0, the result's tags are 0.
  CObject3D* TesselateLength42(float L);
  CObject3D TesselateLength4(float L);
  // As TesselateLength42, the marked faces split in three around their
  // centroids instead (edges stay whole).
  CObject3D* TesselateLength32(float L);
  CObject3D TesselateLength3(float L);
  // Vertices whose coordinates times trunc(1 / x), truncated, are equal
  // merged into the first of them; faces re-indexed, a face that collapses
  // to a point dropped, each kept face's sel holding its source index.
  // Morph keys carried. Without argument the cell is SMALLF2. A new mesh;
  // the source's marks end 1 on the first vertex of each cell.
  CObject3D* Regroupe2(float x);
  CObject3D* Regroupe2();
  CObject3D Regroupe();
  // A double-sided copy: every face, then its reverse on a second copy of
  // the vertices (face i at 2i, its reverse at 2i + 1).
  CObject3D* Dedouble2();
  CObject3D Dedouble();
  // Every vertex's Fixed takes a packed grid key of its position (9 bits
  // per axis over the radius); returns the scale 256 / radius (1 when all
  // vertices are at the origin), +infinity without vertices.
  float SetTagTopo();
  // Every face's corner area takes the side vectors of edges v1-v2 and
  // v2-v0 for CFace::Inside (the texture coordinates are lost).
  void PrecomputeSides();

  // ---- regions: planar split, bevel, square portion, smoothing groups
  // (mesh/editing/) ----
  // Every coplanar region (faces reached across SetF012's links within
  // SMALLF2 of the seed's normal) with vertices of its own, regions in the
  // order of their seeds, faces tagged by region (1, 2, ...), normals
  // recomputed; no name, keys or attribute text. Rewrites the source's
  // tags, sel (tag2), marks and corner area (the adjacency). A mesh whose
  // faces name missing vertices gives an empty mesh.
  CObject3D* PlanarOptimize();
  // The bevel of width W: each region inset (its border vertices moved by
  // W, halved until every edge of the region is twice as long, towards the
  // border's mean), a strip of two triangles across each edge two regions
  // shared, a fan closing each corner. The result winds opposite to the
  // source, with tags and sel 0. The source becomes its planar split (its
  // morph keys go, its mapping is zeroed). Null for a mesh whose faces name
  // missing vertices.
  CObject3D* ApplyBevel2(float W);
  CObject3D ApplyBevel(float W);
  // The part with a <= x <= c and b <= y <= d (four cuts of CutPlane), every
  // face given the texture and its corner coordinates moved by -(du, dv).
  CObject3D PortionCarree(float a, float b, float c, float d, int texture, float du, float dv);
  // In place: the faces tagged 0 and those tagged 1 get vertices of their
  // own (tag-0 faces first, sel 0, then tag-1 faces, sel 1; tags 0), so
  // their normals are smoothed apart; faces of other tags go. Morph keys
  // follow the vertices. A mesh whose faces name missing vertices is left
  // alone.
  void SmoothingGroupFaces();

  // ---- mesh merging (mesh/editing/) ----
  // Grow this mesh in place with another mesh, part of one, or a triangle,
  // then relink and recompute the normals. A merge whose vertex or face
  // count would pass the int range changes nothing.
  void Add(CObject3D* o);
  void AddFirst(CObject3D* o);
  void AddSelected(CObject3D* o, int t);
  void AddOnSelected(CObject3D* o, int t);
  void AddTri(int a, int b, int c);
  void AddTriV(const CVector& p0, const CVector& p1, const CVector& p2);

  // ---- boolean clean-up (mesh/bsp/, beside the triangulation it uses) ----
  // New meshes in which coplanar neighbouring faces of equal texture,
  // lightmap and tag are merged into polygons and triangulated again; a
  // region whose outline cannot be filled again keeps its faces. The Tag
  // form merges faces of tag 0 to n - 1; the _simple form merges faces of
  // any tag as the mesh stands; OptimizeMeshBoolean welds first, then does
  // the same. Null for a mesh whose faces name vertices it does not have.
  // The source is not changed.
  CObject3D* OptimizeMeshBooleanTag(int n, bool keepSecond);
  // The merge of the faces of tag 0 whose outlines keep the points where
  // runs of vertices of different marks (Fixed, 0 or 1) meet; the result's
  // vertices keep their Fixed. Null also when a triangulation turned a
  // triangle the wrong way (a refused outline keeps its region's faces).
  CObject3D* OptimizeMeshBooleanPreserveTag2();
  CObject3D* OptimizeMeshBoolean_simple();
  CObject3D* OptimizeMeshBoolean();

  // ---- texture-coordinate mapping (mesh/editing/) ----
  // The map transforms work on the vertices of the selected faces (tag2),
  // or of every face when none is selected: each face's tag becomes its
  // selection (or 1), the vertices of tagged faces get tag 1, the others
  // 0, and only their Map changes. A mesh whose faces name missing
  // vertices is left alone.
  // u (v) mirrored about 1; quarter turns about the unit square.
  void InvertXMap();
  void InvertYMap();
  void RotateLeftMap();
  void RotateRightMap();
  // The same inside the box of the working set's mappings (a zero extent
  // counts as 1); RotateMapL turns by an angle in degrees about its centre,
  // scaled by 1 / sqrt(2) so the turned box stays inside.
  void InvertXMapL();
  void InvertYMapL();
  void RotateLeftMapL();
  void RotateRightMapL();
  void RotateMapL(float degrees);
  void MappingScale(float sx, float sy);
  // Planar mapping from the working set's position box: type 0 (x, z),
  // 1 (y, z), 2 (x, y); other types change nothing.
  void MappingBoundsFixed(int type);
  // Every vertex's Map scaled, whether or not a face uses it.
  void ScaleMappingCoordinate(float sx, float sy);
  // Corner coordinates from the vertices' Map.
  void SetMappingFacesFromVertices();
  // Vertices from corner coordinates: a corner whose coordinates differ
  // (beyond SMALLF) from those already on its vertex gets a new vertex
  // (morph keys extended with the vertex it came from); tag ends as the
  // number of corners using a vertex; normals recomputed.
  void SetMappingVerticesFromFaces();
  // Lightmap coordinates: one rectangle per group of coplanar faces (curved
  // groups for Avg), every vertex's Map2 placed in its group's rectangle
  // (0 to 1 with a non-zero argument, texel centres of SIZE_LIGHTMAPS
  // otherwise), face tags set to the group numbers. Returns the groups'
  // frames, (groups + 2) x (6 or 4) vectors, delete[] by the caller. A group
  // whose rectangle would have no area gets none.
  CVector* CalculateLightmapCoordinates();
  CVector* CalculateLightmapCoordinates(int unit);
  CVector* CalculateLightmapCoordinatesAvg(int unit);
  // Projections onto a sphere about the origin, a cylinder (about y, the
  // longest box axis, or the vertical through the mean position) and
  // bounding planes, written into the vertices' Map: the selected faces
  // (tag2) or the whole object. A zero extent maps its axis to 0.
  void SphericalMapping();
  void CylindricalMapping();
  void CylindricalMappingOrtho();
  void CylindricalMappingCenter();
  void PlanarMappingBoundXYZ(CVector mini, CVector maxi);
  void PlanarMappingBound();
  void PlanarMappingBound2();
  // Across the first and second-or-third axes of an oriented box fitted to
  // the faces of selection mark 1 (all faces without a selection); built
  // with the box fit in physics/.
  void PlanarMappingBoundOrtho();
  // One chart per group of coplanar (Close: edge-connected) faces, framed
  // on an outline edge of the group's convex hull and filling the unit
  // square; Radial turns each chart so v grows away from the y axis.
  void PlanarMapping();
  void PlanarMappingRadial();
  void PlanarMappingClose();
  void PlanarMappingCloseRadial();
  // The painted layout: every flat chart of the lightmap frames gets a tile
  // of one square grid (4, 2 or 1 cells by chart size; one cell each for
  // Avg), its vertices' Map placed inside the tile one texel in from its
  // edges (no margin for a size of 0). A grid that runs out of room grows.
  // Face tags and selections and vertex marks end 0. Avg returns a
  // 2048 x 2048 RGBA preview (malloc'd, the caller frees it) with each
  // chart's rectangle in a colour of its own.
  void PlanarMappingBoundPainting(int width, int height);
  uint8_t* PlanarMappingBoundPaintingAvg(int width, int height);
  // A new mesh in which every group of coplanar faces sharing one
  // continuous linear mapping has vertices of its own, faces grouped by
  // group; the source's face tags end as the group numbers.
  CObject3D* ReMeshByMapping();

  // ---- primitive shapes (mesh/procedural/) ----
  // Face writers: fill faces i (and i+1 for a quad) of arrays the caller
  // allocated; a quad (a, b, c, d) splits into (a, b, c) and (a, c, d).
  void Carre(int i, int a, int b, int c, int d);
  void Carrei(int i, int a, int b, int c, int d);
  void Carre2(int i, int a, int b, int c, int d);
  void Triangle(int i, int a, int b, int c);
  // Generators: replace the object's mesh (released first) with the shape,
  // named, with normals. Sizes are full sizes unless named.
  void Cube(float x, float y, float z);
  void CubeWorld(float x1, float y1, float z1, float x2, float y2, float z2);
  void Pyramid(float x, float y, float h);
  void Cube2(float x, float y, float z);
  void Cube2i(float x, float y, float z);
  void Prism(float r, float h);
  void Plane(float s);
  void EquiTriangle(float s);
  void Quad(CVector p0, CVector p1, CVector p2, CVector p3);
  void DoubleQuad(CVector p0, CVector p1, CVector p2, CVector p3);
  // Round shapes. A count below the shape's sound range gives an empty mesh
  // named "OBJ" (or the few vertices a count of 0 still places); counts that
  // would exceed prim::MAX_VERTICES or prim::MAX_FACES give the empty mesh.
  void Sphere(float r, int n);
  void OpenSphere(float r, int n);
  void OpenSphereTri(float r, int n);
  void OpenSphere2(float r, int n, int flag);
  void OpenSphere2(float r, int n) { OpenSphere2(r, n, 0); }
  void OpenSphere3(float r, int n, int flag);
  void OpenSphere3(float r, int n) { OpenSphere3(r, n, 0); }
  void Dome(float r, int n);
  void Disk(float r, int n, int m);
  void Cone(float h, float r, int n);
  void Cylindre(float h, float r, int n);
  void Cylindre2(float h, float r, int n);
  void Cylindre2pair(float h, float r, int n);
  void Cylindre3(float h, float r1, float r2, int n);
  void Cylindre3void(float h, float r1, float r2, int n);
  void CorDeChasse(float h, float r1, float r2, int n);
  void CorDeChassevoid(float h, float r1, float r2, int n);
  void Tore(float R, float r, int n);
  void Arrow(float L, float r, int n);
  void Bone(float s);
  // Arches, stairs and tunnels (the grid is the free function Grid, since
  // the member Grid is the smoothing grid).
  void Arc(float r, float t, int n);
  void Arc1(float r1, float r2, float t, int n);
  void Arc0(float r, float t, int n);
  void Escalier(float a, float b, float w, float d, int n, float e, float f);
  void Escalier2(float a, float b, float w, float d, int n, float e, float f);
  void Tunnel(float w, float h, float l, int n);
  void Tunnel2(float w, float h, float l, int n);
};

// The flat grid of x by z in n by n quads on y = 0, facing +y; n = -1 (or
// any count below 1) gives the empty mesh named "OBJ".
void Grid(CObject3D* o, float x, float z, int n);

// Numbers the connected patches of a mesh 1, 2, ... in the face tags over its
// stored adjacency (SetF012 has run); returns the next free number.
int TagGroupCloseToCloseObjectTag(CObject3D* o);

// Hands a heap mesh over to a value (the move) and deletes the emptied
// carrier; an empty mesh for null.
CObject3D TakeOver(CObject3D* heap);

// Boxes of a mesh's stored positions (after waking it), of its calculated
// positions, and of the calculated positions of its selected vertices.
void Box(CObject3D* o, CVector& mini, CVector& maxi);
void BoxCalc(CObject3D* o, CVector& mini, CVector& maxi);
void BoxCalcSel(CObject3D* o, CVector& mini, CVector& maxi);

void naming(char* dst, const char* src);
bool IsNan(float f);
int anim_stringlen(const CObject3D* o);
void ScaleObj(CObject3D* o, float s);

// Face normal helpers; each takes the face and its mesh.
bool FaceNormalePrecalc(CFace* f, CObject3D* o);
bool FaceNormalePrecalcTag(CFace* f, CObject3D* o);
bool FaceNormalePrecalcBase(CFace* f, CObject3D* o);
bool FaceNormalePrecalcBase2(CFace* f, CObject3D* o);
void FaceNormalePrecalc2(CFace f, CObject3D* o);
void FaceNormalePrecalcXX(CFace& f, CObject3D* o);
void FaceNormalePrecalcXX2(CFace& f, CObject3D* o);
void FaceNormalePrecalc_allsmoothing(CFace* f, CObject3D* o);
void FaceNormalePrecalc_allsmoothing_a(CFace* f, CObject3D* o);
void FaceNormalePrecalc_allsmoothing_a_grid(CFace* f, CObject3D* o);

bool ABClose(const CVector& a, const CVector& b);
int search_value_in_tab(const int* values, int count, int value);

// The segment A -> B against the triangle (V0, V1, V2), from both sides,
// bounds included: the point and the fraction of the segment's length at
// the crossing. A triangle whose |det| is below minDet (SMALLF when not
// given) is not met; every comparison fails on a NaN.
bool SegmentTriangleHit(const CVector& A, const CVector& B, const CVector& V0, const CVector& V1, const CVector& V2,
                        CVector& point, float& ratio, float minDet);
inline bool SegmentTriangleHit(const CVector& A, const CVector& B, const CVector& V0, const CVector& V1,
                               const CVector& V2, CVector& point, float& ratio) {
  return SegmentTriangleHit(A, B, V0, V1, V2, point, ratio, SMALLF);
}

bool IntersectABCD(CVector& A, CVector& B, CVector& C, CVector& D, CVector& E, CVector& F,
                   CVector& point, CVector& normal);
float IntersectionABCD(CVector& A, CVector& B, CVector& C, CVector& D, CVector& E, CVector& F,
                       float& s, float& t);
