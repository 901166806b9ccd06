// One render-API light drawn at once over the frame, on Mesa through EGL:
// a point light, a spot light and a spot projecting a texture onto a flat
// square in front of the camera. The frame starts black, so each pixel is
// the light's share alone, compared with its formula at the pixel's point
// of the square: texel x colour x N.l x (1 - d^2 / range^2), times the
// spot's cone factor or the projected texel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "draw_fixture.h"
#include "gl_scene.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/bounds.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_slots.h"
#include "scene/scene_run.h"
#include "scene/secondary.h"
#include "tests/support/peer_server.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/script/prepare_fixture.h"

using scenetest::BufferOf;
using scenetest::kTex;
using scenetest::Square;
using scenetest::FlatMorphKeys;

namespace {

constexpr float kTexel[3] = {200 / 255.f, 150 / 255.f, 100 / 255.f};
constexpr float kColour[3] = {0.9f, 0.7f, 0.5f};
// The square fills the view at depth 2 (the frame reaches 2 to each side); the light stands 1.5 in front of it
// on the camera's axis. The camera at the origin looks along +z with a
// focal length of half the 32-pixel frame.
constexpr float kDepth = 2.0f, kHalf = 2.5f, kLightZ = 0.5f;
constexpr int kSize = 32;
constexpr int kMap = 1;  // the projected texture's slot

struct Point {
  float x, y, z;
};

// The square's point seen at pixel (px, py) of the frame as read back (its
// first row at -y).
Point At(int px, int py) {
  const float sx = (float(px) + 0.5f - 16.0f) / 16.0f, sy = (float(py) + 0.5f - 16.0f) / 16.0f;
  return {sx * kDepth, sy * kDepth, kDepth};
}

// N.l and the range term of the light at p (the square faces -z).
float Lit(const Point& p, float range) {
  const float dx = -p.x, dy = -p.y, dz = kLightZ - p.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  return (-dz / std::sqrt(d2)) * std::max(0.0f, 1.0f - d2 / (range * range));
}

class SceneGLDynamicLights : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    CMatrix id;
    id.Id();
    keepFocal = Render.FocalDistance;
    Render.FocalDistance = 16.0f;
    Render.SetViewport(0, 0, kSize, kSize);
    Render.SetProjection(kSize, kSize);
    Render.LoadViewMatrix(id);
    Render.LoadWorldMatrixId();
    Render.LoadReflectionMatrix(id);
    Render.SetEffect(nullptr);
    scenetest::PrepareShadowMapSurfaces();
    for (LightRecord& l : Render.Lights) l.Enabled = 0;
    Render.LightCount = 0;
    Texture(kTex, [](int, int) { return std::array<uint8_t, 3>{200, 150, 100}; });
    q->shaders_init();
    q->AmbientColor = q->InteriorColor = {0, 0, 0, 1};
    // The scene's own frame draws no added object: the light pass alone
    // draws them, over the black frame.
    q->Settings.addedShadowPass = 0;
    CObject3D* o = Square(0, 0, kHalf, kDepth);
    q->WorldObjects[0] = o;
    q->WorldVisible[0] = 1;
    q->WorldVB[0] = BufferOf(o);
    q->nbWorldObjects = 1;
  }
  void TearDown() override {
    for (int i = 0; i < q->nbWorldObjects; i++) DELETEVERTEXBUFFER(q->WorldVB[i]), q->WorldVB[i] = nullptr;
    q->Clean();
    Render.FreeTexture(kTex);
    Render.FreeTexture(kMap);
    Render.SetTexture(0, RS_NO_TEXTURE);
    Render.LightCount = 0;
    Render.FocalDistance = keepFocal;
  }
  // A 4 x 4 texture in slot n, texel (x, y) from `rgb`.
  static void Texture(int n, const std::function<std::array<uint8_t, 3>(int, int)>& rgb) {
    std::vector<uint8_t> px(4 * 4 * 4);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) {
        const std::array<uint8_t, 3> c = rgb(x, y);
        uint8_t* p = &px[size_t(4 * (4 * y + x))];
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
      }
    Render.CreateTexture(n, 4, 4, px.data(), 4, 4, 1);
  }
  static void Light(float range) {
    Render.SetLightPoint(0, {0, 0, kLightZ}, kColour[0], kColour[1], kColour[2], 1.0f, range);
  }
  // The scene's own frame first (in black: no ambient colour and no light
  // of the render API's count), then the light over it.
  std::vector<uint8_t> Frame(const std::function<bool()>& draw, bool expect = true) {
    return scenetest::DrawFrame([&] {
      qor_draw::Draw(*q, {.camera = {0, 0, 0}, .target = {0, 0, 1}, .width = kSize, .height = kSize});
      EXPECT_EQ(draw(), expect);
    });
  }
  // Every pixel against factor(p) x texel x colour (factor x texel x colour
  // x projected(p) when given).
  static void ExpectFrame(const std::vector<uint8_t>& px, const std::function<float(const Point&)>& factor,
                          const std::function<std::array<float, 3>(const Point&)>& projected = nullptr) {
    int lit = 0;
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) {
        const Point p = At(x, y);
        const float k = factor(p);
        std::array<float, 3> m{1, 1, 1};
        if (projected) m = projected(p);
        const uint8_t* got = &px[size_t(4 * (kSize * y + x))];
        for (int c = 0; c < 3; c++) {
          const long want = std::lround(std::min(1.0f, kTexel[c] * kColour[c] * k * m[c]) * 255);
          EXPECT_NEAR(got[c], want, 2) << "pixel " << x << "," << y << " channel " << c;
        }
        if (got[0] > 2) lit++;
      }
    EXPECT_GT(lit, 0);
  }
  float keepFocal = 0;
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
};

// A point light reaches the square within its range and falls off to
// nothing at the range's edge: pixels past it stay black. A square beyond
// the range takes no light.
TEST_F(SceneGLDynamicLights, APointLightFallsWithinItsRange) {
  for (float range : {2.0f, 6.0f}) {
    SCOPED_TRACE(range);
    Light(range);
    ExpectFrame(Frame([&] { return qor_draw::DrawDynamicLight(*q, 0, 0); }), [&](const Point& p) { return Lit(p, range); });
  }
  Light(1.4f);  // the square is 1.5 away
  const std::vector<uint8_t> px = Frame([&] { return qor_draw::DrawDynamicLight(*q, 0, 0); });
  for (size_t i = 0; i < px.size(); i += 4) ASSERT_EQ(px[i] + px[i + 1] + px[i + 2], 0) << i / 4;
}

