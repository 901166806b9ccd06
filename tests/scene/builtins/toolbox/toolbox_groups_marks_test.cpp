// Group pivots and spreading, skeleton marks, selection boxes in the
// scene's tables and attribute lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "animation/tree.h"
#include "tests/scene/edit/edit_scene.h"
#include "foundation/log.h"
#include "mesh/toolbox/medial_axis.h"
#include "scene/builtins/toolbox/toolbox_groups.h"
#include "scene/builtins/toolbox/toolbox_marks.h"
#include "tests/support/peer_server.h"
#include "tests/mesh/toolbox/medial_fixtures.h"
#include "tests/support/support.h"

namespace toolbox_groups_marks_test {
namespace {

using edit_test::expect_near;
using edit_test::FacedScene;
using edit_test::placed;

using ToolboxGroupPivots = FacedScene;

TEST_F(ToolboxGroupPivots, ReferencePointsOfOneObjectKeepItsVertices) {
  struct Case {
    void (*op)(QOR&);
    CVector R;
    const char* what;
  } cases[] = {
      {[](QOR& s) { CenterGroupObjects(s, false); }, {3.5f, 0.5f, 0.5f}, "barycentre"},
      {BoundCenterGroupObjects, {3.5f, 0.5f, 0.5f}, "box centre"},
      {GroundGroupObjects, {3.5f, 1.0f, 0.5f}, "largest-y face"},
      {UpperGroupObjects, {3.5f, 0.0f, 0.5f}, "smallest-y face"},
  };
  for (const Case& c : cases) {
    if (&c != &cases[0]) TearDown(), SetUp();
    WorldObjectSelected[1] = 1;
    const std::vector<CVector> before = placed(world(1));
    c.op(*scene);
    expect_near(world(1)->Coo, c.R, 1e-5f, c.what);
    const std::vector<CVector> after = placed(world(1));
    for (size_t k = 0; k < before.size(); k++) expect_near(after[k], before[k], 1e-5f, c.what);
    expect_near(world(0)->Coo, {0, 0, 0}, 0, "unselected objects stay");
  }
}

TEST_F(ToolboxGroupPivots, RotatedGroupCarriesItsRotationIntoTheVertices) {
  world(1)->Rot = {20, 35, -50};
  world(2)->Rot = {0, 90, 0};
  WorldObjectSelected[1] = WorldObjectSelected[2] = 1;
  const std::vector<CVector> b1 = placed(world(1)), b2 = placed(world(2));
  CVector sum{0, 0, 0};
  for (const auto& p : b1) sum += p;
  for (const auto& p : b2) sum += p;
  CenterGroupObjects(*scene, false);
  expect_near(world(1)->Coo, sum * (1.0f / 16), 1e-5f, "one pivot for the group");
  expect_near(world(2)->Coo, world(1)->Coo, 0, "the same pivot");
  expect_near(world(1)->Rot, {0, 0, 0}, 0, "no rotation");
  const std::vector<CVector> a1 = placed(world(1)), a2 = placed(world(2));
  for (size_t k = 0; k < 8; k++) expect_near(a1[k], b1[k], 1e-5f, "world positions kept");
  for (size_t k = 0; k < 8; k++) expect_near(a2[k], b2[k], 1e-5f, "world positions kept");
  // With Shift the current object's position is the pivot.
  world(3)->Coo = {7, 1, 2};
  scene->SelectedObject = 3;
  WorldObjectSelected[3] = 1;
  CenterGroupObjects(*scene, true);
  expect_near(world(1)->Coo, {7, 1, 2}, 0, "current object's position");
}

// numpy's world positions of the objects' vertices: each vertex (a row)
// times X(rx) Y(ry) Z(rz) of its object's rotation in degrees, plus its
// position; then the barycentre and the box centre of them all.
std::vector<CVector> NumpyWorld(const std::vector<CObject3D*>& objects, CVector& mean, CVector& middle) {
  std::ostringstream in;
  in.precision(9);
  for (CObject3D* o : objects) {
    in << o->nVertices << ' ' << o->Rot.x << ' ' << o->Rot.y << ' ' << o->Rot.z << ' ' << o->Coo.x << ' ' << o->Coo.y
       << ' ' << o->Coo.z << '\n';
    for (int i = 0; i < o->nVertices; i++)
      in << o->Vertices[i].Stok.x << ' ' << o->Vertices[i].Stok.y << ' ' << o->Vertices[i].Stok.z << '\n';
  }
  const std::string path = testing::TempDir() + "pivots_" + std::to_string(getpid()) + ".txt";
  std::ofstream(path) << in.str();
  // Through the process's one session of such programs: numpy imported once.
  const std::string out = qor_peer::RunCode(
      "\n"
      "import sys, numpy as np\n"
      "t = sys.stdin.read().split(); k = 0; W = []\n"
      "while k < len(t):\n"
      "    n = int(t[k]); rx, ry, rz, cx, cy, cz = map(float, t[k + 1:k + 7]); k += 7\n"
      "    P = np.array(t[k:k + 3 * n], dtype=float).reshape(n, 3); k += 3 * n\n"
      "    a, b, c = np.deg2rad([rx, ry, rz])\n"
      "    X = np.array([[1, 0, 0], [0, np.cos(a), -np.sin(a)], [0, np.sin(a), np.cos(a)]])\n"
      "    Y = np.array([[np.cos(b), 0, np.sin(b)], [0, 1, 0], [-np.sin(b), 0, np.cos(b)]])\n"
      "    Z = np.array([[np.cos(c), -np.sin(c), 0], [np.sin(c), np.cos(c), 0], [0, 0, 1]])\n"
      "    W.append(P @ X @ Y @ Z + [cx, cy, cz])\n"
      "W = np.vstack(W)\n"
      "for r in np.vstack([W, W.mean(0), (W.min(0) + W.max(0)) / 2]): print('%.9g %.9g %.9g' % tuple(r))\n",
      "", path).out;
  std::remove(path.c_str());
  std::istringstream rows(out);
  std::vector<CVector> world;
  CVector v;
  while (rows >> v.x >> v.y >> v.z) world.push_back(v);
  if (world.size() < 2) return {};
  middle = world.back(), world.pop_back();
  mean = world.back(), world.pop_back();
  return world;
}

TEST_F(ToolboxGroupPivots, TurnedGroupKeepsNumpysWorldPositions) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  struct Case {
    void (*op)(QOR&);
    const char* what;
    int pivot;  // 0 numpy's barycentre, 1 its box centre, 2 a closed form
  } cases[] = {
      {[](QOR& s) { CenterGroupObjects(s, false); }, "barycentre", 0},
      {BoundCenterGroupObjects, "box centre", 1},
      {GroundGroupObjects, "largest-y face", 2},
      {UpperGroupObjects, "smallest-y face", 2},
  };
  for (const Case& c : cases) {
    if (&c != &cases[0]) TearDown(), SetUp();
    world(1)->Rot = {20, 35, -50};
    world(2)->Rot = {0, 90, 0};
    world(3)->Rot = {-70, 10, 125};
    world(3)->Coo = {9, -2, 4};
    WorldObjectSelected[1] = WorldObjectSelected[2] = WorldObjectSelected[3] = 1;
    CVector mean, middle;
    const std::vector<CVector> ref = NumpyWorld({world(1), world(2), world(3)}, mean, middle);
    ASSERT_EQ(ref.size(), 24u) << c.what << ": numpy gave no positions";
    c.op(*scene);
    size_t k = 0;
    for (int w : {1, 2, 3}) {
      expect_near(world(w)->Rot, {0, 0, 0}, 0, c.what);
      for (const CVector& p : placed(world(w))) expect_near(p, ref[k++], 1e-5f, c.what);
    }
    if (c.pivot == 0) expect_near(world(1)->Coo, mean, 1e-5f, c.what);
    if (c.pivot == 1) expect_near(world(1)->Coo, middle, 1e-5f, c.what);
    expect_near(world(3)->Coo, world(1)->Coo, 0, "one pivot for the group");
  }
}

TEST_F(ToolboxGroupPivots, BonesStayInPlaceWithTheBarycentre) {
  CTree* tree = new CTree();
  CNode* root = new CNode(nullptr, 0);
  CNode* child = new CNode(root, 1);
  child->parent = root;
  root->Add(child);
  root->SetPivot(0, 0, 0);
  child->SetPivot(1, 2, 3);
  tree->root = root;
  scene->WorldTrees[1] = tree;
  WorldObjectSelected[1] = 1;
  CenterGroupObjects(*scene, false);
  // The object moved from (3, 0, 0) to (3.5, 0.5, 0.5): its bones go the
  // other way by as much.
  expect_near(root->pivot, {-0.5f, -0.5f, -0.5f}, 1e-6f, "root");
  expect_near(child->pivot, {0.5f, 1.5f, 2.5f}, 1e-6f, "child");
  BoundCenterGroupObjects(*scene);
  expect_near(child->pivot, {0.5f, 1.5f, 2.5f}, 0, "the other pivots leave bones alone");
  scene->WorldTrees[1] = nullptr;
  delete tree;
}

TEST_F(ToolboxGroupPivots, ObjectsWithoutVertices) {
  CObject3D* empty = new CObject3D;
  empty->Coo = {1, 2, 3};
  world(0)->Free();
  delete world(0);
  world(0) = empty;
  WorldObjectSelected[0] = WorldObjectSelected[1] = 1;
  BoundCenterGroupObjects(*scene);
  expect_near(empty->Coo, {3.5f, 0.5f, 0.5f}, 1e-5f, "an empty object takes the common pivot");
  WorldObjectSelected[1] = 0;
  empty->Coo = {1, 2, 3};
  CenterGroupObjects(*scene, false);
  expect_near(empty->Coo, {1, 2, 3}, 0, "no vertex: the barycentre changes nothing");
  struct Case {
    void (*op)(QOR&);
    CVector R;
  } cases[] = {{BoundCenterGroupObjects, {0, 0, 0}}, {GroundGroupObjects, {0, -10000000, 0}}, {UpperGroupObjects, {0, 10000000, 0}}};
  for (const Case& c : cases) {
    c.op(*scene);
    expect_near(empty->Coo, c.R, 0, "the start values");
  }
}

TEST_F(ToolboxGroupPivots, SpreadingAboutTheCentroid) {
  WorldObjectSelected[1] = WorldObjectSelected[3] = 1;
  ScaleWorldCoo(scene.get(), 1);
  expect_near(world(1)->Coo, {3, 0, 0}, 0, "factor 1");
  expect_near(world(3)->Coo, {9, 0, 0}, 0, "factor 1");
  ScaleWorldCoo(scene.get(), 0);
  expect_near(world(1)->Coo, {6, 0, 0}, 0, "factor 0: the centroid");
  expect_near(world(3)->Coo, {6, 0, 0}, 0, "factor 0: the centroid");
  expect_near(world(2)->Coo, {6, 0, 0}, 0, "unselected");
  ScaleAddedCoo(scene.get(), 2);
  expect_near(added(1)->Coo, {0, 0, 0}, 0, "added table about (0, 6, 0)");
  expect_near(added(3)->Coo, {0, 12, 0}, 0, "added table");
  expect_near(added(1)->Vertices[0].Stok, {0, 0, 0}, 0, "vertices untouched");
}

// ---- skeleton marks ----

using ToolboxMedialMarks = FacedScene;

TEST_F(ToolboxMedialMarks, PointersForTheLongerFlipSegmentsUpToTheTable) {
  CObject3D* tube = medial_test::Tube(9, 10, 1.0f, 3.0f);
  tube->Coo = {0, 5, 0};
  const int n = ObjectMedialAxis(*scene, tube, 1, false);
  ASSERT_GT(n, 0);
  const float T = MedialFlipThreshold();
  int want = 0;
  for (int i = 0; i < n; i++) want += (SegmentsMedialAxis[i].B - SegmentsMedialAxis[i].A).Norme() * 0.5f > T;
  ASSERT_EQ(scene->nbAddedObjects, 4 + want);
  for (int i = 4; i < scene->nbAddedObjects; i++) {
    EXPECT_STREQ(added(i)->Name, "POINTER");
    EXPECT_EQ(added(i)->Status, 2);
    EXPECT_NEAR(added(i)->Coo.y, 5, 1.0f + 1e-4f);
  }
  // One free slot left: one mark, the segments still counted.
  for (int i = 4; i < scene->nbAddedObjects; i++) added(i)->Free(), delete added(i), added(i) = nullptr;
  scene->nbAddedObjects = QOR_MAX_OBJECTS - 1;
  EXPECT_EQ(ObjectMedialAxis(*scene, tube, 1, false), n);
  EXPECT_EQ(scene->nbAddedObjects, QOR_MAX_OBJECTS);
  EXPECT_STREQ(added(QOR_MAX_OBJECTS - 1)->Name, "POINTER");
  medial_test::Dispose(tube);
}

TEST_F(ToolboxMedialMarks, PointerAndNodePairsForTheRemovals) {
  CObject3D* tube = medial_test::Tube(7, 8, 1.0f, 2.0f);
  const int n = ObjectMedialAxis2(*scene, tube, 1, true, false);
  ASSERT_GT(n, 0);
  const int marks = scene->nbAddedObjects - 4;
  ASSERT_GT(marks, 0);
  ASSERT_EQ(marks % 2, 0);
  for (int i = 4; i < scene->nbAddedObjects; i += 2) {
    EXPECT_STREQ(added(i)->Name, "POINTER");
    EXPECT_STREQ(added(i + 1)->Name, "NODE");
    const float v = added(i + 1)->Vertices[0].Map.y;
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 1);
  }
  medial_test::Dispose(tube);
}

