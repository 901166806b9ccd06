// The voxel core: grid sizing, box placement, weld, wall removal and the
// coplanar merge of the navigation tools, and the module's small routines.
#include "mesh/toolbox/voxels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "mesh/editing/generator.h"
#include "mesh/editing/pobfit.h"
#include "mesh/editing/repair.h"
#include "mesh/toolbox/small.h"

void (*fonction_progress_traitment)(float done) = nullptr;

namespace {

constexpr float kVoxFar = 10000000.0f;

int clamp_cell(float t, int n) {
  const int32_t i = trunc_to_int32(t);
  if (i == INT32_MIN) return t > 0 ? n - 1 : 0;  // NaN and beyond the int range
  return std::clamp(i, 0, n - 1);
}

void progress(float v) {
  if (fonction_progress_traitment) fonction_progress_traitment(v);
}

const int kCubeFaces[12][3] = {{6, 2, 7}, {7, 2, 3}, {5, 4, 1}, {4, 0, 1}, {4, 5, 6}, {4, 6, 7},
                               {1, 0, 2}, {0, 3, 2}, {0, 4, 7}, {0, 7, 3}, {1, 6, 5}, {1, 2, 6}};

// Six floats of the face's corner area: min x, min z, max x, max z, min y,
// max y.
void face_bounds(const CFace& f, float b[6]) { std::memcpy(b, &f.mp0, 6 * sizeof(float)); }

bool face_in_range(CObject3D* o, int face) { return o && face >= 0 && face < o->nFaces; }

// The cell counts of the grid, or false when it is refused.
bool size_grid(const CVector& e, double a, int even, int64_t n[3], float& s) {
  const double ex = e.x, ey = e.y, ez = e.z;
  double c[3];
  if (ey < ex && ey < ez) c[0] = ex * a / ey, c[1] = a, c[2] = ez * a / ey, s = float(ey / a);
  else if (ex < ey && ex < ez) c[0] = a, c[1] = ey * a / ex, c[2] = ez * a / ex, s = float(ex / a);
  else if (ez < ex && ez < ey) c[0] = ex * a / ez, c[1] = ey * a / ez, c[2] = a, s = float(ez / a);
  else c[0] = c[1] = c[2] = even, s = float(ey / double(even));
  for (int i = 0; i < 3; i++) {
    if (!(c[i] < double(VOXEL_MAX_CELLS))) return false;
    n[i] = std::max<int64_t>(int64_t(c[i]), 1);
    if (n[i] < 2) n[i] = 1;
  }
  return true;
}

}  // namespace

// The boxes are written straight into the mesh, with the fields, order and
// limits of an accumulator of maxVertices / maxFaces that each moved box is
// appended to (AddCalc) and that is then turned into a mesh: every vertex
// while there is room, every face whose corners were kept while there is
// room. The pools and the copy out of them would write every record twice
// more.
CObject3D* VoxelBoxesMesh(const VoxelMap& map, const CVector& cell, const std::vector<size_t>& made, int maxVertices,
                          int maxFaces) {
  CObject3D* box = Cube(cell.x, cell.y, cell.z);
  box->InverseOrientation();
  maxVertices = std::max(maxVertices, 0);
  maxFaces = std::max(maxFaces, 0);
  // The counts first: the mesh is made at its size.
  int nv = 0, nf = 0;
  for (size_t b = 0; b < made.size() && nv < maxVertices; b++) {
    const int V0 = nv, copied = std::min(box->nVertices, maxVertices - V0);
    nv += copied;
    for (int j = 0; j < box->nFaces && nf < maxFaces; j++) {
      const CFace& s = box->Faces[j];
      nf += s.n0 >= 0 && s.n0 < copied && s.n1 >= 0 && s.n1 < copied && s.n2 >= 0 && s.n2 < copied;
    }
  }
  auto* r = new CObject3D;
  r->Init(nv, nv > 0 ? nf : 0);
  int v = 0, f = 0;
  for (size_t b = 0; b < made.size() && v < r->nVertices; b++) {
    const size_t idx = made[b];
    const int iz = int(idx % size_t(map.nz));
    const int iy = int((idx / size_t(map.nz)) % size_t(map.ny));
    const int ix = int(idx / (size_t(map.nz) * size_t(map.ny)));
    box->Coo = {map.lo.x + float(ix) * cell.x, map.lo.y + float(iy) * cell.y, map.lo.z + float(iz) * cell.z};
    box->Rot = {0, 0, 0};
    box->Calculate();
    const int V0 = v, copied = std::min(box->nVertices, r->nVertices - V0);
    for (int j = 0; j < copied; j++, v++) {
      const CVertex& s = box->Vertices[j];
      CVertex& d = r->Vertices[v];
      d.Stok = s.Calc;
      d.Norm = s.NormCalc;
      d.Map = s.Map;
      d.Diffuse = s.Diffuse;
      d.Map2 = s.Map2;
      d.tag = s.tag;
      d.Fixed = s.Fixed;
      d.mark = s.mark;
    }
    for (int j = 0; j < box->nFaces && f < r->nFaces; j++) {
      const CFace& s = box->Faces[j];
      if (s.n0 < 0 || s.n0 >= copied || s.n1 < 0 || s.n1 >= copied || s.n2 < 0 || s.n2 >= copied) continue;
      CFace& d = r->Faces[f++];
      d.Init(V0 + s.n0, V0 + s.n1, V0 + s.n2);
      CopyPooledFaceFields(d, s, true, true);
    }
  }
  DisposeObject(box);
  r->Coo = CVector{0, 0, 0};
  r->Rot = CVector{0, 0, 0};
  r->SetFaces();
  return r;
}

