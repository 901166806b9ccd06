// The scatter generators on small scenes: grass with its seeds, quad
// switches, splits and refusals; impostors in their three modes; fur; the
// impostor grouping and restoring; the vertex card clouds; and the ground
// placement against Embree's hits on the same segments.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scene/edit/edit_scene.h"
#include "foundation/log.h"
#include "foundation/matrix.h"
#include "foundation/random.h"
#include "foundation/textbuf.h"
#include "mesh/editing/repair.h"
#include "mesh/toolbox/plume.h"
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/builtins/toolbox/toolbox_scatter.h"
#include "scene/current_object.h"
#include "scene/edit/edit_command.h"
#include "tests/support/admesh.h"
#include "tests/support/embree_scene.h"
#include "tests/support/support.h"

namespace {

using edit_test::faced_cube;

void release(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

// A flat ground of 10 x 10 unit cells centred on the origin.
CObject3D* ground10() {
  auto* o = new CObject3D();
  Grid(o, 10, 10, 10);
  o->Status = 2;
  return o;
}

// The model of the placement tests: a corner at the origin and one on
// each axis, x and z `w` long.
CObject3D* corner_model(float w, float h) {
  auto* o = new CObject3D();
  o->Init(4, 4);
  const CVector p[4] = {{0, 0, 0}, {w, 0, 0}, {0, -h, 0}, {0, 0, w}};
  for (int i = 0; i < 4; i++) o->Vertices[i].Stok = p[i];
  const int f[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  for (int i = 0; i < 4; i++) o->Faces[i].Init(f[i][0], f[i][1], f[i][2]);
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

class Scatter : public edit_test::FacedScene {
 protected:
  void SetUp() override {
    FacedScene::SetUp();
    release(world(1));
    world(1) = ground10();
    scene->Textures[3].width = 64;
    scene->Textures[3].height = 128;
    for (CObject3D*& b : Bank_Object) b = nullptr;
    pos_RAND = 0;
  }
  void TearDown() override {
    for (CObject3D*& b : Bank_Object) release(b);
    FacedScene::TearDown();
  }
  int count() const { return scene->nbAddedObjects; }
  // Removes the added objects from slot `from` on.
  void drop_from(int from) {
    for (int i = from; i < count(); i++) release(added(i));
    scene->nbAddedObjects = from;
  }
  std::vector<CVector> positions(int from) {
    std::vector<CVector> out;
    for (int i = from; i < count(); i++)
      for (int v = 0; v < added(i)->nVertices; v++) out.push_back(added(i)->Vertices[v].Stok + added(i)->Coo);
    return out;
  }
  // The roots of the blades of one single-quad grass object.
  std::vector<CVector> roots(const CObject3D* o) {
    std::vector<CVector> out;
    for (int v = 0; v + 8 <= o->nVertices; v += 8)
      out.push_back((o->Vertices[v].Stok + o->Vertices[v + 1].Stok) * 0.5f + o->Coo);
    return out;
  }
};

TEST_F(Scatter, GrassIsTheSameTwiceAndAppendsOneObject) {
  CreateGrass(*scene, 3, 2, 20, 200, 0, 1, 1, 0, 0);
  ASSERT_EQ(count(), 5);
  CObject3D* g = added(4);
  EXPECT_STREQ(g->Name, "GRASS");
  EXPECT_EQ(g->Status, 2);
  EXPECT_EQ(g->Attribut, 10);
  EXPECT_EQ(scene->SelectedObject, 4);
  EXPECT_EQ(scene->PreviousSelectedObject, 1);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  EXPECT_EQ(scene->CameraZoom, 10.0f);
  EXPECT_GT(g->nFaces, 0);
  EXPECT_EQ(g->nVertices * 8, g->nFaces * 16);
  for (int f = 0; f < g->nFaces; f++) EXPECT_EQ(g->Faces[f].nT, 3);
  const std::vector<CVector> first = positions(4);
  drop_from(4);
  scene->SelectedObject = 1;
  CreateGrass(*scene, 3, 2, 20, 200, 0, 1, 1, 0, 0);
  const std::vector<CVector> second = positions(4);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); i++) EXPECT_EQ((first[i] - second[i]).Norme(), 0.0f);
}

TEST_F(Scatter, GrassSeedsUnderAnAddedObject) {
  // The added cubes stand over the cell 0 < x, z < 1.
  const auto under = [](const CVector& p) { return p.x > 1e-4f && p.x < 1 - 1e-4f && p.z > 1e-4f && p.z < 1 - 1e-4f; };
  struct Case {
    int seed, noUnder;
    bool some;
  } cases[] = {{0, 0, false}, {1000, 0, true}, {0, 1, true}};
  for (const Case& c : cases) {
    scene->SelectedObject = 1;
    CreateGrass(*scene, 3, 2, 20, 400, 0, 1, 0, c.seed, c.noUnder);
    ASSERT_EQ(count(), 5);
    int inside = 0;
    for (const CVector& r : roots(added(4))) inside += under(r);
    if (c.some) EXPECT_GT(inside, 0) << c.seed;
    else EXPECT_EQ(inside, 0) << c.seed;
    drop_from(4);
  }
}

TEST_F(Scatter, GrassWithBothQuadsOffKeepsTheRoomOnly) {
  CreateGrass(*scene, 3, 2, 20, 100, 0, 0, 0, 0, 1);
  ASSERT_EQ(count(), 5);
  const CObject3D* g = added(4);
  EXPECT_GT(g->nFaces, 0);
  EXPECT_EQ(g->nVertices, 2 * g->nFaces);
  for (int f = 0; f < g->nFaces; f++) EXPECT_EQ(g->Faces[f].n0 + g->Faces[f].n1 + g->Faces[f].n2, 0);
}

TEST_F(Scatter, GrassSplitDepths) {
  CreateGrass(*scene, 3, 2, 20, 100, 0, 1, 1, 0, 1);
  ASSERT_EQ(count(), 5);
  const int faces = added(4)->nFaces;
  const std::vector<CVector> whole = positions(4);
  drop_from(4);
  struct Case {
    int depth, least, most;
  } cases[] = {{1, 2, 4}, {40, 5, 10000}};
  for (const Case& c : cases) {
    scene->SelectedObject = 1;
    CreateGrass(*scene, 3, 2, 20, 100, c.depth, 1, 1, 0, 1);
    const int made = count() - 4;
    EXPECT_GE(made, c.least) << c.depth;
    EXPECT_LE(made, c.most) << c.depth;
    EXPECT_EQ(scene->SelectedObject, 4);
    int total = 0;
    for (int i = 4; i < count(); i++) {
      total += added(i)->nFaces;
      EXPECT_EQ(added(i)->nFaces % 4, 0);  // whole double-sided quads
      EXPECT_STREQ(added(i)->Name, "GRASS");
    }
    EXPECT_EQ(total, faces) << c.depth;
    // The same blades, in another order: the sums of the positions agree.
    CVector a{0, 0, 0}, b{0, 0, 0};
    for (const CVector& p : whole) a += p;
    for (const CVector& p : positions(4)) b += p;
    EXPECT_NEAR((a - b).Norme() / float(whole.size()), 0, 1e-4f);
    drop_from(4);
  }
}

TEST_F(Scatter, GrassRefusals) {
  scene->Textures[5].width = 0;
  scene->Textures[5].height = 16;
  struct Case {
    const char* what;
    int texture, width, current;
  } cases[] = {{"negative slot", -1, 2, 1},     {"slot past the table", QOR_TEXTURE_SLOTS, 2, 1},
               {"slot of width 0", 5, 2, 1},    {"blade width 0", 3, 0, 1},
               {"no current object", 3, 2, 9}};
  for (const Case& c : cases) {
    scene->SelectedObject = c.current;
    pos_RAND = 77;
    CreateGrass(*scene, c.texture, c.width, 20, 100, 0, 1, 1, 0, 1);
    EXPECT_EQ(count(), 4) << c.what;
    EXPECT_EQ(scene->SelectedObject, c.current) << c.what;
    EXPECT_EQ(TOGGLE_ADDED, 0) << c.what;
    EXPECT_EQ(pos_RAND, 77) << c.what;
  }
}

TEST_F(Scatter, GrassAndImpostorCommandWords) {
  EXPECT_EQ(run("IMPOSTORSNOUNDER 3 2 20 100 0 1 1 0"), 1);
  EXPECT_EQ(count(), 5);
  Bank_Object[0] = faced_cube({0, 0, 0});
  scene->SelectedObject = 1;
  TOGGLE_ADDED = 0;
  // The grass's own box now covers the ground: every placement lies under
  // an added object and survives only on a third draw of 999.
  EXPECT_EQ(run("IMPOSTORS BANK 0 0 0 200 0 0"), 1);
  EXPECT_EQ(count(), 5);
  // Modes 0 and 1 move the current index even when nothing is made.
  EXPECT_EQ(scene->SelectedObject, 5);
  scene->SelectedObject = 1;
  EXPECT_EQ(run("IMPOSTORSNOUNDER BANK 0 0 0 200 0 0"), 1);
  EXPECT_EQ(count(), 6);
  ASSERT_EQ(count(), 6);
  EXPECT_STREQ(added(5)->Name, "GRASS");
  EXPECT_EQ(added(5)->nFaces % 12, 0);
  if (admesh_installed()) {
    EXPECT_EQ(admesh_report(added(5), testing::TempDir() + "impostors.stl").degenerate, 0);
    EXPECT_EQ(admesh_report(added(4), testing::TempDir() + "grass.stl").degenerate, 0);
  }
  // An empty or outside bank slot changes nothing.
  scene->SelectedObject = 1;
  EXPECT_EQ(run("VERTICALIMPOSTORS BANK 2 0 0 200 0 0"), 1);
  EXPECT_EQ(run("VERTICALIMPOSTORS BANK 7 0 0 200 0 0"), 1);
  EXPECT_EQ(count(), 6);
}

// A ground of one triangle whose doubled area is 100: with a unit cube of
// radius sqrt 3 a density of 40 gives three placements.
CObject3D* triangle_ground() {
  auto* o = new CObject3D();
  o->Init(3, 1);
  o->Vertices[1].Stok = {10, 0, 0};
  o->Vertices[2].Stok = {0, 0, 10};
  o->Faces[0].Init(0, 2, 1);
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Status = 2;
  return o;
}

TEST_F(Scatter, SingleImpostorsFromSlotSeven) {
  release(world(1));
  world(1) = triangle_ground();
  for (int i = 4; i < 7; i++) added(i) = faced_cube({0, 0, 0});
  scene->nbAddedObjects = 7;
  CObject3D* model = faced_cube({0, 0, 0});
  model->Status = 2;
  CObject3D* before = model->Duplicate2();
  Bank_Object[0] = model;
  EXPECT_EQ(run("VERTICALSINGLEIMPOSTORSNOUNDER BANK 0 0 0 40 0 0"), 1);
  ASSERT_EQ(count(), 10);
  EXPECT_STREQ(added(7)->Name, "BASEIMP7");
  EXPECT_STREQ(added(8)->Name, "IMP8");
  EXPECT_STREQ(added(9)->Name, "IMP9");
  for (int i : {8, 9}) {
    ASSERT_NE(added(i)->AnimString, nullptr);
    EXPECT_STREQ(added(i)->AnimString, "IMPOSTORNAME \"BASEIMP7\"");
    EXPECT_EQ(added(i)->nVertices, 8);
    EXPECT_EQ(added(i)->Attribut, 2);
  }
  EXPECT_EQ(added(7)->nFaces, 12);
  EXPECT_EQ(scene->SelectedObject, 1);  // mode 666 keeps the current object
  EXPECT_EQ(TOGGLE_ADDED, 0);
  // The model is left exactly as it was.
  EXPECT_TRUE(OBJ_Compare(model, before));
  for (int f = 0; f < model->nFaces; f++) {
    EXPECT_EQ(model->Faces[f].Norm.x, before->Faces[f].Norm.x);
    EXPECT_EQ(model->Faces[f].Norm.y, before->Faces[f].Norm.y);
  }
  for (int v = 0; v < model->nVertices; v++) EXPECT_EQ(model->Vertices[v].Norm.z, before->Vertices[v].Norm.z);
  release(before);
  // The same command again gives the same placements.
  const CVector p8 = added(8)->Coo, r8 = added(8)->Rot;
  scene->nbAddedObjects = 7;
  for (int i = 7; i < 10; i++) release(added(i));
  run("VERTICALSINGLEIMPOSTORSNOUNDER BANK 0 0 0 40 0 0");
  EXPECT_EQ((added(8)->Coo - p8).Norme(), 0.0f);
  EXPECT_EQ(added(8)->Rot.y, r8.y);
}

TEST_F(Scatter, ImpostorRefusalsAndCapacity) {
  CObject3D* point = new CObject3D();
  point->Init(3, 1);
  point->Faces[0].Init(0, 1, 2);
  point->SetFaces();
  CreateImpostors(*scene, point, 0, 0, 40, 0, 1, 1, 0, 1, 0);
  EXPECT_EQ(count(), 4);
  release(point);
  CObject3D* model = faced_cube({0, 0, 0});
  scene->SelectedObject = 9;
  CreateImpostors(*scene, model, 0, 0, 40, 0, 1, 1, 0, 1, 0);
  EXPECT_EQ(count(), 4);
  // Mode 666 stops at the table's capacity.
  scene->SelectedObject = 1;
  scene->nbAddedObjects = QOR_MAX_OBJECTS - 2;
  CreateImpostors(*scene, model, 0, 0, 400, 0, 1, 1, 0, 1, 666);
  EXPECT_EQ(count(), QOR_MAX_OBJECTS);
  release(model);
}

// Fur and merged impostors past 1,500,000 faces together (a density a
// line can ask for makes hundreds of millions of placements) are refused
// whole: nothing is made, the log says why, and the walk stops at the bound.
TEST_F(Scatter, FurAndImpostorsPastTheirFaceBoundMakeNothing) {
  static std::vector<std::string> said;
  said.clear();
  qor::set_log_sink([](const char*, qor::LogLevel, const char* line) { said.push_back(line); });
  Bank_Object[0] = faced_cube({0, 0, 0});
  // The ground's one face has a doubled area of 100: PLUME plants 0.15 x
  // density feathers on it, IMPOSTORS 0.15 x density / R copies.
  const float R = world(1)->CalculateRadius();
  CObject3D* feather = Plume(0.001f * R * 100.0f, R * 0.0007142857f * 100.0f);
  ASSERT_TRUE(feather);
  const int featherFaces = feather->nFaces;
  release(feather);
  const float modelR = Bank_Object[0]->CalculateRadius();
  const long long plumeDensity = 2 * ScatterMostPlacements(featherFaces) * 100 / 15;
  const long long impostorDensity = (long long)(2 * ScatterMostPlacements(12) * modelR / 0.15f);
  const std::string lines[] = {"PLUME 0 0 1 2 100 100 " + std::to_string(plumeDensity) + " 100 100",
                               "IMPOSTORSNOUNDER BANK 0 0 0 " + std::to_string(impostorDensity) + " 0 0"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    said.clear();
    scene->SelectedObject = 1;
    TOGGLE_ADDED = 0;
    run(line.c_str());
    EXPECT_EQ(count(), 4) << "nothing made";
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(" refused: more than "), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("nothing is made"), std::string::npos) << said[0];
  }
  qor::set_log_sink(nullptr);
}

TEST_F(Scatter, FurWordsPlantFourInOrder) {
  furdir = {0, 0, 1};
  // Zero density: one empty "FUR".
  EXPECT_EQ(run("PLUME 0 0 1 2 100 100 0 100 100"), 0) << "the line goes on";
  ASSERT_EQ(count(), 5);
  EXPECT_STREQ(added(4)->Name, "FUR");
  EXPECT_EQ(added(4)->nFaces, 0);
  drop_from(4);
  pos_RAND = 0;
  EXPECT_EQ(run("PLUME4 0.2 0 1 2 100 100 50 100 100"), 0);
  ASSERT_EQ(count(), 8);
  for (int i = 4; i < 8; i++) {
    EXPECT_STREQ(added(i)->Name, "FUR");
    EXPECT_GT(added(i)->nFaces, 0);
    for (int f = 0; f < added(i)->nFaces; f++) EXPECT_EQ(added(i)->Faces[f].nT, 2);
  }
  if (admesh_installed()) {
    for (int i = 4; i < 8; i++) EXPECT_EQ(admesh_report(added(i), testing::TempDir() + "fur.stl").degenerate, 0);
  }
  // The same plantings made one by one: B, -B, furdir, -furdir.
  const std::vector<CVector> command = positions(4);
  drop_from(4);
  pos_RAND = 0;
  const CVector d{0.2f, 0, 1};
  const float R = world(1)->CalculateRadius();
  CObject3D* feather = Plume(0.001f * R * 100.0f, R * 0.0007142857f * 100.0f);
  CMatrix M;
  M.Id();
  M.RotationDegre(90, 0, 0);
  feather->Apply(M, M);
  CVector B;
  B.Base(d, 1);
  CreatePlumes(scene.get(), feather, B, 0, 0, 50, 0, 2);
  CreatePlumes(scene.get(), feather, B * -1.0f, 0, 0, 50, 0, 2);
  M.Id();
  M.RotationDegre(0, 90, 0);
  feather->Apply(M, M);
  CreatePlumes(scene.get(), feather, d, 0, 0, 50, 0, 2);
  CreatePlumes(scene.get(), feather, d * -1.0f, 0, 0, 50, 0, 2);
  release(feather);
  const std::vector<CVector> direct = positions(4);
  ASSERT_EQ(command.size(), direct.size());
  for (size_t i = 0; i < direct.size(); i++) EXPECT_EQ((command[i] - direct[i]).Norme(), 0.0f);
}

class Grouping : public edit_test::FacedScene {
 protected:
  void SetUp() override {
    FacedScene::SetUp();
    TOGGLE_ADDED = 1;
    for (int i = 0; i < 4; i++) naming(added(i)->Name, "OBJ");
  }
};

TEST_F(Grouping, ThreeCopiesBecomeInstancesAndComeBack) {
  scene->nbAddedObjects = 3;
  release(added(3));
  CObject3D* base = added(1)->Duplicate2();
  const CVector coo2 = added(2)->Coo;
  ImpostorsGrouping(*scene, 0, 0);
  EXPECT_STREQ(added(1)->Name, "OBJ1");
  for (int i : {0, 2}) {
    EXPECT_STREQ(added(i)->Name, "TAGOBJ1");
    EXPECT_STREQ(added(i)->AnimString, "IMPOSTORNAME \"OBJ1\"");
    EXPECT_EQ(added(i)->Impostor, 1);
    EXPECT_EQ(added(i)->nVertices, 8);
  }
  EXPECT_EQ((added(2)->Coo - coo2).Norme(), 0.0f);
  EXPECT_EQ(added(1)->Impostor, -1);
  EXPECT_EQ(RestoreImpostors(*scene), 3);
  for (int i : {0, 2}) {
    EXPECT_TRUE(OBJ_Compare(added(i), base)) << i;
    EXPECT_STREQ(added(i)->Name, "OBJ1");
  }
  EXPECT_EQ((added(2)->Coo - coo2).Norme(), 0.0f);
  release(base);
}

TEST_F(Grouping, NothingIdenticalAndStaleReferences) {
  // A perturbed copy is not identical: no rename.
  added(0)->Vertices[0].Stok.x += 0.5f;
  added(2)->Vertices[3].Stok.y += 0.5f;
  added(3)->Faces[0].nT = 9;
  ImpostorsGrouping(*scene, 0, 0);
  EXPECT_STREQ(added(1)->Name, "OBJ");
  // A reference naming no filled slot leaves its object as it is.
  CObject3D* kept = added(2);
  added(2)->Impostor = 40;
  added(3)->Impostor = 3;
  RestoreImpostors(*scene);
  EXPECT_EQ(added(2), kept);
  EXPECT_EQ(added(2)->nVertices, 8);
  // Selecting takes exactly the current object and its identical copies.
  added(0)->Vertices[0].Stok.x -= 0.5f;
  ImpostorsGroupingSelect(*scene);
  EXPECT_EQ(TOGGLE_SELECTION, 1);
  const uint8_t want[4] = {1, 1, 0, 0};
  for (int i = 0; i < 4; i++) EXPECT_EQ(WorldObjectSelected[i], want[i]) << i;
}

TEST_F(Grouping, AllSkipsInstancesAndTheirBasesAndCutsLongNames) {
  // Object 3 is drawn with 2: neither becomes a base nor a placeholder; 0
  // and 1 group around 0.
  naming(added(2)->Name, "KEEP");
  added(3)->AnimString = strdup("IMPOSTORNAME \"KEEP\"");
  FSM_Execute(scene.get(), 3, 0);
  ASSERT_EQ(added(3)->Impostor, 2);
  ImpostorsGroupingAll(*scene);
  EXPECT_STREQ(added(0)->Name, "BASEIMP0");
  EXPECT_STREQ(added(1)->Name, "TAGBASEIMP0");
  EXPECT_EQ(added(1)->Impostor, 0);
  EXPECT_STREQ(added(2)->Name, "KEEP");
  EXPECT_EQ(added(3)->Impostor, 2);
  // A 127-character base name: "TAG" and the name, cut to fit.
  std::string longName(MESH_NAME_SIZE - 1, 'N');
  qor::str_copy(added(2)->Name, longName.c_str());
  scene->SelectedObject = 2;
  ReplaceAdddedWithTag(*scene, 3, 0);
  EXPECT_EQ(std::strlen(added(3)->Name), size_t(MESH_NAME_SIZE - 1));
  EXPECT_EQ(std::strncmp(added(3)->Name, "TAGNNN", 6), 0);
  EXPECT_EQ(std::strlen(added(3)->AnimString), longName.size() + std::strlen("IMPOSTORNAME \"\""));
  // Replacing the base by itself reads its name before freeing it.
  ReplaceAdddedWithTag(*scene, 2, 2, 0);
  EXPECT_EQ(std::strncmp(added(2)->Name, "TAGNNN", 6), 0);
  // Outside slots change nothing.
  ReplaceAdddedWithTag(*scene, 0, 99, 0);
  ReplaceAdddedWithTag(*scene, -1, 0, 0);
  EXPECT_STREQ(added(0)->Name, "BASEIMP0");
}

std::string peer(const std::string& args) {
  const std::string py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  return qor_test::run_output(py + " " QOR_SOURCE_DIR "/tests/mesh/toolbox/scatter_peers.py " + args);
}

void write_mesh(std::ostream& out, const CObject3D* o) {
  out << o->nVertices << " " << o->nFaces << " " << int(o->FullStream) << "\n";
  for (int v = 0; v < o->nVertices; v++)
    out << o->Vertices[v].Stok.x << " " << o->Vertices[v].Stok.y << " " << o->Vertices[v].Stok.z << "\n";
  for (int f = 0; f < o->nFaces; f++)
    out << o->Faces[f].n0 << " " << o->Faces[f].n1 << " " << o->Faces[f].n2 << " " << o->Faces[f].nT << "\n";
}

TEST_F(Grouping, MeshIdentityAgreesWithNumpy) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  CObject3D* base = added(0);
  std::vector<CObject3D*> others;
  for (int k = 0; k < 6; k++) others.push_back(base->Duplicate2());
  others[1]->Vertices[5].Stok.z += 1e-3f;
  others[2]->Faces[7].n1 = others[2]->Faces[7].n2;
  others[3]->Faces[2].nT = 4;
  others[4]->FullStream = uint8_t(others[4]->FullStream ? 0 : 1);
  CObject3D* smaller = edit_test::faced_cube({0, 0, 0}, true);
  others[5]->Free();
  delete others[5];
  others[5] = smaller;
  std::ostringstream out;
  out.precision(9);
  for (CObject3D* o : others) write_mesh(out, base), write_mesh(out, o);
  const std::string path = testing::TempDir() + "identity.txt";
  std::ofstream(path) << out.str();
  std::istringstream answers(peer("same " + path));
  for (size_t k = 0; k < others.size(); k++) {
    int equal = -1;
    answers >> equal;
    EXPECT_EQ(OBJ_Compare(base, others[k]), equal == 1) << k;
  }
  for (CObject3D*& o : others) release(o);
}

