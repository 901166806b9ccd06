// Shader contexts on Mesa: an object's (or a material's) context replaces
// the effect of its pass, read back from the frame. The context effect
// draws the group's texel times the object's pixel vector, a colour no
// built-in effect of these passes gives.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cmath>
#include <memory>
#include <vector>

#include "draw_fixture.h"
#include "gl_scene.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_contexts.h"
#include "scene/effect_slots.h"
#include "scene/release_steps.h"
#include "scene/script_effects.h"

namespace {

using scenetest::BufferOf;
using scenetest::kTex;
using scenetest::Square;

constexpr int kCtxSide = 32;
constexpr int kCtxSpotMap = 1;

const char kCtxTexelTimesPS[] =
    "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n"
    "\tVECTOR PSParams;\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
    "\t[DIFFUSE]\n\t\toDiffuse = PSParams;\n\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
    "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n\t\tOut = c;\n"
    "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n[END]\n";

// The texel (200, 150, 100) times this vector.
const CVector4 kCtxPS{0.25f, 1.0f, 0.5f, 1.0f};
const std::array<int, 3> kCtxReplaced{50, 150, 50};

class SceneGLContexts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    scenetest::PrepareDrawApi();
    q->shaders_init();
    f = &DrawFrameOf(*q);
    f->drawLights = 0;
    q->AmbientColor = q->InteriorColor = {0.6f, 0.6f, 0.6f, 1};
    NewEffect();
  }
  // The context effect in script slot 3 (emptying the scene frees it).
  void NewEffect() {
    CVertexBuffer* h = new CVertexBuffer();
    h->BasicEffect();
    ASSERT_EQ(h->SetVertexProgram(kCtxTexelTimesPS), nullptr);
    h->resetAssignation();
    h->ContextKind = 1;
    q->LightEffects[3] = effect = h;
  }
  void TearDown() override {
    ScriptEffectsFreeAll(q.get());
    for (CObject3D*& m : q->MaterialObjects) ReleaseSceneMesh(m);
    scenetest::EmptyScene(*q);
    Render.FreeTexture(kTex);
    Render.FreeTexture(kCtxSpotMap);
    Render.SetTexture(0, RS_NO_TEXTURE);
    Render.LightCount = 0;
  }
  CObject3D* AddWorld() {
    const int i = q->nbWorldObjects++;
    CObject3D* o = Square(0, 0, 0.4f);
    o->PSParams = kCtxPS;
    q->WorldObjects[i] = o;
    q->WorldVisible[i] = 1;
    q->WorldVB[i] = BufferOf(o);
    f->worldSmoothing[i] = 1;
    return o;
  }
  CObject3D* AddAdded() {
    const int n = q->nbAddedObjects++;
    CObject3D* o = Square(0, 0, 0.4f);
    o->PSParams = kCtxPS;
    q->AddedObjects[n] = o;
    q->CreateVertexBufferAdded(n);
    q->AddedVisible[n] = 1;
    q->AddedOwner[n] = -1;
    q->Settings.addedShadowPass = 1;
    return o;
  }
  // The frame's centre after the whole-scene draw and then `after`.
  std::array<int, 3> Centre(const std::function<void()>& after = nullptr) {
    const std::vector<uint8_t> px = scenetest::DrawFrame([&] {
      CMatrix id;
      id.Id();
      Render.LoadProjMatrix(id);
      qor_draw::Draw(*q, {.camera = {0, 0, -1},
                          .target = {0, 0, 0},
                          .width = kCtxSide,
                          .height = kCtxSide,
                          .shadowsAndLights = shadows});
      if (after) after();
    });
    const size_t p = (size_t(kCtxSide / 2) * kCtxSide + kCtxSide / 2) * 4;
    return {px[p], px[p + 1], px[p + 2]};
  }
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  QORDrawFrame* f = nullptr;
  CVertexBuffer* effect = nullptr;
  bool shadows = false;  // the frame's shadow phase (lit passes) on
};

void ExpectCtxNear(const std::array<int, 3>& got, const std::array<int, 3>& want, const char* what) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 2) << what << " channel " << k;
}