namespace {

// Cells whose value tells they become boxes, in the order ix, iy, iz.
template <class T>
std::vector<size_t> chosen(const std::vector<T>& grid, const VoxelNavOptions& opt) {
  std::vector<size_t> out;
  for (size_t i = 0; i < grid.size(); i++) {
    const bool pick = opt.horizontal && opt.state88 ? grid[i] <= 15 : int64_t(grid[i]) != int64_t(opt.mode);
    if (pick) out.push_back(i);
  }
  return out;
}

template <class T>
std::vector<T> filled_grid(const VoxelMap& map, int mode) {
  std::vector<T> grid(size_t(map.cells()), T(0));
  if (mode == 0) return grid;
  for (int ix = 1; ix < map.nx - 1; ix++)
    for (int iy = 1; iy < map.ny - 1; iy++)
      for (int iz = 1; iz < map.nz - 1; iz++) grid[map.index(ix, iy, iz)] = T(1);
  return grid;
}

std::vector<size_t> sample_cells(const CObject3D& g, const VoxelMap& map, float s, const VoxelNavOptions& opt) {
  if (opt.horizontal) {
    std::vector<int32_t> grid = filled_grid<int32_t>(map, opt.mode);
    VoxelSampleSurface(g, map, s, [&](size_t i) { grid[i] = grid[i] == INT32_MAX ? INT32_MAX : grid[i] + 1; },
                       fonction_progress_traitment);
    return chosen(grid, opt);
  }
  std::vector<uint8_t> grid = filled_grid<uint8_t>(map, opt.mode);
  VoxelSampleSurface(g, map, s, [&](size_t i) { grid[i] = 1; }, fonction_progress_traitment);
  return chosen(grid, opt);
}

// The box frame M of the voxel tool: rows are the fitted box's axes.
CMatrix box_frame(CObject3D* g) {
  CMatrix M;
  M.Id();
  CPOBGenerator fit;
  CPOB* b = fit.POBFrom2(g, 0, 0);
  if (!b) return M;
  const CVector rows[3] = {b->axisX, b->axisY, b->axisZ};
  for (int r = 0; r < 3; r++) M.m[4 * r] = rows[r].x, M.m[4 * r + 1] = rows[r].y, M.m[4 * r + 2] = rows[r].z;
  FreePob(b);
  return M;
}

void bounds_calc(const CObject3D& g, CVector& lo, CVector& hi) {
  lo = {kVoxFar, kVoxFar, kVoxFar};
  hi = {-kVoxFar, -kVoxFar, -kVoxFar};
  for (int i = 0; i < g.nVertices; i++) {
    const CVector& p = g.Vertices[i].Calc;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
}

}  // namespace

size_t VoxelMap::cell_of(const CVector& p) const {
  const int ix = clamp_cell((p.x - lo.x) * float(nx - 1) / e.x, nx);
  const int iy = clamp_cell((p.y - lo.y) * float(ny - 1) / e.y, ny);
  const int iz = clamp_cell((p.z - lo.z) * float(nz - 1) / e.z, nz);
  return index(ix, iy, iz);
}

bool VoxelGridFits(const CVector& e, int64_t nx, int64_t ny, int64_t nz) {
  for (float v : {e.x, e.y, e.z})
    if (!(v > 0.0f) || !std::isfinite(v)) return false;
  if (nx < 1 || ny < 1 || nz < 1) return false;
  return nx <= VOXEL_MAX_CELLS && ny <= VOXEL_MAX_CELLS / nx && nz <= VOXEL_MAX_CELLS / (nx * ny);
}

bool VoxelNavGrid(const CVector& lo, const CVector& e, int a, int even, VoxelMap& map, float& s) {
  for (float v : {e.x, e.y, e.z})
    if (!(v > 0.0f) || !std::isfinite(v)) return false;
  int64_t n[3];
  if (!size_grid(e, double(a), std::max(even, 1), n, s) || !VoxelGridFits(e, n[0], n[1], n[2])) return false;
  map.nx = int(n[0]), map.ny = int(n[1]), map.nz = int(n[2]);
  map.lo = lo;
  map.e = e;
  return true;
}

CObject3D* Cube(float sx, float sy, float sz) {
  const float x = sx * 0.5f, y = sy * 0.5f, z = sz * 0.5f;
  const CVector corners[8] = {{-x, y, z},  {x, y, z},  {x, -y, z},  {-x, -y, z},
                              {-x, y, -z}, {x, y, -z}, {x, -y, -z}, {-x, -y, -z}};
  auto* o = new CObject3D();
  o->Init(8, 12);
  for (int i = 0; i < 8; i++) {
    o->Vertices[i].Stok = corners[i];
    o->Vertices[i].Map = {0, 0};
  }
  for (int f = 0; f < 12; f++) o->Faces[f].Init(kCubeFaces[f][0], kCubeFaces[f][1], kCubeFaces[f][2]);
  o->SetFaces();
  o->CalculateNormals(-1);
  o->SetRefTexture();
  return o;
}

bool BoundFaceXZ(CObject3D* o, int face, CVector& p) {
  if (!face_in_range(o, face)) return false;
  float b[6];
  face_bounds(o->Faces[face], b);
  return b[0] <= p.x && p.x <= b[2] && b[1] <= p.z && p.z <= b[3];
}

bool BoundFaceXY(CObject3D* o, int face, CVector& p) {
  if (!face_in_range(o, face)) return false;
  float b[6];
  face_bounds(o->Faces[face], b);
  return b[0] <= p.x && p.x <= b[2] && b[4] <= p.y && p.y <= b[5];
}

bool BoundFaceYZ(CObject3D* o, int face, CVector& p) {
  if (!face_in_range(o, face)) return false;
  float b[6];
  face_bounds(o->Faces[face], b);
  return b[4] <= p.y && p.y <= b[5] && b[1] <= p.z && p.z <= b[3];
}

CObject3D* Opt(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = 0, o->Faces[f].tag = 0;
  CObject3D* r = o->OptimizeMeshBooleanTag(1, false);
  return r ? r : o->Duplicate2();
}

float Area(CFace* f) { return cross(f->v1->Calc - f->v0->Calc, f->v2->Calc - f->v0->Calc).Norme() * 0.5f; }

namespace {

// Open addressing over the faces' sorted index triples packed into one
// word (21 bits an index): each slot holds a triple and how many faces
// use it.
class TripleCounts {
 public:
  static constexpr int kBits = 21;
  static bool fits(int nVertices) { return nVertices >= 0 && nVertices <= (1 << kBits); }
  TripleCounts(int n, int nVertices) {
    size_t cap = 16;
    while (cap < 2 * size_t(std::max(n, 0))) cap *= 2;
    keys_.assign(cap, kEmpty);
    counts_.assign(cap, 0);
    mask_ = cap - 1;
    spread_ = std::max<uint64_t>(1, cap / (size_t(std::max(nVertices, 0)) + 1));
  }
  static uint64_t pack(const std::array<int, 3>& s) {
    return (uint64_t(uint32_t(s[0])) << (2 * kBits)) | (uint64_t(uint32_t(s[1])) << kBits) | uint64_t(uint32_t(s[2]));
  }
  void add(uint64_t k) { counts_[slot(k)]++; }
  int count(uint64_t k) const { return counts_[slot(k)]; }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t(0);
  size_t slot(uint64_t k) const {
    // The slots of a triple follow its least index, so that the faces of
    // neighbouring vertices (neighbours in the mesh) share cache lines.
    const uint64_t least = k >> (2 * kBits), mix = ((k & ((uint64_t(1) << (2 * kBits)) - 1)) * 0x9E3779B97F4A7C15ull) >> 32;
    size_t i = size_t(least * spread_ + ((mix * spread_) >> 32)) & mask_;
    while (keys_[i] != k && keys_[i] != kEmpty) i = (i + 1) & mask_;
    return i;
  }
  size_t slot(uint64_t k) {
    size_t i = std::as_const(*this).slot(k);
    keys_[i] = k;
    return i;
  }
  std::vector<uint64_t> keys_;
  std::vector<int> counts_;
  size_t mask_ = 0;
  uint64_t spread_ = 1;
};

// The faces' vertex indices sorted, and whether all three differ.
std::array<int, 3> sorted_corners(const CFace& F) {
  std::array<int, 3> s{F.n0, F.n1, F.n2};
  if (s[0] > s[1]) std::swap(s[0], s[1]);
  if (s[1] > s[2]) std::swap(s[1], s[2]);
  if (s[0] > s[1]) std::swap(s[0], s[1]);
  return s;
}
bool distinct(const std::array<int, 3>& s) { return s[0] != s[1] && s[1] != s[2]; }

// The general form for meshes whose indices do not pack.
int remove_walls_by_map(CObject3D* o) {
  struct Key {
    int a, b, c;
    bool operator==(const Key& k) const { return a == k.a && b == k.b && c == k.c; }
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      return (size_t(uint32_t(k.a)) * 73856093u) ^ (size_t(uint32_t(k.b)) * 19349663u) ^
             (size_t(uint32_t(k.c)) * 83492791u);
    }
  };
  std::unordered_map<Key, int, Hash> seen;
  seen.reserve(size_t(std::max(o->nFaces, 0)));
  std::vector<Key> keys(size_t(std::max(o->nFaces, 0)));
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].tag = 0;
    const std::array<int, 3> s = sorted_corners(o->Faces[f]);
    keys[size_t(f)] = {s[0], s[1], s[2]};
    if (distinct(s)) seen[keys[size_t(f)]]++;
  }
  int tagged = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const auto it = seen.find(keys[size_t(f)]);
    if (it != seen.end() && it->second > 1) o->Faces[f].tag = 1, tagged++;
  }
  return tagged;
}

}  // namespace

