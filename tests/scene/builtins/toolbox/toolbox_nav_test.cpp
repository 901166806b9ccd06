// Navigation-mesh objects, their renaming through the deletions, the box
// tree builders, the voxel navigation meshes against numpy over the cells
// they made, and the voxel population's coverage.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "tests/scene/edit/edit_scene.h"
#include "foundation/textbuf.h"
#include "mesh/procedural/metaballs.h"
#include "mesh/toolbox/small.h"
#include "physics/body.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_delete.h"
#include "scene/builtins/toolbox/toolbox_navmesh.h"
#include "scene/builtins/toolbox/toolbox_navmesh_pob.h"
#include "scene/builtins/toolbox/toolbox_voxels.h"
#include "tests/scene/builtins/shape_check.h"
#include "tests/support/peer_server.h"
#include "tests/support/admesh.h"
#include "tests/support/support.h"

namespace {

using edit_test::faced_cube;

// The peer's output, through the process's one session of it.
std::string nav_reference(const std::string& args) {
  return qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/builtins/toolbox/toolbox_nav_reference.py", args).out;
}

void scale_model(CObject3D* o, const CVector& s) {
  for (int i = 0; i < o->nVertices; i++) {
    CVector& p = o->Vertices[i].Stok;
    p = {p.x * s.x, p.y * s.y, p.z * s.z};
  }
  o->CalculateNormals(-1);
}

CVector model_extent(const CObject3D* o) {
  CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  return hi - lo;
}

class NavToolbox : public edit_test::FacedScene {
 protected:
  int added_count() const { return scene->nbAddedObjects; }
  CObject3D* last_added() { return scene->AddedObjects[scene->nbAddedObjects - 1]; }
  void grow_world(int n) {
    for (int i = scene->nbWorldObjects; i < n; i++) world(i) = faced_cube({float(3 * i), 0, 0});
    scene->nbWorldObjects = n;
  }
};

TEST_F(NavToolbox, AxisAlignedModeShrinksTheVertexBoxByItsMargins) {
  world(1)->Rot = {0, 30, 0};
  ASSERT_EQ(NavMesh(*scene, 0, 1, -1), 5);
  CObject3D* o = last_added();
  EXPECT_STREQ(o->Name, "NAV1");
  EXPECT_EQ(o->Status, 2);
  EXPECT_EQ(o->Coo.x, 3.0f);
  EXPECT_EQ(o->Rot.y, 30.0f);
  EXPECT_EQ(o->Faces[0].nT, 1023);
  EXPECT_EQ(o->Faces[0].flag, 1);
  // The box re-based by the source's turn about y: back in the frame it
  // spans [0.1, 0.9] on every axis.
  CMatrix R;
  R.Id();
  R.RotationDegre(0, 30, 0);
  for (int i = 0; i < o->nVertices; i++) {
    const CVector p = o->Vertices[i].Stok * R;
    for (float c : {p.x, p.y, p.z}) EXPECT_TRUE(std::fabs(c - 0.1f) < 1e-5f || std::fabs(c - 0.9f) < 1e-5f) << c;
  }
  const shape_check::Solid solid = shape_check::Cgal(*o);
  ASSERT_TRUE(solid.closed);
  EXPECT_NEAR(std::fabs(solid.volume), 0.512, 0.512e-4);
  EXPECT_EQ(scene->SelectedObject, 1);  // the new object does not become current
}

TEST_F(NavToolbox, ModesOnWorldAddedAndInstanceSources) {
  // Texture mode: a far triangle of texture 3 is left out of the box.
  CObject3D* w = world(2);
  CObject3D* big = new CObject3D();
  big->Init(11, 13);
  for (int i = 0; i < 8; i++) big->Vertices[i].Stok = w->Vertices[i].Stok;
  big->Vertices[8].Stok = {10, 0, 0}, big->Vertices[9].Stok = {10, 1, 0}, big->Vertices[10].Stok = {10, 0, 1};
  for (int f = 0; f < 12; f++) big->Faces[f].Init(w->Faces[f].n0, w->Faces[f].n1, w->Faces[f].n2);
  big->Faces[12].Init(8, 9, 10);
  big->Faces[12].nT = 3;
  big->SetFaces();
  big->CalculateNormals(-1);
  DisposeObject(w);
  world(2) = big;
  ASSERT_EQ(NavMesh(*scene, 0, 2, 3), 5);
  const CVector e = model_extent(last_added());
  EXPECT_LT(std::max({e.x, e.y, e.z}), 2.0f);
  // Every face left out: no object.
  for (int f = 0; f < 12; f++) world(0)->Faces[f].nT = 3;
  EXPECT_EQ(NavMesh(*scene, 0, 0, 3), 5);
  // -777 on the selected faces of an added source.
  added(1)->Faces[0].tag2 = 1;
  ASSERT_EQ(NavMesh(*scene, 1, 1, -777), 6);
  EXPECT_STREQ(last_added()->Name, "NAVADD1");
  EXPECT_EQ(last_added()->Coo.y, 3.0f);
  // -666: exchanged corners, final placement still the source's.
  added(3)->Rot = {0, 40, 0};
  ASSERT_EQ(NavMesh(*scene, 1, 3, -666), 7);
  EXPECT_EQ(last_added()->Rot.y, 40.0f);
  // The box turned by -40 degrees before the re-basing undoes +40: the unit
  // square ends turned by 80 degrees, |cos 80| + |sin 80| wide.
  EXPECT_NEAR(model_extent(last_added()).x, std::cos(80 * DEG_TO_RAD) + std::sin(80 * DEG_TO_RAD), 1e-4);
  EXPECT_NEAR(model_extent(last_added()).y, 1.0f, 1e-4);
  // An instance fits the geometry of the object it shows.
  added(2)->Impostor = 0;
  ASSERT_EQ(NavMesh(*scene, 1, 2, -1), 8);
  EXPECT_STREQ(last_added()->Name, "NAVADD2");
  added(2)->Impostor = 60;  // names no filled slot
  EXPECT_EQ(NavMesh(*scene, 1, 2, -1), 8);
  EXPECT_EQ(NavMesh(*scene, 0, 4, -1), 8);  // no such world object
}

TEST_F(NavToolbox, FullAddedTableMakesNoObject) {
  CObject3D* keep[4];
  for (int i = 0; i < 4; i++) keep[i] = added(i), added(i) = nullptr;
  scene->nbAddedObjects = QOR_MAX_OBJECTS;
  EXPECT_EQ(NavMesh(*scene, 0, 1, -1), QOR_MAX_OBJECTS);
  scene->nbAddedObjects = 4;
  for (int i = 0; i < 4; i++) added(i) = keep[i];
  for (int i = 4; i < QOR_MAX_OBJECTS; i++) EXPECT_EQ(added(i), nullptr);
}

TEST_F(NavToolbox, NavigationMeshesVisitsTheSelectionOrTheCurrentObject) {
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[2] = 1;
  EXPECT_EQ(NavigationMeshes(*scene, -1), 4);
  EXPECT_STREQ(added(4)->Name, "NAV0");
  EXPECT_STREQ(added(5)->Name, "NAV2");
  TOGGLE_SELECTION = 0;
  EXPECT_EQ(NavigationMeshes(*scene, -1), 7);
  EXPECT_STREQ(added(6)->Name, "NAV1");
  scene->SelectedObject = 9;
  EXPECT_EQ(NavigationMeshes(*scene, -1), 4);
}

struct RenameCase {
  const char* what;
  bool added;
  std::vector<std::pair<int, const char*>> names;  // before, over 10 objects
  int deleted;
  std::vector<std::pair<int, const char*>> after;  // numbers after the removal
};

TEST_F(NavToolbox, DeletionsRenameNavigationMeshesOfTheirOwnTable) {
  const RenameCase cases[] = {
      {"last NAV9", false, {{9, "NAV9"}, {5, "NAV3"}}, 3, {{8, "TRASH"}, {4, "NAV3"}}},
      {"NAV3 and NAV9", false, {{5, "NAV3"}, {7, "NAV9"}, {9, "OTHER"}}, 3, {{4, "TRASH3"}, {6, "TRASH3"}, {8, "OTHER"}}},
      {"added NAVADD", true, {{5, "NAVADD3"}, {6, "NAV3"}, {9, "NAVADD9x"}}, 3, {{4, "TRASH3"}, {5, "NAV3"}, {8, "NAVADD9x"}}},
  };
  for (const RenameCase& c : cases) {
    SCOPED_TRACE(c.what);
    grow_world(10);
    for (int i = scene->nbAddedObjects; i < 10; i++) added(i) = faced_cube({0, 0, float(i)});
    scene->nbAddedObjects = 10;
    for (int i = 0; i < 10; i++) qor::str_copy(world(i)->Name, "W"), qor::str_copy(added(i)->Name, "A");
    CObject3D** own = c.added ? scene->AddedObjects : scene->WorldObjects;
    CObject3D** other = c.added ? scene->WorldObjects : scene->AddedObjects;
    for (auto& [i, name] : c.names) qor::str_copy(own[i]->Name, name), qor::str_copy(other[i]->Name, name);
    if (c.added) DeleteAddedbyNum(*scene, c.deleted);
    else DeleteWorldbyNum(*scene, c.deleted);
    for (auto& [i, name] : c.after) EXPECT_STREQ(own[i]->Name, name) << i;
    for (auto& [i, name] : c.names) EXPECT_STREQ(other[i]->Name, name) << "other table " << i;
  }
}

TEST_F(NavToolbox, NearestObjectTiesAndTheAddedSkip) {
  // World cubes at x = 0, 3, 6, 9: 1.5 is as far from 0 as from 3.
  EXPECT_EQ(WorldObjectNearest(*scene, 0, {1.5f, 0, 0}), 0);
  EXPECT_EQ(WorldObjectNearest(*scene, 1, {3.2f, 0, 0}), 1);  // the world search keeps n
  TOGGLE_ADDED = 1;
  EXPECT_EQ(WorldObjectNearest(*scene, 1, {0, 3.2f, 0}), 2);  // the added search skips n
  EXPECT_EQ(WorldObjectNearest(*scene, 5, {0, 3.2f, 0}), 1);
  EXPECT_EQ(WorldObjectNearest(*scene, 0, {0, 2e7f, 0}), -1);
  scene->nbAddedObjects = 0;
  EXPECT_EQ(WorldObjectNearest(*scene, 0, {0, 0, 0}), -1);
  scene->nbAddedObjects = 4;
}

// ---- box trees ----

TEST_F(NavToolbox, BoxMeshesHoldTheBoxVolume) {
  CPOB b;
  b.centre = {1, 2, 3};
  b.axisX = {0, 0, 2}, b.axisY = {0, 1, 0}, b.axisZ = {-1, 0, 0};  // axes need not be unit
  b.maxX = 0.5f, b.maxY = 1.0f, b.maxZ = 1.5f;
  for (bool three_quarter : {false, true}) {
    genpobmeshscale = three_quarter;
    CObject3D* m = genPOBMesh(world(1), &b);
    CObject3D placed;
    placed.Init(m->nVertices, m->nFaces);
    for (int i = 0; i < m->nVertices; i++) placed.Vertices[i].Stok = m->Vertices[i].Calc;
    for (int f = 0; f < m->nFaces; f++) placed.Faces[f].Init(m->Faces[f].n0, m->Faces[f].n1, m->Faces[f].n2);
    const shape_check::Solid s = shape_check::Cgal(placed);
    ASSERT_TRUE(s.closed);
    EXPECT_NEAR(std::fabs(s.volume), 8 * 0.5 * 1.0 * 1.5 * (three_quarter ? 0.421875 : 1.0), 1e-4);
    EXPECT_EQ(m->Coo.x, 0.0f);
    placed.Free();
    DisposeObject(m);
  }
  genpobmeshscale = false;
  EXPECT_TRUE(POBValid(&b));
  b.maxY = SMALLF2 * 0.5f;
  EXPECT_FALSE(POBValid(&b));
  EXPECT_FALSE(POBValid(nullptr));
}

TEST_F(NavToolbox, TubesFollowTheLongestAxes) {
  auto field = std::make_unique<CMetaballs>();
  CPOB cube;
  cube.maxX = cube.maxY = cube.maxZ = 1;
  AddPOBMeta(field.get(), world(0), &cube);
  EXPECT_EQ(field->nTubes, 3);
  CPOB slab;
  slab.maxX = 2, slab.maxY = 1, slab.maxZ = 2;
  AddPOBMeta(field.get(), world(0), &slab);
  EXPECT_EQ(field->nTubes, 5);
  EXPECT_FLOAT_EQ(field->tubes[3].sa, 1.2f);
}

TEST_F(NavToolbox, BoxTreeBuildersAppendNamedObjects) {
  scale_model(world(1), {4, 1, 2});
  CreateNavMeshPOB(*scene, 1, world(1), 0, 0);
  ASSERT_EQ(added_count(), 5);
  EXPECT_STREQ(last_added()->Name, "NAV1");
  EXPECT_EQ(last_added()->Attribut, 10);
  genpobmeshscale = true;
  CreateNavMeshPOB2(*scene, 2, added(2), 1, 1);
  EXPECT_FALSE(genpobmeshscale);
  ASSERT_EQ(added_count(), 6);
  EXPECT_STREQ(last_added()->Name, "NAVADD2");
  genpobmeshscale = true;
  CreateNavMeshPOB2(*scene, 2, added(2), 2, 1);  // the star leaves the switch alone
  EXPECT_TRUE(genpobmeshscale);
  genpobmeshscale = false;
  ASSERT_EQ(added_count(), 7);
  EXPECT_EQ(last_added()->nVertices, 32);
  EXPECT_EQ(last_added()->nFaces, 16);
  // Metaballs: one smooth closed object.
  CreateNavMeshPOB(*scene, 1, world(1), 2, 0);
  ASSERT_EQ(added_count(), 8);
  const shape_check::Solid s = shape_check::Cgal(*last_added());
  EXPECT_TRUE(s.closed);
  EXPECT_GT(last_added()->nFaces, 12);
  CObject3D empty;
  CreateNavMeshPOB(*scene, 0, &empty, 0, 0);
  EXPECT_EQ(added_count(), 8);
}

TEST_F(NavToolbox, SpriteStackSlicesTheBoxEvenly) {
  scale_model(world(0), {1, 3, 1});
  ASSERT_EQ(SpriteStack(*scene, 0, world(0), 0, 0, 3), 5);
  CObject3D* o = last_added();
  EXPECT_STREQ(o->Name, "STACK");
  std::set<float> ys;
  for (int i = 0; i < o->nVertices; i++) ys.insert(o->Vertices[i].Stok.y);
  const std::vector<float> got(ys.begin(), ys.end()), want{0, 1, 2, 3};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-6);
  EXPECT_EQ(SpriteStack(*scene, 0, world(0), 0, 0, -1), 5);
}

