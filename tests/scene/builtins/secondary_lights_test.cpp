// The six light drawings of a secondary scene on Mesa through EGL: the
// slot's flat square under a point light, a spot and a spot map given by
// the built-ins, read back and compared with the same light drawn straight
// by the scene; the light exists for the call only, and bad slots, light
// numbers and textures are refused with nothing drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/api/vertexbuffer.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/secondary_scenes.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/draw_fixture.h"
#include "tests/scene/gl_scene.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

constexpr int kSlot = 9;
constexpr int kMap = 1;

class SceneGLSecondaryLights : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    SecondaryScenesInit();
    CMatrix id;
    id.Id();
    keepFocal = Render.FocalDistance;
    Render.FocalDistance = 16.0f;
    Render.SetViewport(0, 0, 32, 32);
    Render.SetProjection(32, 32);
    Render.LoadViewMatrix(id);
    Render.LoadWorldMatrixId();
    Render.SetEffect(nullptr);
    Render.LightCount = 2;  // two lights of the running scene
    std::vector<uint8_t> px(4 * 4 * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = 200, px[i + 1] = 150, px[i + 2] = 100, px[i + 3] = 255;
    Render.CreateTexture(scenetest::kTex, 4, 4, px.data(), 4, 4, 1);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = 60, px[i + 1] = 255, px[i + 2] = 120;
    Render.CreateTexture(kMap, 4, 4, px.data(), 4, 4, 1);
    q->shaders_init();
    q->AmbientColor = q->InteriorColor = {0, 0, 0, 1};
    CObject3D* o = scenetest::Square(0, 0, 2.5f, 2.0f);
    q->AddedObjects[0] = o;
    q->AddedVisible[0] = 1;
    q->AddedVB[0] = scenetest::BufferOf(o);
    q->nbAddedObjects = 1;
    slot->scene = q.get();
    slot->loaded = 1;
    slot->index = kSlot;
    SCENES[kSlot] = slot.get();
  }
  void TearDown() override {
    SCENES[kSlot] = nullptr;
    slot->scene = nullptr;
    DELETEVERTEXBUFFER(q->AddedVB[0]);
    q->AddedVB[0] = nullptr;
    q->Clean();
    Render.FreeTexture(scenetest::kTex);
    Render.FreeTexture(kMap);
    Render.LightCount = 0;
    Render.FocalDistance = keepFocal;
  }
  // The slot's scene drawn first, in black (no ambient colour), then the
  // light over it.
  std::vector<uint8_t> Frame(const std::function<void()>& draw) {
    return scenetest::DrawFrame([&] {
      qor_draw::Draw(*q, {.camera = {0, 0, 0}, .target = {0, 0, 1}, .width = 32, .height = 32});
      draw();
    });
  }
  static int Lit(const std::vector<uint8_t>& px) {
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4) n += px[i] + px[i + 1] + px[i + 2] > 6;
    return n;
  }
  float keepFocal = 0;
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  std::unique_ptr<SecondaryScene> slot = std::make_unique<SecondaryScene>();
};