// Faces whose corners repeat never pair: their nine comparisons do not give
// exactly three equal indices. Indices outside 0..nVertices come only from
// a broken mesh and take the general form.
int VoxelRemoveWalls(CObject3D* o) {
  if (!TripleCounts::fits(o->nVertices)) return remove_walls_by_map(o);
  const size_t n = size_t(std::max(o->nFaces, 0));
  std::vector<uint64_t> keys(n);
  for (size_t f = 0; f < n; f++) {
    const std::array<int, 3> s = sorted_corners(o->Faces[f]);
    if (s[0] < 0 || s[2] >= (1 << TripleCounts::kBits)) return remove_walls_by_map(o);
    keys[f] = distinct(s) ? TripleCounts::pack(s) : ~uint64_t(0);
  }
  TripleCounts counts{int(n), o->nVertices};
  for (uint64_t k : keys)
    if (k != ~uint64_t(0)) counts.add(k);
  int tagged = 0;
  for (size_t f = 0; f < n; f++) {
    const bool wall = keys[f] != ~uint64_t(0) && counts.count(keys[f]) > 1;
    o->Faces[f].tag = wall ? 1 : 0;
    tagged += wall;
  }
  return tagged;
}

CObject3D* VoxelNavMesh(CObject3D* g, const CVector& K, const VoxelNavOptions& opt, VoxelNavReport* report) {
  VoxelNavReport local;
  VoxelNavReport& rep = report ? *report : local;
  rep.frame.Id();
  if (opt.oriented && !opt.horizontal) {
    rep.frame = box_frame(g);
    CMatrix inv = rep.frame.Inverse4x4();
    g->Apply(inv, inv);
    g->CalculateNormals(-1);
  }
  g->Calculate();
  CVector lo, hi;
  bounds_calc(*g, lo, hi);
  float s = 0;
  const int even = opt.horizontal ? opt.resolution : opt.resolution + 2 * opt.mode;
  if (g->nFaces <= 0 || !VoxelNavGrid(lo, hi - lo, opt.resolution, even, rep.map, s)) {
    rep.refused = true;
    return nullptr;
  }
  const VoxelMap& map = rep.map;
  rep.made = sample_cells(*g, map, s, opt);
  // One cell on an axis spans the whole extent.
  rep.cell = {map.e.x / float(std::max(map.nx - 1, 1)), map.e.y / float(std::max(map.ny - 1, 1)),
              map.e.z / float(std::max(map.nz - 1, 1))};
  CObject3D* W = VoxelBoxesMesh(map, rep.cell, rep.made, VOXEL_ACCUMULATOR_VERTICES, VOXEL_ACCUMULATOR_FACES);
  progress(0.85f);
  if (!W) return nullptr;
  for (int f = 0; f < W->nFaces; f++) W->Faces[f].tag2 = 0, W->Faces[f].tag = 0;
  CObject3D* W2 = ConvertLinear(W, SMALLF2, 100.0f, 1);
  progress(0.93f);
  DisposeObject(W);
  if (!W2) return nullptr;
  VoxelRemoveWalls(W2);
  CObject3D* G2 = W2->nFaces > 0 ? W2->DuplicateSelected2(0) : nullptr;
  DisposeObject(W2);
  if (!G2 || G2->nFaces <= 0) {
    DisposeObject(G2);
    return nullptr;
  }
  G2->Apply(rep.frame, rep.frame);
  G2->CalculateNormals(-1);
  G2->Coo = K;
  for (int f = 0; f < G2->nFaces; f++) {
    CFace& F = G2->Faces[f];
    F.tag = 0, F.flag = 0, F.nT = 0, F.tag2 = 0;
  }
  CObject3D* O = Opt(G2);
  O->Coo = G2->Coo;
  O->Rot = G2->Rot;
  DisposeObject(G2);
  return O;
}