// A spot light lights a disc of 45 degrees around its axis, fully on the
// axis and fading to nothing at the cone's edge; a turned axis moves the
// disc with it.
TEST_F(SceneGLDynamicLights, ASpotLightsTheConeAroundItsAxis) {
  Light(10.0f);
  const CVector axes[] = {{0, 0, 1}, {0.3f, 0, 1}, {0, -0.4f, 1}};
  for (const CVector& axis : axes) {
    SCOPED_TRACE(axis.x + 10 * axis.y);
    const float n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    ExpectFrame(Frame([&] { return qor_draw::DrawSpotLight(*q, 0, axis * 3.0f, 0); }), [&](const Point& p) {
      const float dx = p.x, dy = p.y, dz = p.z - kLightZ;
      const float c = (dx * axis.x + dy * axis.y + dz * axis.z) / (n * std::sqrt(dx * dx + dy * dy + dz * dz));
      const float cone = std::clamp((c - 0.70710678f) / (1.0f - 0.70710678f), 0.0f, 1.0f);
      return Lit(p, 10.0f) * cone;
    });
  }
}

// The point light and the spot light of the two tests above against
// numpy's Lambert cosine, range falloff and cone factor
// (tests/scene/lit_square_numpy.py) on the frame read back: within 2/255.
TEST_F(SceneGLDynamicLights, LitSquaresAsNumpysFormulas) {
  struct Case {
    int kind;
    float range;
    CVector axis;
  } cases[] = {{0, 2.0f, {0, 0, 1}}, {0, 6.0f, {0, 0, 1}}, {1, 10.0f, {0, 0, 1}}, {1, 10.0f, {0.3f, 0, 1}},
               {1, 10.0f, {0, -0.4f, 1}}};
  for (const Case& c : cases) {
    Light(c.range);
    const std::vector<uint8_t> px = Frame([&] {
      return c.kind == 0 ? qor_draw::DrawDynamicLight(*q, 0, 0) : qor_draw::DrawSpotLight(*q, 0, c.axis * 3.0f, 0);
    });
    const std::string path = testing::TempDir() + "lit_square.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", c.kind, kSize, kDepth,
                 kLightZ, c.range, c.axis.x, c.axis.y, c.axis.z, kTexel[0], kTexel[1], kTexel[2], kColour[0],
                 kColour[1], kColour[2]);
    std::fwrite(px.data(), 1, px.size(), f);
    std::fclose(f);
    const std::string out = qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/lit_square_numpy.py", "'" + path + "'").out;
    std::remove(path.c_str());
    if (out.empty()) QOR_SKIP_OR_FAIL("python3-numpy missing");
    EXPECT_LE(std::stoi(out), 2) << "kind " << c.kind << " range " << c.range << " axis " << c.axis.x << "," << c.axis.y;
  }
}

// A spot map projects its texture through a square frustum of 90 degrees:
// the texture's left half red, its right half blue, its x along the
// square's x. Pixels outside the frustum stay black; the reach comes from
// the spot radius UpdateShaderSpot hands over.
TEST_F(SceneGLDynamicLights, ASpotMapProjectsItsTextureWithinItsRadius) {
  Light(10.0f);
  Texture(kMap, [](int x, int) { return x < 2 ? std::array<uint8_t, 3>{255, 0, 0} : std::array<uint8_t, 3>{0, 0, 255}; });
  for (float radius : {2.5f, 12.0f}) {
    SCOPED_TRACE(radius);
    ASSERT_TRUE(UpdateShaderSpot(q.get(), radius));
    const std::vector<uint8_t> px = Frame([&] { return qor_draw::DrawSpotLightMap(*q, 0, {0, 0, 1}, 0, kMap); });
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) {
        const Point p = At(x, y);
        // The frustum's u at p; texels blend across the middle and the edges.
        const float u = 0.5f + 0.5f * p.x / (p.z - kLightZ), v = 0.5f + 0.5f * p.y / (p.z - kLightZ);
        if (std::fabs(u - 0.5f) < 0.2f || std::fabs(u) < 0.15f || std::fabs(u - 1) < 0.15f) continue;
        if (std::fabs(v) < 0.15f || std::fabs(v - 1) < 0.15f) continue;
        const bool inside = u > 0 && u < 1 && v > 0 && v < 1;
        const float k = inside ? Lit(p, radius) : 0.0f;
        const float red = u < 0.5f ? 1.0f : 0.0f;
        const uint8_t* got = &px[size_t(4 * (kSize * y + x))];
        EXPECT_NEAR(got[0], std::lround(kTexel[0] * kColour[0] * k * red * 255), 2) << x << "," << y;
        EXPECT_NEAR(got[1], 0, 2) << x << "," << y;
        EXPECT_NEAR(got[2], std::lround(kTexel[2] * kColour[2] * k * (1 - red) * 255), 2) << x << "," << y;
      }
  }
}

