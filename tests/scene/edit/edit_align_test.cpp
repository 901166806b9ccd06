// The alignment and placement commands: extremes met along an axis (against
// numpy box minima and maxima), the morph keys settled on the ground
// point, the axis scale steps' option words, the upright turn and the
// displacement of the whole scene.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/support/support.h"

namespace edit_align_test {

using edit_test::expect_near;
using EditAlign = edit_test::FacedScene;

TEST_F(EditAlign, AlignMeetsNumpyExtremes) {
  const char* const words[] = {"ALIGNX", "ALIGNY", "ALIGNZ", "ALIGNMX", "ALIGNMY", "ALIGNMZ"};
  uint32_t seed = 7;
  const auto rnd = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24) * 20.0f - 10.0f;
  };
  std::string input;
  std::vector<std::vector<CVector>> got;
  for (int k = 0; k < 6; k++) {
    for (int i : {0, 1}) {
      CObject3D* o = world(i);
      for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Stok = {rnd(), rnd(), rnd()};
      o->Coo = {rnd(), rnd(), rnd()};
      o->Rot = {rnd(), 0, 0};  // the rotation plays no part
    }
    std::ostringstream line;
    line.precision(9);
    line << k % 3 << ' ' << (k >= 3);
    for (int i : {1, 0}) {
      const CObject3D* o = world(i);
      line << ' ' << o->Coo.x << ' ' << o->Coo.y << ' ' << o->Coo.z << ' ' << o->nVertices;
      for (int v = 0; v < o->nVertices; v++)
        line << ' ' << o->Vertices[v].Stok.x << ' ' << o->Vertices[v].Stok.y << ' ' << o->Vertices[v].Stok.z;
    }
    input += line.str() + "\n";
    world(0)->Modified = world(1)->Modified = 0;
    EXPECT_EQ(run(words[k]), 1);
    EXPECT_EQ(world(0)->Modified + world(1)->Modified, 2) << words[k];
    got.emplace_back();
    for (int v = 0; v < world(0)->nVertices; v++) got.back().push_back(world(0)->Vertices[v].Stok);
  }
  const std::string path = testing::TempDir() + "edit_align_cases.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(input.c_str(), f);
  std::fclose(f);
  const std::string out = qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR
                                               "/tests/scene/edit/edit_align_reference.py < '" + path + "'");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-numpy missing");
  std::istringstream in(out);
  for (int k = 0; k < 6; k++)
    for (const CVector& p : got[size_t(k)]) {
      CVector want;
      ASSERT_TRUE(in >> want.x >> want.y >> want.z);
      expect_near(p, want, 1e-6f * std::max(1.0f, want.Norme()), words[k]);
    }
}

TEST_F(EditAlign, AlignEdgeCases) {
  // The current object spans x 2 .. 5 at x = 10, the previous one -1 .. 1
  // at 0: the previous moves by +13.
  for (int v = 0; v < 8; v++) {
    world(1)->Vertices[v].Stok.x = v & 1 ? 5.0f : 2.0f;
    world(0)->Vertices[v].Stok.x = v & 1 ? 1.0f : -1.0f;
  }
  world(1)->Coo = {10, 0, 0};
  world(0)->Coo = {0, 0, 0};
  run("ALIGNX");
  EXPECT_FLOAT_EQ(world(0)->Vertices[0].Stok.x, 12);
  EXPECT_FLOAT_EQ(world(0)->Vertices[1].Stok.x, 14);
  // A current object without vertices gives the search's start value.
  world(1)->Free();
  world(1)->Init(0, 0);
  world(1)->Coo = {0, 3, 0};
  run("ALIGNMY");
  float hi = -1e9f;
  for (int v = 0; v < 8; v++) hi = std::max(hi, world(0)->Vertices[v].Stok.y);
  EXPECT_FLOAT_EQ(hi, -10000.0f + 3.0f);
  // Multiple selection, or a number outside the world table (the added
  // table is not used): nothing moves.
  const CVector kept = world(0)->Vertices[2].Stok;
  TOGGLE_SELECTION = 1;
  EXPECT_EQ(run("ALIGNX"), 1);
  TOGGLE_SELECTION = 0;
  TOGGLE_ADDED = 1;
  for (int cur : {4, -1}) {
    scene->SelectedObject = cur;
    EXPECT_EQ(run("ALIGNMZ"), 1);
  }
  TOGGLE_ADDED = 0;
  expect_near(world(0)->Vertices[2].Stok, kept, 0, "unchanged");
}

