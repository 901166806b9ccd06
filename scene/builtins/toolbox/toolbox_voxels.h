#pragma once
// The voxel tools over the scene's tables: blocky navigation meshes
// ("VOXELNAVMESH") of the current object or of the union of the selected
// objects, and the population of the current object's surface with pieces
// ("VOXELATE") copied from up to four models. The grid work is in
// mesh/toolbox/voxels.h; a flat or very thin geometry is refused there.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"
#include "mesh/toolbox/voxels.h"

class CObject3D;
class QOR;

// The voxel navigation mesh (in the frame of the fitted box unless
// TOGGLE_SELECTION), appended to the active table; the current object
// does not change. report, when given, receives the grid and the cells
// made.
void CreateVoxelNavMesh(QOR& s, int resolution, int mode, VoxelNavReport* report = nullptr);
// The same in the scene's axes with hit counters per cell.
void CreateHorizontalVoxelNavMesh(QOR& s, int resolution, int mode, VoxelNavReport* report = nullptr);

// A copy of the model, positions scaled by `scale`, appended to the added
// objects as "VOXELATE" at `position` with `rotation` (degrees), selected.
// The new number of added objects (unchanged for a full table).
int CPV_Add(QOR& s, CObject3D* model, const CVector& position, const CVector& rotation, const CVector& scale);

// What the population did, for callers that check: the grid before the
// pieces and each piece's run.
struct PopulateRun {
  int ix, iy, iz, axis, length;
};
struct PopulateReport {
  int nx = 0, ny = 0, nz = 0;
  std::vector<uint8_t> occupied;
  std::vector<PopulateRun> runs;
  int cellsLeft = 0;  // occupied cells where no step of the pattern fitted
};
// Pieces over the current object's surface; models keep their relative
// sizes (CreatePopulateVoxel) or are stretched to their runs
// (CreatePopulateVoxelScale). m0 is required; a missing m1 or m2 is m0, a
// missing m3 is m1 (or m0). Ends with TOGGLE_SELECTION and TOGGLE_ADDED 1.
void CreatePopulateVoxel(QOR& s, CObject3D* m0, CObject3D* m1, CObject3D* m2, CObject3D* m3, int resolution,
                         PopulateReport* report = nullptr);
void CreatePopulateVoxelScale(QOR& s, CObject3D* m0, CObject3D* m1, CObject3D* m2, CObject3D* m3, int resolution,
                              PopulateReport* report = nullptr);