// With shadows, a small box just in front of the light keeps it off the
// square inside the box's shadow (seen past the box's outline, up to the
// shadow's edge at 0.75 of the half frame), while pixels outside the
// shadow take the same light as without shadows. The square is drawn in
// the frame's ambient pass, so its depth bounds the volume's count.
TEST_F(SceneGLDynamicLights, ShadowsKeepTheLightOffWhereABoxHidesIt) {
  if (!Render.StencilAvailable) QOR_SKIP_OR_FAIL("no stencil buffer");
  q->ShadowMethod = 0;  // added objects keep stencil edge buffers
  DrawFrameOf(*q).worldSmoothing[0] = 1;
  CObject3D* box = scenetest::ShadowBox({-0.1f, -0.1f, 0.6f}, {0.1f, 0.1f, 0.8f});
  box->Radius = 0.18f;
  box->XMin = box->YMin = -0.1f, box->XMax = box->YMax = 0.1f, box->ZMin = 0.6f, box->ZMax = 0.8f;
  q->AddedObjects[0] = box;
  q->AddedVisible[0] = 1;
  q->AddedOwner[0] = -1;
  q->nbAddedObjects = 1;
  q->CreateVertexBufferAdded(0);
  ASSERT_TRUE(q->AddedEdgeVB[0]);
  Light(6.0f);
  const std::vector<uint8_t> plain = Frame([&] { return qor_draw::DrawDynamicLight(*q, 0, 0); });
  const std::vector<uint8_t> shadowed = Frame([&] { return qor_draw::DrawDynamicLight(*q, 0, 1); });
  int dark = 0;
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      const Point p = At(x, y);
      const float r = std::max(std::fabs(p.x), std::fabs(p.y)) / kDepth;  // of the half frame
      const size_t i = size_t(4 * (kSize * y + x));
      if (r > 0.25f && r < 0.65f) {
        EXPECT_GT(plain[i], 20) << x << "," << y;
        EXPECT_EQ(shadowed[i] + shadowed[i + 1] + shadowed[i + 2], 0) << x << "," << y;
        dark++;
      } else if (r > 0.85f) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(shadowed[i + c], plain[i + c], 1) << x << "," << y;
      }
    }
  EXPECT_GT(dark, 100);
}

// An edges shader context extrudes the object's shadow volume in place of
// the built-in route: one that places every vertex at w = 0 draws no
// volume, and the light reaches the square where the box's shadow was.
TEST_F(SceneGLDynamicLights, AnEdgesContextReplacesTheVolumesExtrusion) {
  if (!Render.StencilAvailable) QOR_SKIP_OR_FAIL("no stencil buffer");
  q->ShadowMethod = 0;
  DrawFrameOf(*q).worldSmoothing[0] = 1;
  CObject3D* box = scenetest::ShadowBox({-0.1f, -0.1f, 0.6f}, {0.1f, 0.1f, 0.8f});
  box->Radius = 0.18f;
  box->XMin = box->YMin = -0.1f, box->XMax = box->YMax = 0.1f, box->ZMin = 0.6f, box->ZMax = 0.8f;
  q->AddedObjects[0] = box;
  q->AddedVisible[0] = 1;
  q->AddedOwner[0] = -1;
  q->nbAddedObjects = 1;
  q->CreateVertexBufferAdded(0);
  ASSERT_TRUE(q->AddedEdgeVB[0]);
  CVertexBuffer* none = new CVertexBuffer();
  none->BasicEffect();
  ASSERT_EQ(none->SetVertexProgram("[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tMATRIX WORLD;\n"
                                   "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\tP = iPos * 0.0;\n\t\toPos = P;\n"
                                   "\t[SHADER]\n\t\tc = vec4(1.0,1.0,1.0,1.0);\n\t\tOut = c;\n[END]\n"),
            nullptr);
  q->LightEffects[5] = none;
  Light(6.0f);
  const std::vector<uint8_t> plain = Frame([&] { return qor_draw::DrawDynamicLight(*q, 0, 0); });
  const std::vector<uint8_t> shadowed = Frame([&] { return qor_draw::DrawDynamicLight(*q, 0, 1); });
  box->EdgesDGContext = none;
  const std::vector<uint8_t> unshadowed = Frame([&] { return qor_draw::DrawDynamicLight(*q, 0, 1); });
  box->EdgesDGContext = nullptr;
  int ring = 0;
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      const Point p = At(x, y);
      const float r = std::max(std::fabs(p.x), std::fabs(p.y)) / kDepth;
      if (r <= 0.25f || r >= 0.65f) continue;
      const size_t i = size_t(4 * (kSize * y + x));
      EXPECT_EQ(shadowed[i], 0) << x << "," << y;
      EXPECT_NEAR(unshadowed[i], plain[i], 1) << x << "," << y;
      ring++;
    }
  EXPECT_GT(ring, 100);
}

// Square of the fixture's size at depth z, with morph keys at depths z0
// and z1 when given.
CObject3D* SquareAt(float z) { return Square(0, 0, kHalf, z); }
void KeysAt(CObject3D* o, float z0, float z1) { ASSERT_TRUE(FlatMorphKeys(o, z0, z1)); }