// ---- voxels ----

// Area and signed volume of a mesh's model positions.
void area_volume(const CObject3D* o, double& area, double& volume) {
  area = volume = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CVector a = o->Faces[f].v0->Stok, b = o->Faces[f].v1->Stok, c = o->Faces[f].v2->Stok;
    area += cross(b - a, c - a).Norme() * 0.5;
    volume += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
              double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
  }
  volume /= 6;
}

void check_against_cells(const CObject3D* o, const VoxelNavReport& r) {
  const std::string path = testing::TempDir() + "qor_nav_cells_" + std::to_string(getpid()) + ".txt";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  fprintf(f, "%d %d %d %.9g %.9g %.9g\n", r.map.nx, r.map.ny, r.map.nz, r.cell.x, r.cell.y, r.cell.z);
  for (size_t i : r.made)
    fprintf(f, "%zu %zu %zu\n", i / (size_t(r.map.ny) * r.map.nz), (i / r.map.nz) % r.map.ny, i % r.map.nz);
  fclose(f);
  std::istringstream got(nav_reference("cells " + path));
  remove(path.c_str());
  double want_area = 0, want_volume = 0, area, volume;
  ASSERT_TRUE(got >> want_area >> want_volume);
  area_volume(o, area, volume);
  EXPECT_NEAR(area, want_area, want_area * 1e-4);
  EXPECT_NEAR(std::fabs(volume), want_volume, want_volume * 1e-4);
}