TEST_F(Grouping, VertexCardsAppendOneObject) {
  auto* src = new CObject3D();
  Grid(src, 9, 9, 9);
  src->Coo = {1, 2, 3};
  src->Rot = {0, 45, 0};
  scene->SelectedObject = 2;
  CreateAddedVertexImpostorStar(*scene, src, 0);
  ASSERT_EQ(scene->nbAddedObjects, 5);
  EXPECT_STREQ(added(4)->Name, "IMPOSTORS");
  EXPECT_EQ(added(4)->nVertices, 2400);
  EXPECT_EQ(added(4)->nFaces, 1200);
  EXPECT_EQ(added(4)->Rot.y, 45.0f);
  EXPECT_EQ(added(4)->Coo.z, 3.0f);
  EXPECT_EQ(added(4)->Status, 2);
  EXPECT_EQ(scene->SelectedObject, 2);
  CreateAddedVertexImpostorVerticalStar(*scene, src, 0);
  CreateAddedVertexImpostorQuad(*scene, src, 0);
  ASSERT_EQ(scene->nbAddedObjects, 7);
  EXPECT_EQ(added(5)->nVertices, 1600);
  EXPECT_EQ(added(6)->nFaces, 200);
  CreateAddedVertexImpostorQuad(*scene, src, -1);
  EXPECT_EQ(scene->nbAddedObjects, 7);
  release(src);
}

