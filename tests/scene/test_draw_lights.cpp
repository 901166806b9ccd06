// The shadow phase's light tables: lights in order of first appearance with
// the world objects they reach, the slot numbers that name no API light,
// the daylight fallback, clone-only scenes, and the tables each technique
// visits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"

namespace {

class DrawLights : public ::testing::Test {
 protected:
  void SetUp() override {
    keepCount = api.LightCount;
    api.LightCount = 8;
    f = &DrawFrameOf(*q);
  }
  void TearDown() override {
    q->Clean();
    api.LightCount = keepCount;
    for (LightRecord& l : api.Lights) l.CastsShadow = 1;
  }
  // A world object whose three light slots are l.
  void World(std::initializer_list<int> l) {
    const int i = q->nbWorldObjects++;
    CObject3D* o = new CObject3D();
    o->nFaces = 2;
    int k = 0;
    for (int v : l) o->Params[LIGHT_BLOCK_LIGHTS + k++] = v;
    q->WorldObjects[i] = o;
    f->world[i].enabled = 1;
  }
  qor_draw::Call CallOf(int technique) {
    qor_draw::Call c;
    c.scene = q.get();
    c.api = &api;
    c.f = f;
    c.technique = technique;
    return c;
  }
  std::vector<int> Keys(int t) {
    std::vector<int> k;
    for (CElement<QORLightTable::Node*>* e = f->lightTables[t].nodes.first; e; e = e->next) k.push_back(e->data->key);
    return k;
  }
  std::vector<int> Objects(int t, int key) {
    std::vector<int> out;
    if (const QORLightTable::Node* n = f->lightTables[t].Find(key))
      for (const CElement<int>* e = n->value.objects.first; e; e = e->next) out.push_back(e->data);
    return out;
  }
  C3DAPIBASE& api = Render;
  int keepCount = 0;
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  QORDrawFrame* f = nullptr;
};

}  // namespace

// Slot numbers past the API's lights name none: with a full table of 1,024
// lights, 1,023 is the last light, 1,024 and 9,000 none; -2 is drawn as an
// exterior light. Only the daylight and the API's lights get a lightDone
// entry: another exterior light marks nothing.
TEST_F(DrawLights, SlotsNamingNoApiLightCountAsNone) {
  api.LightCount = API_LIGHTS;
  for (int L : {-2, 1023, 1024, 9000, -666, -1}) World({L, -1, -1});
  qor_draw::Call c = CallOf(2);
  qor_draw::BuildLightTables(c);
  EXPECT_EQ(Keys(0), (std::vector<int>{-2, 1023, -666}));
  EXPECT_EQ(Objects(0, 1023), (std::vector<int>{1}));
  for (int32_t& d : f->lightDone) d = 0;
  for (int L : {1023, 1024, 9000, -7, -2}) qor_draw::MarkLightDone(c, L);
  EXPECT_EQ(f->lightDone[1024], 1);
  int marked = 0;
  for (int32_t d : f->lightDone) marked += d;
  EXPECT_EQ(marked, 1);
  qor_draw::MarkLightDone(c, -666);
  EXPECT_EQ(f->lightDone[0], 1);
}

