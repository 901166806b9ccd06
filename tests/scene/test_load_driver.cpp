// The load driver around the sections: its progress reports, merge loads
// into a loaded scene, the vegetation records, and the blocks it refuses
// for want of the code that reads them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene_fixture.h"

using scenetest::TempPath;
using scenetest::TestScene;

namespace {

std::vector<char> saved(TestScene& t, bool lighting, int flags, const char* name) {
  return scenetest::SavedBytes(t.s(), lighting, 0, false, flags, name);
}

struct DriverLoad {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  DriverLoad() {
    q->BuildWorldBuffersOnLoad = 0;
    q->RenderApi = nullptr;
  }
  bool load(const std::vector<char>& bytes, uint32_t flags = 0) {
    const bool result = q->Load("memory", bytes.data(), (int)bytes.size(), flags);
    EXPECT_EQ(q->LoadError[0], 0) << q->LoadError;
    return result;
  }
  ~DriverLoad() { q->Clean(); }
};

std::vector<std::pair<std::string, float>> reports;
void record(const char* text, float fraction) { reports.emplace_back(text, fraction); }

}  // namespace

TEST(LoadDriver, ProgressReportsInOrder) {
  TestScene t;
  const std::vector<char> lit = saved(t, true, 0, "progress_lit.qor");
  const std::vector<std::pair<std::string, float>> all = {
      {"keyframes...", 0.0f},      {"vegetals...", 0.05f},
      {"world precalc...", 0.1f},  {"lightmaps...", 0.15f},
      {"world objects...", 0.2f},  {"objects added...", 0.25f},
      {"misc stuffs...", 0.3f},    {"textures...", 0.35f},
      {"bump maps...", 0.5f},      {"...", 0.65f},
      {"...", 0.65f},              {"post...", 0.65f},
      {"compile needed shaders...", 0.7f}, {"ligthing and shadows...", 0.75f},
      {"bounds, links...", 0.7f},  {"bump map void...", 0.8f},
      {"vertex buffer creations...", 0.9f}, {"settings...", 1.0f}};
  struct Case {
    const char* what;
    bool lighting;
    uint32_t flags;
    std::vector<int> expected;  // indexes into `all`
  };
  const Case cases[] = {
      {"a lit package: all 18", true, 0x400, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {"no lighting branch without the lit world", false, 0x400, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17}},
      {"skipped textures: no bump-map and trailing reports", true, 0x10400,
       {0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 17}},
      {"the early end stops before the post-load steps", true, 0x8400, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  const std::vector<char> unlit = saved(t, false, 0, "progress_unlit.qor");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriverLoad l;
    l.q->ProgressCallback = record;
    reports.clear();
    l.load(c.lighting ? lit : unlit, c.flags);
    ASSERT_EQ(reports.size(), c.expected.size());
    for (size_t i = 0; i < reports.size(); i++) {
      EXPECT_EQ(reports[i].first, all[(size_t)c.expected[i]].first) << i;
      EXPECT_EQ(reports[i].second, all[(size_t)c.expected[i]].second) << i;
    }
  }
  // Without a callback the load is the same.
  DriverLoad quiet, loud;
  loud.q->ProgressCallback = record;
  EXPECT_EQ(quiet.load(lit, 0x400), loud.load(lit, 0x400));
  EXPECT_EQ(quiet.q->nbWorldObjects, loud.q->nbWorldObjects);
}

// A second package merged into a loaded one: objects and lights appended,
// texture numbers shifted past the scene's slots; comment and script texts
// dropped, thumbnail, world modes and links taken.
TEST(LoadDriver, MergeLoadAppendsAndShifts) {
  TestScene a, b;
  qor::str_copy(b.s().Comment, sizeof b.s().Comment, "the merged comment");
  b.s().WorldObjects[0]->Faces[0].nT = 3;
  b.s().AddedObjects[0]->Faces[0].nT = 3;
  b.s().WorldDynamic[0] = 1;
  b.s().Links[0].linked[1] = 1;
  b.s().Links[0].count = 1;
  b.s().SetThumb((const uint8_t*)"thumb", 5);
  const std::vector<char> pa = saved(a, false, 0, "merge_a.qor"), pb = saved(b, false, 0, "merge_b.qor");
  DriverLoad l;
  l.load(pa);
  ASSERT_EQ(l.q->nbWorldObjects, 3);
  const int textureBase = 4;  // slots 0 and 3 are in use
  l.q->MergeLoad = 1;
  l.load(pb);
  l.q->MergeLoad = 0;
  QOR& q = *l.q;
  ASSERT_EQ(q.nbWorldObjects, 6);
  ASSERT_EQ(q.nbAddedObjects, 4);
  EXPECT_STREQ(q.WorldObjects[3]->Name, "ground");
  EXPECT_EQ(q.WorldObjects[0]->Faces[0].nT, a.s().WorldObjects[0]->Faces[0].nT);
  EXPECT_EQ(q.WorldObjects[3]->Faces[0].nT, 3 + textureBase);
  EXPECT_EQ(q.AddedObjects[2]->Faces[0].nT, 3 + textureBase);
  EXPECT_STREQ(q.AddedObjects[2]->Name, "door");
  EXPECT_TRUE(q.Textures[textureBase].used);
  EXPECT_TRUE(q.Textures[3 + textureBase].used);
  EXPECT_EQ(q.nbLights, 4);
  EXPECT_STREQ(q.Comment, "A test scene");
  EXPECT_STREQ(q.TextBuffers[0], a.s().TextBuffers[0]);
  ASSERT_EQ(q.ThumbSize, 5);
  EXPECT_EQ(memcmp(q.Thumb, "thumb", 5), 0);
  EXPECT_EQ(q.WorldDynamic[0], 1);
  EXPECT_EQ(q.Links[0].count, 1);

  // A fixed texture set: merged faces lose their numbers unless asked.
  for (uint32_t flags : {0x0u, 0x100000u}) {
    DriverLoad f;
    f.load(pa);
    f.q->FixedTextureSet = 1;
    f.q->MergeLoad = 1;
    f.load(pb, flags);
    f.q->MergeLoad = 0;
    f.q->FixedTextureSet = 0;
    ASSERT_EQ(f.q->nbWorldObjects, 6);
    EXPECT_EQ(f.q->WorldObjects[3]->Faces[0].nT, flags ? 3 : 0) << flags;
  }
}

// Tree records go through the writer and back; a secondary scene's load
// builds no trees and keeps none.
TEST(LoadDriver, VegetationRecordsRoundTrip) {
  TestScene t;
  for (int k = 0; k < 2; k++) {
    VegetalRecord* rec = (VegetalRecord*)calloc(1, sizeof(VegetalRecord));
    for (int j = 0; j < 28; j++) rec->r[j] = (uint32_t)(j + 1);
    const float scale = 2.5f + (float)k;
    memcpy(&rec->r[9], &scale, 4);
    t.s().VegetalData[k] = rec;
    t.s().VegetalPositions[k] = {(float)k, 2, 3};
    t.s().VegetalBlend[k] = k;
  }
  t.s().nbVegetals = 2;
  const std::vector<char> bytes = saved(t, false, 0, "vegetation.qor");
  DriverLoad l;
  l.load(bytes);
  ASSERT_EQ(l.q->nbVegetals, 2);
  for (int k = 0; k < 2; k++) {
    ASSERT_TRUE(l.q->VegetalData[k]);
    EXPECT_EQ(memcmp(l.q->VegetalData[k], t.s().VegetalData[k], sizeof(VegetalRecord)), 0) << k;
    EXPECT_EQ(l.q->VegetalPositions[k].x, (float)k);
    EXPECT_EQ(l.q->VegetalBlend[k], k);
  }
  // A merge load of the newest layout appends.
  l.q->MergeLoad = 1;
  l.load(bytes);
  l.q->MergeLoad = 0;
  EXPECT_EQ(l.q->nbVegetals, 4);
  EXPECT_EQ(l.q->VegetalPositions[3].x, 1.0f);
  DriverLoad secondary;
  secondary.load(bytes, 0x2400);
  EXPECT_EQ(secondary.q->nbVegetals, 0);
  EXPECT_EQ(secondary.q->IsSecondary, 1);
  for (int k = 0; k < 2; k++) {
    free(t.s().VegetalData[k]);
    t.s().VegetalData[k] = nullptr;
  }
  t.s().nbVegetals = 0;
}