// Every kind of object the light passes draw, each standing where the
// fixture's square stood only by its own means (its keys blended half way,
// its bone's pose, the clone's matrix, the secondary scene's placement),
// takes the point light as the square would: the frame equals the formula
// at the square's depth. The fixture's own square is hidden.
TEST_F(SceneGLDynamicLights, EveryKindOfObjectTakesTheLightWhereItStands) {
  enum Kind { MorphWorld, MorphAdded, Skinned, Clone, Secondary };
  const float range = 6.0f;
  auto secondScene = std::make_unique<QOR>();
  SecondaryScene slot;
  for (Kind kind : {MorphWorld, MorphAdded, Skinned, Clone, Secondary}) {
    SCOPED_TRACE(kind);
    q->WorldVisible[0] = 0;
    q->GpuBuffersEnabled = 1;
    switch (kind) {
      case MorphWorld: {
        CObject3D* o = SquareAt(1.5f);
        KeysAt(o, 1.5f, 2.5f);
        q->WorldObjects[1] = o;
        q->WorldVisible[1] = 1;
        q->nbWorldObjects = 2;
        q->CalculateVertexBufferWorldClones(1);
        ASSERT_TRUE(q->WorldVB[1] && (q->WorldVB[1]->Type & VB_MORPH));
        break;
      }
      case MorphAdded: {
        CObject3D* o = SquareAt(1.5f);
        KeysAt(o, 1.5f, 2.5f);
        q->AddedObjects[0] = o;
        q->AddedVisible[0] = 1;
        q->AddedOwner[0] = -1;
        q->nbAddedObjects = 1;
        q->CreateVertexBufferAdded(0);
        ASSERT_TRUE(q->AddedVB[0] && (q->AddedVB[0]->Type & VB_MORPH));
        break;
      }
      case Skinned: {
        CObject3D* o = SquareAt(2.6f);
        const uint16_t bones[4] = {0, 0, 0, 0};
        for (int v = 0; v < o->nVertices; v++) {
          PackBones(o->Vertices[v].Map2, bones);
          o->Vertices[v].Diffuse = {1, 0, 0, 0};
        }
        q->WorldObjects[1] = o;
        q->WorldVisible[1] = 1;
        q->nbWorldObjects = 2;
        CTree* t = new CTree();
        t->root = new CNode(nullptr, 0);
        t->root->SetTranslate(0, 0, kDepth - 2.6f);
        t->AllocMatrices(1);
        q->WorldTrees[1] = t;
        q->BuildSkinnedWorldObject(1);
        t->MatrixPalette();
        ASSERT_TRUE(q->WorldVB[1] && (q->WorldVB[1]->Type & VB_SKINNING));
        break;
      }
      case Clone: {
        q->AddedObjects[0] = SquareAt(2.7f);
        q->AddedVisible[0] = 0;  // the clone alone shows
        q->AddedOwner[0] = -1;
        q->nbAddedObjects = 1;
        q->CreateVertexBufferAdded(0);
        q->DrawClones = 1;
        q->nbClones = 1;
        q->Clones[0] = QORClone{};
        q->Clones[0].shadow = 1;  // a clone record as the clone rows make it casts
        q->Clones[0].object = 0;
        q->Clones[0].type = CLONE_ADDED;
        q->Clones[0].position = {0, 0, kDepth - 2.7f};
        break;
      }
      case Secondary: {
        QOR& S = *secondScene;
        S.RenderApi = &Render;
        CObject3D* o = SquareAt(2.8f);
        S.AddedObjects[0] = o;
        S.AddedVisible[0] = 1;
        S.AddedOwner[0] = -1;
        S.nbAddedObjects = 1;
        S.AddedVB[0] = BufferOf(o);
        slot.scene = &S;
        slot.baseTranslation = {0, 0, kDepth - 2.8f};
        q->registerSecondaryScene(&slot);
        break;
      }
    }
    Light(range);
    ExpectFrame(Frame([&] { return qor_draw::DrawDynamicLight(*q, 0, 0); }), [&](const Point& p) { return Lit(p, range); });
    if (kind == Secondary) {
      EXPECT_EQ(slot.placed, 1);
    }
    // Back to the fixture's scene.
    for (int i = 1; i < q->nbWorldObjects; i++) {
      DELETEVERTEXBUFFER(q->WorldVB[i]);
      DELETEVERTEXBUFFER(q->WorldShadowVB[i]);
      q->WorldVB[i] = q->WorldShadowVB[i] = nullptr;
      delete q->WorldTrees[i];
      q->WorldTrees[i] = nullptr;
      q->WorldObjects[i]->Free();
      delete q->WorldObjects[i];
      q->WorldObjects[i] = nullptr;
    }
    q->nbWorldObjects = 1;
    if (q->nbAddedObjects) {
      DELETEVERTEXBUFFER(q->AddedVB[0]);
      DELETEVERTEXBUFFER(q->AddedEdgeVB[0]);
      q->AddedVB[0] = q->AddedEdgeVB[0] = nullptr;
      q->AddedObjects[0]->Free();
      delete q->AddedObjects[0];
      q->AddedObjects[0] = nullptr;
      q->nbAddedObjects = 0;
    }
    q->nbClones = 0;
  }
  q->RegisteredScenes.Free();
  DELETEVERTEXBUFFER(secondScene->AddedVB[0]);
  secondScene->AddedVB[0] = nullptr;
  secondScene->Clean();
  slot.scene = nullptr;
}

// The scene's slot holders bind each face group's own texture: the
// plain added objects' holder, drawn without an effect context over the
// square whose lower-right triangle lies on the fixture's texture and its
// upper-left one on a second texture, shows each triangle's texel in the
// ambient white (one texture bound for the whole buffer would show on
// both). Its "Tex" and "Bump" are known to it as parameters.
TEST_F(SceneGLDynamicLights, SlotHoldersShowEachFaceGroupsOwnTexture) {
  constexpr int kSecond = 2;
  constexpr float kSecondTexel[3] = {60 / 255.f, 220 / 255.f, 160 / 255.f};
  Texture(kSecond, [](int, int) { return std::array<uint8_t, 3>{60, 220, 160}; });
  CObject3D* o = q->WorldObjects[0];
  o->Faces[1].nT = o->Faces[3].nT = kSecond;  // triangle 0, 2, 3 in both windings
  DELETEVERTEXBUFFER(q->WorldVB[0]);
  q->WorldVB[0] = BufferOf(o);
  CVertexBuffer* h = SceneEffect(q.get(), EFFECT_SCRIPT_BUMP);
  ASSERT_TRUE(h);
  EXPECT_EQ(VertexProgramDefinedVar(h, "Tex"), 1);
  EXPECT_EQ(VertexProgramDefinedVar(h, "NOTHING"), 0);
  const std::vector<uint8_t> px = scenetest::DrawFrame([&] {
    Render.SetParams(PARAM_CULL, 0);
    Render.LoadWorldMatrixId();
    h->setMatrixWorld("WORLD");
    for (const char* name : {"LIGHT1", "COUL1", "LIGHT2", "COUL2", "LIGHT3", "COUL3", "LIGHT4", "COUL4"})
      h->setPoint(name, {0, 0, 0});
    h->setRGB("AMBIENT", 1, 1, 1);
    qor_draw::DrawWith(Render, q->WorldVB[0], h, nullptr);
  });
  int first = 0, second = 0;
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      if (std::abs(x - y) < 1) continue;  // on the diagonal between the groups
      const Point p = At(x, y);
      const bool upper = p.y > p.x;
      const float* texel = upper ? kSecondTexel : kTexel;
      const uint8_t* got = &px[size_t(4 * (kSize * y + x))];
      for (int c = 0; c < 3; c++)
        EXPECT_NEAR(got[c], std::lround(texel[c] * 255), 2) << "pixel " << x << "," << y << " channel " << c;
      (upper ? second : first)++;
    }
  EXPECT_GT(first, 50);
  EXPECT_GT(second, 50);
  Render.FreeTexture(kSecond);
}

