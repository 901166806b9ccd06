#pragma once
#include <utility>
// The collision form of a mesh: the per-face data the collision tests read
// (bounding radius, box, edge flags, centre) and the collision mesh record
// that wraps a static mesh of a physics world with its axis partition, its
// world matrix and its material values.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "mesh/bsp/bsportho.h"

class CObject3D;

class CCollisionMesh {
 public:
  CObject3D* object = nullptr;  // not owned
  // Kept by the physics world at each update.
  CVector coo{0, 0, 0};
  CVector rot{0, 0, 0};
  CBSPOrtho ortho;
  CMatrix matrix;
  float response = 0;
  float friction = 0;
  bool initialised = false;
  bool ownerMatrix = false;
  CVector boxMin{0, 0, 0}, boxMax{0, 0, 0};
  CVector halfSize{0, 0, 0};
  float radius = 0;
  bool actualised = false;

  CCollisionMesh() { matrix.Id(); }
  CCollisionMesh(const CCollisionMesh&) = delete;
  CCollisionMesh& operator=(const CCollisionMesh&) = delete;
  // Exchanges two collision meshes whole, partitions included; every field
  // above takes part.
  void Swap(CCollisionMesh& o) {
    std::swap(object, o.object);
    std::swap(coo, o.coo);
    std::swap(rot, o.rot);
    ortho.Swap(o.ortho);
    std::swap(matrix, o.matrix);
    std::swap(response, o.response);
    std::swap(friction, o.friction);
    std::swap(initialised, o.initialised);
    std::swap(ownerMatrix, o.ownerMatrix);
    std::swap(boxMin, o.boxMin);
    std::swap(boxMax, o.boxMax);
    std::swap(halfSize, o.halfSize);
    std::swap(radius, o.radius);
    std::swap(actualised, o.actualised);
  }

  // Bind the mesh and build the partition over its faces (Init), its face
  // groups (Init2) or its tagged face groups (Init3).
  void Init(CObject3D* mesh, float response, float friction, int depth);
  void Init2(CObject3D* mesh, float response, float friction, int depth);
  void Init3(CObject3D* mesh, float response, float friction, int depth);
  void OwnerMatrix(CMatrix m);
  // World vertices (through the morph keys when the mesh has them), face
  // boxes, halfSize, radius and the world box. Key numbers outside the
  // mesh's keys are not read: the mesh's own positions stand in.
  void Actualise(int);

 private:
  void Bind(CObject3D* mesh, float response, float friction);
};

// The mean of each face's corners (stored or calculated positions) in the
// face-centre slot of the corner area.
void CalculateFaceCenter(CObject3D* mesh);
void CalculateFaceCenterCalc(CObject3D* mesh);
// Bounding radius (coef), collision half-extents, the mesh's edge list and
// each face's three edge flags: every undirected edge flagged in the face
// that first ran it, corners within sqrt(SMALLF) of each other welded.
void CalculateSphereFaceOnCoef1(CObject3D* mesh);
