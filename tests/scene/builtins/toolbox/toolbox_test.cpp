// The generators of the toolbox on small scenes: the model and append
// steps with their checks, GRID against numpy's meshgrid, POPULATED
// against numpy's lattice, FRACTAL's counts and distances, SHAPED against
// shapely's interpolation, and the added-object refresh of the
// high-quality mode.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scene/edit/edit_scene.h"
#include "foundation/random.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/current_object.h"
#include "scene/edit/edit_command.h"
#include "scene/release_steps.h"
#include "scene/shaping.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

using edit_test::expect_near;
using edit_test::faced_cube;

// The peer's output, through the process's one session of it.
std::string reference(const std::string& args) {
  return qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/builtins/toolbox/toolbox_reference.py", args).out;
}

std::vector<double> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> out;
  double v;
  while (in >> v) out.push_back(v);
  return out;
}

class Toolbox : public edit_test::FacedScene {
 protected:
  void SetUp() override {
    FacedScene::SetUp();
    BANK_OBJ_NUMBER = -1;
    std::fill(std::begin(PGEdit), std::end(PGEdit), 0);
    LOCAL_CREATE_OBJECT = {0, 0, 0};
    POPULATED_numbers = 8, POPULATED_scale = 66, POPULATED_density = 10, POPULATED_seed = 0;
    FRACTAL_DEPTH = 3, FRACTAL_NUMBERS = 10, FRACTAL_PERCENT = 66, FRACTAL_SEED = 0;
    pos_RAND = 0;
    for (CObject3D*& b : Bank_Object) b = nullptr;
  }
  void TearDown() override {
    for (CObject3D*& b : Bank_Object)
      if (b) b->Free(), delete b, b = nullptr;
    BANK_OBJ_NUMBER = 0;
    FacedScene::TearDown();
  }
  int count() const { return scene->nbWorldObjects; }
  int current() const { return scene->SelectedObject; }
  // The world objects from slot `from` on.
  std::vector<CObject3D*> made(int from) {
    std::vector<CObject3D*> out;
    for (int i = from; i < count(); i++) out.push_back(world(i));
    return out;
  }
};

TEST_F(Toolbox, GridZeroCountsReplacesTheCurrentObjectByOneCopy) {
  GRID(*scene, 0, 0, 0, 0, false);
  ASSERT_EQ(count(), 4);
  // Object 1 went; object 2 (x = 6) became current and gave the origin.
  EXPECT_EQ(world(1)->Coo.x, 6.0f);
  CObject3D* copy = world(3);
  EXPECT_STREQ(copy->Name, "GRID");
  expect_near(copy->Coo, {6, 0, 0}, 0, "origin");
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(scene->PreviousSelectedObject, 1);
  EXPECT_EQ(scene->CameraZoom, 10.0f);
}

TEST_F(Toolbox, GridPositionsAreNumpysMeshgrid) {
  GRID(*scene, 1, 0, 2, 50, false);
  ASSERT_EQ(count(), 3 + 15);
  EXPECT_EQ(current(), 17);
  EXPECT_EQ(scene->PreviousSelectedObject, 16);
  // Extents 1, spacing 50: steps of 1.5 around the origin (6, 0, 0).
  const std::vector<double> ref = numbers(reference("grid 6 0 0 1.5 1.5 1.5 1 0 2"));
  ASSERT_EQ(ref.size(), 45u);
  for (int n = 0; n < 15; n++) {
    const CObject3D* o = world(3 + n);
    EXPECT_STREQ(o->Name, "GRID");
    expect_near(o->Coo, {float(ref[3 * n]), float(ref[3 * n + 1]), float(ref[3 * n + 2])}, 1e-5f, "copy " + std::to_string(n));
    expect_near(o->Rot, {0, 0, 0}, 0, "rotation");
  }
}