// A morphing object of three keys shows the pair its Key1 and Key2 name,
// blended by its own factor: keys 1 and 2 blended by 0, 0.5 and 1 place the
// square at the fixture's depth each time (key 0 lies far behind, so keys
// 0 and 1 would place it elsewhere), as a world and as an added object,
// the added one also drawn by the scene's base pass first (in black): its
// depth there is the blended key's, so the light's pass is not hidden.
TEST_F(SceneGLDynamicLights, MorphsShowTheirOwnKeyPair) {
  const float range = 6.0f;
  q->WorldVisible[0] = 0;
  q->GpuBuffersEnabled = 1;
  for (int kind : {0, 1, 2})
    for (float t : {0.0f, 0.5f, 1.0f}) {
      const bool added = kind > 0;
      q->Settings.addedShadowPass = kind == 2 ? 1 : 0;
      SCOPED_TRACE(testing::Message() << (added ? (kind == 2 ? "added in base " : "added ") : "world ") << t);
      CObject3D* o = SquareAt(kDepth);
      ASSERT_TRUE(scenetest::FlatMorphKeysAt(o, {3.5f, kDepth - t, kDepth + 1.0f - t}, 1, 2, t));
      CVertexBuffer** vb = added ? &q->AddedVB[0] : &q->WorldVB[1];
      if (added) {
        q->AddedObjects[0] = o;
        q->AddedVisible[0] = 1;
        q->AddedOwner[0] = -1;
        q->nbAddedObjects = 1;
        q->CreateVertexBufferAdded(0);
      } else {
        q->WorldObjects[1] = o;
        q->WorldVisible[1] = 1;
        q->nbWorldObjects = 2;
        q->CalculateVertexBufferWorldClones(1);
      }
      ASSERT_TRUE(*vb && ((*vb)->Type & VB_MORPH) && (*vb)->nStreams == 3);
      Light(range);
      ExpectFrame(Frame([&] { return qor_draw::DrawDynamicLight(*q, 0, 0); }),
                  [&](const Point& p) { return Lit(p, range); });
      DELETEVERTEXBUFFER(*vb);
      *vb = nullptr;
      if (added) {
        DELETEVERTEXBUFFER(q->AddedEdgeVB[0]);
        q->AddedEdgeVB[0] = nullptr;
        q->AddedObjects[0] = nullptr;
        q->nbAddedObjects = 0;
      } else {
        DELETEVERTEXBUFFER(q->WorldShadowVB[1]);
        q->WorldShadowVB[1] = nullptr;
        q->WorldObjects[1] = nullptr;
        q->nbWorldObjects = 1;
      }
      o->Free();
      delete o;
    }
}

// With shadows every shadowed object casts: a box as a world object, as
// an added object, as a clone of a hidden one and as a world object
// skinned to one bone keeps the light off the square inside its shadow,
// and the rest takes the light as without it. The clone and the skinned
// box rest half a unit aside: only their matrix or their bone's pose
// brings them in front of the light.
TEST_F(SceneGLDynamicLights, EveryShadowedObjectCasts) {
  if (!Render.StencilAvailable) QOR_SKIP_OR_FAIL("no stencil buffer");
  q->ShadowMethod = 0;  // stencil edge buffers
  q->GpuBuffersEnabled = 1;
  DrawFrameOf(*q).worldSmoothing[0] = 1;
  enum Caster { World, Added, Clone, Skinned };
  for (Caster caster : {World, Added, Clone, Skinned}) {
    SCOPED_TRACE(caster);
    const CVector lo{-0.1f, -0.1f, 0.6f}, hi{0.1f, 0.1f, 0.8f}, aside{0.5f, 0, 0};
    const bool moved = caster == Clone || caster == Skinned;
    CObject3D* box = scenetest::ShadowBox(moved ? lo - aside : lo, moved ? hi - aside : hi);
    box->Radius = 0.18f;
    box->Calculate();
    if (caster == World) {
      q->WorldObjects[1] = box;
      q->WorldVisible[1] = 1;
      q->nbWorldObjects = 2;
      q->WorldShadowVB[1] = MakeEdgeBuffer(q.get(), box, FORMAT_EDGES_ADDED_NEW, -1);
      ASSERT_TRUE(q->WorldShadowVB[1] && (q->WorldShadowVB[1]->Type & VB_EDGES));
    } else if (caster == Skinned) {
      const uint16_t bones[4] = {0, 0, 0, 0};
      for (int v = 0; v < box->nVertices; v++) {
        PackBones(box->Vertices[v].Map2, bones);
        box->Vertices[v].Diffuse = {1, 0, 0, 0};
      }
      q->WorldObjects[1] = box;
      q->WorldVisible[1] = 1;
      q->nbWorldObjects = 2;
      CTree* t = new CTree();
      t->root = new CNode(nullptr, 0);
      t->root->SetTranslate(aside.x, aside.y, aside.z);
      t->AllocMatrices(1);
      q->WorldTrees[1] = t;
      q->BuildSkinnedWorldObject(1);
      t->MatrixPalette();
      ASSERT_TRUE(q->WorldVB[1] && (q->WorldVB[1]->Type & VB_SKINNING));
      ASSERT_TRUE(q->WorldShadowVB[1] && (q->WorldShadowVB[1]->Type & VB_EDGES));
    } else {
      q->AddedObjects[0] = box;
      q->AddedVisible[0] = caster == Added ? 1 : 0;
      q->AddedOwner[0] = -1;
      q->nbAddedObjects = 1;
      q->CreateVertexBufferAdded(0);
      ASSERT_TRUE(q->AddedEdgeVB[0]);
      if (caster == Clone) {
        q->DrawClones = 1;
        q->nbClones = 1;
        q->Clones[0] = QORClone{};
        q->Clones[0].shadow = 1;  // a clone record as the clone rows make it casts
        q->Clones[0].object = 0;
        q->Clones[0].type = CLONE_ADDED;
        q->Clones[0].position = {0.5f, 0, 0};
        q->Clones[0].onlyShadow = 1;  // cast, not drawn
      }
    }
    Light(6.0f);
    const std::vector<uint8_t> plain = Frame([&] { return qor_draw::DrawDynamicLight(*q, 0, 0); });
    const std::vector<uint8_t> shadowed = Frame([&] { return qor_draw::DrawDynamicLight(*q, 0, 1); });
    int dark = 0;
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) {
        const Point p = At(x, y);
        const float r = std::max(std::fabs(p.x), std::fabs(p.y)) / kDepth;
        const size_t i = size_t(4 * (kSize * y + x));
        if (r > 0.25f && r < 0.65f) {
          EXPECT_GT(plain[i], 20) << x << "," << y;
          EXPECT_EQ(shadowed[i] + shadowed[i + 1] + shadowed[i + 2], 0) << x << "," << y;
          dark++;
        } else if (r > 0.85f) {
          for (int c = 0; c < 3; c++) EXPECT_NEAR(shadowed[i + c], plain[i + c], 1) << x << "," << y;
        }
      }
    EXPECT_GT(dark, 100);
    if (caster == World || caster == Skinned) {
      DELETEVERTEXBUFFER(q->WorldShadowVB[1]);
      DELETEVERTEXBUFFER(q->WorldVB[1]);
      q->WorldShadowVB[1] = q->WorldVB[1] = nullptr;
      delete q->WorldTrees[1];
      q->WorldTrees[1] = nullptr;
      q->WorldObjects[1] = nullptr;
      q->nbWorldObjects = 1;
    } else {
      DELETEVERTEXBUFFER(q->AddedVB[0]);
      DELETEVERTEXBUFFER(q->AddedEdgeVB[0]);
      q->AddedVB[0] = q->AddedEdgeVB[0] = nullptr;
      q->AddedObjects[0] = nullptr;
      q->nbAddedObjects = 0;
      q->nbClones = 0;
    }
    box->Free();
    delete box;
  }
}

