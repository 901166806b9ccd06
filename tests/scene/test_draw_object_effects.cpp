// The scene's effects of environment-mapped added objects on Mesa: each
// slot holds the scene's own text, which reads only what the added-object
// draw gives it, and an object drawn through the scene's added-object path
// (lit by an API light, by the daylight, in the ambient colour, morphing
// halfway between two keys) shows the colour its formula gives here on the
// processor, within 2/255:
//   env = the second texture at (0.5 + 0.5 n.x, 0.5 + 0.5 n.y), n the unit
//         world normal;
//   L   = clamp(max(light x max(0, n . l), ambient));
//   rgb = (texel + env) x L, and (texel + env) x ambient for the ambient
//         variants; texels of alpha below 0.0313 are cut out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "draw_fixture.h"
#include "gl_scene.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "render/shader/vertexprogram.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/effect_slots.h"

using scenetest::gl_ready;

namespace {

using V3 = std::array<float, 3>;

constexpr int kTexel = 2, kEnv = 3, kCut = 4;  // texture slots
const V3 kTexelColour = {100 / 255.0f, 60 / 255.0f, 40 / 255.0f};
const V3 kLightColour = {0.9f, 0.8f, 0.7f};
const V3 kAmbient = {0.3f, 0.25f, 0.2f};
const CVector kToLight{0.2f, 0.3f, -1.0f};  // from the object towards the light and the sun

CVector unit(CVector v) {
  v.Normalise();
  return v;
}

// A 16 x 16 ramp (red u, green v at the texel centres, blue 128), or a
// solid colour.
void make_texture(int slot, bool ramp, const uint8_t rgba[4]) {
  std::vector<uint8_t> px(16 * 16 * 4);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      uint8_t* p = &px[size_t(y * 16 + x) * 4];
      if (ramp) {
        p[0] = uint8_t(std::lround(255.0 * (x + 0.5) / 16));
        p[1] = uint8_t(std::lround(255.0 * (y + 0.5) / 16));
        p[2] = 128;
        p[3] = 255;
      } else {
        memcpy(p, rgba, 4);
      }
    }
  Render.CreateTexture(slot, 16, 16, px.data(), 16, 16, 1);
}

// What the object shows at the screen centre for normal n and light term
// `light` (the colour reaching it before the ambient floor).
V3 expected(const CVector& normal, const V3& light, const V3& ambient) {
  const CVector n = unit(normal);
  const V3 env = {0.5f + 0.5f * n.x, 0.5f + 0.5f * n.y, 128 / 255.0f};
  V3 out;
  for (int c = 0; c < 3; c++) {
    const float L = std::clamp(std::max(light[c], ambient[c]), 0.0f, 1.0f);
    out[c] = std::min((kTexelColour[c] + env[c]) * L, 1.0f) * 255;
  }
  return out;
}

// The light term of a light of colour kLightColour in direction kToLight.
V3 lit(const CVector& normal) {
  const float k = std::max(0.0f, dot(unit(normal), unit(kToLight)));
  return {kLightColour[0] * k, kLightColour[1] * k, kLightColour[2] * k};
}

class SceneGLObjectEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    scenetest::PrepareDrawApi();
    const uint8_t texel[4] = {100, 60, 40, 255}, cut[4] = {230, 230, 230, 7};
    make_texture(kTexel, false, texel);
    make_texture(kEnv, true, texel);
    make_texture(kCut, false, cut);
    q->shaders_init();
    q->AmbientColor = {kAmbient[0], kAmbient[1], kAmbient[2], 1};
    q->DaylightColor = {kLightColour[0], kLightColour[1], kLightColour[2], 1};
    q->SunDirection = -1.0f * kToLight;
    // API light 0 far along kToLight: the same direction at every vertex.
    Render.SetLightPoint(0, 1000.0f * unit(kToLight), kLightColour[0], kLightColour[1], kLightColour[2], 1, 1e6f);
    Render.EnableLight(0);
    Render.LightCount = 1;
  }
  void TearDown() override {
    q->Clean();
    for (int t : {scenetest::kTex, kTexel, kEnv, kCut}) Render.FreeTexture(t);
    Render.SetTexture(0, RS_NO_TEXTURE);
    Render.LightCount = 0;
    Render.Lights[0].Enabled = 0;
  }
  // An environment-mapped square facing `normal`, on texture `texture`; with
  // a second normal, two morph keys of the same place facing each, shown
  // halfway.
  int EnvObject(const CVector& normal, int texture, const CVector* second = nullptr) {
    CObject3D* o = scenetest::Square(0, 0, 0.6f);
    for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Norm = normal;
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = short(texture), o->Faces[f].nT2 = short(kEnv);
    o->Env = 1;
    if (second) {
      o->AllocKeys(2);
      for (int k = 0; k < 2; k++) {
        for (int v = 0; v < o->nVertices; v++) {
          o->Keys[k][v].Stok = o->Vertices[v].Stok;
          o->Keys[k][v].Norm = k == 0 ? normal : *second;
        }
      }
      o->Key1 = 0, o->Key2 = 1;
      o->Interpolant = 0.5f;
    }
    const int n = q->nbAddedObjects++;
    q->AddedObjects[n] = o;
    q->CreateVertexBufferAdded(n);
    q->AddedVisible[n] = 1;
    q->AddedOwner[n] = -1;
    return n;
  }
  // Added object n drawn by the scene: through slot 1 with `light` (an API
  // light, -666 the daylight) or, with light -1, in the ambient colour.
  std::array<int, 3> Draw(int n, int light) {
    QORDrawFrame& f = DrawFrameOf(*q);
    CObject3D* o = q->AddedObjects[n];
    CMatrix I;
    I.Id();
    const std::vector<uint8_t> px = scenetest::DrawFrame([&] {
      Render.SetParams(PARAM_CULL, 0);
      f.drawAddedLight = light == -1 ? -1 : 1;
      f.drawAddedLights[0] = light;
      if (light == -666)
        qor_draw::DrawAddedExt(*q, n, Render.LightCount, o->M.getTranslation(), o->M, I, -1, 0, 0, q.get());
      else
        qor_draw::DrawAdded(*q, n, o->M.getTranslation(), o->M, I, -1, -1, 0, 0, q.get());
      f.drawAddedLight = -1;
    });
    const size_t p = (size_t(16) * 32 + 16) * 4;
    return {px[p], px[p + 1], px[p + 2]};
  }
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
};