// ---- selection boxes ----

using ToolboxSceneBoxes = FacedScene;

TEST_F(ToolboxSceneBoxes, ShiftBoxGoesToTheWorldTableUnlessItIsFull) {
  CObject3D* o = world(1);
  o->Vertices[0].Fixed = o->Vertices[7].Fixed = 1;
  PastaBox(*scene, o, SelectionBoxKind::Axis, true);
  ASSERT_EQ(scene->nbWorldObjects, 5);
  EXPECT_EQ(world(4)->nFaces, 12);
  EXPECT_EQ(o->nFaces, 12) << "the mesh stays";
  EXPECT_EQ(scene->SelectedObject, 1);
  scene->nbWorldObjects = QOR_MAX_OBJECTS;
  PastaBox(*scene, o, SelectionBoxKind::Oriented, true);
  EXPECT_EQ(scene->nbWorldObjects, QOR_MAX_OBJECTS) << "a full table makes no box";
  scene->nbWorldObjects = 5;
  // Face mode from the scene: face 0 replaced by a box; the world object
  // has a state, so the box is seen from inside.
  scene->FaceSelectionMode = 1;
  o->Faces[0].tag2 = 1;
  PastaBox(*scene, o, SelectionBoxKind::Horizontal, false);
  EXPECT_EQ(o->nFaces, 11 + 12);
  EXPECT_EQ(scene->nbWorldObjects, 5);
}