// Bad input draws nothing and says so: light numbers outside the table,
// a light never defined, a directional light, a spot without an axis, a
// spot map without its texture, a reach that is not positive.
TEST_F(SceneGLDynamicLights, BadLightsDrawNothing) {
  Light(6.0f);
  Render.SetLightDirectionnal(3, {0, 0, 1}, 1, 1, 1);
  Render.LightDefined[7] = 0;
  const std::function<bool()> refused[] = {
      [&] { return qor_draw::DrawDynamicLight(*q, -1, 0); },
      [&] { return qor_draw::DrawDynamicLight(*q, API_LIGHTS, 0); },
      [&] { return qor_draw::DrawDynamicLight(*q, 7, 0); },
      [&] { return qor_draw::DrawDynamicLight(*q, 3, 0); },
      [&] { return qor_draw::DrawSpotLight(*q, 0, {0, 0, 0}, 0); },
      [&] { return qor_draw::DrawSpotLight(*q, API_LIGHTS + 1, {0, 0, 1}, 0); },
      [&] { return qor_draw::DrawSpotLightMap(*q, 0, {0, 0, 1}, 0, kMap); },  // slot 1 holds no texture
      [&] { return qor_draw::DrawSpotLightMap(*q, 0, {0, 0, 1}, 0, -5); },
      [&] { return qor_draw::DrawSpotLightMap(*q, 0, {0, 0, 1}, 0, API_TEXTURE_SLOTS); },
  };
  for (const auto& draw : refused) {
    const std::vector<uint8_t> px = Frame(draw, false);
    for (size_t i = 0; i < px.size(); i += 4) ASSERT_EQ(px[i] + px[i + 1] + px[i + 2], 0) << i / 4;
  }
  EXPECT_FALSE(UpdateShaderSpot(q.get(), 0.0f));
  EXPECT_FALSE(UpdateShaderSpot(nullptr, 12.0f));
  auto bare = std::make_unique<QOR>();
  bare->RenderApi = nullptr;
  EXPECT_FALSE(qor_draw::DrawDynamicLight(*bare, 0, 0));
}

}  // namespace