TEST_F(EditAlign, AlignGroundSettlesTheKeys) {
  CObject3D* o = world(1);
  ASSERT_TRUE(o->AllocKeys(3));
  for (int k = 0; k < 3; k++)
    for (int v = 0; v < 8; v++) o->Keys[k][v].Stok = o->Vertices[v].Stok + CVector{float(k), float(2 * k), 0};
  // Two vertices share the highest y of key 0 (y = 1): the first, 2, wins.
  o->Keys[1][3].Stok.x = 50;
  o->Key1 = 2;
  EXPECT_EQ(run("ALIGNGROUND"), 1);
  for (int k = 1; k < 3; k++)
    expect_near(o->Keys[k][2].Stok, o->Keys[0][2].Stok, 1e-6f, "ground vertex of key " + std::to_string(k));
  for (int v = 0; v < 8; v++) expect_near(o->Vertices[v].Stok, o->Keys[2][v].Stok, 0, "shown key");
  EXPECT_FLOAT_EQ(o->Keys[1][3].Stok.x, 49) << "every vertex of a key moves";
  // One key: only its positions are copied into the vertices.
  CObject3D* p = world(2);
  ASSERT_TRUE(p->AllocKeys(1));
  for (int v = 0; v < 8; v++) p->Keys[0][v].Stok = CVector{float(v), 0, 0};
  p->Key1 = 0;
  scene->SelectedObject = 2;
  run("ALIGNGROUND");
  for (int v = 0; v < 8; v++) expect_near(p->Vertices[v].Stok, CVector{float(v), 0, 0}, 0, "one key");
  // No keys: nothing.
  scene->SelectedObject = 3;
  const CVector kept = world(3)->Vertices[5].Stok;
  run("ALIGNGROUND");
  expect_near(world(3)->Vertices[5].Stok, kept, 0, "no keys");
}

TEST_F(EditAlign, ScaleStepsPassTheirOptionWords) {
  // Under multiple selection the second flag only moves the objects: "++"
  // sets both, "SPACE" the first alone.
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[2] = 1;
  const CVector v0 = world(0)->Vertices[7].Stok;
  EXPECT_EQ(run("SPOSX ++"), 1);
  expect_near(world(0)->Vertices[7].Stok, v0, 0, "move only");
  EXPECT_NE(world(0)->Coo.x, 0.0f);
  run("SPOSX SPACE");
  EXPECT_NE(world(0)->Vertices[7].Stok.x, v0.x) << "scaled";
  TOGGLE_SELECTION = 0;
  // A single object: the sign of the direction.
  const float before = world(1)->Vertices[7].Stok.z;
  EXPECT_EQ(run("SNEGZ"), 1);
  EXPECT_LT(world(1)->Vertices[7].Stok.z, before);
}

TEST_F(EditAlign, OrientationVerticalNeedsFaceMode) {
  static CObject3D* turned;
  turned = nullptr;
  edit_ops::OrientationVertical = [](CObject3D* o) { turned = o; };
  EXPECT_EQ(run("ORIENTATION VERTICAL"), 1);
  EXPECT_EQ(turned, nullptr) << "face selection mode off";
  scene->FaceSelectionMode = 1;
  run("ORIENTATION VERTICAL");
  EXPECT_EQ(turned, world(1));
  EXPECT_EQ(run("ORIENTATION SIDEWAYS"), 0);
  edit_ops::OrientationVertical = nullptr;
}

class EditDisplace : public EditAlign {
 protected:
  void SetUp() override {
    EditAlign::SetUp();
    api = std::make_unique<C3DAPIBASE>();
    scene->RenderApi = api.get();
    api->SetLightPoint(0, {1, 1, 1}, 1, 0.5f, 0.25f, 0.1f, 20);
    api->LightCount = 1;
    scene->AddedPointLights[1][2] = &record;
  }
  void TearDown() override {
    scene->AddedPointLights[1][2] = nullptr;
    scene->RenderApi = &Render;
    EditAlign::TearDown();
  }
  std::unique_ptr<C3DAPIBASE> api;
  QORPointLight record{{{2, 2, 2}, {5, 5, 5}, {1, 1, 1}}};
};

TEST_F(EditDisplace, SceneDisplaceModes) {
  run("SCENEDISPLACE 0 10 0 1");
  expect_near(api->Lights[0].Position, {1, 11, 1}, 0, "mode 1 moves the lights");
  EXPECT_EQ(api->Lights[0].Color[1], 0.5f);
  EXPECT_EQ(api->Lights[0].Range, 20);
  expect_near(world(0)->Coo, {0, 0, 0}, 0, "and nothing else");
  run("SCENEDISPLACE 0 10 0 0 1");
  expect_near(world(2)->Coo, {6, 10, 0}, 0, "world object");
  expect_near(added(3)->Coo, {0, 19, 0}, 0, "added object");
  expect_near(record.v[0], {2, 12, 2}, 0, "placement record position");
  expect_near(record.v[1], {5, 5, 5}, 0, "its rotation stays");
  expect_near(api->Lights[0].Position, {1, 11, 1}, 0, "lights kept");
  EXPECT_EQ(run("SCENEDISPLACE 1"), 1);  // absent words read 0: mode 0 moves the lights too
  expect_near(api->Lights[0].Position, {2, 11, 1}, 0, "lights moved");
  expect_near(world(2)->Coo, {7, 10, 0}, 0, "objects moved");
  EXPECT_EQ(world(2)->Vertices[0].Stok.x, 0) << "vertices stay";
}

}  // namespace edit_align_test
