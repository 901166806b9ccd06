#pragma once
// The voxel core of the navigation and population tools: a regular grid
// over a mesh's box, the sampling of the mesh's surface into its cells, the
// boxes of the chosen cells welded into one mesh with the walls between
// neighbours removed and coplanar faces merged, and the small mesh
// routines of the same module (the centred box Cube, the face-bounds tests,
// Opt and the face area).
//
// A grid is refused (no result) when the box is flat on an axis (a zero
// extent cannot be mapped to cells) or would hold more than
// VOXEL_MAX_CELLS cells; every cell index is clamped into the grid.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "mesh/object3d.h"

// At most 2^26 cells: 64 MiB of bytes, 256 MiB of counters.
constexpr int64_t VOXEL_MAX_CELLS = int64_t(1) << 26;
constexpr int VOXEL_ACCUMULATOR_VERTICES = 1500000;
constexpr int VOXEL_ACCUMULATOR_FACES = 500000;

// Receives the fraction done of the navigation tools; null: no reports.
extern void (*fonction_progress_traitment)(float done);

// The mapping of a box [lo, lo + e] onto nx x ny x nz cells: point p falls
// into cell trunc((p - lo) (n - 1) / e) on each axis, clamped into 0..n-1.
struct VoxelMap {
  int nx = 1, ny = 1, nz = 1;
  CVector lo{0, 0, 0}, e{1, 1, 1};
  int64_t cells() const { return int64_t(nx) * ny * nz; }
  size_t index(int ix, int iy, int iz) const { return (size_t(ix) * size_t(ny) + size_t(iy)) * size_t(nz) + size_t(iz); }
  size_t cell_of(const CVector& p) const;
};

// True when the extent is positive and finite on every axis and the counts
// make at most VOXEL_MAX_CELLS cells.
bool VoxelGridFits(const CVector& e, int64_t nx, int64_t ny, int64_t nz);

// The counts and cell size of the navigation tools for resolution a:
// a cells along the box's single thinnest side, the others in proportion;
// with no single thinnest side, `even` cells on every axis and s = e.y /
// even. Counts below 2 become 1. False for a refused grid.
bool VoxelNavGrid(const CVector& lo, const CVector& e, int a, int even, VoxelMap& map, float& s);

// Calls hit(cell index) for every sample of the transformed surface of o:
// the centroid of a face of area at most ((s / 3)^2), else (k + 1)^2
// points over it, k = trunc(area / (s / 3)^2). progress (may be null)
// gets face index x 0.8 / face count every face count / 10 faces.
template <class Hit>
void VoxelSampleSurface(const CObject3D& o, const VoxelMap& map, float s, Hit&& hit, void (*progress)(float));

// A new box centred on the origin, full sizes sx, sy, sz: 8 vertices, 12
// faces, references cleared. The caller owns it.
CObject3D* Cube(float sx, float sy, float sz);
// The face's corner area read as min x, min z, max x, max z, min y, max y:
// whether the point lies within the bounds of the two named axes
// (inclusive). False for a face number outside the mesh.
bool BoundFaceXZ(CObject3D* o, int face, CVector& p);
bool BoundFaceXY(CObject3D* o, int face, CVector& p);
bool BoundFaceYZ(CObject3D* o, int face, CVector& p);
// Coplanar neighbouring faces merged into a new object (an exact copy when
// the merge gives nothing); the face selections and tags of o are cleared.
CObject3D* Opt(CObject3D* o);
// Half the length of (B - A) x (C - A) over the transformed corners.
float Area(CFace* f);

// Tags 1 every face of o whose three distinct vertices another face also
// uses (the wall between two boxes); every other face's tag becomes 0.
// Returns the number of faces tagged.
int VoxelRemoveWalls(CObject3D* o);

// What the navigation builder does with a prepared mesh g (transformed
// positions, model = transformed - K already).
struct VoxelNavOptions {
  int resolution = 8;
  int mode = 0;
  bool horizontal = false;  // counters, no oriented box
  bool oriented = true;     // turn into the frame of the fitted box (voxel tool, no selection)
  bool state88 = false;     // the horizontal tool's "hit at most 15 times" rule
};
// The grid and the cells the builder made boxes of, for callers that check.
struct VoxelNavReport {
  VoxelMap map;
  CVector cell{0, 0, 0};
  std::vector<size_t> made;
  CMatrix frame;  // M: the box frame the grid follows (identity without one)
  bool refused = false;
};
// The boxes of the chosen cells as one mesh: the inside-out cube of one
// cell moved to each cell's node, at most maxVertices vertices and maxFaces
// faces (what does not fit is left out, a face with its corners).
CObject3D* VoxelBoxesMesh(const VoxelMap& map, const CVector& cell, const std::vector<size_t>& made, int maxVertices,
                          int maxFaces);
// The navigation mesh of g, in g's frame back from the box frame, or null
// (refused grid, no faces left). g is changed (turned into the box frame)
// and left to the caller. The result's position is K.
CObject3D* VoxelNavMesh(CObject3D* g, const CVector& K, const VoxelNavOptions& opt, VoxelNavReport* report);

// The surface sampling of voxels.h, a template so that each grid kind
// marks its cells without an indirect call per sample.

template <class Hit>
void VoxelSampleSurface(const CObject3D& o, const VoxelMap& map, float s, Hit&& hit, void (*progress)(float)) {
  const float third = s * 0.33333334f;
  const float T = third * third;
  const int step = o.nFaces / 10;
  for (int f = 0; f < o.nFaces; f++) {
    const CFace& F = o.Faces[f];
    const CVector P = F.v0->Calc, Q = F.v1->Calc, R = F.v2->Calc;
    const CVector d1 = Q - P, d2 = R - P;
    const float A = cross(d1, d2).Norme() * 0.5f;
    if (!(A > T)) {
      hit(map.cell_of((P + Q + R) * 0.33333334f));
    } else {
      const int32_t k = trunc_to_int32(A / T);
      if (k > 0) {
        const CVector rq = R - Q;
        for (int32_t i = 0; i <= k; i++) {
          const float u = float(i) / float(k);
          const CVector base = P + u * d1;
          for (int32_t j = 0; j <= k; j++) {
            const float w = float(j) / float(k);
            hit(map.cell_of(base + (w * u) * rq));
          }
        }
      }
    }
    if (progress && step > 0 && f % step == 0) progress(float(f) * 0.8f / float(o.nFaces));
  }
}

// ---- population support ----
// Maps o's model positions into the unit cube per axis (an axis of zero
// extent maps to 0), then centres them on their average (Centered).
// Returns the extent before the mapping; an object without vertices is
// only centred and gives -20,000,000 on each axis.
CVector CPV_Bounds(CObject3D* o);
// Multiplies every model position by (sx, sy, sz) and keeps the factors in
// the object's maximum-bounds vector (Maxi).
void CPV_Scale(CObject3D* o, float sx, float sy, float sz);
// Runs of occupied cells from (ix, iy, iz): lx along x, ly along y, lz
// along z (cells outside the grid are free; a length below 1 is full).
// Two full runs: draw < 51 takes the later axis (y over x, z over x, z
// over y), else the earlier; x and y full decides when all three are.
// The chosen run's cells become 0; returns its axis (1 x, 2 y, 3 z) or 0
// when no run is full.
int CPV_VoxelSize(uint8_t* grid, int nx, int ny, int nz, int ix, int iy, int iz, int lx, int ly, int lz, int draw);
int CPV_Voxel(uint8_t* grid, int nx, int ny, int nz, int ix, int iy, int iz, int n, int draw);
