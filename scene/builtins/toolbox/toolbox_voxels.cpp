// The voxel tools over the scene's tables: gathering the geometry,
// appending the results, and the population pattern.
#include "scene/builtins/toolbox/toolbox_voxels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "mesh/toolbox/small.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

constexpr float kVoxScaleMargin = 1.4f;
constexpr float kVoxSmallestStart = 1000.0f;
constexpr int kVoxStepCount = 16;
constexpr int kVoxStateFrozen = 88;

int vox_count(int n) { return std::clamp(n, 0, QOR_MAX_OBJECTS); }

CObject3D** vox_table(QOR& s, int*& count) {
  count = TOGGLE_ADDED ? &s.nbAddedObjects : &s.nbWorldObjects;
  return TOGGLE_ADDED ? s.AddedObjects : s.WorldObjects;
}

// A copy of the current object of the active table: inside out for a world
// object whose state is not 0. Null without one.
CObject3D* vox_current_copy(QOR& s) {
  int* count;
  CObject3D** table = vox_table(s, count);
  const int cur = s.SelectedObject;
  if (cur < 0 || cur >= vox_count(*count) || !table[cur]) return nullptr;
  CObject3D* o = table[cur];
  return !TOGGLE_ADDED && o->Status != 0 ? o->Inverse2() : o->Duplicate2();
}

// The union of the selected objects of the active table, placed.
CObject3D* vox_selection(QOR& s) {
  int* count;
  CObject3D** table = vox_table(s, count);
  CGenerator acc(VOXEL_ACCUMULATOR_VERTICES, VOXEL_ACCUMULATOR_FACES);
  for (int i = 0; i < vox_count(*count) && i < int(sizeof WorldObjectSelected); i++) {
    CObject3D* o = table[i];
    if (!WorldObjectSelected[i] || !o) continue;
    o->Calculate();
    const bool flip = !TOGGLE_ADDED && o->Status == 0;
    if (flip) o->InverseOrientation();
    acc.AddCalc(o);
    if (flip) o->InverseOrientation();
  }
  CObject3D* g = acc.pResObjet();
  if (!g) return nullptr;
  g->Coo = g->Rot = {0, 0, 0};
  g->Status = g->Attribut = 2;
  return g;
}

// Model positions become the transformed ones less their average K, which
// is returned; placement cleared.
CVector vox_centre(CObject3D* g) {
  g->Calculate();
  CVector K{0, 0, 0};
  for (int i = 0; i < g->nVertices; i++) K = K + g->Vertices[i].Calc;
  if (g->nVertices > 0) K = K * (1.0f / float(g->nVertices));
  for (int i = 0; i < g->nVertices; i++) g->Vertices[i].Stok = g->Vertices[i].Calc - K;
  g->Coo = g->Rot = {0, 0, 0};
  for (int f = 0; f < g->nFaces; f++) g->Faces[f].tag = 0;
  g->Calculate();
  return K;
}

void vox_append(QOR& s, CObject3D* o) {
  int* count;
  CObject3D** table = vox_table(s, count);
  const int slot = vox_count(*count);
  if (slot >= QOR_MAX_OBJECTS) {
    DisposeObject(o);
    return;
  }
  table[slot] = o;
  qor::str_copy(o->Name, "VOXELNAVMESH");
  resetobjecttags(o);
  o->Status = 0;
  o->Attribut = 2;
  o->CalculateNormals(-1);
  o->nGroup = CurrentSceneGroup;
  o->Modified = 1;
  *count = slot + 1;
}

void vox_nav(QOR& s, int resolution, int mode, bool horizontal, VoxelNavReport* report) {
  CObject3D* g = TOGGLE_SELECTION ? vox_selection(s) : vox_current_copy(s);
  if (!g) return;
  const CVector K = vox_centre(g);
  VoxelNavOptions opt;
  opt.resolution = resolution;
  opt.mode = mode;
  opt.horizontal = horizontal;
  opt.oriented = !TOGGLE_SELECTION && !horizontal;
  opt.state88 = horizontal && g->Status == kVoxStateFrozen;
  CObject3D* o = VoxelNavMesh(g, K, opt, report);
  DisposeObject(g);
  if (o) vox_append(s, o);
  if (fonction_progress_traitment) fonction_progress_traitment(1.0f);
}

