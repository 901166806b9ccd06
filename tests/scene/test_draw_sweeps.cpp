// The end of the whole-scene draw on Mesa through EGL: the unshadowed
// light sweeps, the lit passes of added objects and secondary scenes, and
// the late added objects. Flat squares in front of the camera are read
// back and compared with their lighting formulas: texel x (base colour +
// each light's term), the point-light term Color x N.l x (1 - d^2 / range^2)
// on the world objects' slot effect and Color x N.l on the added objects'
// own effect, lit at the vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "draw_fixture.h"
#include "gl_scene.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/bounds.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/secondary.h"

using scenetest::BufferOf;
using scenetest::kTex;
using scenetest::Square;

namespace {

constexpr float kTexel[3] = {200 / 255.f, 150 / 255.f, 100 / 255.f};
// Squares stand at depth 2 in front of the camera at the origin, which
// looks along +z with a focal length of half the 32-pixel frame: a point
// (x, y, z) lands at (x / z, y / z) on the screen.
constexpr float kDepth = 2.0f, kHalf = 1.6f;
// Both lights 1.5 in front of the squares on their axis, range 3.
constexpr float kLightZ = kDepth - 1.5f, kRange = 3.0f;

// N.l and the range term at a corner of a square of half side kHalf.
float corner_nl() { return 1.5f / std::sqrt(2 * kHalf * kHalf + 1.5f * 1.5f); }
float corner_falloff() { return 1.0f - (2 * kHalf * kHalf + 1.5f * 1.5f) / (kRange * kRange); }

class SceneGLSweeps : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    CMatrix id;
    id.Id();
    keepFocal = Render.FocalDistance;
    Render.FocalDistance = 16.0f;
    Render.SetViewport(0, 0, 32, 32);
    Render.SetProjection(32, 32);
    Render.LoadViewMatrix(id);
    Render.LoadWorldMatrixId();
    Render.LoadReflectionMatrix(id);
    Render.SetEffect(nullptr);
    scenetest::PrepareShadowMapSurfaces();
    Lights();
    std::vector<uint8_t> px(4 * 4 * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = 200, px[i + 1] = 150, px[i + 2] = 100, px[i + 3] = 255;
    Render.CreateTexture(kTex, 4, 4, px.data(), 4, 4, 1);
    q->shaders_init();
    f = &DrawFrameOf(*q);
    q->AmbientColor = {0.2f, 0.2f, 0.2f, 1};
    q->InteriorColor = {0.1f, 0.1f, 0.1f, 1};
    q->DaylightColor = {0.5f, 0.4f, 0.3f, 1};
    q->SunDirection = {0.0f, -0.6f, 0.8f};  // towards the sun (0, 0.6, -0.8): N.l = 0.8
    q->Settings.addedShadowPass = 1;
  }
  void TearDown() override {
    for (int i = 0; i < q->nbWorldObjects; i++) DELETEVERTEXBUFFER(q->WorldVB[i]), q->WorldVB[i] = nullptr;
    q->Clean();
    Render.FreeTexture(kTex);
    Render.SetTexture(0, RS_NO_TEXTURE);
    Render.LightCount = 0;
    Render.FocalDistance = keepFocal;
  }
  // A new scene in place of the old one, with its effects, the lights and
  // the ambient of the set-up.
  void Renew() {
    q->Clean();
    q = std::make_unique<QOR>();
    q->shaders_init();
    Lights();
    f = &DrawFrameOf(*q);
    q->AmbientColor = {0.2f, 0.2f, 0.2f, 1};
  }
  // Two point lights 1.5 in front of the squares; a scene's clean drops
  // the render API's lights.
  static void Lights() {
    for (LightRecord& l : Render.Lights) l.Enabled = 0, l.CastsShadow = 1;
    Render.SetLightPoint(0, {0, 0, kLightZ}, 0.4f, 0.3f, 0.2f, 1.0f, kRange);
    Render.SetLightPoint(1, {0, 0, kLightZ}, 0.2f, 0.3f, 0.1f, 1.0f, kRange);
    Render.LightCount = 2;
  }
  // A smoothed world object whose face groups belong to the slots `parts`
  // (bits 0 to 2) and whose slots hold `lights`.
  int World(int kind, int parts, std::array<int, 3> lights) {
    CObject3D* o = Square(0, 0, kHalf, kDepth);
    for (int j = 0; j < o->nFaces; j++) o->Faces[j].tag = parts;
    for (int k = 0; k < 3; k++) o->Params[LIGHT_BLOCK_LIGHTS + k] = lights[k];
    o->Status = kind;
    o->Shadowed = 1;
    const int i = q->nbWorldObjects++;
    q->WorldObjects[i] = o;
    q->WorldVisible[i] = 1;
    q->WorldVB[i] = BufferOf(o);
    f->worldSmoothing[i] = 1;
    return i;
  }
  // An added object of scene s with its own effect and lights.
  static CObject3D* Added(QOR& s, std::array<int, 3> lights, float half = kHalf, float depth = kDepth) {
    const int n = s.nbAddedObjects++;
    CObject3D* a = Square(0, 0, half, depth);
    a->Attribut = 0;  // indoor
    for (int k = 0; k < 3; k++) a->Params[LIGHT_BLOCK_LIGHTS + k] = lights[k];
    s.AddedObjects[n] = a;
    s.AddedVisible[n] = 1;
    s.CreateVertexBufferAdded(n);
    s.AddedOwner[n] = -1;
    return a;
  }
  std::vector<uint8_t> Frame(bool shadowsAndLights) {
    return scenetest::DrawFrame([&] {
      qor_draw::Draw(
          *q,
          {.camera = {0, 0, 0}, .target = {0, 0, 1}, .width = 32, .height = 32, .shadowsAndLights = shadowsAndLights});
    });
  }
  float keepFocal = 0;
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  QORDrawFrame* f = nullptr;
};