// The ambient pass of a world object, of an added object, and of a
// material's groups, and the base pass of an added object in the daylight
// (light and ambient in one draw): the built-in effect's colour without the
// context, the context's with it; an added object whose ambient entry says
// "skipped" stays out of the ambient pass.
TEST_F(SceneGLContexts, AmbientContextsReplaceTheAmbientEffect) {
  struct Case {
    const char* what;
    bool added, material, daylight;
  };
  const Case cases[] = {{"world", false, false, false},
                        {"added", true, false, false},
                        {"added in the daylight", true, false, true},
                        {"material", false, true, false}};
  for (const Case& c : cases) {
    CObject3D* o = c.added ? AddAdded() : AddWorld();
    // With no world object the added one stands outdoors; without the
    // daylight switch the base pass gives it the ambient alone.
    f->drawDaylight = c.daylight ? 1 : 0;
    const std::array<int, 3> plain = Centre();
    EXPECT_GT(plain[0], 60) << c.what;  // the built-in ambient's texel x 0.6
    if (c.material) {
      q->MaterialObjects[kTex] = new CObject3D();
      q->MaterialObjects[kTex]->AmbientContext = effect;
    } else {
      (c.daylight ? o->LightAndAmbientContext : o->AmbientContext) = effect;
    }
    ExpectCtxNear(Centre(), kCtxReplaced, c.what);
    if (c.added && !c.daylight) {
      o->AmbientContext = nullptr;
      o->ContextSlots[CONTEXT_AMBIENT] = CONTEXT_AMBIENT_SKIPPED;
      ExpectCtxNear(Centre(), {0, 0, 0}, "skipped added");
    }
    if (c.material) {
      // A material context of another pass leaves the ambient pass alone.
      q->MaterialObjects[kTex]->AmbientContext = nullptr;
      q->MaterialObjects[kTex]->ShadowOneContext = effect;
      ExpectCtxNear(Centre(), plain, "material of another pass");
    }
    for (CObject3D*& m : q->MaterialObjects) ReleaseSceneMesh(m);
    scenetest::EmptyScene(*q);  // with the script's effects
    f = &DrawFrameOf(*q);
    f->drawLights = 0;
    NewEffect();
  }
}

// A light added over a black frame: the spot-mapping context replaces the
// spot map's effect, the spotlight context the shadowed spot map's and the
// spot context the shadowed spot's; each is left alone by the other kinds.
TEST_F(SceneGLContexts, SpotContextsReplaceTheirLightsEffect) {
  q->AmbientColor = q->InteriorColor = {0, 0, 0, 1};
  std::vector<uint8_t> map(4 * 4 * 4, 255);
  Render.CreateTexture(kCtxSpotMap, 4, 4, map.data(), 4, 4, 1);
  Render.SetLightPoint(0, {0, 0, -1}, 1, 1, 1, 1.0f, 10.0f);
  ASSERT_TRUE(UpdateShaderSpot(q.get(), 10.0f));
  CObject3D* o = AddWorld();
  enum Kind { SPOT, SPOT_MAP };
  struct Case {
    const char* what;
    CVertexBuffer* CObject3D::*field;
    Kind kind;
    int shadows;
  };
  const Case cases[] = {{"spot mapping", &CObject3D::SpotMappingContext, SPOT_MAP, 0},
                        {"spotlight", &CObject3D::ShadowSpotlightContext, SPOT_MAP, 1},
                        {"spot", &CObject3D::ShadowSpotContext, SPOT, 1}};
  for (const Case& c : cases) {
    auto light = [&](Kind kind, int shadows) {
      return [=, this] {
        const bool drawn = kind == SPOT ? qor_draw::DrawSpotLight(*q, 0, {0, 0, 1}, shadows)
                                        : qor_draw::DrawSpotLightMap(*q, 0, {0, 0, 1}, shadows, kCtxSpotMap);
        EXPECT_TRUE(drawn);
      };
    };
    const std::array<int, 3> plain = Centre(light(c.kind, c.shadows));
    EXPECT_GT(plain[0], 100) << c.what;  // the built-in light: the texel x the light, near 1 at the centre
    o->*c.field = effect;
    ExpectCtxNear(Centre(light(c.kind, c.shadows)), kCtxReplaced, c.what);
    // The same light with the other shadow switch keeps its own effect.
    EXPECT_GT(Centre(light(c.kind, 1 - c.shadows))[0], 100) << c.what;
    o->*c.field = nullptr;
  }
}