// ---- population ----

struct PatternStep {
  int model, g, L, quarterTurns;
  bool axesKept;
};
// The 16 steps: model, length (relative sizes), length (stretched),
// quarter-turns about y, whether the run lengths follow the model's axes.
constexpr PatternStep kVoxPattern[kVoxStepCount] = {
    {0, 1, 1, 0, false}, {1, 3, 3, 1, true},  {2, 2, 2, 1, true},  {3, 1, 1, 2, false},
    {2, 2, 3, 0, false}, {3, 3, 3, 0, false}, {1, 2, 2, 1, true},  {0, 3, 1, 0, false},
    {1, 1, 1, 2, false}, {3, 2, 2, 0, false}, {2, 3, 3, 2, false}, {0, 2, 2, 0, false},
    {1, 1, 1, 3, true},  {2, 3, 3, 1, true},  {0, 1, 2, 0, false}, {3, 2, 2, 1, true}};

struct Models {
  CObject3D* c[4] = {};
  ~Models() {
    for (CObject3D* o : c) DisposeObject(o);
  }
};

void populate(QOR& s, CObject3D* const in[4], int a, bool stretched, PopulateReport* report) {
  if (!in[0]) return;
  CObject3D* g = vox_current_copy(s);
  if (!g) return;
  const CVector K = vox_centre(g);
  CVector lo{0, 0, 0}, hi{0, 0, 0};
  BoxCalc(g, lo, hi);
  const CVector E = hi - lo;
  Models m;
  CObject3D* const src[4] = {in[0], in[1] ? in[1] : in[0], in[2] ? in[2] : in[0],
                             in[3] ? in[3] : (in[1] ? in[1] : in[0])};
  for (int i = 0; i < 4; i++) m.c[i] = src[i]->Duplicate2();
  std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  int64_t fx = 0, fy = 0, fz = 0;
  CVector v{kVoxSmallestStart, kVoxSmallestStart, kVoxSmallestStart};
  CVector ext[4];
  bool ok = E.x > 0 && E.y > 0 && E.z > 0;
  for (int i = 0; i < 4 && ok; i++) {
    if (!m.c[i]) continue;
    ext[i] = CPV_Bounds(m.c[i]);
    ok = ext[i].x > 0 && ext[i].y > 0 && ext[i].z > 0;  // a flat model has no size to fit
    if (!ok) break;
    fx = std::max<int64_t>(fx, std::max(trunc_to_int32(E.x / ext[i].x), 0));
    fy = std::max<int64_t>(fy, std::max(trunc_to_int32(E.y / ext[i].y), 0));
    fz = std::max<int64_t>(fz, std::max(trunc_to_int32(E.z / ext[i].z), 0));
    v = {std::min(v.x, ext[i].x), std::min(v.y, ext[i].y), std::min(v.z, ext[i].z)};
  }
  if (!ok) {
    DisposeObject(g);
    TOGGLE_SELECTION = TOGGLE_ADDED = 1;
    return;
  }
  for (int i = 0; i < 4 && !stretched; i++)
    if (m.c[i]) CPV_Scale(m.c[i], ext[i].x / v.x, ext[i].y / v.y, ext[i].z / v.z);
  int64_t n[3] = {a * std::max<int64_t>(fx, 1), a * std::max<int64_t>(fy, 1), a * std::max<int64_t>(fz, 1)};
  if (!stretched)
    for (int64_t& c : n) c = c < 2 ? 1 : c;
  const bool fill = n[0] >= 1 && n[1] >= 1 && n[2] >= 1 && VoxelGridFits(E, n[0], n[1], n[2]);
  if (fill) {
    VoxelMap map;
    map.nx = int(n[0]), map.ny = int(n[1]), map.nz = int(n[2]);
    map.lo = lo, map.e = E;
    const CVector c{E.x / float(map.nx), E.y / float(map.ny), E.z / float(map.nz)};
    std::vector<uint8_t> grid(size_t(map.cells()), 0);
    VoxelSampleSurface(*g, map, std::min({c.x, c.y, c.z}), [&](size_t i) { grid[i] = 1; }, nullptr);
    if (report) report->nx = map.nx, report->ny = map.ny, report->nz = map.nz, report->occupied = grid;
    int step = 0;
    for (int ix = 0; ix < map.nx; ix++)
      for (int iy = 0; iy < map.ny; iy++)
        for (int iz = 0; iz < map.nz; iz++) {
          if (!grid[map.index(ix, iy, iz)]) continue;
          // At most one turn of the pattern; then the cell is left.
          bool placed = false;
          for (int tries = 0; tries < kVoxStepCount && !placed; tries++) {
            step = (step + 1) % kVoxStepCount;
            const PatternStep& p = kVoxPattern[step];
            CObject3D* H = m.c[p.model];
            if (!H) continue;
            const int len = stretched ? p.L : p.g;
            int l[3];
            if (stretched) l[0] = l[1] = l[2] = p.L;
            else {
              const CVector sc = H->Maxi;
              const int gx = trunc_to_int32(float(p.g) * sc.x), gy = trunc_to_int32(float(p.g) * sc.y),
                        gz = trunc_to_int32(float(p.g) * sc.z);
              l[0] = p.axesKept ? gx : gz, l[1] = gy, l[2] = p.axesKept ? gz : gx;
            }
            const int axis = CPV_VoxelSize(grid.data(), map.nx, map.ny, map.nz, ix, iy, iz, l[0], l[1], l[2],
                                           rand() % 100);
            if (axis == 0) continue;
            placed = true;
            float piece[3] = {c.x, c.y, c.z};
            float run[3] = {1, 1, 1};
            piece[axis - 1] *= float(len);
            run[axis - 1] = float(len);
            if (report) report->runs.push_back({ix, iy, iz, axis, l[axis - 1]});
            const CVector at{lo.x + K.x + (float(ix) + run[0] * 0.5f) * c.x,
                             lo.y + K.y + (float(iy) + run[1] * 0.5f) * c.y,
                             lo.z + K.z + (float(iz) + run[2] * 0.5f) * c.z};
            CPV_Add(s, H, at, {0, 90.0f * float(p.quarterTurns), 0},
                    CVector{piece[0], piece[1], piece[2]} * kVoxScaleMargin);
          }
          if (!placed && report) report->cellsLeft++;
        }
  }
  DisposeObject(g);
  TOGGLE_SELECTION = TOGGLE_ADDED = 1;
}

}  // namespace

