#pragma once
// Potential-field point grids: up to eight grids of (2K)^3 points that drift
// through the field of up to 64 weighted centres. Each step moves a point
// across the field's gradient, swirls it about the z axis, lowers it 10
// units along +y and wraps it back into the cube of half side S. The
// scripts read and write the points to draw them themselves.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"

constexpr int FIELD_GRIDS = 8;
constexpr int FIELD_METAS = 64;
constexpr int FIELD_MAX_K = 64;  // the point table holds (2 x 64)^3 points

class FieldGrid {
 public:
  FieldGrid();  // K 24, D 20, S 300, no centre, every point at the origin

  float weights[FIELD_METAS] = {};
  CVector centres[FIELD_METAS] = {};
  int32_t count = 0;
  std::vector<CVector> points;  // (2 FIELD_MAX_K)^3 entries, the first (2K)^3 used
  int32_t K = 24;
  float D = 20.0f;
  int32_t Dint = 20;
  float S = 300.0f;

  int side() const { return 2 * K; }
  int used() const { return side() * side() * side(); }
  // Entry of cell (x, y, z); -1 outside 0..2K-1 on any axis.
  int cell(int x, int y, int z) const;

  void InitMeta() { count = 0; }
  // False (nothing added) when 64 centres are held.
  bool AddMeta(float x, float y, float z, float w);
  // K, D with its integer part and S = 15 D; false (nothing changes) for K
  // outside 1..64.
  bool SetKD(int k, float d);
  // SetKD, then the random filling.
  bool Stars(int k, float d);
  // One centre at (S/2, 0, 0) of weight 500, then the random filling.
  void CIAInit();
  // One step: axes drawn from K1 and K2 (0 takes angle 0), every used point
  // moved by dt.
  void Calc(int K1, int K2, float dt);
  // The step with given axes: A moves the cells of odd x, B those of even x.
  void CalcWith(const CVector& A, const CVector& B, float dt);

  // sum w / |p - c| and the unit vector of sum 2 w (p - c) / |p - c|^4 over
  // the centres; a centre the point stands on is left out, and a zero
  // gradient gives (0, 0, 0).
  float potentiel(const CVector& p) const;
  CVector gradiant(const CVector& p) const;

 private:
  void fill();
};

// The eight slots (null = empty).
extern FieldGrid* Ibliss[FIELD_GRIDS];
// Deletes every grid and empties the slots; the script start calls it.
void IblissReset();
// The grid of slot i, null for an empty slot or a number outside 0..7.
FieldGrid* IblissGrid(int i);