void expect_colour(const std::array<int, 3>& got, const V3& want, const char* what) {
  for (int c = 0; c < 3; c++) EXPECT_NEAR(got[c], want[c], 2.0f) << what << ", channel " << c;
}

const int kEnvSlots[] = {EFFECT_SCRIPT_BUMP_ENVMAP_BASIC, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_BASIC,
                         EFFECT_SCRIPT_BUMP_ENVMAP_AMB, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_AMB};

}  // namespace

// The four slots hold compiled texts of the scene's own, which read the
// matrices, the light and the ambient colour the added-object draw gives
// and none of the parameters it never sets.
TEST_F(SceneGLObjectEffects, EnvironmentSlotsReadOnlyWhatTheSceneSets) {
  for (int slot : kEnvSlots) {
    CVertexBuffer* e = SceneEffect(q.get(), slot);
    ASSERT_TRUE(e && e->Program && e->Program->translated) << slot;
    EXPECT_TRUE(q->EffectOwned[slot]) << slot;
    for (const char* used : {"WORLD", "VIEWPROJ", "LIGHT1", "COUL1", "AMBIENT"})
      EXPECT_TRUE(VertexProgramDefinedVar(e, used)) << slot << " " << used;
    for (const char* unset : {"MATLIGHT", "CAMERA", "VECLIGHT", "FactorMap"})
      EXPECT_FALSE(VertexProgramDefinedVar(e, unset)) << slot << " " << unset;
  }
  // A secondary scene takes the lit pair but never the ambient pair.
  auto second = std::make_unique<QOR>();
  q->UpdateShadersOf(second.get());
  EXPECT_EQ(SceneEffect(second.get(), EFFECT_SCRIPT_BUMP_ENVMAP_BASIC),
            SceneEffect(q.get(), EFFECT_SCRIPT_BUMP_ENVMAP_BASIC));
  EXPECT_EQ(SceneEffect(second.get(), EFFECT_SCRIPT_BUMP_ENVMAP_AMB), nullptr);
  EXPECT_EQ(SceneEffect(second.get(), EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_AMB), nullptr);
  second->shaders_null();
}

// An environment-mapped object through the scene's added-object draw, in
// each of its lights, static and morphing.
TEST_F(SceneGLObjectEffects, EnvironmentMappedObjectsShowTheirFormula) {
  const CVector tilted{0.6f, -0.3f, -0.74f}, other{-0.2f, 0.5f, -0.84f};
  const CVector halfway = 0.5f * (tilted + other);
  const V3 none = {0, 0, 0};
  struct Case {
    const char* name;
    bool morph;
    int light;  // 0 the API light, -666 the daylight, -1 none
    V3 want;
  };
  const Case cases[] = {
      {"API light", false, 0, expected(tilted, lit(tilted), none)},
      {"daylight", false, -666, expected(tilted, lit(tilted), none)},
      {"ambient", false, -1, expected(tilted, none, kAmbient)},
      {"morph, API light", true, 0, expected(halfway, lit(halfway), none)},
      {"morph, ambient", true, -1, expected(halfway, none, kAmbient)},
  };
  for (const Case& k : cases) {
    const int n = EnvObject(tilted, kTexel, k.morph ? &other : nullptr);
    ASSERT_TRUE(q->AddedVB[n]) << k.name;
    expect_colour(Draw(n, k.light), k.want, k.name);
  }
  // Cut-out texels draw nothing.
  const int cut = EnvObject(tilted, kCut);
  EXPECT_EQ(Draw(cut, 0), (std::array<int, 3>{0, 0, 0}));
}