void CreateVoxelNavMesh(QOR& s, int resolution, int mode, VoxelNavReport* report) {
  vox_nav(s, resolution, mode, false, report);
}

void CreateHorizontalVoxelNavMesh(QOR& s, int resolution, int mode, VoxelNavReport* report) {
  vox_nav(s, resolution, mode, true, report);
}

int CPV_Add(QOR& s, CObject3D* model, const CVector& position, const CVector& rotation, const CVector& scale) {
  const int slot = vox_count(s.nbAddedObjects);
  if (!model || slot >= QOR_MAX_OBJECTS) return slot;
  CObject3D* o = model->Duplicate2();
  if (!o) return slot;
  for (int i = 0; i < o->nVertices; i++) {
    CVector& p = o->Vertices[i].Stok;
    p = {p.x * scale.x, p.y * scale.y, p.z * scale.z};
  }
  qor::str_copy(o->Name, "VOXELATE");
  o->Coo = position;
  o->Rot = rotation;
  resetobjecttags(o);
  o->Status = o->Attribut = 2;
  o->CalculateNormals(-1);
  o->nGroup = CurrentSceneGroup;
  o->Modified = 1;
  s.AddedObjects[slot] = o;
  if (slot < int(sizeof WorldObjectSelected)) WorldObjectSelected[slot] = 1;
  s.nbAddedObjects = slot + 1;
  return s.nbAddedObjects;
}

void CreatePopulateVoxel(QOR& s, CObject3D* m0, CObject3D* m1, CObject3D* m2, CObject3D* m3, int resolution,
                         PopulateReport* report) {
  CObject3D* const in[4] = {m0, m1, m2, m3};
  populate(s, in, resolution, false, report);
}

void CreatePopulateVoxelScale(QOR& s, CObject3D* m0, CObject3D* m1, CObject3D* m2, CObject3D* m3, int resolution,
                              PopulateReport* report) {
  CObject3D* const in[4] = {m0, m1, m2, m3};
  populate(s, in, resolution, true, report);
}
