#pragma once
// What the light shadows, the light projections and the shadow volumes
// share: the placement of a mesh in the world (its physics body's matrices,
// its stored matrices or its position and rotation) and the light position.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/object3d.h"

class C3DAPIBASE;
class CObject3D;
class CVertexBuffer;

// Bits of CObject3D::Placed read by the placement.
constexpr int PLACED_PHYSICS = 0x100;  // placed by its physics body
constexpr int PLACED_STORED = 0x200;   // placed by its own two stored matrices (M, MR)

// The physics engine answers a physics-driven mesh's current world matrix
// and orientation matrix through this hook; false (or no hook) places the
// mesh by its position and rotation instead.
extern bool (*PhysicBodyMatrices)(const CObject3D* mesh, CMatrix* world, CMatrix* orientation);

struct LightPlacement {
  CMatrix M;  // points: p x M
  CMatrix R;  // normals: the rotation, no translation
};

// stored: the stored-matrices flag is honoured (casters and shadow volumes).
LightPlacement PlaceMesh(const CObject3D* mesh, bool stored);

// False for a light number outside the API's light table.
bool LightPosition(const C3DAPIBASE* api, int light, CVector* L);

// Grows an internal buffer of mask `type` to hold at least the counts
// (never shrinks it); its counts in use are left to the caller.
void EnsureCapacity(CVertexBuffer* vb, unsigned type, int vertices, int indices);

struct CIndicesSE;

// Appends vertices and triangles to a target buffer within its capacity: a
// vertex past it is not written (its index is -1) and a triangle is written
// only when its three vertices were and room is left.
class TargetWriter {
 public:
  CVertexBuffer* T;
  int nv = 0, nt = 0;  // vertices and triangles in use

  // afresh: start from vertex and triangle 0; else after what T holds.
  TargetWriter(CVertexBuffer* target, bool afresh);
  bool Room() const;
  // The new vertex's index, or -1 when the target is full.
  int Vertex(const CVector& p);
  bool Triangle(int a, int b, int c);
  // Deletes T's ranges.
  void ClearGroups();
  CIndicesSE* AddRange(int t0, int t1, int v0, int v1, int texture);
  // Counts in use, upload.
  void Finish();
};

// Face f exists and its corners are vertices of the mesh.
bool FaceCornersValid(const CObject3D* o, int f);

// The caster's vertices as a volume's vertex maps (position = model,
// calc = transformed) and the caster faces `take` accepts as its face maps
// (tag 0, their face number in nL); false when none is taken.
template <class Take>
bool GatherCaster(CBSPVolumic& vol, const CObject3D* caster, Take take) {
  vol.ClearMaps();
  for (int j = 0; j < caster->nVertices; j++) {
    CShortVertexMap m{};
    m.position = caster->Vertices[j].Stok;
    m.calc = caster->Vertices[j].Calc;
    m.source = j;
    vol.AddVertexMap(m);
  }
  bool any = false;
  for (int f = 0; f < caster->nFaces; f++) {
    if (!FaceCornersValid(caster, f) || !take(f)) continue;
    const CFace& face = caster->Faces[f];
    CShortFaceMap m{};
    m.index[0] = face.n0;
    m.index[1] = face.n1;
    m.index[2] = face.n2;
    m.nL = f;
    m.tag = 0;
    any = vol.AddFaceMap(m) >= 0 || any;
  }
  return any;
}

// Cuts the face maps at the volume's planes and marks each piece inside
// (tag -1) or out (-2) by ShortFaceInside; `marked` gets 1 for the vertex
// maps of inside pieces. False when no piece is inside or the cut ran out
// of room.
bool CutAndMark(CBSPVolumic& vol, std::vector<uint8_t>* marked);
// The same by descending the volume's tree (InOutNoMap, -1 inside).
bool ClassifyAndMark(CBSPVolumic& vol, std::vector<uint8_t>* marked);

// The mean of a face's three transformed corners.
CVector CalcCentroid(const CObject3D* o, const CFace& f);

// A receiving face's frame for its own texture coordinates (vertex Map):
// the coordinates of a point of its plane in the basis of its two edges.
struct ReceiverFrame {
  CVector A0, E1, E2, W1, W2;
  CVector2 t0, d1, d2;
  float k1 = 0, k2 = 0;
  ReceiverFrame(const CObject3D* o, const CFace& f);
  // (alpha, beta): Q = A0 + alpha E1 + beta E2.
  void Coordinates(const CVector& Q, float* alpha, float* beta) const;
  CVector2 Map(const CVector& Q) const;
};

// A receiving face's light slots as the lightmap shadows read them: the
// light numbers of slots 0 and 1 in the low and high byte of tag2, slot 2
// and the lightmap size in cells in the low and high byte of attr, the
// render bits in flag2; the tag's bits 1, 2 and 4 say which slots are on.
inline void FaceLightSlots(const CFace& f, int slot[3], int* size, int* render_bits) {
  slot[0] = f.tag2 & 0xFF;
  slot[1] = (f.tag2 >> 8) & 0xFF;
  slot[2] = f.attr & 0xFF;
  *size = (f.attr >> 8) & 0xFF;
  *render_bits = f.flag2;
}