// A light in two slots of one object: the object is entered once for
// itself, and once per matching slot when another object's light walks it
// in. Lights without shadows and switched-off kinds add nothing.
TEST_F(DrawLights, TablesListLightsAndTheirObjects) {
  World({3, -1, -1});
  World({-1, 3, 3});
  World({5, -666, -1});
  api.Lights[5].CastsShadow = 0;
  qor_draw::Call c = CallOf(0);
  qor_draw::BuildLightTables(c);
  EXPECT_EQ(Keys(0), (std::vector<int>{3}));
  EXPECT_EQ(Objects(0, 3), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(Keys(1), (std::vector<int>{3, -666}));
  EXPECT_EQ(Objects(1, 3), (std::vector<int>{1, 0}));
  EXPECT_EQ(Keys(2), (std::vector<int>{3}));
  f->drawLights = 0;
  qor_draw::BuildLightTables(c);
  EXPECT_TRUE(Keys(0).empty());
  EXPECT_EQ(Keys(1), (std::vector<int>{-666}));
  // A skinned object starts no node but is walked into another's list.
  f->drawLights = 1;
  q->WorldTrees[0] = reinterpret_cast<CTree*>(q.get());  // any non-null tree pointer
  qor_draw::BuildLightTables(c);
  q->WorldTrees[0] = nullptr;
  EXPECT_EQ(Keys(0), (std::vector<int>{}));
  EXPECT_EQ(Objects(1, 3), (std::vector<int>{1, 0}));
}

// No object takes the daylight: table 0 gets it when the scene is
// outdoor, and the slots after stay unbuilt. A scene of clones only takes
// the visible lights, the first into table 0 and the rest into table 1.
TEST_F(DrawLights, DaylightFallbackAndCloneOnlyScenes) {
  World({-1, -1, -1});
  f->outdoorPresent = 1;
  qor_draw::Call c = CallOf(1);
  qor_draw::BuildLightTables(c);
  EXPECT_EQ(Keys(0), (std::vector<int>{-666}));
  EXPECT_TRUE(Keys(1).empty() && Keys(2).empty());

  auto clones = std::make_unique<QOR>();
  q.swap(clones);
  f = &DrawFrameOf(*q);
  q->nbClones = 1;
  f->visibleLightCount = 3;
  f->visibleLights[0] = 4, f->visibleLights[1] = 5, f->visibleLights[2] = 6;
  f->drawDaylight = 0;
  c = CallOf(1);
  qor_draw::BuildLightTables(c);
  EXPECT_EQ(Keys(0), (std::vector<int>{4}));
  EXPECT_EQ(Keys(1), (std::vector<int>{5, 6}));
  clones->Clean();
}

TEST_F(DrawLights, EachTechniqueVisitsItsTables) {
  struct Case {
    int technique;
    std::vector<int> order;
  };
  for (const Case& k : {Case{0, {2, 1, 0}}, Case{1, {0, 1}}, Case{2, {0, 1, 2}}, Case{3, {0, 1, 2}}}) {
    int out[3] = {-9, -9, -9};
    const int n = qor_draw::LightTableOrder(k.technique, out);
    EXPECT_EQ(std::vector<int>(out, out + n), k.order) << k.technique;
  }
}

// The lightmap a shadowed pixel of a lightmapped group shows: a patch's
// block holds the colour map of slot combination 1 at its first page and
// of combinations 2 to 7 at pages 2 to 7 (page 1 is the direction map).
// Taking slot 0 or 1 out of a group's combination gives the page of the
// combination left; nothing left lit gives 0, a slot that did not light
// the group leaves its page; an unknown combination keeps the page too.
TEST(WorldPartWithoutLight, GivesThePageOfTheCombinationLeft) {
  constexpr int block = 40;
  auto page = [&](int combination) { return block + (combination == 1 ? 0 : combination); };
  for (int flags = 0; flags < 8; flags++)
    for (int bit : {1, 2}) {
      SCOPED_TRACE("flags " + std::to_string(flags) + " bit " + std::to_string(bit));
      const int nl = flags ? page(flags) : block;
      const int left = flags & ~bit;
      const int want = !(flags & bit) ? nl : left == 0 ? 0 : page(left);
      auto fn = bit == 1 ? qor_draw::worldpart_without_light_0 : qor_draw::worldpart_without_light_1;
      EXPECT_EQ(fn(3, 0, nl, nl + 1, flags), want);
    }
  EXPECT_EQ(qor_draw::worldpart_without_light_0(3, 0, 0, 1, 3), 0);  // no lightmap
  EXPECT_EQ(qor_draw::worldpart_without_light_0(3, 0, 47, 48, 9), 47);
  EXPECT_EQ(qor_draw::worldpart_without_light_1(3, 0, 47, 48, -2), 47);
}
