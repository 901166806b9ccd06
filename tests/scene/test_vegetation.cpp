// The scene's trees grown from their records: clones of the last earlier
// entry of the same shape, the random start of the generated ones, the
// texture numbers of clones, and refused records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "scene/classQOR.h"
#include "scene/vegetal.h"
#include "scene/vegetation.h"
#include "scene_fixture.h"

namespace {

VegetalRecord Record(int levels, float branching, int angle, int texture) {
  VegetalRecord r;
  auto f = [&](int k, float v) { memcpy(&r.r[k], &v, 4); };
  r.r[0] = (uint32_t)levels;
  f(1, 0), f(2, 0.6f), f(3, 0.08f), f(4, branching), f(5, 0.4f), f(6, 8), f(7, (float)angle), f(8, 0.3f);
  f(9, 5);
  r.r[10] = 1;
  for (int k = 11; k <= 17; k++) f(k, 0);
  for (int k = 18; k <= 22; k++) r.r[k] = (uint32_t)(texture + k - 18);
  return r;
}

struct TreeScene {
  std::unique_ptr<QOR> s = std::make_unique<QOR>();
  TreeScene() { s->RenderApi = nullptr; }
  ~TreeScene() { s->Clean(); }
  void add(const VegetalRecord& r) {
    const int k = s->nbVegetals++;
    s->VegetalData[k] = (VegetalRecord*)malloc(sizeof(VegetalRecord));
    *s->VegetalData[k] = r;
    s->VegetalPositions[k] = {(float)k * 10, 0, 0};
  }
};

bool SameMeshes(const CVegetal& a, const CVegetal& b) {
  for (int j = 0; j <= a.levelCount(); j++) {
    const CObject3D *x = a.meshes[j], *y = b.meshes[j];
    if (!x || !y) {
      if (x != y) return false;
      continue;
    }
    if (x->nVertices != y->nVertices) return false;
    for (int i = 0; i < x->nVertices; i++)
      if (memcmp(&x->Vertices[i].Stok, &y->Vertices[i].Stok, sizeof(CVector)) != 0) return false;
  }
  return true;
}

}  // namespace

TEST(Vegetation, ClonesAndRandomStarts) {
  TreeScene sc;
  QOR& s = *sc.s;
  sc.add(Record(2, 0.4f, 30, 100));
  sc.add(Record(2, 0.4f, 30, 200));  // the same shape: a clone of entry 0
  sc.add(Record(2, 0.8f, 30, 300));  // another shape: random start 3, not 6
  BuildVegetation(s, 0);
  for (int k = 0; k < 3; k++) {
    ASSERT_NE(s.Vegetals[k][0], nullptr);
    ASSERT_NE(s.Vegetals[k][1], nullptr);
    EXPECT_EQ(s.Vegetals[k][0]->position.x, k * 10.0f);
    EXPECT_EQ(s.Vegetals[k][1]->position.x, k * 10.0f);
  }
  EXPECT_EQ(s.Vegetals[0][0]->cloneFlag, 0);
  EXPECT_EQ(s.Vegetals[1][0]->cloneFlag, 1);
  EXPECT_EQ(s.Vegetals[1][1]->cloneFlag, 1);
  EXPECT_EQ(s.Vegetals[1][0]->meshes[1], s.Vegetals[0][0]->meshes[1]);
  EXPECT_EQ(s.Vegetals[1][1]->meshes[1], s.Vegetals[0][1]->meshes[1]);
  // The clone draws with its source's textures; its record keeps its own.
  EXPECT_EQ(s.Vegetals[1][0]->textures[0], 100);
  EXPECT_EQ(s.VegetalData[1]->i(18), 200);
  EXPECT_EQ(s.Vegetals[2][0]->textures[0], 300);
  // Entry 2 grew from the random start 3.
  CVegetalParams p = *s.Vegetals[2][0]->params;
  for (int variant = 0; variant < 2; variant++) {
    CVegetal alone;
    ASSERT_TRUE(alone.gen(&p, 5, 3, variant));
    EXPECT_TRUE(SameMeshes(alone, *s.Vegetals[2][variant])) << variant;
  }
  // The far tree is the coarse one.
  EXPECT_NE(s.Vegetals[0][0]->meshes[0], s.Vegetals[0][1]->meshes[0]);
}