// A lit draw marked as a further light of the object (mode 2) adds texel x L
// alone; the first light's mark (1) and no mark (0) keep the environment.
// The mode is read from the object's scene for API lights and the daylight,
// static and morphing; the base pass's draw (no light) ignores it, and the
// next draw without the mark shows the environment again.
TEST_F(SceneGLObjectEffects, FurtherLightsLeaveTheEnvironmentOut) {
  const CVector tilted{0.6f, -0.3f, -0.74f}, other{-0.2f, 0.5f, -0.84f};
  const CVector halfway = 0.5f * (tilted + other);
  const V3 none = {0, 0, 0};
  auto texel_only = [](const CVector& normal) {
    const V3 L = lit(normal);
    V3 out;
    for (int c = 0; c < 3; c++) out[c] = std::min(kTexelColour[c] * std::clamp(L[c], 0.0f, 1.0f), 1.0f) * 255;
    return out;
  };
  for (const bool morph : {false, true})
    for (const int light : {0, -666}) {
      const CVector shown = morph ? halfway : tilted;
      const int n = EnvObject(tilted, kTexel, morph ? &other : nullptr);
      SCOPED_TRACE(testing::Message() << (morph ? "morph" : "static") << ", light " << light);
      QORDrawFrame& f = DrawFrameOf(*q);
      for (const int mode : {0, 1, 2}) {
        f.addedLightMode = mode;
        expect_colour(Draw(n, light), mode == 2 ? texel_only(shown) : expected(shown, lit(shown), none),
                      mode == 2 ? "further light" : "first light or no mark");
      }
      expect_colour(Draw(n, -1), expected(shown, none, kAmbient), "ambient draw, mode 2");
      f.addedLightMode = 0;
      expect_colour(Draw(n, light), expected(shown, lit(shown), none), "lit again without the mark");
    }
}

// The ambient variants, put in the lit slots as a script may do before the
// object's buffer is made, give (texel + env) x the AMBIENT the draw gives:
// the ambient colour without a light, black in a lit pass.
TEST_F(SceneGLObjectEffects, AmbientVariantsShowTheAmbientColour) {
  const CVector tilted{0.6f, -0.3f, -0.74f}, other{-0.2f, 0.5f, -0.84f};
  struct Case {
    int slot, lit;  // the ambient variant and the slot it stands in
    bool morph;
    CVector shown;
  };
  const Case cases[] = {{EFFECT_SCRIPT_BUMP_ENVMAP_AMB, EFFECT_SCRIPT_BUMP_ENVMAP_BASIC, false, tilted},
                        {EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_AMB, EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_BASIC, true,
                         0.5f * (tilted + other)}};
  for (const Case& k : cases) {
    q->Effects[k.lit] = SceneEffect(q.get(), k.slot);
    const int n = EnvObject(tilted, kTexel, k.morph ? &other : nullptr);
    q->RestoreShaders();
    CVertexBuffer* vb = q->AddedVB[n];
    ASSERT_TRUE(vb && vb->Program);
    EXPECT_EQ(vb->Program, SceneEffect(q.get(), k.slot)->Program);
    expect_colour(Draw(n, -1), expected(k.shown, {0, 0, 0}, kAmbient), "ambient variant, no light");
    expect_colour(Draw(n, 0), expected(k.shown, {0, 0, 0}, {0, 0, 0}), "ambient variant, lit pass");
  }
}

// A clone's object number picks its buffer from the clone table: one past
// the object tables is not drawn (it would read the table after it, here
// world object 5's tree buffer), the last object's is.
TEST_F(SceneGLObjectEffects, ClonesOfObjectsPastTheTablesAreNotDrawn) {
  CObject3D* o = scenetest::Square(0, 0, 0.6f);
  CVertexBuffer* vb = scenetest::BufferOf(o);
  q->RenderApi = &Render;
  q->DrawClones = 1;
  q->nbClones = 1;
  q->Clones[0] = QORClone{};
  q->Clones[0].world.Id();
  for (int object : {QOR_MAX_OBJECTS + 5, QOR_MAX_OBJECTS - 1}) {
    SCOPED_TRACE(object);
    const bool inside = object < QOR_MAX_OBJECTS;
    q->WorldTreeVB[5] = inside ? nullptr : vb;
    q->CloneVB[QOR_MAX_OBJECTS - 1] = inside ? vb : nullptr;
    q->Clones[0].object = int16_t(object);
    Render.SetVertexBuffer(nullptr);
    qor_draw::ClonesDrawing(*q, nullptr);
    EXPECT_EQ(Render.CurrentVertexBuffer, inside ? vb : nullptr);
  }
  q->WorldTreeVB[5] = q->CloneVB[QOR_MAX_OBJECTS - 1] = nullptr;
  q->nbClones = 0;
  DELETEVERTEXBUFFER(vb);
  o->Free();
  delete o;
}
