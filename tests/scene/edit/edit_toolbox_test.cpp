// The axis scale steps, the generation anchor and the cloud height map
// (byte for byte against a python reimplementation on the same source).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/random.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/edit/edit_toolbox.h"
#include "scene/edit/edit_transforms.h"
#include "scene/shaping.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/support/support.h"

namespace {

using edit_test::expect_near;

class EditToolbox : public edit_test::FacedScene {
 protected:
  void SetUp() override {
    FacedScene::SetUp();
    TOGGLE_SELECTSHAPE = 0;
    for (int32_t& w : PGEdit) w = 0;
  }
  void TearDown() override {
    TOGGLE_SELECTSHAPE = 0;
    FacedScene::TearDown();
  }
  // The x extent of world object i after the step (the cube's corners run
  // 0 to 1 at the start).
  CVector far_corner(int i) { return world(i)->Vertices[7].Stok; }
};

TEST_F(EditToolbox, AxisStepsOnOneObject) {
  const struct {
    int d, k;
    CVector corner;  // corner 7 after one step on a unit cube
  } rows[] = {
      {5, 1, {2, 1, 1}},        // +x, full step: factor (1 + 1) / 1
      {4, 0, {0.9f, 1, 1}},     // -x, a tenth
      {3, 7, {1, 2, 1}},        // +y, any non-zero k is the full step
      {2, 1, {1, 0, 1}},        // -y
      {1, 2, {1, 1, 2}},        // +z
      {-3, 0, {1, 1, 1.1f}},    // below 1: still z, odd: +
      {6, 1, {1, 1, 1}},        // no axis
      {9, 0, {1, 1, 1}},
  };
  for (const auto& r : rows) {
    TearDown();  // each row on a fresh scene
    SetUp();
    SPOSNEGXYZ(scene.get(), r.d, r.k, 0, {});
    expect_near(far_corner(1), r.corner, 1e-6f, "d " + std::to_string(r.d) + " k " + std::to_string(r.k));
  }
}

TEST_F(EditToolbox, AxisStepsOnTheSelectionVerticesAndShaping) {
  // Multiple selection: k = 2 takes the tenth there; the selection's
  // extents (1 on x) and mean position (x = 1.5) are shared.
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[1] = 1;
  SPOSNEGXYZ(scene.get(), 5, 2, 0, {});
  expect_near(far_corner(0), CVector{1.1f, 1, 1}, 1e-6f, "object 0");
  EXPECT_NEAR(world(0)->Coo.x, 1.5f - 1.5f * 1.1f, 1e-6f);
  EXPECT_NEAR(world(1)->Coo.x, 1.5f + 1.5f * 1.1f, 1e-6f);
  EXPECT_EQ(scene->SelectedObject, 1) << "the current object comes back";
  // k = 1 is the full step; the move-only flag keeps the vertices.
  SPOSNEGXYZ(scene.get(), 3, 1, 1, {});
  EXPECT_NEAR(far_corner(0).y, 1.0f, 1e-6f);
  // No flag set in a non-empty table: nothing.
  WorldObjectSelected[0] = WorldObjectSelected[1] = 0;
  const CVector kept = far_corner(2);
  SPOSNEGXYZ(scene.get(), 5, 1, 0, {});
  expect_near(far_corner(2), kept, 0, "no member");
  TOGGLE_SELECTION = 0;

  // Vertex mode: the tagged vertices along the axis, the full step when k
  // is non-zero (d = 1, k = 2).
  scene->VertexSelectionMode = 1;
  CObject3D* o = world(3);
  scene->SelectedObject = 3;
  o->Vertices[7].tag = o->Vertices[6].tag = 1;  // z = 1 both: no spread along z
  o->Vertices[0].tag = 1;                        // z = 0
  SPOSNEGXYZ(scene.get(), 1, 2, 0, {});
  const float radius = o->Radius;
  ASSERT_GT(radius, 0.0f);
  const float f = (1 + radius) / radius;
  EXPECT_NEAR(o->Vertices[0].Stok.z, 2.0f / 3 + (0 - 2.0f / 3) * f, 1e-5f);
  EXPECT_NEAR(o->Vertices[5].Stok.z, 1.0f, 0) << "untagged";
  scene->VertexSelectionMode = 0;

  // The shaping selection takes the step as its scaling 17 - d: the object
  // stays, the shape's selected point moves away from the mean.
  InitShaping();
  tags_shaping[0] = 1;
  TOGGLE_SELECTSHAPE = 1;
  scene->SelectedObject = 1;
  const CVector before = far_corner(1);
  const float size = SizeShaping();
  SPOSNEGXYZ(scene.get(), 5, 1, 0, {});
  expect_near(far_corner(1), before, 0, "shaping");
  EXPECT_NE(SizeShaping(), size) << "the shape's selected point was scaled";
  TOGGLE_SELECTSHAPE = 0;
  InitShaping();
}

// The path mode takes the step before the shaping mode and the objects: the
// path tool gets action 17 - d with the path object.
std::vector<std::pair<int, int>> toolbox_path_steps;

TEST_F(EditToolbox, AxisStepsGoToThePathTool) {
  edit_test::HookKeeper hooks;
  hooks.keep(PathToolStep);
  PathToolStep = [](int code, int object) { toolbox_path_steps.push_back({code, object}); };
  toolbox_path_steps.clear();
  TOGGLE_SELECTPATHS = 1;
  TOGGLE_SELECTSHAPE = 1;
  TOGGLE_SELECTPATHS_OBJECT = 3;
  scene->VertexSelectionMode = 1;
  const CVector before = far_corner(1);
  for (int d : {0, 5, 9}) SPOSNEGXYZ(scene.get(), d, 1, 0, {});
  ASSERT_EQ(toolbox_path_steps.size(), 3u);
  EXPECT_EQ(toolbox_path_steps[0], std::make_pair(17, 3));
  EXPECT_EQ(toolbox_path_steps[1], std::make_pair(12, 3));
  EXPECT_EQ(toolbox_path_steps[2], std::make_pair(8, 3));
  expect_near(far_corner(1), before, 0, "the path mode scales no object");
  // Without the player's tool the step does nothing.
  PathToolStep = nullptr;
  scene->VertexSelectionMode = 0;
  TOGGLE_SELECTSHAPE = 0;
  SPOSNEGXYZ(scene.get(), 5, 1, 0, {});
  expect_near(far_corner(1), before, 0, "no path tool");
  TOGGLE_SELECTPATHS = 0;
  TOGGLE_SELECTPATHS_OBJECT = 0;
  // Out of the path mode the object scales again.
  SPOSNEGXYZ(scene.get(), 5, 1, 0, {});
  expect_near(far_corner(1), CVector{2, 1, 1}, 1e-6f, "the current object");
}

TEST_F(EditToolbox, GenerationAnchorModes) {
  // World cube 1 at (3, 0, 0) lifted so that its lowest placed y is 1.
  world(1)->Coo = CVector{3, 1, 2};
  PGEdit[2] = 5;
  const struct {
    int mode;
    CVector anchor;
  } rows[] = {{2, {3, 1 + 2, 2}}, {1, {3, 2 - 2, 2}}, {0, {3, 1, 2}}, {3, {0, 0, 0}}, {-1, {0, 0, 0}}};
  for (const auto& r : rows) {
    PGEdit[6] = r.mode;
    expect_near(ProcessGenerateParametersS(*scene), r.anchor, 0, "mode " + std::to_string(r.mode));
  }
  EXPECT_FLOAT_EQ(world(1)->YMin, 1.0f);
  EXPECT_FLOAT_EQ(world(1)->YMax, 2.0f);
  // An object lying beyond 10,000 gets its own box.
  world(1)->Coo = CVector{20000, -30000, 0};
  ProcessGenerateParametersSWorld(*scene);
  EXPECT_FLOAT_EQ(world(1)->XMin, 20000.0f);
  EXPECT_FLOAT_EQ(world(1)->YMax, -29999.0f);
  // The added table, and no current object.
  TOGGLE_ADDED = 1;
  PGEdit[6] = 0;
  expect_near(ProcessGenerateParametersS(*scene), added(1)->Coo, 0, "added");
  scene->SelectedObject = 4;
  expect_near(ProcessGenerateParametersS(*scene), CVector{0, 0, 0}, 0, "past the table");
  expect_near(ProcessGenerateParametersSAdded(*scene), CVector{0, 0, 0}, 0, "past the table");
}

// ---------------------------------------------------------------- clouds

struct Grid {
  int w, h, x0, y0, x1, y1;
  std::vector<std::pair<int, int>> seeds;  // cell, value
};

std::vector<uint8_t> fill(const Grid& g, int guard = 0) {
  std::vector<uint8_t> cells(size_t(g.w * g.h + guard), 0);
  for (const auto& [i, v] : g.seeds) cells[size_t(i)] = uint8_t(v);
  pos_RAND = 0;
  sc_genereclouds(cells.data(), g.w, g.h, g.x0, g.y0, g.x1, g.y1);
  return cells;
}

TEST(Clouds, EdgeCases) {
  // 3 x 3 zeros: every displacement is -5.5 or 0 around 0, clamped to 0.
  for (uint8_t v : fill({3, 3, 0, 0, 2, 2, {}})) EXPECT_EQ(v, 0);
  // Seeded corners: values around them, within a byte.
  const Grid seeded{17, 17, 0, 0, 16, 16, {{0, 200}, {16, 200}, {16 * 17, 200}, {16 * 17 + 16, 200}}};
  const std::vector<uint8_t> g = fill(seeded);
  int filled = 0;
  double sum = 0;
  for (uint8_t v : g) filled += v != 0, sum += v;
  EXPECT_EQ(filled, 17 * 17);
  EXPECT_NEAR(sum / (17 * 17), 200, 40);
  EXPECT_EQ(g[0], 200) << "a seeded cell keeps its value";
  // The same source position gives the same fill.
  EXPECT_EQ(fill(seeded), g);
  // A width of 1 or less changes nothing.
  for (uint8_t v : fill({4, 4, 2, 0, 3, 3, {{8, 90}}})) EXPECT_TRUE(v == 0 || v == 90);
  // A rectangle past the grid is clipped: nothing is written past it, and
  // the fill is that of the clipped rectangle.
  const std::vector<uint8_t> past = fill({9, 5, 0, 0, 40, 40, {{0, 100}}}, 64);
  for (size_t i = 9 * 5; i < past.size(); i++) EXPECT_EQ(past[i], 0) << i;
  const std::vector<uint8_t> clipped = fill({9, 5, 0, 0, 8, 4, {{0, 100}}}, 64);
  EXPECT_EQ(past, clipped);
  // Bad grids: nothing.
  sc_genereclouds(nullptr, 9, 9, 0, 0, 8, 8);
  uint8_t one = 7;
  sc_genereclouds(&one, 0, 1, 0, 0, 8, 8);
  EXPECT_EQ(one, 7);
}

TEST(Clouds, MatchesPythonByteForByte) {
  const std::vector<Grid> grids = {
      {3, 3, 0, 0, 2, 2, {}},
      {17, 17, 0, 0, 16, 16, {{0, 200}, {16, 200}, {16 * 17, 60}, {16 * 17 + 16, 130}}},
      {33, 33, 0, 0, 32, 32, {{0, 128}, {32, 128}, {32 * 33, 128}, {32 * 33 + 32, 128}, {16 * 33 + 16, 250}}},
      {20, 11, 2, 1, 18, 9, {{2 + 20, 90}, {18 + 20, 180}, {2 + 9 * 20, 30}, {18 + 9 * 20, 240}}},
      {9, 5, 0, 0, 40, 40, {{0, 100}, {8, 220}}},
  };
  const std::string path = testing::TempDir() + "edit_clouds_cases.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (const Grid& g : grids) {
    std::fprintf(f, "%d %d %d %d %d %d", g.w, g.h, g.x0, g.y0, g.x1, g.y1);
    for (const auto& [i, v] : g.seeds) std::fprintf(f, " %d %d", i, v);
    std::fprintf(f, "\n");
  }
  std::fclose(f);
  const std::string out =
      qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/scene/edit/edit_clouds_reference.py '" + path + "'");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3 missing");
  std::istringstream in(out);
  // The shared source's first values.
  pos_RAND = 0;
  for (int k = 0; k < 4; k++) {
    int want = 0;
    ASSERT_TRUE(in >> want);
    EXPECT_EQ(DudedIzov::alea(), want);
  }
  for (const Grid& g : grids) {
    const std::vector<uint8_t> got = fill(g);
    for (size_t i = 0; i < got.size(); i++) {
      int want = -1;
      ASSERT_TRUE(in >> want);
      ASSERT_EQ(int(got[i]), want) << g.w << "x" << g.h << " cell " << i;
    }
  }
}

}  // namespace