// The daylight's shadow map of one square, read back from its surface:
// the casters pack each pixel's depth; the square's depth context draws it
// in its own colour (here its pixel vector, unlit) in their place, and its
// mapping form takes precedence; a material's depth context does the same
// for that material's groups, its mapping form first.
TEST_F(SceneGLContexts, DepthContextsDrawTheShadowMap) {
  const char flat[] =
      "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tVECTOR PSParams;\n"
      "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
      "\t[DIFFUSE]\n\t\toDiffuse = PSParams;\n\t[SHADER]\n\t\tc = Diffuse;\n\t\tOut = c;\n[END]\n";
  CVertexBuffer* depth = new CVertexBuffer();
  depth->BasicEffect();
  ASSERT_EQ(depth->SetVertexProgram(flat), nullptr);
  depth->resetAssignation();
  q->LightEffects[4] = depth;
  CObject3D* o = AddWorld();
  o->Shadowed = 1;
  Centre();  // a frame's set-up: the passes' group contexts
  f->world[0].enabled = 1;
  f->EffectShadowMapping = SceneEffect(q.get(), EFFECT_SCRIPT_SHADOWMAPPING1);
  ASSERT_TRUE(f->EffectShadowMapping);
  wolight node;
  node.objects.Add(0);
  auto map_centre = [&] {
    std::array<int, 3> c{};
    scenetest::DrawFrame([&] {
      CMatrix view;
      view.Id();
      CVector sun{0, 0, 1};
      EXPECT_NE(qor_draw::MainSingleShadowMapping(*q, 0, view, &node, -666, sun, API_SCREEN_TARGET), 0);
      unsigned char* px = nullptr;
      int w = 0, h = 0;
      Render.GetDataSecondaryFast(API_FIRST_SECONDARY - 1 - f->shadowMapTexture, &px, &w, &h);
      if (!px || w <= 0 || h <= 0) return;
      const size_t p = (size_t(h / 2) * w + w / 2) * 4;
      c = {px[p], px[p + 1], px[p + 2]};
      free(px);
    });
    return c;
  };
  const std::array<int, 3> packed = map_centre();
  const std::array<int, 3> own{64, 255, 128};  // kCtxPS as bytes
  EXPECT_NE(packed, own);
  EXPECT_NE(packed, kCtxReplaced);
  o->ZBufferContext = depth;
  ExpectCtxNear(map_centre(), own, "depth");
  o->ZBufferMappingContext = effect;  // texel x kCtxPS
  ExpectCtxNear(map_centre(), kCtxReplaced, "depth with mapping");
  o->ZBufferContext = o->ZBufferMappingContext = nullptr;
  ExpectCtxNear(map_centre(), packed, "the casters again");
  // A material's depth context draws its groups; without it the casters.
  // Its mapping form takes precedence and draws alone as well.
  auto frame_with = [&](CVertexBuffer* material, CVertexBuffer* mapping = nullptr) {
    if (!q->MaterialObjects[kTex]) q->MaterialObjects[kTex] = new CObject3D();
    q->MaterialObjects[kTex]->ZBufferContext = material;
    q->MaterialObjects[kTex]->ZBufferMappingContext = mapping;
    Centre();  // the frame finds which passes have material contexts
    f->world[0].enabled = 1;
    f->EffectShadowMapping = SceneEffect(q.get(), EFFECT_SCRIPT_SHADOWMAPPING1);
  };
  frame_with(depth);
  ExpectCtxNear(map_centre(), own, "material's depth");
  // The mapping form binds each group's own texture, whatever the effect
  // was left holding.
  effect->setTexture("Tex", RS_NO_TEXTURE);
  frame_with(depth, effect);
  ExpectCtxNear(map_centre(), kCtxReplaced, "material's depth with mapping over its plain form");
  frame_with(nullptr, effect);
  ExpectCtxNear(map_centre(), kCtxReplaced, "material's depth with mapping alone");
  frame_with(nullptr);
  ExpectCtxNear(map_centre(), packed, "material's context cleared");
  node.objects.Free();
}