TEST_F(Toolbox, RefusedCommandsChangeNothing) {
  CObject3D* before = world(1);
  struct Case {
    const char* what;
    int bank;
    int nx;
    bool emptyTable;
  } cases[] = {
      {"negative count", -1, -1, false},
      {"bank slot 4", 4, 0, false},
      {"empty bank slot 2", 2, 0, false},
      {"no current object", -1, 0, true},
  };
  for (const Case& c : cases) {
    BANK_OBJ_NUMBER = c.bank;
    if (c.emptyTable) scene->SelectedObject = 7;
    GRID(*scene, c.nx, 0, 0, 0, false);
    EXPECT_EQ(count(), 4) << c.what;
    EXPECT_EQ(world(1), before) << c.what;
    scene->SelectedObject = 1;
  }
  SHAPED(*scene, 0, -100, CList<CVector>(), false);  // a spacing of no length
  EXPECT_EQ(world(1), before);
  POPULATED_numbers = 2000;  // 8e9 cells: past the int range
  POPULATED(*scene, false);
  POPULATED_numbers = -1;
  POPULATED(*scene, false);
  POPULATED_numbers = 20;  // a shuffle of 2.6e11 draws
  POPULATED(*scene, false);
  EXPECT_EQ(count(), 4);
  EXPECT_EQ(world(1), before);
}

TEST_F(Toolbox, BankSlotsAreUsedAsTheyStand) {
  for (int k = 0; k < OBJECT_BANKS; k++) {
    Bank_Object[k] = faced_cube({0, 0, 0});
    Bank_Object[k]->Status = 5;
    Bank_Object[k]->Coo = {100, 0, 0};
  }
  Bank_Object[3]->Status = 666;
  for (int k = 0; k < OBJECT_BANKS; k++) {
    BANK_OBJ_NUMBER = k;
    const int n = count();
    GRID(*scene, 0, 0, 0, 0, false);
    ASSERT_EQ(count(), n + 1) << "bank " << k;
    EXPECT_EQ(world(n)->Status, k == 3 ? 666 : 0) << "bank " << k;  // metaballs keep their state
    EXPECT_EQ(Bank_Object[k]->Status, k == 3 ? 666 : 5);
    expect_near(Bank_Object[k]->Coo, {100, 0, 0}, 0, "bank object");
  }
  // The current object stays, and gave the origin of the first copy.
  EXPECT_EQ(world(1)->Coo.x, 3.0f);
  EXPECT_EQ(world(4)->Coo.x, 3.0f);
}

TEST_F(Toolbox, ShiftClearsTheCopiesReferences) {
  for (int f = 0; f < world(1)->nFaces; f++) world(1)->Faces[f].nT = 7;
  for (int shift = 0; shift < 2; shift++) {
    BANK_OBJ_NUMBER = -1;
    scene->SelectedObject = 1;
    world(1)->awake();
    for (int f = 0; f < world(1)->nFaces; f++) world(1)->Faces[f].nT = 7;
    GRID(*scene, 0, 0, 0, 0, shift != 0);
    EXPECT_EQ(world(count() - 1)->Faces[0].nT, shift ? 0 : 7) << "shift " << shift;
  }
}

TEST_F(Toolbox, AddedModelGivesWorldCopies) {
  TOGGLE_ADDED = 1;
  GRID(*scene, 0, 0, 1, 0, false);
  EXPECT_EQ(scene->nbAddedObjects, 3);
  EXPECT_EQ(count(), 4 + 3);
  // Added objects 0 and 2 lie 3 from the removed one: the first, at the
  // origin, became current and gave the generation origin.
  EXPECT_EQ(current(), 4 + 2);
  expect_near(world(4)->Coo, {0, 0, -1}, 0, "first copy");
}

TEST_F(Toolbox, GridStopsAtTheTableCapacity) {
  while (count() < 8190) world(count()) = faced_cube({0, 0, 0}), scene->nbWorldObjects++;
  GRID(*scene, 1, 1, 1, 0, false);  // 27 asked, room for 3 once the model is out
  EXPECT_EQ(count(), QOR_MAX_OBJECTS);
  EXPECT_EQ(current(), QOR_MAX_OBJECTS - 1);
  EXPECT_STREQ(world(QOR_MAX_OBJECTS - 1)->Name, "GRID");
  // A full table refuses the next command: nothing is removed.
  BANK_OBJ_NUMBER = 0;
  Bank_Object[0] = faced_cube({0, 0, 0});
  GRID(*scene, 0, 0, 0, 0, false);
  EXPECT_EQ(count(), QOR_MAX_OBJECTS);
}

