#include "mesh/procedural/volum.h"

#include <algorithm>
#include <cmath>

#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "mesh/procedural/crossing_search.h"

int VOLUM_K_ITERATIONS = 3;
CVolum VOLUM;

// A volume is often meshed again and again (a blend stepping, an edit):
// the work lists and the grid stay allocated from one calculation to the
// next, at most the size of the largest one, until Free.
CVolum::CVolum() {
  K = VOLUM_K_ITERATIONS;
  keepWorkLists = true;
}

void CVolum::SetVolum(unsigned char* b, int side) { SetVolum(b, nullptr, side); }

void CVolum::SetVolum(unsigned char* b, CVector* v, int side) {
  bytes = b;
  vectors = v;
  n = side;
  nn = side * side;
}

void CVolum::SetEquipotentielle(float level, float second2) {
  L = level;
  second = second2;
}

bool CVolum::Init() {
  for (int c = 0; c < 8; c++) X[c] = X0[c], Y[c] = Y0[c], Z[c] = Z0[c];
  orientation = 1;
  vertices.clear(), tags.clear(), triangles.clear();
  M = 0;
  for (int a = 0; a < 3; a++) start[a] = end[a] = 0;
  if (!bytes || n < 3 || !std::isfinite(step) || step <= 0) return false;
  double m = (double)(n - 2) / (double)step;
  M = m > (double)MAX_AXIS_CELLS ? MAX_AXIS_CELLS + 1 : (int)m;
  for (int a = 0; a < 3; a++) end[a] = M;
  return true;
}

// Voxel index and interpolation weights of a point, clamped so that the
// +1 neighbours stay inside the volume.
[[gnu::always_inline]] static inline void Cell(float x, int n, int& i, float& f) {
  float c = std::isfinite(x) ? std::min(std::max(x, 0.0f), (float)(n - 2)) : 0.0f;
  i = std::min((int)c, n - 2);
  f = std::min(c - (float)i, 1.0f);
}

// The eight voxels of the cube at ix, iy, iz (+1 each way), as floats,
// x fastest: v[dx + 2 * dy + 4 * dz].
[[gnu::always_inline]] static inline void VoxelCube(const unsigned char* bytes, int n, int ix, int iy, int iz, float v[8]) {
  const size_t dy = (size_t)n, dz = (size_t)n * (size_t)n;
  const unsigned char* r = bytes + (size_t)ix + dy * (size_t)iy + dz * (size_t)iz;
  v[0] = r[0], v[1] = r[1], v[2] = r[dy], v[3] = r[dy + 1];
  v[4] = r[dz], v[5] = r[dz + 1], v[6] = r[dz + dy], v[7] = r[dz + dy + 1];
}

// The trilinear value inside a voxel cube of VoxelCube's order.
[[gnu::always_inline]] static inline float TrilinearOf(const float v[8], float fx, float fy, float fz) {
  auto lx = [&](int dy, int dz) {
    const float* r = v + 2 * dy + 4 * dz;
    return r[0] + fx * (r[1] - r[0]);
  };
  float y0 = lx(0, 0) + fy * (lx(1, 0) - lx(0, 0));
  float y1 = lx(0, 1) + fy * (lx(1, 1) - lx(0, 1));
  return y0 + fz * (y1 - y0);
}

// The trilinear value of the voxel cube at ix, iy, iz (+1 each way).
[[gnu::always_inline]] static inline float Trilinear(const unsigned char* bytes, int n, int ix, int iy, int iz, float fx, float fy, float fz) {
  float v[8];
  VoxelCube(bytes, n, ix, iy, iz, v);
  return TrilinearOf(v, fx, fy, fz);
}

float CVolum::Potentiel(CVector& p) {
  if (!bytes || n < 3) return 0;
  int ix, iy, iz;
  float fx, fy, fz;
  Cell(p.x, n, ix, fx);
  Cell(p.y, n, iy, fy);
  Cell(p.z, n, iz, fz);
  return Trilinear(bytes, n, ix, iy, iz, fx, fy, fz);
}

