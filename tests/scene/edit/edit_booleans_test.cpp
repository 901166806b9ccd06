// The boolean and fracture commands and the toolbox behind them: union and
// difference volumes against CGAL's corefinement, the table changes of
// empty halves, the fracture's pieces (their volumes against the source's,
// the same pieces on one worker as on four), the refused lines and the
// stored counts, the transform words, the 3 x 3 column cut and the one-cut
// split of an added object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include <unistd.h>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_booleans.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "tests/mesh/bsp/admesh_exact.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/support.h"

namespace {


// The signed volume of an object's surface at its placement.
double volume(CObject3D* o) {
  if (!o) return 0;
  o->Calculate();
  return solids::Volume(o);
}

CObject3D* mesh_at(const solids::Soup& s, int status) {
  CObject3D* o = solids::ToMesh(s);
  o->Status = status;
  return o;
}

class BooleanScene : public edit_test::FacedScene {
 protected:
  // Slots 0 .. n-1 hold the given meshes; A = 0 current, B = 1 previous.
  void place(std::vector<CObject3D*> objects) {
    for (int i = 0; i < std::max(4, scene->nbWorldObjects); i++) solids::Release(world(i)), world(i) = nullptr;
    for (size_t i = 0; i < objects.size(); i++) world(int(i)) = objects[i];
    scene->nbWorldObjects = int(objects.size());
    scene->SelectedObject = 0;
    scene->PreviousSelectedObject = 1;
  }
  void TearDown() override {
    GHOST_MANIA = 1;
    FacedScene::TearDown();
  }
};

struct PeerCase {
  const char* name;
  solids::Soup a, b;
};

std::vector<PeerCase> peer_cases() {
  return {
      {"cube/cube", solids::Box({0, 0, 0}, {1, 1, 1}, 2), solids::Box({0.5f, 0.3f, 0.2f}, {1.5f, 1.4f, 1.3f}, 2)},
      {"cube/sphere", solids::Box({0, 0, 0}, {1, 1, 1}, 2), solids::Sphere({0.9f, 0.8f, 0.7f}, 0.6f, 10, 14)},
      {"sphere/sphere", solids::Sphere({0, 0, 0}, 1, 12, 16), solids::Sphere({0.8f, 0.3f, 0.1f}, 0.9f, 10, 14)},
      // Four sides shared, facing the same way.
      {"coplanar cubes", solids::Box({0, 0, 0}, {1, 1, 1}), solids::Box({0.5f, 0, 0}, {1.5f, 1, 1})},
  };
}

// The two objects' faces as one CGAL surface, the second turned inside
// out when asked.
bool closed_by_cgal(CObject3D* first, CObject3D* second, bool secondInverted) {
  if (!first || !second) return false;
  first->Calculate();
  second->Calculate();
  return cgal_peer::ClosedTogether({{first, false}, {second, secondInverted}});
}

// admesh's count of open facets in the two objects' calculated faces as
// one mesh, the second turned inside out when asked.
int admesh_open_facets(CObject3D* first, CObject3D* second, bool secondInverted) {
  first->Calculate();
  second->Calculate();
  return AdmeshExactOpenFacets({{first, false}, {second, secondInverted}});
}

TEST_F(BooleanScene, AddAndSubVolumesMatchCorefinement) {
  const bool admesh = std::system("command -v admesh > /dev/null") == 0;
  if (!admesh) QOR_SKIP_OR_FAIL("admesh is not installed");
  for (const PeerCase& c : peer_cases()) {
    SCOPED_TRACE(c.name);
    CObject3D* A = mesh_at(c.a, 2);
    CObject3D* B = mesh_at(c.b, 2);
    const cgal_peer::Soup ca = cgal_peer::FromObject(*A), cb = cgal_peer::FromObject(*B);
    const cgal_peer::Boolean cu = cgal_peer::Corefine(ca, cb, cgal_peer::Operation::Union, cgal_peer::Kernel::Exact);
    const cgal_peer::Boolean cd =
        cgal_peer::Corefine(ca, cb, cgal_peer::Operation::Difference, cgal_peer::Kernel::Exact);
    ASSERT_TRUE(cu.done);
    ASSERT_TRUE(cd.done);
    const double unionVol = cu.volume, diffVol = cd.volume;
    solids::Release(A);
    solids::Release(B);

    // Union: each solid keeps its part outside the other.
    place({mesh_at(c.a, 2), mesh_at(c.b, 2)});
    EXPECT_EQ(run("BOOLEAN ADD"), 1);
    ASSERT_EQ(scene->nbWorldObjects, 2);
    EXPECT_NEAR(volume(world(0)) + volume(world(1)), unionVol, 1e-4 * unionVol);
    EXPECT_TRUE(closed_by_cgal(world(0), world(1), false));
    EXPECT_EQ(admesh_open_facets(world(0), world(1), false), 0);
    // Difference: B is an EMPTY solid (status 0) carving A; A keeps its
    // part outside B, B its part inside A, whose surface faces into A.
    place({mesh_at(c.a, 2), mesh_at(c.b, 0)});
    EXPECT_EQ(run("BOOLEAN SUB"), 1);
    ASSERT_EQ(scene->nbWorldObjects, 2);
    EXPECT_NEAR(volume(world(0)) - volume(world(1)), diffVol, 1e-4 * diffVol);
    EXPECT_TRUE(closed_by_cgal(world(0), world(1), true));
    EXPECT_EQ(admesh_open_facets(world(0), world(1), true), 0);
  }
}

TEST_F(BooleanScene, LinesThatChangeNothing) {
  struct Case {
    const char* name;
    const char* line;
    int a, b, selection, added;
  };
  const Case cases[] = {
      {"A equals B", "BOOLEAN ADD", 1, 1, 0, 0},      {"B absent", "BOOLEAN ADD", 1, -1, 0, 0},
      {"B past the table", "BOOLEAN SUB", 1, 4, 0, 0}, {"multiple selection", "BOOLEAN ADD", 1, 0, 1, 0},
      {"added table", "BOOLEAN SUB", 1, 0, 0, 1},      {"other word", "BOOLEAN MUL", 1, 0, 0, 0},
      {"wazabool under selection", "WAZABOOL", 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CObject3D* before[4] = {world(0), world(1), world(2), world(3)};
    scene->SelectedObject = c.a;
    scene->PreviousSelectedObject = c.b;
    TOGGLE_SELECTION = c.selection;
    TOGGLE_ADDED = c.added;
    EXPECT_EQ(run(c.line), 1);
    TOGGLE_SELECTION = TOGGLE_ADDED = 0;
    EXPECT_EQ(scene->nbWorldObjects, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(world(i), before[i]);
  }
}

TEST_F(BooleanScene, EmptyHalfWithBLast) {
  // A lies inside B, and B is the last world object: A's union part is
  // empty, its slot goes and the last object (B's result) takes it.
  CObject3D* inner = mesh_at(solids::Box({0.3f, 0.3f, 0.3f}, {0.6f, 0.6f, 0.6f}), 2);
  CObject3D* outer = mesh_at(solids::Box({0, 0, 0}, {1, 1, 1}), 2);
  std::strcpy(inner->Name, "inner");
  std::strcpy(outer->Name, "outer");
  outer->nGroup = 7;
  place({inner, edit_test::faced_cube({5, 0, 0}), edit_test::faced_cube({9, 0, 0}), outer});
  CObject3D* keep1 = world(1);
  scene->PreviousSelectedObject = 3;
  EXPECT_EQ(run("BOOLEAN ADD"), 1);
  ASSERT_EQ(scene->nbWorldObjects, 3);
  ASSERT_NE(world(0), nullptr);
  EXPECT_STREQ(world(0)->Name, "outer");
  EXPECT_EQ(world(0)->nGroup, 7);
  EXPECT_NEAR(volume(world(0)), 1.0, 1e-4);
  EXPECT_EQ(world(1), keep1);
  EXPECT_EQ(world(3), nullptr);
  EXPECT_EQ(scene->PreviousSelectedObject, 2);  // clamped into the table
}

TEST_F(BooleanScene, DisjointOperandsAndGhosts) {
  for (int ghost : {1, 0}) {
    SCOPED_TRACE(ghost);
    GHOST_MANIA = ghost;
    place({mesh_at(solids::Box({0, 0, 0}, {1, 1, 1}), 2), mesh_at(solids::Box({3, 0, 0}, {4, 1, 1}), 2)});
    EXPECT_EQ(run("BOOLEAN ADD"), 1);
    // Apart, each union part is the whole operand.
    ASSERT_EQ(scene->nbWorldObjects, 2);
    EXPECT_NEAR(volume(world(0)), 1.0, 1e-4);
    EXPECT_NEAR(volume(world(1)), 1.0, 1e-4);
    EXPECT_EQ(world(0)->ObjBoolean != nullptr, ghost == 1);
    EXPECT_EQ(world(1)->ObjBoolean != nullptr, ghost == 1);
  }
  // Apart, the difference parts: A whole, B (inside A) nothing.
  place({mesh_at(solids::Box({0, 0, 0}, {1, 1, 1}), 2), mesh_at(solids::Box({3, 0, 0}, {4, 1, 1}), 0)});
  EXPECT_EQ(run("BOOLEAN SUB"), 1);
  ASSERT_EQ(scene->nbWorldObjects, 1);
  EXPECT_NEAR(volume(world(0)), 1.0, 1e-4);
}

TEST_F(BooleanScene, WazaBoolSplitsAAndKeepsB) {
  CObject3D* a = mesh_at(solids::Box({0, 0, 0}, {1, 1, 1}, 2), 2);
  std::strcpy(a->Name, "a");
  a->nGroup = 3;
  CObject3D* b = mesh_at(solids::Box({0.5f, 0.3f, 0.2f}, {1.5f, 1.4f, 1.3f}, 2), 2);
  place({a, b});
  EXPECT_EQ(run("WAZABOOL"), 1);
  ASSERT_EQ(scene->nbWorldObjects, 3);
  EXPECT_EQ(world(1), b);
  for (int i : {0, 2}) {
    EXPECT_STREQ(world(i)->Name, "a");
    EXPECT_EQ(world(i)->nGroup, 3);
  }
  // The two open parts of A's surface make up A's surface.
  EXPECT_NEAR(volume(world(0)) + volume(world(2)), 1.0, 1e-3);
}

TEST_F(BooleanScene, BoolSelectedAndSmallTools) {
  place({mesh_at(solids::Box({0, 0, 0}, {1, 1, 1}, 2), 2), mesh_at(solids::Box({0.5f, 0.3f, 0.2f}, {1.5f, 1.4f, 1.3f}), 2)});
  EXPECT_EQ(BoolSelected(scene.get(), 0, 1), nullptr);  // no selected face
  EXPECT_EQ(BoolSelected(scene.get(), 0, 9), nullptr);
  EXPECT_FALSE(DisjointObject(scene.get(), 0, 1));
  world(1)->Coo = CVector{10, 0, 0};
  EXPECT_TRUE(DisjointObject(scene.get(), 0, 1));
  CObject3D* s = Separate(world(0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nVertices, 3 * world(0)->nFaces);
  EXPECT_EQ(s->Faces[5].n0, 15);
  EXPECT_NEAR(volume(s), 1.0, 1e-5);
  solids::Release(s);
}

// ---- fracture ----

class FractureScene : public BooleanScene {
 protected:
  void TearDown() override {
    SimiliVoronoiIterations = 3;
    SimiliVoronoiPatch = SimiliVoronoiPatchBroke = -1;
    BrokenNBTH = -1;
    BooleanScene::TearDown();
  }
};

TEST_F(FractureScene, PiecesReplaceTheObjectAndKeepItsVolume) {
  CObject3D* cube = mesh_at(solids::Box({0, 0, 0}, {2, 1, 1}, 2), 2);
  std::strcpy(cube->Name, "rock");
  place({cube, edit_test::faced_cube({5, 0, 0}), edit_test::faced_cube({9, 0, 0})});
  CObject3D* last = world(2);
  EXPECT_EQ(run("BROKE 0 2"), 1);
  EXPECT_EQ(world(0), last);  // the last object took the slot
  const int pieces = scene->nbWorldObjects - 2;
  EXPECT_GE(pieces, 4);
  EXPECT_LE(pieces, 8);
  double sum = 0;
  for (int i = 2; i < scene->nbWorldObjects; i++) {
    EXPECT_STREQ(world(i)->Name, "rock");
    EXPECT_EQ(world(i)->Status, 2);
    EXPECT_EQ(WorldObjectSelected[i], 1);
    sum += volume(world(i));
  }
  EXPECT_NEAR(sum, 2.0, 1e-4 * 2);
  EXPECT_EQ(TOGGLE_SELECTION, 1);
  EXPECT_EQ(SimiliVoronoiIterations, 2);
}

// The pool levels give the same pieces on one worker as on four.
TEST_F(FractureScene, OneWorkerAndFourGiveThePieces) {
  std::vector<std::vector<float>> runs;
  for (int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    BrokenNBTH = workers;
    place({mesh_at(solids::Sphere({0, 0, 0}, 1, 8, 12), 2)});
    SimiliVoronoiIterations = 3;
    fnSimiliVoronoi(scene.get(), 0);
    std::vector<float> v;
    for (int i = 0; i < scene->nbWorldObjects; i++) {
      CObject3D* p = world(i);
      v.push_back(float(p->nFaces));
      v.push_back(p->Coo.x), v.push_back(p->Coo.y), v.push_back(p->Coo.z);
    }
    EXPECT_GE(scene->nbWorldObjects, 8);
    // A piece whose cut fails goes on whole. The curved pieces' seams lose
    // a few ten-thousandths of the volume (0.07% here), the box none.
    CObject3D* whole = mesh_at(solids::Sphere({0, 0, 0}, 1, 8, 12), 2);
    const double source = volume(whole);
    solids::Release(whole);
    double sum = 0;
    for (int i = 0; i < scene->nbWorldObjects; i++) sum += volume(world(i));
    EXPECT_NEAR(sum, source, 1e-3 * source);
    runs.push_back(v);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// A tilted bar away from the origin: its pieces fill the bar's own place.
TEST_F(FractureScene, PiecesStayWhereTheObjectWas) {
  CObject3D* bar = mesh_at(solids::Box({-2, -0.3f, -0.4f}, {2, 0.3f, 0.4f}), 2);
  const float c = std::cos(0.5f), sn = std::sin(0.5f);
  for (int v = 0; v < bar->nVertices; v++) {
    CVector& p = bar->Vertices[v].Stok;
    p = CVector{c * p.x - sn * p.y, sn * p.x + c * p.y, p.z};
  }
  bar->CalculateNormals(-1);
  bar->Coo = CVector{5, 2, -1};
  bar->Rot = CVector{0, 30, 0};
  const std::vector<CVector> corners = edit_test::placed(bar);
  place({bar});
  SimiliVoronoiIterations = 1;
  fnSimiliVoronoi(scene.get(), 0);
  ASSERT_GE(scene->nbWorldObjects, 3);
  CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f}, wlo = lo, whi = hi;
  for (const CVector& p : corners)
    wlo = CVector{std::min(wlo.x, p.x), std::min(wlo.y, p.y), std::min(wlo.z, p.z)},
    whi = CVector{std::max(whi.x, p.x), std::max(whi.y, p.y), std::max(whi.z, p.z)};
  for (int i = 0; i < scene->nbWorldObjects; i++)
    for (const CVector& p : edit_test::placed(world(i)))
      lo = CVector{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)},
      hi = CVector{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  edit_test::expect_near(lo, wlo, 1e-3f, "lowest corner");
  edit_test::expect_near(hi, whi, 1e-3f, "highest corner");
}

TEST_F(FractureScene, StoredCountsAndRefusedLines) {
  TOGGLE_ADDED = 1;
  // Counts are stored as read; one above the fracture's ten levels is
  // refused and leaves the stored count.
  const std::pair<const char*, int> counts[] = {{"BROKEN -1", -1}, {"BROKEN 0", 0}, {"BROKEN 10", 10},
                                                {"BROKEN 11", 10}, {"BROKEN 99999999999", 10}, {"BROKEN", 0}};
  for (auto [line, stored] : counts) {
    SCOPED_TRACE(line);
    EXPECT_EQ(run(line), 0);
    EXPECT_EQ(SimiliVoronoiIterations, stored);
  }
  EXPECT_EQ(scene->nbWorldObjects, 4);
  EXPECT_EQ(run("BROKE 0 2"), 0);
  TOGGLE_ADDED = 0;
  world(2)->Status = 0;
  SimiliVoronoiIterations = 3;
  for (const char* line : {"BROKE", "BROKE 9 1", "BROKE -1 1", "BROKE 4 1", "BROKE 1", "BROKE x 1", "BROKE 2 1",
                           "BROKEDOWN 7 1", "BROKEPATCH 1 0", "BROKEPATCH 9 0 1", "BROKE 0 11",
                           "BROKEDOWN 0 99999999999", "BROKEPATCH 0 1 11"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(run(line), 0);
    EXPECT_EQ(scene->nbWorldObjects, 4);
    EXPECT_EQ(SimiliVoronoiIterations, 3);
    EXPECT_EQ(SimiliVoronoiPatchBroke, -1);
  }
  // Nothing current and no selection: BROKEN takes nothing.
  scene->SelectedObject = 2;
  EXPECT_EQ(run("BROKEN 1"), 0);
  EXPECT_EQ(scene->nbWorldObjects, 4);
  // A count above ten breaks nothing, the current object included.
  scene->SelectedObject = 1;
  EXPECT_EQ(run("BROKEN 11"), 0);
  EXPECT_EQ(scene->nbWorldObjects, 4);
  EXPECT_EQ(SimiliVoronoiIterations, 1);
}

TEST_F(FractureScene, NegativeCountGivesTheObjectBackWhole) {
  for (auto [line, count] : {std::pair<const char*, int>{"BROKE 1 -1", -1}, {"BROKE 1 -5", -5}}) {
    SCOPED_TRACE(line);
    CObject3D* kept = world(3);
    EXPECT_EQ(run(line), 1);
    ASSERT_EQ(scene->nbWorldObjects, 4);
    EXPECT_EQ(world(1), kept);  // the last object took the slot, the piece came last
    EXPECT_EQ(SimiliVoronoiIterations, count);
    EXPECT_NEAR(std::fabs(volume(world(3))), 1.0, 1e-4);
    EXPECT_EQ(WorldObjectSelected[3], 1);
  }
}

TEST_F(FractureScene, BrokenOverTheSelection) {
  world(1)->Status = 0;
  WorldObjectSelected[1] = WorldObjectSelected[3] = 1;
  TOGGLE_SELECTION = 1;
  CObject3D* kept = world(1);
  EXPECT_EQ(run("BROKEN 0"), 1);
  // Only object 3 broke (into 2 pieces at count 0); object 1 stays.
  EXPECT_EQ(scene->nbWorldObjects, 5);
  EXPECT_EQ(world(1), kept);
  int selected = 0;
  for (int i = 0; i < scene->nbWorldObjects; i++) selected += WorldObjectSelected[i] == 1;
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(TOGGLE_SELECTION, 1);
}

TEST_F(FractureScene, LowerCutsAndPatchPlacement) {
  place({mesh_at(solids::Box({0, 0, 0}, {1, 1, 1}, 2), 2), mesh_at(solids::Box({5, 0, 0}, {6, 1, 1}, 2), 2)});
  EXPECT_EQ(run("BROKEDOWN 0 1"), 1);
  double sum = 0;
  for (int i = 1; i < scene->nbWorldObjects; i++) sum += volume(world(i));
  EXPECT_NEAR(sum, 1.0, 1e-4);
  // Patch mode: the pieces of object 0 are placed on faces of object 1.
  place({mesh_at(solids::Box({0, 0, 0}, {1, 1, 1}, 2), 2), mesh_at(solids::Box({5, 0, 0}, {6, 1, 1}, 2), 2)});
  EXPECT_EQ(run("BROKEPATCH 0 1 0"), 1);
  EXPECT_EQ(SimiliVoronoiPatch, -1);
  EXPECT_EQ(SimiliVoronoiPatchBroke, -1);
  ASSERT_EQ(scene->nbWorldObjects, 3);
  for (int i = 1; i < 3; i++) {
    EXPECT_GE(world(i)->Coo.x, 5 - 1e-4f);
    EXPECT_LE(world(i)->Coo.x, 6 + 1e-4f);
  }
}

TEST_F(FractureScene, AddedSplit) {
  for (auto [y, halves] : {std::pair<float, int>{3.5f, 2}, {10.0f, 1}}) {
    SCOPED_TRACE(halves);
    const int before = scene->nbAddedObjects;
    CObject3D* source = added(1);
    AddedSimiliVoronoi(scene.get(), 1, CVector{0.5f, y, 0.5f}, CVector{0, 1, 0}, 1.0f);
    EXPECT_EQ(scene->nbAddedObjects, before + halves);
    EXPECT_EQ(added(1), source);
    double sum = 0;
    for (int i = before; i < scene->nbAddedObjects; i++) sum += volume(added(i));
    EXPECT_NEAR(std::fabs(sum), 1.0, 1e-3);
  }
  const int before = scene->nbAddedObjects;
  AddedSimiliVoronoi(scene.get(), 99, CVector{0, 0, 0}, CVector{0, 1, 0}, 1.0f);
  EXPECT_EQ(scene->nbAddedObjects, before);
}

// ---- transforms, column cut, duplicate faces ----

TEST_F(BooleanScene, TransformWords) {
  const CVector rot = world(1)->Rot;
  EXPECT_EQ(run("ROT W 45"), 1);
  EXPECT_EQ(run("ROT Y"), 1);
  EXPECT_FLOAT_EQ(world(1)->Rot.y, rot.y);
  EXPECT_EQ(run("ROT Y 45"), 1);
  EXPECT_NE(world(1)->Rot.y, rot.y);
  // FLIP reads the first character: ZX mirrors along z only.
  CObject3D* o = world(2);
  scene->SelectedObject = 2;
  const std::vector<CVector> was = edit_test::placed(o);
  EXPECT_EQ(run("FLIP ZX"), 1);
  const std::vector<CVector> now = edit_test::placed(world(2));
  float zspan0 = 0, zspan1 = 0, xspan0 = 0, xspan1 = 0;
  for (size_t i = 0; i < was.size(); i++) {
    zspan0 += was[i].z, zspan1 += now[i].z, xspan0 += was[i].x, xspan1 += now[i].x;
  }
  EXPECT_NEAR(xspan0, xspan1, 1e-3f);
  EXPECT_GT(std::fabs(zspan0 - zspan1), 1.0f);
  EXPECT_EQ(run("FLIP Q"), 1);
  EXPECT_EQ(run("SCALE MUL nan"), 0);
  EXPECT_EQ(edit_test::placed(world(2))[7].x, now[7].x);
  EXPECT_EQ(run("SCALE MUL 2"), 1);
  EXPECT_NE(edit_test::placed(world(2))[7].x, now[7].x);
}

TEST_F(BooleanScene, ColumnCutAndDuplicateFaces) {
  CObject3D* box = solids::ToMesh(solids::Box({-1.5f, 0, -1.5f}, {1.5f, 1, 1.5f}, 3));
  box->Status = 2;
  const int before = Scene.nbAddedObjects;
  Cutting3x3VerticalPlanes(box, 0, 0, 3, 3, 0.5f);
  ASSERT_EQ(Scene.nbAddedObjects, before + 9);
  for (int i = before; i < Scene.nbAddedObjects; i++) {
    CObject3D* c = Scene.AddedObjects[i];
    EXPECT_EQ(c->Status, 2);
    EXPECT_FLOAT_EQ(c->Coo.y, -0.5f);
    float xmin = 1e9f, xmax = -1e9f;
    for (int v = 0; v < c->nVertices; v++) xmin = std::min(xmin, c->Vertices[v].Stok.x), xmax = std::max(xmax, c->Vertices[v].Stok.x);
    EXPECT_NEAR(xmax - xmin, 1.0f, 1e-4f);  // a third of the width
    solids::Release(c);
    Scene.AddedObjects[i] = nullptr;
  }
  Scene.nbAddedObjects = before;
  // A box without depth cannot be scaled to the target: no cut.
  for (int v = 0; v < box->nVertices; v++) box->Vertices[v].Stok.z = 0;
  Cutting3x3VerticalPlanes(box, 0, 0, 3, 3, 0);
  EXPECT_EQ(Scene.nbAddedObjects, before);
  solids::Release(box);

  // Duplicate faces of the current object go; it is replaced and marked.
  CObject3D* o = world(1);
  CObject3D* doubled = new CObject3D();
  doubled->Init(o->nVertices, o->nFaces * 2);
  for (int v = 0; v < o->nVertices; v++) doubled->Vertices[v] = o->Vertices[v];
  for (int f = 0; f < 2 * o->nFaces; f++) doubled->Faces[f] = o->Faces[f % o->nFaces];
  doubled->SetFaces();
  solids::Release(o);
  world(1) = doubled;
  EraseBuggyFaces(*scene);
  EXPECT_NE(world(1), doubled);
  EXPECT_EQ(world(1)->nFaces, 12);
}

}  // namespace