std::array<int, 3> Pixel(const std::vector<uint8_t>& px, int x, int y) {
  const size_t p = (size_t(y) * 32 + x) * 4;
  return {px[p], px[p + 1], px[p + 2]};
}

void ExpectColour(const std::array<int, 3>& got, const float want[3]) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], std::lround(std::min(want[k], 1.0f) * 255), 2) << "channel " << k;
}

}  // namespace

// A smoothed world object with light 0 in slot 0 and light 1 in slot 1
// (its groups in both) shows ambientSecond plus both lights' terms,
// whether the lights come from the sweeps alone or light 0 from the shadow
// phase and light 1, which casts no shadow, from its sweep. A light the
// shadow phase drew is marked done and gets no second sweep; lights
// switched off get none and are marked -1.
TEST_F(SceneGLSweeps, SweepsAddEveryPendingLightOnce) {
  World(0, 3, {0, 1, -1});
  const float lit = corner_nl() * corner_falloff();
  struct Case {
    int technique;
    bool shadowsAndLights;
    bool drawLights;
    int lightDone0, lightDone1;  // entries of lights 0 and 1 after the frame
  };
  const Case cases[] = {
      {0, false, true, 0, 0}, {1, false, true, 0, 0}, {2, false, true, 0, 0}, {3, false, true, 0, 0},
      // Under the stencil technique a light no shadow volume reaches (there
      // is no caster here) gets no lit pass, so its sweep draws it.
      {0, true, true, 0, 0},  {2, true, true, 1, 0},  {3, false, false, -1, -1},
  };
  Render.Lights[1].CastsShadow = 0;
  for (const Case& k : cases) {
    q->ShadowMethod = k.technique;
    f->drawLights = k.drawLights;
    const std::vector<uint8_t> px = Frame(k.shadowsAndLights);
    const float on = k.drawLights ? lit : 0.0f;
    const float want[3] = {kTexel[0] * (0.1f + 0.6f * on), kTexel[1] * (0.1f + 0.6f * on),
                           kTexel[2] * (0.1f + 0.3f * on)};
    ExpectColour(Pixel(px, 16, 16), want);
    EXPECT_EQ(Pixel(px, 0, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(f->lightDone[1], k.lightDone0) << k.technique;
    EXPECT_EQ(f->lightDone[2], k.lightDone1) << k.technique;
    EXPECT_EQ(f->lightDone[0], 0);  // the daylight stays pending: nothing takes it
    EXPECT_EQ(f->preShaderShadowing, 0);  // sweeps ran after any shadow phase
    EXPECT_EQ(Render.getState(STATE_BLEND), 0);
  }
}

// An added object over its ambient base pass takes each light once per
// slot: the sweeps draw it once whatever the number of its slots holding
// the light; the shadow phase meets a light of two slots in two tables and
// draws it through each slot once. A late object (bit 2 of its kind) is
// drawn by no lit pass, once in the ambient colour at the end, and not at
// all when added objects are left out of the base pass.
TEST_F(SceneGLSweeps, AddedObjectsTakeEachSlotsLightOnce) {
  const float nl = corner_nl();
  struct Case {
    bool shadowsAndLights;
    std::array<int, 3> lights;
    int status;
    int addedShadowPass;
    float base, times;  // ambient share, light 0 passes
  };
  const Case cases[] = {
      {false, {0, -1, -1}, 0, 1, 1, 1},
      {false, {0, 0, -1}, 0, 1, 1, 1},
      {true, {0, -1, -1}, 0, 1, 1, 1},
      {true, {0, 0, -1}, 0, 1, 1, 2},
      {false, {0, -1, -1}, 4, 1, 1, 0},
      {false, {0, -1, -1}, 4, 0, 0, 0},
  };
  for (const Case& k : cases) {
    Renew();
    q->ShadowMethod = 2;
    q->Settings.addedShadowPass = k.addedShadowPass;
    f->drawDaylight = 0;
    CObject3D* a = Added(*q, k.lights);
    ASSERT_TRUE(q->AddedVB[0]);
    a->Status = k.status;
    const std::vector<uint8_t> px = Frame(k.shadowsAndLights);
    const float want[3] = {kTexel[0] * (0.2f * k.base + 0.4f * nl * k.times),
                           kTexel[1] * (0.2f * k.base + 0.3f * nl * k.times),
                           kTexel[2] * (0.2f * k.base + 0.2f * nl * k.times)};
    ExpectColour(Pixel(px, 16, 16), want);
    EXPECT_EQ(f->addedLightMode, 0);
  }
}

// A registered secondary scene is drawn where its placement puts it: its
// added object, outdoor, shows the drawing scene's ambient plus the
// daylight there and nothing at its own place. An unregistered drawing
// scene leaves it out; a slot not placed this frame (registered by a hook
// after the placement) is skipped by the lit passes and sweeps.
TEST_F(SceneGLSweeps, SecondaryScenesAreDrawnWherePlaced) {
  auto sub = std::make_unique<QOR>();
  sub->shaders_init();
  CObject3D* a = Added(*sub, {-666, -1, -1}, 0.3f, 1.0f);
  ASSERT_TRUE(sub->AddedVB[0]);
  a->Attribut = 2;  // outdoor wherever it stands
  SecondaryScene slot;
  slot.scene = sub.get();
  slot.baseTranslation = {0.5f, 0, 0};
  q->registerSecondaryScene(&slot);
  q->ShadowMethod = 0;
  f->drawLights = 0;
  std::vector<uint8_t> px = Frame(false);
  // Placed at x in [0.2, 0.8] x [-0.3, 0.3] on the screen: pixels 19 to 28.
  const float want[3] = {kTexel[0] * (0.2f + 0.5f * 0.8f), kTexel[1] * (0.2f + 0.4f * 0.8f),
                         kTexel[2] * (0.2f + 0.3f * 0.8f)};
  ExpectColour(Pixel(px, 24, 16), want);
  EXPECT_EQ(Pixel(px, 13, 16), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(slot.placed, 1);

  f->unregistered = 1;
  px = Frame(false);
  EXPECT_EQ(Pixel(px, 24, 16), (std::array<int, 3>{0, 0, 0}));
  f->unregistered = 0;

  Frame(false);
  slot.placed = 0;
  qor_draw::Call c;
  c.scene = q.get();
  c.api = &Render;
  c.f = f;
  px = scenetest::DrawFrame([&] {
    qor_draw::LitSecondaryObjects(c, -666, false);
    qor_draw::LitSecondaryAdded(c, -666);
    qor_draw::Sweeps(c, false);
    qor_draw::LateAdded(c);
  });
  EXPECT_EQ(Pixel(px, 24, 16), (std::array<int, 3>{0, 0, 0}));
  q->deleteSecondaryScene(&slot);
  sub->Clean();
}

// The shadow phase's lit passes add their light alone: a smoothed world
// object with light 0 in slot 0 and light 1 in slot 1, both casting, each
// with a box that throws a volume (its shadow misses the square, so every
// light gets its lit pass), shows ambientSecond once plus both lights'
// terms under every technique, as the sweeps draw it. (The render API's
// own lit effect, which the demo's direct drawing uses, takes the larger
// of the lights' sum and the ambient colour instead.)
TEST_F(SceneGLSweeps, LitPassesAddTheirLightOverTheAmbientOnce) {
  const float lit = corner_nl() * corner_falloff();
  const float want[3] = {kTexel[0] * (0.1f + 0.6f * lit), kTexel[1] * (0.1f + 0.6f * lit),
                         kTexel[2] * (0.1f + 0.3f * lit)};
  for (int technique : {0, 1, 2, 3}) {
    SCOPED_TRACE(technique);
    Renew();
    q->InteriorColor = {0.1f, 0.1f, 0.1f, 1};
    q->ShadowMethod = technique;
    q->Settings.addedShadowPass = 1;
    World(0, 3, {0, 1, -1});
    for (int light : {0, 1}) {
      const float x = light == 0 ? 1.0f : -1.2f;
      CObject3D* box = scenetest::ShadowBox({x, 1.0f, 1.0f}, {x + 0.2f, 1.2f, 1.2f});
      scenetest::SetLightSlots(box, light);
      scenetest::AddVisibleAdded(q.get(), box);
    }
    ExpectColour(Pixel(Frame(true), 16, 16), want);
    EXPECT_EQ(f->lightDone[1], 1);  // both lights came from lit passes, not sweeps
    EXPECT_EQ(f->lightDone[2], 1);
    for (int i = 0; i < q->nbWorldObjects; i++) DELETEVERTEXBUFFER(q->WorldVB[i]), q->WorldVB[i] = nullptr;
  }
}