// The voxels round the cube's low corner, which its crossing searches read.
void CVolum::Prefetch(int i, int j, int k) {
  if (!bytes || n < 3) return;
  auto voxel = [&](int g) {
    const float c = (float)g * step;
    return c >= 0 && c <= (float)(n - 2) ? (size_t)c : (size_t)0;
  };
  const unsigned char* v = bytes + voxel(i) + (size_t)n * (voxel(j) + (size_t)n * voxel(k));
  const size_t dy = (size_t)n, dz = (size_t)n * (size_t)n;
  __builtin_prefetch(v), __builtin_prefetch(v + dy), __builtin_prefetch(v + dz), __builtin_prefetch(v + dz + dy);
}

float CVolum::Sample(const CVector& p) {
  CVector q = p;
  return Potentiel(q);
}

// TrilinearOf with the weights of the axes marked flat known to be zero:
// a voxel float is finite and at least +0 and so is every interpolation
// between them (a sum that cancels rounds to +0), so adding zero times a
// difference leaves it as it is, and the lerp along a flat axis is its low
// end, bit for bit.
template <bool FX, bool FY, bool FZ>
[[gnu::always_inline]] static inline float FlatTrilinear(const float v[8], float fx, float fy, float fz) {
  auto lx = [&](int dy, int dz) {
    const float* r = v + 2 * dy + 4 * dz;
    return FX ? r[0] : r[0] + fx * (r[1] - r[0]);
  };
  auto ly = [&](int dz) { return FY ? lx(0, dz) : lx(0, dz) + fy * (lx(1, dz) - lx(0, dz)); };
  if (FZ) return ly(0);
  const float y0 = ly(0), y1 = ly(1);
  return y0 + fz * (y1 - y0);
}

// The crossing search of CVolum::Crossing, the axes marked flat holding
// one whole voxel coordinate at both ends (so at every sample: a lerp
// between equal values gives that value).
template <bool FX, bool FY, bool FZ>
static CVector VoxelSearch(CVolum& v, const CVector& p1, const CVector& p2, float f1, float f2) {
  const unsigned char* const b = v.bytes;
  const int side = v.n;
  const float hi = (float)(side - 2);
  int cx = -1, cy = -1, cz = -1;
  float cube[8] = {};
  auto sample = [&](const CVector& p) __attribute__((always_inline)) {
    if (p.x >= 0 && p.x <= hi && p.y >= 0 && p.y <= hi && p.z >= 0 && p.z <= hi) {
      const int ix = (int)p.x, iy = (int)p.y, iz = (int)p.z;
      if (ix != cx || iy != cy || iz != cz) {
        VoxelCube(b, side, ix, iy, iz, cube);
        cx = ix, cy = iy, cz = iz;
      }
      return FlatTrilinear<FX, FY, FZ>(cube, p.x - (float)ix, p.y - (float)iy, p.z - (float)iz);
    }
    CVector q = p;
    return v.Potentiel(q);
  };
  return FalsePositionCrossing(p1, p2, f1, f2, v.L, v.K, v.T, sample);
}

// The search's samples lie between two grid corners, almost always inside
// [0, n - 2] on every axis: there the clamps of Potentiel change nothing
// (the voxel is the truncation, the weight the exact remainder) and are
// skipped; any other point takes Potentiel itself. The samples of one
// search mostly fall in one voxel cube: its eight voxels are read once and
// kept while the samples stay in it. At a whole step most edges run along
// voxel lines or faces: the axes they keep whole are left out of the
// interpolation.
CVector CVolum::Crossing(const CVector& p1, const CVector& p2, float f1, float f2) {
  if (!bytes || n < 3) return CPolygoniser::Crossing(p1, p2, f1, f2);
  auto whole = [](float a, float b) { return a == b && a == std::floor(a); };  // false for NaN
  const int flat = whole(p1.x, p2.x) | whole(p1.y, p2.y) << 1 | whole(p1.z, p2.z) << 2;
  switch (flat) {
    case 1: return VoxelSearch<true, false, false>(*this, p1, p2, f1, f2);
    case 2: return VoxelSearch<false, true, false>(*this, p1, p2, f1, f2);
    case 3: return VoxelSearch<true, true, false>(*this, p1, p2, f1, f2);
    case 4: return VoxelSearch<false, false, true>(*this, p1, p2, f1, f2);
    case 5: return VoxelSearch<true, false, true>(*this, p1, p2, f1, f2);
    case 6: return VoxelSearch<false, true, true>(*this, p1, p2, f1, f2);
    default: return VoxelSearch<false, false, false>(*this, p1, p2, f1, f2);
  }
}