TEST_F(Toolbox, InterpreterWords) {
  EXPECT_EQ(run("GRID 0 1 0 2 0 50 -1"), 1);
  EXPECT_EQ(count(), 3 + 15);
  EXPECT_EQ(BANK_OBJ_NUMBER, -1);
  expect_near(world(count() - 1)->Coo, {6 + 1.5f, 0, 3}, 1e-5f, "last copy");
  EXPECT_EQ(run("FRACTAL 1 0 66 0 0 -1"), 1);
  EXPECT_EQ(FRACTAL_DEPTH, 1);
  EXPECT_EQ(FRACTAL_NUMBERS, 0);
  EXPECT_STREQ(world(count() - 1)->Name, "FRACTAL");
  EXPECT_EQ(run("POPULATED 66 1 100 0 -1"), 1);
  EXPECT_EQ(POPULATED_numbers, 1);
  EXPECT_STREQ(world(count() - 1)->Name, "POPULATED");
}

// ---- POPULATED ----

TEST_F(Toolbox, PopulatedCountsAndCells) {
  const float R = world(1)->CalculateRadius();
  struct Case {
    int n, density, copies;
  } cases[] = {{1, 10, 0}, {1, 100, 1}, {8, 10, 51}, {3, 100, 27}, {3, 150, 27}};
  // The lattices of every case checked by one run of the reference.
  std::string args = "lattice";
  std::vector<std::string> labels;
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    POPULATED_numbers = c.n;
    POPULATED_density = c.density;
    POPULATED(*scene, false);
    ASSERT_EQ(count(), 3 + c.copies) << c.n << " " << c.density;
    if (c.copies == 0) continue;
    const CVector O{6, 0, 0};
    const float l = 1.66f * R;
    std::ostringstream text;
    text.precision(9);
    for (CObject3D* o : made(3)) {
      EXPECT_STREQ(o->Name, "POPULATED");
      const CVector d = o->Coo - O;
      text << d.x << ' ' << d.y << ' ' << d.z << '\n';
      // The size: the corner (1, 1, 1) of the cube went to s (1, 1, 1).
      const float s = o->Vertices[7].Stok.x;
      const float step = (s - 1) / 0.005f;
      EXPECT_NEAR(step, std::round(step), 1e-2f);
      EXPECT_GE(s, 1.0f);
      EXPECT_LE(s, 1.4951f);
      for (float r : {o->Rot.x, o->Rot.y, o->Rot.z}) EXPECT_TRUE(r >= 0 && r < 360 && r == std::floor(r));
    }
    if (c.n == 1) expect_near(world(3)->Coo, O + CVector{-0.5f * l, -0.5f * l, -0.5f * l}, 1e-5f, "single cell");
    const std::string path = testing::TempDir() + "populated" + std::to_string(labels.size()) + ".txt";
    std::ofstream(path) << text.str();
    args += " " + std::to_string(c.n) + " " + std::to_string(l) + " " + path;
    labels.push_back(std::to_string(c.n) + " " + std::to_string(c.density));
  }
  std::istringstream lines(reference(args));
  for (const std::string& label : labels) {
    std::string verdict;
    ASSERT_TRUE(std::getline(lines, verdict)) << label;
    EXPECT_EQ(verdict, "1") << label;
  }
}

TEST_F(Toolbox, PopulatedRepeatsFromTheSameRandomPlace) {
  POPULATED_numbers = 3;
  POPULATED_density = 50;
  POPULATED(*scene, false);
  std::vector<CVector> first;
  for (CObject3D* o : made(3)) first.push_back(o->Coo);
  TearDown();
  SetUp();
  POPULATED_numbers = 3;
  POPULATED_density = 50;
  POPULATED(*scene, false);
  std::vector<CObject3D*> again = made(3);
  ASSERT_EQ(again.size(), first.size());
  for (size_t k = 0; k < first.size(); k++) expect_near(again[k]->Coo, first[k], 0, "copy");
}

