// The generator words: the cloud relief against the python LCG reference,
// its refused lines and its table growth, the shaping curve's keeping
// (bounded backup), and the impostor and grass words' arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/preview_buffers.h"
#include "scene/shaping.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/support/support.h"

namespace edit_generate_test {

using edit_test::expect_near;
using EditGenerate = edit_test::FacedScene;

TEST_F(EditGenerate, CloudsMatchThePythonReference) {
  struct Case {
    const char* line;
    int w, h, lo, hi, skip, mirror, contrast;
  };
  const Case cases[] = {
      {"CLOUDS", 64, 64, 70, 130, 666, 0, 1},
      {"CLOUDS 0 17 9 0 2 0 5 1 0", 17, 9, 0, 2, 5, 1, 0},
      {"CLOUDS 0 33 20 60 200 0 1000 1 1", 33, 20, 60, 200, 1000, 1, 1},
      {"CLOUDS 0 1 40", 1, 40, 70, 130, 666, 0, 1},
      {"CLOUDS 0 12 1", 12, 1, 70, 130, 666, 0, 1},
  };
  std::string input;
  std::vector<std::vector<CVector>> got;
  for (const Case& c : cases) {
    const int n = scene->nbWorldObjects, current = scene->SelectedObject;
    EXPECT_EQ(run(c.line), 0) << c.line << ": the line runs on and ends unknown";
    ASSERT_EQ(scene->nbWorldObjects, n + 1) << c.line;
    EXPECT_EQ(scene->SelectedObject, n);
    EXPECT_EQ(scene->PreviousSelectedObject, current);
    CObject3D* o = world(n);
    EXPECT_EQ(o->nFaces * 2, o->nVertices) << c.line;
    EXPECT_EQ(o->Status, 0);
    EXPECT_TRUE(edit_test::links_valid(o));
    got.emplace_back();
    for (int v = 0; v < o->nVertices; v++) got.back().push_back(o->Vertices[v].Stok);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d\n", c.w, c.h, c.lo, c.hi, c.skip, c.mirror, c.contrast);
    input += buf;
  }
  EXPECT_TRUE(got[3].empty() && got[4].empty()) << "W or H of 1: an empty object";
  const std::string path = testing::TempDir() + "edit_clouds_command.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(input.c_str(), f);
  std::fclose(f);
  const std::string out = qor_test::run_output(
      "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/scene/edit/edit_clouds_command_reference.py < '" + path + "'");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3 missing");
  std::istringstream in(out);
  for (size_t c = 0; c < got.size(); c++) {
    size_t count = 0;
    ASSERT_TRUE(in >> count);
    ASSERT_EQ(count, got[c].size()) << cases[c].line;
    for (const CVector& p : got[c]) {
      CVector want;
      ASSERT_TRUE(in >> want.x >> want.y >> want.z);
      expect_near(p, want, 1e-5f, cases[c].line);
    }
  }
  // Run twice, the same words give the same object.
  const int n = scene->nbWorldObjects;
  run("CLOUDS");
  ASSERT_EQ(world(n)->nVertices, world(4)->nVertices);
  for (int v = 0; v < world(n)->nVertices; v++)
    expect_near(world(n)->Vertices[v].Stok, world(4)->Vertices[v].Stok, 0, "repeatable");
  EXPECT_EQ(scene->PreviousSelectedObject, n - 1);
}

// A refused CLOUDS, which would have made its object current, leaves no
// object current: the lines after it do not act on the object before it.
TEST_F(EditGenerate, CloudsRefusals) {
  for (const char* line : {"CLOUDS 0 0 64", "CLOUDS 0 64 -3", "CLOUDS 0 -1 -1", "CLOUDS 0 100000 100000"}) {
    scene->SelectedObject = 1;
    EXPECT_EQ(run(line), 0) << line;
    EXPECT_EQ(scene->nbWorldObjects, 4) << line;
    EXPECT_EQ(scene->SelectedObject, -1) << line;
  }
  scene->nbWorldObjects = QOR_MAX_OBJECTS;  // a full table (the entries past 4 are empty)
  scene->SelectedObject = 1;
  run("CLOUDS 0 8 8");
  EXPECT_EQ(scene->nbWorldObjects, QOR_MAX_OBJECTS);
  EXPECT_EQ(scene->SelectedObject, -1);
  scene->nbWorldObjects = 4;
}

std::vector<CVector> shape_points() {
  std::vector<CVector> out;
  for (CElement<CVector>* e = SHAPING.first; e; e = e->next) out.push_back(e->data);
  return out;
}

TEST_F(EditGenerate, ShapeBackupAndRestore) {
  SHAPING.Free();
  nbak = 0;
  EXPECT_EQ(run("RESTORESHAPE"), 1);
  EXPECT_EQ(SHAPING.count, 0) << "no backup: an empty curve";
  EXPECT_EQ(run("SHAPE 1 2 3"), 1);
  EXPECT_EQ(run("SHAPE 4 X"), 1);  // refused: a point with a word that is no number is not added
  EXPECT_EQ(SHAPING.count, 1);
  EXPECT_EQ(run("SHAPE 4 0 0"), 1);
  EXPECT_EQ(run("BACKUPSHAPE"), 1);
  EXPECT_EQ(nbak, 2);
  for (int i = 0; i < 3; i++) run("SHAPE 9 9 9");
  EXPECT_EQ(SHAPING.count, 5);
  run("RESTORESHAPE");
  const std::vector<CVector> back = shape_points();
  ASSERT_EQ(back.size(), 2u);
  expect_near(back[0], {1, 2, 3}, 0, "first point");
  expect_near(back[1], {4, 0, 0}, 0, "second point");
  run("RESETSHAPE");
  EXPECT_EQ(SHAPING.count, 0);
  // A curve longer than the backup keeps its first 8,192 points.
  for (int i = 0; i < SHAPE_BACKUP + 1; i++) SHAPING.Add(CVector{float(i), 0, 0});
  run("BACKUPSHAPE");
  EXPECT_EQ(nbak, SHAPE_BACKUP);
  EXPECT_EQ(SHAPING.count, SHAPE_BACKUP + 1) << "the curve itself is unchanged";
  run("RESTORESHAPE");
  ASSERT_EQ(SHAPING.count, SHAPE_BACKUP);
  EXPECT_EQ(SHAPING.last->data.x, float(SHAPE_BACKUP - 1));
  SHAPING.Free();
  nbak = 0;
}

struct ImpostorCall {
  CObject3D* source = nullptr;
  int p[4] = {}, a = 0, b = 0, skip = 0, noUnder = -1, kind = -1;
};
ImpostorCall imp;
int grass[8];
int grassNoUnder = -1;
int calls = 0;

TEST_F(EditGenerate, ImpostorAndGrassWords) {
  const auto keepImpostors = edit_ops::CreateImpostors;
  const auto keepGrass = edit_ops::CreateGrass;
  edit_ops::CreateImpostors = [](QOR&, CObject3D* src, int p1, int p2, int p3, int p4, int a, int b, int skip,
                                 int noUnder, int kind) {
    imp = {src, {p1, p2, p3, p4}, a, b, skip, noUnder, kind};
    calls++;
  };
  edit_ops::CreateGrass = [](QOR&, const int* g, int noUnder) {
    for (int k = 0; k < 8; k++) grass[k] = g[k];
    grassNoUnder = noUnder;
    calls++;
  };
  CObject3D* model = edit_test::faced_cube({0, 0, 0});
  Bank_Object[2] = model;
  struct Case {
    const char* line;
    int noUnder, kind;
  };
  const Case forms[] = {{"IMPOSTORS BANK 2 1 2 3 4 77", 0, 0},
                        {"IMPOSTORSNOUNDER BANK 2 1 2 3 4 77", 1, 0},
                        {"VERTICALIMPOSTORS BANK 2 1 2 3 4 77", 0, 1},
                        {"VERTICALIMPOSTORSNOUNDER BANK 2 1 2 3 4 77", 1, 1},
                        {"VERTICALSINGLEIMPOSTORS BANK 2 1 2 3 4 77", 0, 666},
                        {"VERTICALSINGLEIMPOSTORSNOUNDER BANK 2 1 2 3 4 77", 1, 666}};
  for (const Case& c : forms) {
    imp = ImpostorCall();
    EXPECT_EQ(run(c.line), 1) << c.line;
    EXPECT_EQ(imp.source, model) << c.line;
    EXPECT_EQ(imp.p[0] * 1000 + imp.p[1] * 100 + imp.p[2] * 10 + imp.p[3], 1234) << c.line;
    EXPECT_EQ(imp.a + imp.b, 2) << c.line;
    EXPECT_EQ(imp.skip, 77) << c.line;
    EXPECT_EQ(imp.noUnder, c.noUnder) << c.line;
    EXPECT_EQ(imp.kind, c.kind) << c.line;
  }
  // Refused: slots outside 0 .. 3 and an empty slot make nothing and end
  // the line; the vertical forms without BANK have no effect.
  calls = 0;
  for (const char* line : {"IMPOSTORS BANK 4 1 1 1 1 0", "IMPOSTORS BANK -1", "IMPOSTORSNOUNDER BANK 1 5"})
    EXPECT_EQ(run(line), 1) << line;
  for (const char* line : {"VERTICALIMPOSTORS 1 2 3", "VERTICALSINGLEIMPOSTORSNOUNDER"}) EXPECT_EQ(run(line), 0) << line;
  EXPECT_EQ(calls, 0);
  // Without BANK the two plain words scatter grass: words 2 to 9, absent
  // ones 0.
  EXPECT_EQ(run("IMPOSTORS 1 2 3 4 5 6 7 8"), 1);
  EXPECT_EQ(grassNoUnder, 0);
  for (int k = 0; k < 8; k++) EXPECT_EQ(grass[k], k + 1);
  EXPECT_EQ(run("IMPOSTORSNOUNDER 9 8"), 1);
  EXPECT_EQ(grassNoUnder, 1);
  EXPECT_EQ(grass[1], 8);
  EXPECT_EQ(grass[2], 0);
  edit_ops::CreateImpostors = keepImpostors;
  edit_ops::CreateGrass = keepGrass;
  Bank_Object[2] = nullptr;
  model->Free();
  delete model;
}

}  // namespace edit_generate_test