// Each built-in draws what the scene's own light pass draws with the light
// it defines in the first free record: the frames agree, the light count
// is what it was, and the record keeps the call's light.
TEST_F(SceneGLSecondaryLights, EachDrawingEqualsTheScenesOwnLightPass) {
  float pos[3] = {0, 0, 0.5f}, colour[3] = {0.9f, 0.7f, 0.5f}, axis[3] = {0.2f, 0, 1};
  const CVector D{axis[0], axis[1], axis[2]};
  struct Case {
    const char* name;
    Args args;
    float range;
    std::function<bool()> direct;
  };
  const Case cases[] = {
      {"secondarySceneDrawLight", Args().i(kSlot).s(pos, 3).s(colour, 3).f(1).i(0), 12,
       [&] { return qor_draw::DrawDynamicLight(*q, 2, 0); }},
      {"secondarySceneDrawLightRange", Args().i(kSlot).s(pos, 3).s(colour, 3).f(1).f(2.2f).i(0), 2.2f,
       [&] { return qor_draw::DrawDynamicLight(*q, 2, 0); }},
      {"secondarySceneDrawSpotLight", Args().i(kSlot).s(pos, 3).s(colour, 3).s(axis, 3).f(1).i(0), 12,
       [&] { return qor_draw::DrawSpotLight(*q, 2, D, 0); }},
      {"secondarySceneDrawSpotLightRange", Args().i(kSlot).s(pos, 3).s(colour, 3).s(axis, 3).f(1).f(3).i(0), 3,
       [&] { return qor_draw::DrawSpotLight(*q, 2, D, 0); }},
      {"secondarySceneDrawSpotMap", Args().i(kSlot).s(pos, 3).s(colour, 3).s(axis, 3).f(1).i(kMap).i(0), 12,
       [&] { return UpdateShaderSpot(q.get(), 12) && qor_draw::DrawSpotLightMap(*q, 2, D, 0, kMap); }},
      {"secondarySceneDrawSpotMapRange",
       Args().i(kSlot).s(pos, 3).s(colour, 3).s(axis, 3).f(1).f(2.4f).i(kMap).i(0), 2.4f,
       [&] { return UpdateShaderSpot(q.get(), 2.4f) && qor_draw::DrawSpotLightMap(*q, 2, D, 0, kMap); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> drawn = Frame([&] { EXPECT_EQ(call(c.name, c.args), 0); });
    EXPECT_EQ(Render.LightCount, 2);
    const LightRecord& l = Render.Lights[2];
    EXPECT_FLOAT_EQ(l.Range, c.range);
    EXPECT_FLOAT_EQ(l.Color[1], colour[1]);
    EXPECT_FLOAT_EQ(l.Position.z, pos[2]);
    // The same light through the scene, the light count raised over it.
    const std::vector<uint8_t> direct = Frame([&] { EXPECT_TRUE(c.direct()); });
    EXPECT_GT(Lit(drawn), 20);
    int worst = 0;
    for (size_t i = 0; i < drawn.size(); i++) worst = std::max(worst, std::abs(int(drawn[i]) - int(direct[i])));
    EXPECT_LE(worst, 1);
  }
}

// Bad input answers -1 and draws nothing: an empty or out-of-range slot,
// no free light record, a spot without an axis, a spot map whose texture
// the slot does not have.
TEST_F(SceneGLSecondaryLights, BadSlotsLightsAndTexturesAreRefused) {
  float pos[3] = {0, 0, 0.5f}, colour[3] = {1, 1, 1}, axis[3] = {0, 0, 1}, none[3] = {0, 0, 0};
  const auto light = [&](int scn) { return Args().i(scn).s(pos, 3).s(colour, 3).f(1).i(0); };
  struct Case {
    const char* name;
    Args args;
    int lightCount;
  };
  const Case cases[] = {
      {"secondarySceneDrawLight", light(kSlot + 1), 2},
      {"secondarySceneDrawLight", light(-1), 2},
      {"secondarySceneDrawLight", light(QOR_SECONDARY_SLOTS), 2},
      {"secondarySceneDrawLight", light(kSlot), API_LIGHTS},
      {"secondarySceneDrawSpotLight", Args().i(kSlot).s(pos, 3).s(colour, 3).s(none, 3).f(1).i(0), 2},
      {"secondarySceneDrawSpotMap", Args().i(kSlot).s(pos, 3).s(colour, 3).s(axis, 3).f(1).i(77).i(0), 2},
      {"secondarySceneDrawSpotMapRange", Args().i(kSlot).s(pos, 3).s(colour, 3).s(axis, 3).f(1).f(0).i(kMap).i(0),
       2},
      // Ranges that are not positive, NaN among them, as the scene's own rows refuse them.
      {"secondarySceneDrawLightRange", Args().i(kSlot).s(pos, 3).s(colour, 3).f(1).f(std::nanf("")).i(0), 2},
      {"secondarySceneDrawLightRange", Args().i(kSlot).s(pos, 3).s(colour, 3).f(1).f(-3).i(0), 2},
      {"secondarySceneDrawSpotLightRange", Args().i(kSlot).s(pos, 3).s(colour, 3).s(axis, 3).f(1).f(0).i(0), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::to_string(c.lightCount));
    Render.LightCount = c.lightCount;
    const std::vector<uint8_t> px = Frame([&] { EXPECT_EQ(call(c.name, c.args), -1); });
    EXPECT_EQ(Lit(px), 0);
    EXPECT_EQ(Render.LightCount, c.lightCount);
  }
  Render.LightCount = 2;
  slot->loaded = 0;  // a slot still loading
  EXPECT_EQ(call("secondarySceneDrawLight", light(kSlot)), -1);
}

}  // namespace

namespace {

// The six extra light passes of the acting scene (drawLight and its
// siblings) on the same square: each equals the light drawn straight by
// the scene, the light count unchanged; bad input answers -1 with nothing
// drawn.
class SceneGLExtraLights : public SceneGLSecondaryLights {
 protected:
  void SetUp() override {
    SceneGLSecondaryLights::SetUp();
    keepActing = ActualScene;
    ActualScene = q.get();
  }
  void TearDown() override {
    ActualScene = keepActing;
    SceneGLSecondaryLights::TearDown();
  }
  QOR* keepActing = nullptr;
};

TEST_F(SceneGLExtraLights, EachPassEqualsTheScenesOwnLightPass) {
  float pos[3] = {0, 0, 0.5f}, colour[3] = {0.9f, 0.7f, 0.5f}, axis[3] = {0.2f, 0, 1};
  const CVector D{axis[0], axis[1], axis[2]};
  struct Case {
    const char* name;
    Args args;
    float range;
    std::function<bool()> direct;
  };
  const Case cases[] = {
      {"drawLight", Args().s(pos, 3).s(colour, 3).f(1).i(0), 12, [&] { return qor_draw::DrawDynamicLight(*q, 2, 0); }},
      {"drawLightWithRange", Args().s(pos, 3).s(colour, 3).f(1).f(2.2f).i(0), 2.2f,
       [&] { return qor_draw::DrawDynamicLight(*q, 2, 0); }},
      {"drawSpotLight", Args().s(pos, 3).s(colour, 3).f(1).s(axis, 3).i(0), 12,
       [&] { return qor_draw::DrawSpotLight(*q, 2, D, 0); }},
      {"drawSpotLightWithRange", Args().s(pos, 3).s(colour, 3).f(1).f(3).s(axis, 3).i(0), 3,
       [&] { return qor_draw::DrawSpotLight(*q, 2, D, 0); }},
      {"drawSpotMap", Args().s(pos, 3).s(colour, 3).f(1).s(axis, 3).i(kMap).i(0), 12,
       [&] { return UpdateShaderSpot(q.get(), 12) && qor_draw::DrawSpotLightMap(*q, 2, D, 0, kMap); }},
      {"drawSpotMapWithRange", Args().s(pos, 3).s(colour, 3).f(1).f(2.4f).s(axis, 3).i(kMap).i(0), 2.4f,
       [&] { return UpdateShaderSpot(q.get(), 2.4f) && qor_draw::DrawSpotLightMap(*q, 2, D, 0, kMap); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> drawn = Frame([&] { EXPECT_EQ(call(c.name, c.args), 0); });
    EXPECT_EQ(Render.LightCount, 2);
    const LightRecord& l = Render.Lights[2];
    EXPECT_FLOAT_EQ(l.Range, c.range);
    EXPECT_FLOAT_EQ(l.Color[1], colour[1]);
    EXPECT_FLOAT_EQ(l.Position.z, pos[2]);
    const std::vector<uint8_t> direct = Frame([&] { EXPECT_TRUE(c.direct()); });
    EXPECT_GT(Lit(drawn), 20);
    int worst = 0;
    for (size_t i = 0; i < drawn.size(); i++) worst = std::max(worst, std::abs(int(drawn[i]) - int(direct[i])));
    EXPECT_LE(worst, 1);
  }
}

TEST_F(SceneGLExtraLights, BadInputIsRefused) {
  float pos[3] = {0, 0, 0.5f}, colour[3] = {1, 1, 1}, axis[3] = {0, 0, 1}, none[3] = {0, 0, 0};
  struct Case {
    const char* name;
    Args args;
    int lightCount;
  };
  const Case cases[] = {
      {"drawLight", Args().s(pos, 3).s(colour, 3).f(1).i(0), API_LIGHTS},  // no free light record
      {"drawLightWithRange", Args().s(pos, 3).s(colour, 3).f(1).f(0).i(0), 2},
      {"drawLightWithRange", Args().s(pos, 3).s(colour, 3).f(1).f(-3).i(0), 2},
      {"drawSpotLight", Args().s(pos, 3).s(colour, 3).f(1).s(none, 3).i(0), 2},
      {"drawSpotMap", Args().s(pos, 3).s(colour, 3).f(1).s(axis, 3).i(77).i(0), 2},
      {"drawSpotMap", Args().s(pos, 3).s(colour, 3).f(1).s(axis, 3).i(-1).i(0), 2},
      {"drawSpotMapWithRange", Args().s(pos, 3).s(colour, 3).f(1).f(0).s(axis, 3).i(kMap).i(0), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::to_string(c.lightCount));
    Render.LightCount = c.lightCount;
    const std::vector<uint8_t> px = Frame([&] { EXPECT_EQ(call(c.name, c.args), -1); });
    EXPECT_EQ(Lit(px), 0);
    EXPECT_EQ(Render.LightCount, c.lightCount);
  }
  Render.LightCount = 2;
  ActualScene = nullptr;  // no acting scene
  EXPECT_EQ(call("drawLight", Args().s(pos, 3).s(colour, 3).f(1).i(0)), -1);
}

}  // namespace