size_t CVolum::VoxelOf(const CVector& p) const {
  auto axis = [&](float x) {
    return std::isfinite(x) ? (size_t)std::min(std::max((int)std::max(x, 0.0f), 0), n - 1) : 0;
  };
  return axis(p.x) + (size_t)n * (axis(p.y) + (size_t)n * axis(p.z));
}

CVector CVolum::Normale(CVector& p) {
  CVector z{0, 0, 0};
  return vectors && n > 0 ? vectors[VoxelOf(p)] : z;
}

// Passes when some corner vector has a negative dot product with the
// normal of the triangle as it will finally be wound.
bool CVolum::ValidateQuad(int corner, int p0, int p1, int p2) {
  const CVector &a = vertices[p0], &b = vertices[p1], &c = vertices[p2];
  float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  bool keep = OrientationHolds(corner);
  for (int k = 0; k < 8; k++) {
    const CVector& v = vectorGrid[cornerIndex[k]];
    float d = v.x * nx + v.y * ny + v.z * nz;
    if (keep ? d < 0 : d > 0) return true;
  }
  return false;
}

void CVolum::CalcTetrahedronN(int a, int b, int c, int d) { Tetrahedron(a, b, c, d, true, true); }

void CVolum::CalcTetrahedronTriN(int a, int b, int c, int d) { Tetrahedron(a, b, c, d, false, true); }

void CVolum::EmptyMesh() {
  if (built) mesh.Free();
  built = 0;
  mesh.nVertices = mesh.nFaces = 0;
  qor::str_copy(mesh.Name, "Volum");
}

int CVolum::Calculate() {
  if (!Init()) {
    qor::log_text("mesh", qor::LogLevel::Warning,
                  "volume: the step must be finite and above 0 and the side at least 3");
    EmptyMesh();
    return -1;
  }
  if (M == 0) {
    EmptyMesh();
    return nCells = 0;
  }
  int64_t cells = CheckedCellCount();
  if (cells < 0) {
    qor::log_text("mesh", qor::LogLevel::Warning,
                  "volume: the grid is too large (over 4096 cells on an axis or 2^26 cells)");
    EmptyMesh();
    return -1;
  }
  size_t m1 = (size_t)M + 1;
  grid.resize(m1 * m1 * m1);
  if (vectors) vectorGrid.resize(grid.size());
  // Grid point g of an axis sits at g * step on each axis alike: its voxel
  // and weight are found once per axis. Where every weight is 0 (a whole
  // step) the trilinear value is the voxel byte itself.
  std::vector<int> cell(m1);
  std::vector<float> frac(m1);
  bool whole = true;
  for (size_t g = 0; g < m1; g++) {
    Cell((float)g * step, n, cell[g], frac[g]);
    whole = whole && frac[g] == 0.0f;
  }
  for (size_t z = 0; z < m1; z++)
    for (size_t y = 0; y < m1; y++) {
      float* row = grid.data() + m1 * (y + m1 * z);
      const int iy = cell[y], iz = cell[z];
      if (whole) {
        const unsigned char* src = bytes + (size_t)n * ((size_t)iy + (size_t)n * (size_t)iz);
        for (size_t x = 0; x < m1; x++) row[x] = (float)src[cell[x]];
      } else {
        const float fy = frac[y], fz = frac[z];
        for (size_t x = 0; x < m1; x++) row[x] = Trilinear(bytes, n, cell[x], iy, iz, frac[x], fy, fz);
      }
      if (vectors)
        for (size_t x = 0; x < m1; x++) {
          CVector p;
          p.Init((float)x * step, (float)y * step, (float)z * step);
          vectorGrid[x + m1 * (y + m1 * z)] = vectors[VoxelOf(p)];
        }
    }
  K = VOLUM_K_ITERATIONS;
  T = 0.00001f;
  Polygonise(vectors != nullptr);
  FillMesh(true);
  mesh.Coo.Init(0, 0, 0);
  qor::str_copy(mesh.Name, "Volum");
  mesh.Radius = -1;
  EmptyLists();
  vectorGrid.clear();
  nCells = (int)cells;
  return nCells;
}

void CVolum::Free() {
  built = 0;
  mesh.Free();
  ReleaseLists();
  std::vector<CVector>().swap(vectorGrid);
  bytes = nullptr;
  vectors = nullptr;
  n = nn = 0;
}