namespace {

// What each dynamic-light hook saw: its mark and the pre-shader record.
struct DynamicSeen {
  int mark, light, shadowing, details, type;
  bool operator==(const DynamicSeen&) const = default;
};
std::vector<DynamicSeen> dynamicSeen;
QORDrawFrame* dynamicWatched = nullptr;

int32_t dynamic_mark(Variable* v, ...) {
  const QORDrawFrame& f = *dynamicWatched;
  dynamicSeen.push_back({v[0].value_int, f.preShaderLightIndex, f.preShaderShadowing, f.preShaderDetails,
                         f.preShaderLightType});
  return 0;
}

TranslationVars kDynamicRows[] = {
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_BUILTIN, "int mark(int n)", nullptr, nullptr, dynamic_mark, nullptr, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr char kDynamicHooks[] =
    "int PRE()\n{\nmark(1);\n}\nint AFTER()\n{\nmark(2);\n}\n"
    "int OPEN()\n{\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";

// An added object behind the camera (out of the frame) carrying light j:
// a point light (or a spot along its y axis, `direction` 1 or -1) of the
// fixture's colour, kLightZ in front of the camera.
CObject3D* Carrier(QOR& s, int k, int j, float range, int direction = 0) {
  if (!s.AddedObjects[k]) {
    CObject3D* o = Square(0, 0, 0.1f, 0.0f);
    o->Coo = {0, 0, -1};
    o->Rot = {0, 0, 0};
    o->Placed = 0;  // placed by Coo and Rot
    s.AddedObjects[k] = o;
    s.AddedVisible[k] = 1;
    s.AddedOwner[k] = -1;
    if (s.nbAddedObjects <= k) s.nbAddedObjects = k + 1;
  }
  QORAttachedLight& l = s.AttachedLights[(size_t)k][j];
  l.attenuation = 1.0f;
  l.range = range;
  l.direction = direction;
  l.position = {0, 0, kLightZ + 1};
  l.colour = {kColour[0], kColour[1], kColour[2], 1};
  return s.AddedObjects[k];
}

}  // namespace

// The light an added object carries is drawn where the object stands (its
// position carried by the object's placement), as the render API's light
// would be there; a spot light looks along the object's y axis, turned by
// its rotation. The light count is as it was afterwards, and an object
// that is hidden or carries no light draws nothing.
TEST_F(SceneGLDynamicLights, TheLightsAddedObjectsCarryAreDrawnWhereTheyStand) {
  const float range = 6.0f;
  Carrier(*q, 0, 0, range);
  Render.LightCount = 2;  // the scene's own lights: the carried light takes record 2
  ExpectFrame(Frame([&] {
                qor_draw::DrawDynamicLighting(*q, false);
                return true;
              }),
              [&](const Point& p) { return Lit(p, range); });
  EXPECT_EQ(Render.LightCount, 2);
  EXPECT_TRUE(Render.LightDefined[2]);
  EXPECT_FLOAT_EQ(Render.Lights[2].Position.z, kLightZ);
  // A spot on an object standing at the light's place, turned a quarter
  // about x: its y axis, one way or the other, points at the square.
  CObject3D* o = q->AddedObjects[0];
  o->Coo = {0, 0, kLightZ};
  o->Rot = {90, 0, 0};
  q->AttachedLights[0][0].position = {0, 0, 0};
  const CMatrix M = o->PlacementMatrix();
  const CVector y = CVector{0, 1, 0} * M - CVector{0, 0, 0} * M;
  ASSERT_GT(std::fabs(y.z), 0.99f) << "the turn does not bring y onto z";
  q->AttachedLights[0][0].direction = y.z > 0 ? 1 : -1;
  const std::vector<uint8_t> spot = Frame([&] {
    qor_draw::DrawDynamicLighting(*q, false);
    return true;
  });
  const std::vector<uint8_t> want = Frame([&] { return qor_draw::DrawSpotLight(*q, 2, {0, 0, 1}, 0); });
  EXPECT_EQ(spot, want);
  EXPECT_GT(want[4 * (kSize * 16 + 16)], 20);
  // Hidden, or no light defined: black.
  for (int hidden : {1, 0}) {
    q->AddedVisible[0] = hidden ? 0 : 1;
    q->AttachedLights[0][0].attenuation = hidden ? 1.0f : -1.0f;
    const std::vector<uint8_t> px = Frame([&] {
      qor_draw::DrawDynamicLighting(*q, false);
      return true;
    });
    for (size_t i = 0; i < px.size(); i += 4) ASSERT_EQ(px[i] + px[i + 1] + px[i + 2], 0) << hidden << " " << i / 4;
  }
}

// A SELF light reaches its own object alone; the first light of an object
// marked NOT THIS all but its own object. The left half of the frame is a
// world object, the right half the carrying object itself (both squares
// half the frame high).
TEST_F(SceneGLDynamicLights, ACarriedLightsScopeKeepsItToOrOffItsObject) {
  const float range = 6.0f;
  q->WorldVisible[0] = 0;
  CObject3D* left = Square(-kHalf / 2, 0, kHalf / 2, kDepth);
  q->WorldObjects[1] = left;
  q->WorldVisible[1] = 1;
  q->WorldVB[1] = BufferOf(left);
  q->nbWorldObjects = 2;
  CObject3D* right = Square(kHalf / 2, 0, kHalf / 2, kDepth);
  right->Coo = {0, 0, 0};
  right->Rot = {0, 0, 0};
  right->Placed = 0;
  q->AddedObjects[0] = right;
  q->AddedVisible[0] = 1;
  q->AddedOwner[0] = -1;
  q->AddedVB[0] = BufferOf(right);
  q->nbAddedObjects = 1;
  Carrier(*q, 0, 0, range);
  q->AttachedLights[0][0].position = {0, 0, kLightZ};
  struct Case {
    uint8_t scope;
    int16_t notThis;
    bool left, right;  // the halves lit
  } cases[] = {{1, 0, true, true}, {0, 0, false, true}, {1, 1, true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.scope) + " " + std::to_string(k.notThis));
    q->AttachedLights[0][0].scope = k.scope;
    q->AttachedNotThis[0] = k.notThis;
    ExpectFrame(Frame([&] {
                  qor_draw::DrawDynamicLighting(*q, false);
                  return true;
                }),
                [&](const Point& p) {
                  // Each half square reaches kHalf / 2 up and down.
                  const bool on = std::fabs(p.y) < kHalf / 2 && (p.x < 0 ? k.left : k.right);
                  return on ? Lit(p, range) : 0.0f;
                });
    // The pass leaves the scene's visibility as it found it.
    EXPECT_EQ(q->WorldVisible[0], 0);
    EXPECT_EQ(q->WorldVisible[1], 1);
    EXPECT_EQ(q->AddedVisible[0], 1);
  }
  q->AttachedNotThis[0] = 0;
}

// Unless full draw is on, a carried light reaches the world objects within
// the recursion depth's links of the world object holding it: the square
// is linked to the hollow box round the light directly or through a third
// object far away, and is lit only where the walk reaches it.
TEST_F(SceneGLDynamicLights, ACarriedLightReachesTheWorldObjectsItsLinksReach) {
  const float range = 6.0f;
  auto hidden_box = [&](int i, CVector lo, CVector hi) {
    CObject3D* o = scenetest::ShadowBox(lo, hi);
    o->XMin = lo.x, o->YMin = lo.y, o->ZMin = lo.z, o->XMax = hi.x, o->YMax = hi.y, o->ZMax = hi.z;
    o->Status = STATUS_VOID;
    q->WorldObjects[i] = o;
    q->WorldVisible[i] = 0;
  };
  hidden_box(1, {-0.3f, -0.3f, 0.3f}, {0.3f, 0.3f, 0.7f});  // holds the light
  hidden_box(2, {20, 20, 20}, {21, 21, 21});
  q->nbWorldObjects = 3;
  ASSERT_EQ(q->WO_w_added({0, 0, kLightZ}), 1);
  Carrier(*q, 0, 0, range);
  QORDrawFrame& f = DrawFrameOf(*q);
  struct Case {
    bool chain;  // the square linked through object 2
    int depth;
    uint8_t full;
    bool lit;
  } cases[] = {{false, 0, 0, false}, {false, 1, 0, true}, {true, 1, 0, false}, {true, 2, 0, true}, {true, 0, 1, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.chain) + " " + std::to_string(k.depth) + " " + std::to_string(k.full));
    for (int i = 0; i < 3; i++) q->WorldLinkCounts[i] = 0;
    if (k.chain) q->AddWorldLink(1, 2), q->AddWorldLink(2, 0);
    else q->AddWorldLink(1, 0);
    f.dynamicLightDepth = k.depth;
    f.fullDrawDynamicLight = k.full;
    const std::vector<uint8_t> px = Frame([&] {
      qor_draw::DrawDynamicLighting(*q, false);
      return true;
    });
    if (k.lit) {
      ExpectFrame(px, [&](const Point& p) { return Lit(p, range); });
    } else {
      for (size_t i = 0; i < px.size(); i += 4) ASSERT_EQ(px[i] + px[i + 1] + px[i + 2], 0) << i / 4;
    }
    EXPECT_EQ(q->WorldVisible[0], 1);
  }
  f.dynamicLightDepth = 2;
  f.fullDrawDynamicLight = 0;
}