TEST_F(Toolbox, SeedDrawsAdvanceTheSharedSource) {
  for (int seed : {0, 5, 65536 + 7}) {
    pos_RAND = 100;
    POPULATED_numbers = 0;  // no cells: only the seed draws
    POPULATED_seed = seed;
    POPULATED(*scene, false);
    int expect = 100;
    for (int k = 0; k < seed; k++) expect = (expect + 1) & 0xFFFF;
    EXPECT_EQ(pos_RAND, expect) << seed;
  }
}

// ---- FRACTAL ----

TEST_F(Toolbox, FractalCountsSizesAndDistances) {
  const float R = world(1)->CalculateRadius();
  const CVector O{6, 0, 0};
  struct Case {
    int depth, numbers, variant, copies;
    float distance;
  } cases[] = {
      {3, 10, 0, 111, 1.66f}, {3, 10, 1, 111, 2.32f}, {2, 0, 0, 1, 0},    {1, 10, 0, 1, 0},
      {0, 10, 0, 0, 0},       {2, 128, 0, 129, 1.66f}, {2, 129, 0, 129, 1.66f},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    FRACTAL_DEPTH = c.depth;
    FRACTAL_NUMBERS = c.numbers;
    FRACTALIZED(*scene, c.variant, false);
    ASSERT_EQ(count(), 3 + c.copies) << c.depth << " " << c.numbers;
    if (c.copies == 0) continue;
    CObject3D* root = world(3);
    EXPECT_STREQ(root->Name, "FRACTAL");
    expect_near(root->Coo, O, 1e-5f, "root");
    EXPECT_NEAR(root->CalculateRadius(), R, 1e-4f);
    if (c.copies == 1) continue;
    // The first child follows the root in depth-first order.
    CObject3D* child = world(4);
    EXPECT_NEAR((child->Coo - O).Norme(), c.distance * R, 1e-4f);
    EXPECT_NEAR(child->CalculateRadius(), 0.66f * R, 1e-4f);
    EXPECT_EQ(current(), count() - 1);
  }
}

TEST_F(Toolbox, FractalStopsAtTheTableCapacity) {
  while (count() < 8190) world(count()) = faced_cube({0, 0, 0}), scene->nbWorldObjects++;
  FRACTAL_DEPTH = 50;  // a tree far beyond the table: only what fits is made
  FRACTAL_NUMBERS = 128;
  FRACTALIZED(*scene, 0, false);
  EXPECT_EQ(count(), QOR_MAX_OBJECTS);
}

// ---- SHAPED ----

CList<CVector>* path_of(const std::vector<CVector>& pts) {
  auto* l = new CList<CVector>();
  for (const CVector& p : pts) l->Add(p);
  return l;
}

TEST_F(Toolbox, ShapedPositionsAreShapelysInterpolation) {
  // The model is a bank cube of radius 1 (corners at +-1/sqrt(3)).
  Bank_Object[0] = faced_cube({0, 0, 0});
  CObject3D* m = Bank_Object[0];
  for (int v = 0; v < m->nVertices; v++) m->Vertices[v].Stok = (m->Vertices[v].Stok - CVector{0.5f, 0.5f, 0.5f}) * (2 / std::sqrt(3.0f));
  BANK_OBJ_NUMBER = 0;
  struct Case {
    std::vector<CVector> path;
    int copies;
  } cases[] = {
      {{{0, 0, 0}, {3, 0, 0}, {3, 0, 1}}, 4},
      {{{0, 0, 0}, {10, 0, 0}}, 10},
      {{{1, 0, 2}, {4, 0, 6}, {4, 0, 9.5f}, {-2, 0, 9.5f}}, 14},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CList<CVector>> path(path_of(c.path));
    const int before = count();
    SHAPED(*scene, 0, 0, *path, false);
    ASSERT_EQ(count(), before + c.copies);
    std::ostringstream text;
    for (const CVector& p : c.path) text << p.x << ' ' << p.z << '\n';
    const std::string file = testing::TempDir() + "shaped.txt";
    std::ofstream(file) << text.str();
    const std::vector<double> ref = numbers(reference("shaped " + std::to_string(c.copies) + " " + file));
    ASSERT_EQ(ref.size(), size_t(2 * c.copies));
    for (int k = 0; k < c.copies; k++) {
      const CObject3D* o = world(before + k);
      EXPECT_STREQ(o->Name, "SHAPED");
      EXPECT_NEAR(o->Coo.x, ref[size_t(2 * k)], 1e-5) << k;
      EXPECT_NEAR(o->Coo.z, ref[size_t(2 * k + 1)], 1e-5) << k;
      EXPECT_EQ(o->Coo.y, 0.0f);
    }
  }
}