CVector CPV_Bounds(CObject3D* o) {
  CVector lo{kVoxFar, kVoxFar, kVoxFar}, hi{-kVoxFar, -kVoxFar, -kVoxFar};
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const CVector e = hi - lo;
  const auto unit = [](float p, float l, float d) { return d > 0.0f ? (p - l) / d : 0.0f; };
  for (int i = 0; i < o->nVertices; i++) {
    CVector& p = o->Vertices[i].Stok;
    p = {unit(p.x, lo.x, e.x), unit(p.y, lo.y, e.y), unit(p.z, lo.z, e.z)};
  }
  o->Centered();
  return e;
}

void CPV_Scale(CObject3D* o, float sx, float sy, float sz) {
  for (int i = 0; i < o->nVertices; i++) {
    CVector& p = o->Vertices[i].Stok;
    p = {p.x * sx, p.y * sy, p.z * sz};
  }
  o->Maxi = {sx, sy, sz};
}

namespace {

// Whether the run of `len` cells from (ix, iy, iz) along axis (dx, dy, dz)
// is all occupied; with clear, its cells become 0.
bool run_full(uint8_t* grid, const int n[3], const int at[3], int axis, int len, bool clear) {
  for (int t = 0; t < len; t++) {
    int c[3] = {at[0], at[1], at[2]};
    c[axis] += t;
    if (c[axis] >= n[axis]) return false;
    uint8_t& cell = grid[(size_t(c[0]) * size_t(n[1]) + size_t(c[1])) * size_t(n[2]) + size_t(c[2])];
    if (clear) cell = 0;
    else if (!cell) return false;
  }
  return true;
}

}  // namespace