// Embree's nearest hit of the segment a-b on o's transformed positions: the
// hit's y.
bool embree_y(const EmbreeScene& e, const CVector& a, const CVector& b, float& y) {
  int face;
  float t;
  if (!e.Nearest(a, b, face, t)) return false;
  y = a.y + t * (b.y - a.y);
  return true;
}

// A bumpy 10 x 10 ground with a smaller roof above part of it: two layers.
CObject3D* bumpy(bool roof) {
  auto* g = new CObject3D();
  Grid(g, 10, 10, 20);
  for (int v = 0; v < g->nVertices; v++) {
    CVector& p = g->Vertices[v].Stok;
    p.y = 0.3f * std::sin(p.x * 1.3f) * std::cos(p.z * 0.7f);
  }
  if (roof) {
    auto* r = new CObject3D();
    Grid(r, 4, 4, 4);
    for (int v = 0; v < r->nVertices; v++) r->Vertices[v].Stok = r->Vertices[v].Stok + CVector{1, -2, 1};
    g->Add(r);
    release(r);
  }
  g->SetFaces();
  g->CalculateNormals(-1);
  g->Status = 2;
  return g;
}

TEST_F(Scatter, PopulatedTwelveColumnsAndEmbreeHeights) {
  release(world(1));
  world(1) = bumpy(true);
  CObject3D* model = corner_model(2, 0.5f);
  pos_RAND = 0;
  ASSERT_TRUE(GeneratePopulated(*scene, 0, 1, model));
  // 10 / (0.4 x 2) = 12.5: 12 columns and 12 rows, two draws per cell.
  EXPECT_EQ(pos_RAND, 2 * 12 * 12);
  ASSERT_EQ(count(), 5);
  CObject3D* p = added(4);
  EXPECT_STREQ(p->Name, "POPULATED");
  EXPECT_EQ(scene->SelectedObject, 4);
  ASSERT_EQ(p->nVertices % 4, 0);
  EXPECT_GT(p->nVertices / 4, 100);
  world(1)->Calculate();
  EmbreeScene e(world(1));
  CVector gmin, gmax;
  BoxCalc(world(1), gmin, gmax);
  int compared = 0;
  for (int c = 0; c < p->nVertices; c += 4) {
    const CVector at = p->Vertices[c].Stok;
    float y;
    ASSERT_TRUE(embree_y(e, {at.x, gmin.y - 10, at.z}, {at.x, gmax.y + 10, at.z}, y));
    EXPECT_NEAR(at.y, y, 1e-4f) << at.x << " " << at.z;
    compared++;
  }
  EXPECT_EQ(compared, p->nVertices / 4);
  release(model);
}

