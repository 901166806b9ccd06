#pragma once
// Iso-surfaces of a cube of voxel bytes, resampled by trilinear
// interpolation on a grid of the given step and meshed by the polygoniser.
// With one vector per voxel, triangles whose winding disagrees with all
// eight vectors of their cube are dropped.
#include "mesh/procedural/polygoniser.h"

// Refinement samples of the voxel crossing search.
extern int VOLUM_K_ITERATIONS;

class CVolum : public CPolygoniser {
 public:
  float second = 0;
  unsigned char* bytes = nullptr;  // voxel (x, y, z) at x + n*(y + n*z); not owned
  CVector* vectors = nullptr;      // same indexing, optional; not owned
  int n = 0, nn = 0;
  int nCells = -1;
  std::vector<CVector> vectorGrid;
  CVector cornerVectors[8];

  CVolum();

  void SetVolum(unsigned char* b, int side);
  void SetVolum(unsigned char* b, CVector* v, int side);
  void SetEquipotentielle(float level, float second2);
  // Corner tables and the index range 0..M per axis, M = (n - 2) / step.
  // False when the step is not finite and positive, the side is below 3 or
  // no volume is bound: the range is then empty.
  bool Init();
  // M^3 with the mesh named "Volum"; -1 with an empty mesh for a refused
  // step, side or grid size.
  int Calculate();
  void Free();
  // The trilinear sample at p in voxel units, p clamped into [0, n - 2].
  float Potentiel(CVector& p);
  // The voxel vector of the voxel holding p.
  CVector Normale(CVector& p);
  bool ValidateQuad(int corner, int p0, int p1, int p2) override;
  void CalcTetrahedronN(int a, int b, int c, int d);
  void CalcTetrahedronTriN(int a, int b, int c, int d);

  float Sample(const CVector& p) override;
  CVector Crossing(const CVector& p1, const CVector& p2, float f1, float f2) override;
  bool PureField() const override { return true; }
  void Prefetch(int i, int j, int k) override;

 private:
  int M = 0;
  size_t VoxelOf(const CVector& p) const;
  void EmptyMesh();
};

extern CVolum VOLUM;