TEST_F(NavToolbox, VoxelModesOnAClosedBox) {
  scale_model(world(1), {4, 2, 3});
  struct Case {
    int mode;
    bool horizontal;
  } cases[] = {{0, false}, {1, false}, {2, false}, {0, true}, {1, true}};
  int count = scene->nbWorldObjects;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.horizontal ? " horizontal" : ""));
    VoxelNavReport r;
    if (c.horizontal) CreateHorizontalVoxelNavMesh(*scene, 4, c.mode, &r);
    else CreateVoxelNavMesh(*scene, 4, c.mode, &r);
    ASSERT_EQ(scene->nbWorldObjects, ++count);
    CObject3D* o = world(count - 1);
    EXPECT_STREQ(o->Name, "VOXELNAVMESH");
    EXPECT_EQ(scene->SelectedObject, 1);
    ASSERT_FALSE(r.made.empty());
    check_against_cells(o, r);
    const AdmeshReport a = admesh_report(o, testing::TempDir() + "nav_voxels_" + std::to_string(getpid()) + ".stl");
    EXPECT_EQ(a.facets, o->nFaces);
    EXPECT_EQ(a.degenerate, 0);
    const auto shell = [&](size_t i) {
      const int iz = int(i % r.map.nz), iy = int((i / r.map.nz) % r.map.ny), ix = int(i / (size_t(r.map.ny) * r.map.nz));
      return ix == 0 || iy == 0 || iz == 0 || ix == r.map.nx - 1 || iy == r.map.ny - 1 || iz == r.map.nz - 1;
    };
    if (c.mode == 1 && !c.horizontal) {
      for (size_t i : r.made) EXPECT_TRUE(shell(i));
    }
    if (c.mode == 2) {
      EXPECT_EQ(int64_t(r.made.size()), r.map.cells());
    }
  }
}