TEST_F(Scatter, PopulatedRefusals) {
  CObject3D* flat = corner_model(0, 1);
  EXPECT_FALSE(GeneratePopulated(*scene, 0, 1, flat));
  release(flat);
  CObject3D* model = corner_model(2, 0.5f);
  added(2)->Impostor = 0;
  EXPECT_FALSE(GeneratePopulated(*scene, 1, 2, model));
  EXPECT_FALSE(GeneratePopulated(*scene, 0, 77, model));
  scene->nbAddedObjects = QOR_MAX_OBJECTS;
  EXPECT_FALSE(GeneratePopulated(*scene, 0, 1, model));
  scene->nbAddedObjects = 4;
  EXPECT_EQ(count(), 4);
  release(model);
}

TEST_F(Scatter, ResetToGroundMatchesEmbreeOnOneLayer) {
  release(world(1));
  world(1) = bumpy(false);
  // Added 2 is an instance of added 0: both move; 1 and 3 stay.
  added(2)->Impostor = 0;
  added(0)->Coo = {1.3f, -4, 2.2f};
  added(2)->Coo = {-2.7f, -3, -1.4f};
  const CVector stay = added(1)->Coo;
  ResetToGround(*scene);
  world(1)->Calculate();
  EmbreeScene e(world(1));
  CVector mini, maxi;
  Box(added(0), mini, maxi);
  for (int i : {0, 2}) {
    const CVector P = added(i)->Coo;
    float y;
    ASSERT_TRUE(embree_y(e, {P.x, -50, P.z}, {P.x, 50, P.z}, y));
    EXPECT_NEAR(P.y + maxi.y, y, 1e-4f) << i;
  }
  EXPECT_EQ((added(1)->Coo - stay).Norme(), 0.0f);
}

}  // namespace

namespace {

TEST_F(Scatter, InsideReplicateWords) {
  // World cube 2: its faces 0 and 1 (one side) selected, the model a cube.
  CObject3D* o = world(2);
  o->Faces[0].tag2 = o->Faces[1].tag2 = 1;
  ReplicateAdded = faced_cube({0, 0, 0});
  scene->SelectedObject = 2;
  TOGGLE_SELECTION = 1;
  EXPECT_EQ(run("INSIDE REPLICATE ORIENTED"), 1);
  EXPECT_EQ(world(2)->nFaces, 12);  // multiple selection: nothing happens
  TOGGLE_SELECTION = 0;
  EXPECT_EQ(run("INSIDE REPLICATE ORIENTED"), 1);
  EXPECT_EQ(world(2)->nFaces, 10 + 12);
  for (int f = 0; f < world(2)->nFaces; f++) EXPECT_EQ(world(2)->Faces[f].tag2, f < 10 ? 0 : 1);
  // The second mode abandons: the cube's corners carry no texture ends.
  const int before = world(2)->nFaces;
  EXPECT_EQ(run("INSIDE REPLICATE"), 1);
  EXPECT_EQ(world(2)->nFaces, before);
  release(ReplicateAdded);
}

}  // namespace