TEST_F(ToolboxSceneBoxes, CloudBoxToTheAddedTable) {
  CObject3D* cloud = edit_test::corners({0, 0, 0});
  cloud->Vertices[1].Fixed = cloud->Vertices[3].Fixed = 1;
  PCPastaBox(*scene, cloud);
  ASSERT_EQ(scene->nbAddedObjects, 5);
  expect_near(added(4)->Coo, {1, 0.5f, 0}, 0, "box centre");
  EXPECT_EQ(cloud->nVertices, 6);
  scene->nbAddedObjects = QOR_MAX_OBJECTS;
  cloud->Vertices[0].Fixed = 1;
  PCPastaBox(*scene, cloud);
  EXPECT_EQ(cloud->nVertices, 6) << "full table: the cloud stays";
  scene->nbAddedObjects = 5;
  cloud->Free();
  delete cloud;
}

// ---- attribute lines ----

std::string g_logged;
void keep_log(const char*, qor::LogLevel, const char* text) { g_logged += text; }

using ToolboxAttributeLines = FacedScene;

TEST_F(ToolboxAttributeLines, LineAddedOnceAndLongTextsLeftAlone) {
  for (int i = 0; i < 4; i++) added(i)->Faces[0].nT = i == 3 ? 5 : 2;
  added(1)->AnimString = static_cast<char*>(std::calloc(1, 5));
  std::memcpy(added(1)->AnimString, "SPIN", 5);
  const std::string big(4090, 'x');
  added(2)->AnimString = strdup(big.c_str());
  g_logged.clear();
  qor::ScopedLogSink sink(keep_log);
  AddStr2AnimScript(*scene, 2, "GLOW");
  AddStr2AnimScript(*scene, 2, "GLOW");
  EXPECT_STREQ(added(0)->AnimString, "GLOW");
  EXPECT_STREQ(added(1)->AnimString, "SPIN\r\nGLOW");
  EXPECT_EQ(std::string(added(2)->AnimString), big) << "4,090 + 2 + 4 characters would not fit";
  EXPECT_EQ(added(3)->AnimString, nullptr) << "another texture";
  EXPECT_NE(g_logged.find("not added"), std::string::npos);
  // Exactly 4,095 characters fit.
  std::free(added(2)->AnimString);
  added(2)->AnimString = strdup(std::string(4089, 'y').c_str());
  AddStr2AnimScript(*scene, 2, "GLOW");
  EXPECT_EQ(std::strlen(added(2)->AnimString), 4095u);
  // An object without faces is never changed.
  added(3)->nFaces = 0;
  AddStr2AnimScript(*scene, 5, "GLOW");
  EXPECT_EQ(added(3)->AnimString, nullptr);
  added(3)->nFaces = 12;
}

}  // namespace
}  // namespace toolbox_groups_marks_test