TEST(Vegetation, RefusedRecordsKeepEmptyTrees) {
  struct Case {
    const char* what;
    VegetalRecord r;
  } cases[] = {
      {"angle below 5", Record(2, 0.4f, 4, 0)},
      {"levels past 9", Record(10, 0.4f, 30, 0)},
      {"negative levels", Record(-1, 0.4f, 30, 0)},
      {"NaN branching", Record(2, NAN, 30, 0)},
      {"NaN angle", Record(2, 0.4f, 30, 0)},
      {"infinite length", Record(2, 0.4f, 30, 0)},
  };
  const float nan = NAN, inf = INFINITY;
  memcpy(&cases[4].r.r[7], &nan, 4);
  memcpy(&cases[5].r.r[9], &inf, 4);
  for (const Case& c : cases) {
    TreeScene sc;
    QOR& s = *sc.s;
    sc.add(c.r);
    sc.add(Record(2, 0.4f, 30, 0));
    s.LoadNote[0] = 0;
    BuildVegetation(s, 0);
    ASSERT_NE(s.Vegetals[0][0], nullptr) << c.what;
    EXPECT_EQ(s.Vegetals[0][0]->meshes[0], nullptr) << c.what;
    EXPECT_NE(s.LoadNote[0], 0) << c.what;
    EXPECT_NE(s.VegetalData[0], nullptr) << c.what;  // kept, so it is written back
    // A refused entry is no clone: the next grows from the random start 3.
    ASSERT_NE(s.Vegetals[1][0]->meshes[0], nullptr) << c.what;
    CVegetalParams p = *s.Vegetals[1][0]->params;
    CVegetal alone;
    ASSERT_TRUE(alone.gen(&p, 5, 3, 0));
    EXPECT_TRUE(SameMeshes(alone, *s.Vegetals[1][0])) << c.what;
  }
}

TEST(Vegetation, SecondaryLoadsGrowNoTrees) {
  TreeScene sc;
  sc.add(Record(2, 0.4f, 30, 0));
  BuildVegetation(*sc.s, 0x2000);
  EXPECT_EQ(sc.s->Vegetals[0][0], nullptr);
}

// The package's settings level says how new trees grow their wood: level 4
// (the writer's, while the scene grows metaball trunks) gives metaball
// trunks, level 3 tubes, on both trees of every entry.
TEST(Vegetation, TheSettingsLevelSwitchesTheMetaballTrunks) {
  for (int trunks : {0, 1}) {
    SCOPED_TRACE(trunks);
    TreeScene sc;
    sc.add(Record(2, 0.4f, 30, 0));
    sc.s->SettingsExtension = trunks;
    const std::vector<char> bytes = scenetest::SavedBytes(*sc.s, false, 0, false, 0, "trunks.qor");
    auto l = std::make_unique<QOR>();
    l->Load("memory", bytes.data(), (int)bytes.size(), 0);
    ASSERT_EQ(l->LoadError[0], 0) << l->LoadError;
    EXPECT_EQ(l->Header.SettingsLevel, 3 + trunks);
    EXPECT_EQ(l->SettingsExtension, trunks);
    ASSERT_EQ(l->nbVegetals, 1);
    for (int variant = 0; variant < 2; variant++) {
      const CVegetal* t = l->Vegetals[0][variant];
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->metaballTrunk, trunks);
      CVegetalParams p = *t->params;
      CVegetal alone;
      alone.metaballTrunk = trunks;
      ASSERT_TRUE(alone.gen(&p, 5, 0, variant));
      EXPECT_TRUE(SameMeshes(alone, *t)) << variant;
    }
    l->Clean();
  }
}