TEST_F(NavToolbox, VoxelToolsRefuseFlatAndNeedleShapesAndFollowTheTable) {
  scale_model(world(1), {4, 0, 3});  // flat plate
  VoxelNavReport r;
  CreateVoxelNavMesh(*scene, 8, 0, &r);
  EXPECT_TRUE(r.refused);
  EXPECT_EQ(scene->nbWorldObjects, 4);
  scale_model(world(2), {1e-5f, 1, 1});  // needle: far more than 2^26 cells
  scene->SelectedObject = 2;
  CreateHorizontalVoxelNavMesh(*scene, 64, 0, &r);
  EXPECT_EQ(scene->nbWorldObjects, 4);
  // On added objects the result is an added object.
  TOGGLE_ADDED = 1;
  scale_model(added(2), {3, 1, 2});
  CreateVoxelNavMesh(*scene, 3, 0, nullptr);
  EXPECT_EQ(scene->nbAddedObjects, 5);
  EXPECT_STREQ(added(4)->Name, "VOXELNAVMESH");
}

TEST_F(NavToolbox, HorizontalStateEightyEightTakesCellsHitFifteenTimesAtMost) {
  scale_model(world(1), {4, 2, 3});
  world(1)->Status = 88;
  VoxelNavReport r;
  CreateHorizontalVoxelNavMesh(*scene, 4, 0, &r);
  ASSERT_EQ(scene->nbWorldObjects, 5);
  // Inside cells are never hit, so they are all among the made ones.
  int64_t inner = int64_t(r.map.nx - 2) * (r.map.ny - 2) * (r.map.nz - 2);
  EXPECT_GE(int64_t(r.made.size()), inner);
}