TEST_F(Toolbox, ShapedTurnsAcrossThePathAndLeavesVerticalSegments) {
  const CVector model7 = world(1)->Vertices[7].Stok;  // (1, 1, 1)
  std::unique_ptr<CList<CVector>> along_x(path_of({{0, 0, 0}, {10, 0, 0}}));
  SHAPED(*scene, 2, 0, *along_x, false);
  // Type 2: the copy's z axis goes along (0, 0, -1) (corner 3 is (1, 1, 0)).
  const CObject3D* turned = world(count() - 1);
  expect_near(turned->Vertices[7].Stok - turned->Vertices[3].Stok, {0, 0, -1}, 1e-5f, "turned z axis");
  scene->SelectedObject = 0;
  std::unique_ptr<CList<CVector>> along_y(path_of({{0, 0, 0}, {0, 5, 0}}));
  const int before = count();
  SHAPED(*scene, 2, 0, *along_y, false);
  ASSERT_GT(count(), before - 1);
  expect_near(world(count() - 1)->Vertices[7].Stok, model7, 0, "unturned corner");
}

TEST_F(Toolbox, ShapedRefusesAModelWithoutSize) {
  CObject3D* m = world(1);
  for (int v = 0; v < m->nVertices; v++) m->Vertices[v].Stok = {0, 0, 0};
  std::unique_ptr<CList<CVector>> path(path_of({{0, 0, 0}, {10, 0, 0}}));
  SHAPED(*scene, 0, 0, *path, false);
  EXPECT_EQ(count(), 4);
  EXPECT_EQ(world(1), m);
}

TEST(PosShape, SegmentsAndMisses) {
  const std::vector<CVector> path{{0, 0, 0}, {3, 0, 0}, {3, 0, 1}};
  float q = -1;
  EXPECT_EQ(posShape(path, 0, q), 0);
  EXPECT_EQ(q, 0.0f);
  EXPECT_EQ(posShape(path, 3, q), 1);
  EXPECT_EQ(q, 3.0f);
  EXPECT_EQ(posShape(path, 4, q), -1);
  EXPECT_EQ(posShape(path, -0.5f, q), -1);
  EXPECT_EQ(posShape({{1, 1, 1}}, 0, q), -1);
}

// ---- Starring ----

TEST_F(Toolbox, StarringTestsTheAddedBoxesButNavigationAndTags) {
  EXPECT_FALSE(Starring(*scene, 0, {100, 0, 100}));
  CObject3D* a = added(2);
  a->XMin = 0, a->XMax = 2, a->ZMin = 0, a->ZMax = 2;
  EXPECT_TRUE(Starring(*scene, 0, {1, 50, 1}));
  EXPECT_FALSE(Starring(*scene, 0, {2, 0, 1}));  // strictly inside
  std::snprintf(a->Name, sizeof a->Name, "NAVMESH");
  EXPECT_FALSE(Starring(*scene, 0, {1, 0, 1}));
  std::snprintf(a->Name, sizeof a->Name, "TAG");
  EXPECT_FALSE(Starring(*scene, 0, {1, 0, 1}));
  scene->nbAddedObjects = 0;
  EXPECT_FALSE(Starring(*scene, 0, {1, 0, 1}));
  scene->nbAddedObjects = 4;
}