int CPV_VoxelSize(uint8_t* grid, int nx, int ny, int nz, int ix, int iy, int iz, int lx, int ly, int lz, int draw) {
  if (!grid || ix < 0 || iy < 0 || iz < 0 || ix >= nx || iy >= ny || iz >= nz) return 0;
  const int n[3] = {nx, ny, nz}, at[3] = {ix, iy, iz}, len[3] = {lx, ly, lz};
  bool full[3];
  for (int a = 0; a < 3; a++) full[a] = len[a] < 1 || run_full(grid, n, at, a, len[a], false);
  const bool later = draw < 51;
  int axis = 0;  // 0-based, -1 none
  if (full[0] && full[1]) axis = later ? 1 : 0;
  else if (full[0] && full[2]) axis = later ? 2 : 0;
  else if (full[1] && full[2]) axis = later ? 2 : 1;
  else if (full[0]) axis = 0;
  else if (full[1]) axis = 1;
  else if (full[2]) axis = 2;
  else return 0;
  if (len[axis] >= 1) run_full(grid, n, at, axis, len[axis], true);
  return axis + 1;
}

int CPV_Voxel(uint8_t* grid, int nx, int ny, int nz, int ix, int iy, int iz, int n, int draw) {
  return CPV_VoxelSize(grid, nx, ny, nz, ix, iy, iz, n, n, n, draw);
}
