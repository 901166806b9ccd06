#pragma once
// The mesh accumulator: two preallocated pools that many meshes are appended
// to, turned into one new mesh at the end.
//
// Appends copy chosen vertex and face fields, shift the face indices past
// the vertices already pooled and advance the counts. Every append is
// bounded by the pools: what does not fit is dropped (a face naming a
// dropped vertex goes with it) and counted in droppedVertices and
// droppedFaces, which the caller reads and clears. Emptying is setting both
// counts to 0; the pools keep their allocation.
#include "foundation/matrix.h"
#include "mesh/object3d.h"

constexpr int GENERATOR_DEFAULT_VERTICES = 150000;
constexpr int GENERATOR_DEFAULT_FACES = 50000;

class CGenerator {
 public:
  int nVertices = 0;
  int nFaces = 0;
  CVertex* Vertices = nullptr;
  CFace* Faces = nullptr;
  int maxVertices = 0;
  int maxFaces = 0;
  int firstFace = -1;  // first face the searches look at; read as 0 below 1
  // What appends left out for want of room since the caller last cleared them.
  long long droppedVertices = 0;
  long long droppedFaces = 0;

  CGenerator();
  CGenerator(int nv, int nf);
  ~CGenerator();
  CGenerator(const CGenerator&) = delete;
  CGenerator& operator=(const CGenerator&) = delete;

  // ---- whole-mesh and triangle appends ----
  void Add(CObject3D* o);
  void AddCalc(CObject3D* o);
  void AddCalcTess(CObject3D* o);
  void AddMatrix(CObject3D* o, CMatrix m);
  void AddInverse(CObject3D* o);
  void AddTri(const CVector& p0, const CVector& p1, const CVector& p2);
  void AddTriNorm(const CVector& p0, const CVector& n0, const CVector& p1, const CVector& n1,
                  const CVector& p2, const CVector& n2);

  // ---- results ----
  CObject3D* pResObjet();
  CObject3D* pResObjetMap2();
  CObject3D ResObjet();

  void SetFaces();
  // Sort the pool faces by their farthest corner from p (Tri) or by their
  // centroid's distance (Tric), nearest first; equal keys keep their order.
  void Tri(CVector p);
  void Tric(CVector p);

  // ---- topology and coplanar tagging (generator_topo.cpp) ----
  // Neighbours across a face's edge: the face holding it reversed.
  int Face_01(int f) const;
  int Face_12(int f) const;
  int Face_20(int f) const;
  int iFace_01(int f) const;
  int iFace_12(int f) const;
  int iFace_20(int f) const;
  // Every face holding the edge reversed or an edge on its line; out has room
  // for nFaces entries. Returns the last face examined when it matched, or -1.
  int Faces_01(int f, int* out, int* count) const;
  int Faces_12(int f, int* out, int* count) const;
  int Faces_20(int f, int* out, int* count) const;
  bool FacePresent(int a, int b, int c) const;
  int FaceWithEdges(int a, int b) const;
  int FaceWithEdges(int a, int b, int skip) const;
  int nbFaceWithEdges(int a, int b) const;
  bool EdgeConfondue(int a, int b, int p, int q) const;
  // Fills the three neighbour indices (in the first words of the corner
  // area) of every pool face: -1 for none.
  void SetTopo();
  void TagCoplanarFacesTopo(int f, int ref, int t);
  void TagCoplanarFaces(int f, int ref, int t);
  void TagALLRecCoplanarFaces(int f, int ref, int t, int u);
  void TagRecursNearToNear(int f, int u, int t);
  void TagAllCoplanarFaces(int f, int t, int max);

  // ---- selection, welding and plane appends (generator_planar.cpp) ----
  void AddSelected(CObject3D* o, int t);
  void AddSelectedCalc(CObject3D* o, int t);
  void AddMinimized(CObject3D* o);
  // Welds o (vertices closer than tol) and then to the pool's vertices.
  void AddMinimizedVerticesIndexing(CObject3D* o, float tol);
  void AddConvertingFaceMappingToPerVertexMapping(CObject3D* o);
  void AddPlanar(CObject3D* o);
  void AddPlanarMod(CObject3D* o);
  void AddWithOptimization(CObject3D* o);
};

// Copies what an append takes from face s into d, the corners aside: the
// stored normal (or the computed one), tag, tag2 when asked, textures,
// mark, lightmap, flags and mapping.
void CopyPooledFaceFields(CFace& d, const CFace& s, bool computedNormal, bool tag2);

// The unit normal of f from the stored positions of v[n0], v[n1], v[n2],
// written into f->Norm; false (Norm untouched) for a degenerate face.
bool FaceNormal(CFace* f, CVertex* v);

// The coplanar fill over a mesh's own faces: from face f, every face reached
// across edges whose normal lies within SMALLF2 of ref's gets tag g (f
// itself always does).
void TagObjetCoplanarFaces(CObject3D* o, int f, int ref, int g);