TEST_F(NavToolbox, SelectedObjectsAreGatheredInTheSceneAxes) {
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[1] = 1;
  world(0)->Status = 0;  // turned inside out while gathered
  VoxelNavReport r;
  CreateVoxelNavMesh(*scene, 2, 0, &r);
  ASSERT_EQ(scene->nbWorldObjects, 5);
  for (int i = 0; i < 16; i++) EXPECT_EQ(r.frame.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
  check_against_cells(world(4), r);
}

// ---- population ----

void check_coverage(const PopulateReport& r) {
  std::vector<int> covered(r.occupied.size(), 0);
  for (const PopulateRun& run : r.runs)
    for (int t = 0; t < std::max(run.length, 1); t++) {
      int c[3] = {run.ix, run.iy, run.iz};
      c[run.axis - 1] += t;
      covered[(size_t(c[0]) * r.ny + size_t(c[1])) * r.nz + size_t(c[2])]++;
    }
  int left = 0;
  for (size_t i = 0; i < covered.size(); i++) {
    EXPECT_LE(covered[i], 1) << i;
    if (covered[i]) {
      EXPECT_TRUE(r.occupied[i]) << i;
    }
    if (r.occupied[i] && !covered[i]) left++;
  }
  EXPECT_EQ(left, r.cellsLeft);
}

TEST_F(NavToolbox, PopulationWithOneModelCoversEveryOccupiedCellOnce) {
  scale_model(world(1), {3, 2, 2});
  WorldObjectSelected[3] = 1;
  srand(5);
  PopulateReport r;
  CObject3D* model = faced_cube({0, 0, 0});
  CreatePopulateVoxel(*scene, model, nullptr, nullptr, nullptr, 2, &r);
  ASSERT_GT(scene->nbAddedObjects, 4);
  EXPECT_EQ(int(r.runs.size()), scene->nbAddedObjects - 4);
  EXPECT_EQ(WorldObjectSelected[3], 0);
  for (int i = 4; i < scene->nbAddedObjects; i++) {
    EXPECT_STREQ(added(i)->Name, "VOXELATE");
    EXPECT_EQ(WorldObjectSelected[i], 1);
  }
  EXPECT_EQ(TOGGLE_SELECTION, 1);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  check_coverage(r);
  EXPECT_EQ(r.cellsLeft, 0);  // step 0 (one cell) always fits
  DisposeObject(model);
}

TEST_F(NavToolbox, PopulationLeavesACellWhereNoStepFits) {
  // Model 2 (the only one of unit size) never comes with a length of 1: an
  // occupied cell with no occupied neighbour takes no piece.
  scale_model(world(1), {3, 2, 2});
  CObject3D* big = faced_cube({0, 0, 0});
  scale_model(big, {2, 2, 2});
  CObject3D* small = faced_cube({0, 0, 0});
  srand(3);
  PopulateReport r;
  CreatePopulateVoxel(*scene, big, big, small, nullptr, 2, &r);
  check_coverage(r);
  EXPECT_GT(r.cellsLeft, 0);
  srand(3);
  PopulateReport rs;
  TOGGLE_ADDED = 0;
  CreatePopulateVoxelScale(*scene, big, big, small, nullptr, 2, &rs);
  check_coverage(rs);
  // No m0: nothing happens, not even to the selection.
  WorldObjectSelected[2] = 1;
  TOGGLE_ADDED = 0;
  const int before = scene->nbAddedObjects;
  CreatePopulateVoxel(*scene, nullptr, big, small, nullptr, 2, nullptr);
  EXPECT_EQ(scene->nbAddedObjects, before);
  EXPECT_EQ(WorldObjectSelected[2], 1);
  DisposeObject(big);
  DisposeObject(small);
}

}  // namespace