// A point light over a black ambient, added to a world object by the
// unshadowed sweep (technique 3) or by the shadow phase's lit pass
// (technique 2, the light casting): the object's light context for that
// pass (its light context, its four-map context) and a material's context
// of the same pass replace the slot's own effect; a material context of
// the other pass leaves the built-in light.
TEST_F(SceneGLContexts, LitPassContextsReplaceTheSlotsEffect) {
  q->AmbientColor = q->InteriorColor = {0, 0, 0, 1};
  struct Case {
    const char* what;
    int technique;
    bool lit;  // the light from the shadow phase's lit pass
    int pass;
  };
  const Case cases[] = {{"sweep", 3, false, CONTEXT_LIGHT}, {"lit pass", 2, true, CONTEXT_SHADOW_FOURTY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Render.SetLightPoint(0, {0, 0, -1}, 1, 1, 1, 1.0f, 10.0f);
    Render.Lights[0].CastsShadow = 1;
    Render.LightCount = 1;
    CObject3D* o = AddWorld();
    for (int j = 0; j < o->nFaces; j++) o->Faces[j].tag = 1;  // slot 0's groups
    DELETEVERTEXBUFFER(q->WorldVB[0]);
    q->WorldVB[0] = BufferOf(o);
    o->Params[LIGHT_BLOCK_LIGHTS] = 0;
    o->Params[LIGHT_BLOCK_LIGHTS + 1] = o->Params[LIGHT_BLOCK_LIGHTS + 2] = -1;
    q->ShadowMethod = c.technique;
    f->drawLights = 1;
    f->drawDaylight = 0;
    shadows = c.lit;
    const std::array<int, 3> plain = Centre();
    EXPECT_GT(plain[0], 100);  // the built-in light: the texel x the light, near 1 at the centre
    EXPECT_EQ(f->lightDone[1], c.lit ? 1 : 0);
    // The object's context of the pass.
    PassContext(*o, c.pass) = effect;
    ExpectCtxNear(Centre(), kCtxReplaced, "object");
    PassContext(*o, c.pass) = nullptr;
    ExpectCtxNear(Centre(), plain, "object's context cleared");
    // A material's context of the pass, then of the other one.
    q->MaterialObjects[kTex] = new CObject3D();
    PassContext(*q->MaterialObjects[kTex], c.pass) = effect;
    ExpectCtxNear(Centre(), kCtxReplaced, "material");
    PassContext(*q->MaterialObjects[kTex], c.pass) = nullptr;
    PassContext(*q->MaterialObjects[kTex], c.pass == CONTEXT_LIGHT ? CONTEXT_SHADOW_FOURTY : CONTEXT_LIGHT) = effect;
    ExpectCtxNear(Centre(), plain, "material of the other pass");
    for (CObject3D*& m : q->MaterialObjects) ReleaseSceneMesh(m);
    scenetest::EmptyScene(*q);
    f = &DrawFrameOf(*q);
    NewEffect();
  }
  shadows = false;
}

// The daylight on an outdoor world object: in the unshadowed sweep (the
// object casts no shadow, so the daylight takes no lit pass), in the lit
// pass of the shadow maps and in the stencil one. A material's context of
// that pass replaces the sun's effect on the material's groups (texel x
// PSParams), clearing it brings the sun back, and a material context of the
// other daylight pass leaves the sun alone.
TEST_F(SceneGLContexts, DaylightMaterialContextsReplaceTheSunsEffect) {
  struct Case {
    const char* what;
    int technique;
    int shadowed;  // the object casts: the daylight's lit pass draws it
    int pass, other;
  };
  const Case cases[] = {{"sweep", 3, 0, CONTEXT_DAYLIGHT, CONTEXT_SHADOW_ONE},
                        {"shadow-map lit pass", 2, 1, CONTEXT_SHADOW_ONE, CONTEXT_DAYLIGHT},
                        {"stencil lit pass", 1, 1, CONTEXT_DAYLIGHT, CONTEXT_SHADOW_ONE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q->AmbientColor = q->InteriorColor = {0, 0, 0, 1};
    q->SunDirection = {0, 0, 1};
    q->DaylightColor = {1, 1, 1, 1};
    CObject3D* o = AddWorld();
    o->Status = 2;  // outdoor: the daylight reaches it
    o->Shadowed = c.shadowed;
    for (int j = 0; j < o->nFaces; j++) o->Faces[j].tag = 1;  // slot 0's groups
    DELETEVERTEXBUFFER(q->WorldVB[0]);
    q->WorldVB[0] = BufferOf(o);
    o->Params[LIGHT_BLOCK_LIGHTS] = -666;
    o->Params[LIGHT_BLOCK_LIGHTS + 1] = o->Params[LIGHT_BLOCK_LIGHTS + 2] = -1;
    q->ShadowMethod = c.technique;
    f->drawLights = 0;
    f->drawDaylight = 1;
    shadows = true;
    const std::array<int, 3> plain = Centre();
    EXPECT_GT(plain[0], 100) << "the sun's light on the texel";
    EXPECT_EQ(f->lightDone[0], c.shadowed) << "the daylight drawn by its lit pass";
    q->MaterialObjects[kTex] = new CObject3D();
    PassContext(*q->MaterialObjects[kTex], c.pass) = effect;
    ExpectCtxNear(Centre(), kCtxReplaced, "material");
    PassContext(*q->MaterialObjects[kTex], c.pass) = nullptr;
    ExpectCtxNear(Centre(), plain, "material's context cleared");
    PassContext(*q->MaterialObjects[kTex], c.other) = effect;
    ExpectCtxNear(Centre(), plain, "material of the other daylight pass");
    for (CObject3D*& m : q->MaterialObjects) ReleaseSceneMesh(m);
    scenetest::EmptyScene(*q);
    f = &DrawFrameOf(*q);
    NewEffect();
  }
  shadows = false;
}

}  // namespace