// The shadows of a carried light: drawn when the pass is asked for shadows
// and the light casts them, and the hooks around each light see that in
// their record. The hooks run in order pre-shader then after-shader for
// each light (the first then the second light of an object, object by
// object), with the light's record number, its detail and the types 3
// before and 2, 3 or 4 (point, spot, spot map) after.
TEST_F(SceneGLDynamicLights, CarriedLightsRunTheirHooksAndCastWhenAsked) {
  if (!Render.StencilAvailable) QOR_SKIP_OR_FAIL("no stencil buffer");
  prep_test::Prepared p(kDynamicHooks, kDynamicRows);
  ASSERT_TRUE(p.loop) << p.all();
  QORDrawFrame& f = DrawFrameOf(*q);
  f.preShaderDynamic = p.fn("PRE");
  f.afterShaderDynamic = p.fn("AFTER");
  dynamicWatched = &f;
  const int32_t running = init_anim_prog;
  init_anim_prog = 1;
  q->ShadowMethod = 0;
  f.worldSmoothing[0] = 1;
  // The box of ShadowsKeepTheLightOffWhereABoxHidesIt, added object 1.
  CObject3D* box = scenetest::ShadowBox({-0.1f, -0.1f, 0.6f}, {0.1f, 0.1f, 0.8f});
  box->Radius = 0.18f;
  box->XMin = box->YMin = -0.1f, box->XMax = box->YMax = 0.1f, box->ZMin = 0.6f, box->ZMax = 0.8f;
  q->AddedObjects[1] = box;
  q->AddedVisible[1] = 1;
  q->AddedOwner[1] = -1;
  q->nbAddedObjects = 2;
  q->CreateVertexBufferAdded(1);
  ASSERT_TRUE(q->AddedEdgeVB[1]);
  Carrier(*q, 0, 0, 6.0f);
  // A pixel of the square inside the box's shadow, outside its outline.
  const int behind = 4 * (kSize * 16 + 23);
  struct Case {
    bool shadows;
    int casts;
    bool dark;  // that pixel
  } cases[] = {{false, 1, false}, {true, 1, true}, {true, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.shadows) + " " + std::to_string(k.casts));
    q->AttachedLights[0][0].castsShadows = k.casts;
    q->AttachedLights[0][0].detail = 9;
    dynamicSeen.clear();
    const std::vector<uint8_t> px = Frame([&] {
      qor_draw::DrawDynamicLighting(*q, k.shadows);
      return true;
    });
    if (k.dark) EXPECT_EQ(px[behind] + px[behind + 1] + px[behind + 2], 0);
    else EXPECT_GT(px[behind], 20);
    const int s = k.dark ? 1 : 0;
    EXPECT_EQ(dynamicSeen, (std::vector<DynamicSeen>{{1, 0, s, 9, 3}, {2, 0, s, 9, 2}}));
  }
  // Two lights of object 0 (the second a spot) and a spot map on object 2:
  // three lights in object order, each with its after-type.
  Carrier(*q, 0, 1, 6.0f, 1);
  q->AttachedLights[0][1].detail = 2;
  Carrier(*q, 2, 0, 6.0f, 666);
  q->AttachedLights[2][0].detail = 0;
  q->AttachedLights[2][0].shadowTexture = kTex;
  dynamicSeen.clear();
  Frame([&] {
    qor_draw::DrawDynamicLighting(*q, false);
    return true;
  });
  EXPECT_EQ(dynamicSeen, (std::vector<DynamicSeen>{{1, 0, 0, 9, 3},
                                                   {2, 0, 0, 9, 2},
                                                   {1, 0, 0, 2, 3},
                                                   {2, 0, 0, 2, 3},
                                                   {1, 0, 0, 0, 3},
                                                   {2, 0, 0, 0, 4}}));
  init_anim_prog = running;
  dynamicWatched = nullptr;
  f.preShaderDynamic = f.afterShaderDynamic = nullptr;
}

// The lights a secondary scene's added objects carry are drawn where the
// frame placed them, when the scene's slot has its lights switched on or
// forced, and not otherwise.
TEST_F(SceneGLDynamicLights, SecondaryScenesCarriedLightsFollowTheirSlotsSwitches) {
  const float range = 6.0f;
  auto S = std::make_unique<QOR>();
  S->RenderApi = &Render;
  Carrier(*S, 0, 0, range);
  S->AddedObjects[0]->Coo = {0, 0, 0};  // the slot's placement takes it behind the camera
  SecondaryScene slot;
  slot.scene = S.get();
  slot.baseTranslation = {0, 0, -1};
  q->registerSecondaryScene(&slot);
  struct Case {
    uint8_t on, forced;
    bool lit;
  } cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.on) + " " + std::to_string(k.forced));
    slot.lightsOn = k.on;
    slot.forceDynamicLights = k.forced;
    const std::vector<uint8_t> px = Frame([&] {
      qor_draw::DrawDynamicLighting(*q, false);
      return true;
    });
    ASSERT_EQ(slot.placed, 1);
    if (k.lit) {
      ExpectFrame(px, [&](const Point& p) { return Lit(p, range); });
    } else {
      for (size_t i = 0; i < px.size(); i += 4) ASSERT_EQ(px[i] + px[i + 1] + px[i + 2], 0) << i / 4;
    }
  }
  q->RegisteredScenes.Free();
  S->Clean();
  slot.scene = nullptr;
}