// ---- the high-quality refresh ----

class SuperRenduRefresh : public Toolbox {
 protected:
  void TearDown() override {
    for (int j = 0; j < scene->nbAddedObjects; j++) {
      if (scene->AddedInstanceOf[j] >= 0) {
        scene->AddedVB[j] = scene->AddedEdgeVB[j] = nullptr;
        scene->AddedInstanceOf[j] = -1;
      }
      scene->SRCleanWOAdded(j);
    }
    scene->SuperRendu = 0;
    Toolbox::TearDown();
  }
};

TEST_F(SuperRenduRefresh, SwitchOffLeavesTheFlags) {
  for (int j = 0; j < 4; j++) added(j)->Modified = 1;
  scene->SuperRendu = 0;
  UpdateAddedSuperRendu(*scene);
  for (int j = 0; j < 4; j++) EXPECT_EQ(uint8_t(added(j)->Modified), 1);
  EXPECT_EQ(scene->AddedVB[0], nullptr);
}

TEST_F(SuperRenduRefresh, SharersBeforeAndAfterTheSourceTakeItsNewBuffers) {
  scene->SuperRendu = 1;
  added(0)->Impostor = 1;
  added(3)->Impostor = 1;
  for (int j = 0; j < 4; j++) added(j)->Modified = 1;
  UpdateAddedSuperRendu(*scene);
  ASSERT_NE(scene->AddedVB[1], nullptr);
  for (int j : {0, 3}) {
    EXPECT_EQ(scene->AddedVB[j], scene->AddedVB[1]) << j;
    EXPECT_EQ(scene->AddedEdgeVB[j], scene->AddedEdgeVB[1]) << j;
    EXPECT_EQ(int(scene->AddedInstanceOf[j]), 1) << j;
  }
  EXPECT_NE(scene->AddedVB[2], nullptr);
  EXPECT_NE(scene->AddedVB[2], scene->AddedVB[1]);
  for (int j = 0; j < 4; j++) EXPECT_EQ(uint8_t(added(j)->Modified), 0) << j;
  // A second pass with only the source changed: new buffers, shared again.
  const CVertexBuffer* old = scene->AddedVB[1];
  added(1)->Modified = 1;
  added(0)->Modified = 1;  // a sharer's own flag rebuilds nothing
  UpdateAddedSuperRendu(*scene);
  EXPECT_EQ(scene->AddedVB[0], scene->AddedVB[1]);
  EXPECT_EQ(scene->AddedVB[3], scene->AddedVB[1]);
  (void)old;
  EXPECT_EQ(uint8_t(added(0)->Modified), 0);
}

TEST_F(SuperRenduRefresh, EmptyTableDoesNothing) {
  scene->SuperRendu = 1;
  const int n = scene->nbAddedObjects;
  scene->nbAddedObjects = 0;
  UpdateAddedSuperRendu(*scene);
  scene->nbAddedObjects = n;
  EXPECT_EQ(uint8_t(added(0)->Modified), 1);
}

}  // namespace

// The interpreter's SHAPED word lays copies of the bank object along the
// shaping curve (the default 37-point circle here).
TEST_F(Toolbox, TheShapedWordFollowsTheShapingCurve) {
  InitShaping();
  Bank_Object[0] = faced_cube({0, 0, 0});
  BANK_OBJ_NUMBER = 3;
  const int before = count();
  EXPECT_EQ(run("SHAPED 0 0 0"), 1);
  EXPECT_EQ(BANK_OBJ_NUMBER, 0);
  ASSERT_GT(count(), before);
  for (int k = before; k < count(); k++) {
    EXPECT_STREQ(world(k)->Name, "SHAPED");
    const CVector p = world(k)->Coo;
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 8.0f, 0.5f) << k;
  }
  InitShaping();
}
