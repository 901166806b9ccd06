// DrawVertexBuffer on the real back end: built-in effects by format, lit
// meshes against the lighting formula, material groups in blend layers, the
// per-group callbacks and texture associations, the state restore, and the
// screen passes; pixels are read back from a 32 x 32 screen.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "formats/image.h"
#include "formats/png.h"
#include "render/api/builtin_effects.h"
#include "render/shader/vertexprogram.h"

namespace {

struct RGBA8 {
  int r, g, b, a;
};

const ShaderParameter* param(const CVertexBuffer& e, const char* name) {
  if (!e.Program) return nullptr;
  for (const ShaderParameter* p = e.Program->parameter_bindings.first; p; p = p->next)
    if (std::strcmp(p->name, name) == 0) return p;
  return nullptr;
}

int solid_texture(int r, int g, int b, int a = 255) {
  std::vector<uint8_t> px(2 * 2 * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = uint8_t(r);
    px[i + 1] = uint8_t(g);
    px[i + 2] = uint8_t(b);
    px[i + 3] = uint8_t(a);
  }
  return Render.AddTexture(2, px.data(), 2, 1);
}

RGBA8 screen(int x, int y) {
  IMAGE_DATAS img;
  Render.GetScreenRAW(&img);
  const uint8_t* p = img.data + (size_t(y) * size_t(img.width) + size_t(x)) * 4;
  RGBA8 c{p[0], p[1], p[2], p[3]};
  free(img.data);
  return c;
}

void expect_near(const RGBA8& got, const RGBA8& want, int tol, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, tol) << what;
  EXPECT_NEAR(got.g, want.g, tol) << what;
  EXPECT_NEAR(got.b, want.b, tol) << what;
}

// A quad in clip space (the matrices are identities) at depth z, facing the
// viewer (normal -z), with first texture coordinates 0..1.
void quad_vertices(CVertexBuffer& vb, int first, float x0, float y0, float x1, float y1, float z) {
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; i++) {
    vb.SetVertex(first + i, xs[i], ys[i], z);
    if (vb.Normals) vb.SetNormal(first + i, 0, 0, -1);
    if (vb.TexCoo[0]) vb.SetTexCoo(first + i, us[i], vs[i]);
  }
  const int t = first / 2;
  vb.SetIndices(t, first, first + 1, first + 2);
  vb.SetIndices(t + 1, first, first + 2, first + 3);
}

CIndicesSE* add_group(CVertexBuffer& vb, int quad, int nt, int layer, int tag = -1) {
  CIndicesSE* g = new CIndicesSE;
  g->start_index = 6 * quad;
  g->end_index = 6 * quad + 6;
  g->start_vertex = 4 * quad;
  g->end_vertex = 4 * quad + 4;
  g->nt = nt;
  g->render_bits = layer;
  g->tag = tag;
  vb.Groups.Add(g);
  vb.HasGroups = 1;
  return g;
}

class DrawTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    CMatrix id;
    id.Id();
    Render.LoadProjMatrix(id);
    Render.LoadViewMatrix(id);
    Render.LoadWorldMatrixId();
    Render.SetParams(PARAM_BLEND, 0);
    Render.SetParams(PARAM_TARGET, 20);
    Render.SetParams(PARAM_GROUP_LAYERS, 65);  // three layers
    Render.SetParams(PARAM_LIGHTING, 0);
    Render.SetParams(PARAM_SPECULAR, 0);
    Render.SetFlag(-1);
    Render.SetTextureTranslate(0);
    Render.KeepStatesAfterDraw = 0;
    Render.SetEffect(nullptr);
    Render.SetEffectContext(nullptr);
    for (int t = -1; t <= 5; t++) Render.SetFixedContextParameters(t, nullptr);
    for (LightRecord& l : Render.Lights) l.Enabled = 0;
    Render.LightCount = 0;
    Render.SetAmbient(0, 0, 0);
  }
  void TearDown() override {
    for (CVertexBuffer* vb : buffers) DELETEVERTEXBUFFER(vb);
    for (int t : textures) Render.FreeTexture(t);
    Render.SetTexture(0, RS_NO_TEXTURE);
  }
  CVertexBuffer* buffer(uint32_t mask, int quads) {
    CVertexBuffer* vb = new CVertexBuffer;
    vb->Type = mask;
    vb->Init(4 * quads, 6 * quads);
    buffers.push_back(vb);
    return vb;
  }
  int texture(int r, int g, int b, int a = 255) {
    const int t = solid_texture(r, g, b, a);
    textures.push_back(t);
    return t;
  }
  static void upload(CVertexBuffer* vb) {
    vb->UnlockVertices();
    vb->UnlockIndices();
  }
  // One frame on a blue screen: cull off, no depth test, the buffer drawn.
  static void draw_frame(CVertexBuffer* vb) {
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 1, 1);
    Render.SetParams(PARAM_DEPTH, 0);
    Render.SetParams(PARAM_CULL, 0);
    Render.SetVertexBuffer(vb);
    Render.DrawVertexBuffer();
  }
  static void end_frame() {
    Render.END();
    Render.FlipDoubleBuffer();
  }
  std::vector<CVertexBuffer*> buffers;
  std::vector<int> textures;
};

constexpr uint32_t kColourTex = VB_POSITION | VB_COLOR | VB_TEX0;    // format 3
constexpr uint32_t kLit = VB_POSITION | VB_NORMAL | VB_TEX0;         // format 5
constexpr RGBA8 kBlue{0, 0, 255, 255};

// The lit built-in effects' vertex lighting: max(sum of colour x N.L, ambient).
CVector lit_colour(const CVector& p, const CVector& n, const std::vector<const LightRecord*>& lights,
                   const float* ambient) {
  float c[3] = {0, 0, 0};
  for (const LightRecord* l : lights) {
    CVector d = l->Position - p;
    d.Normalise();
    const float k = n.dot(d);
    const float rgb[3] = {l->Diffuse.r, l->Diffuse.g, l->Diffuse.b};
    for (int i = 0; i < 3; i++) c[i] += std::max(rgb[i] * k, 0.0f);
  }
  return {std::max(c[0], ambient[0]), std::max(c[1], ambient[1]), std::max(c[2], ambient[2])};
}

}  // namespace

// ------------------------------------------------------------ lit meshes

TEST_F(DrawTest, LitTexturedQuadMatchesTheLightingFormula) {
  CVertexBuffer* vb = buffer(kLit, 1);
  ASSERT_EQ(vb->Format, 5);
  quad_vertices(*vb, 0, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
  upload(vb);
  Render.SetTexture(0, texture(200, 150, 100));
  Render.SetLightPoint(0, {0.3f, -0.2f, -2.0f}, 0.9f, 0.6f, 0.5f, 1, 1000);
  Render.EnableLight(0);
  Render.SetAmbient(0.2f, 0.2f, 0.7f);
  Render.LightCount = 1;
  Render.SetParams(PARAM_LIGHTING, 1);

  draw_frame(vb);
  const RGBA8 got = screen(16, 16);
  end_frame();

  // The centre lies on the diagonal between corners 0 and 2: the mean of
  // their lit colours, times the texture.
  const CVector n{0, 0, -1};
  const std::vector<const LightRecord*> lights{&Render.Lights[0]};
  const CVector c0 = lit_colour({-0.5f, -0.5f, 0.5f}, n, lights, Render.Ambient);
  const CVector c2 = lit_colour({0.5f, 0.5f, 0.5f}, n, lights, Render.Ambient);
  const RGBA8 want{int(std::lround(200 * (c0.x + c2.x) / 2)), int(std::lround(150 * (c0.y + c2.y) / 2)),
                   int(std::lround(100 * std::min((c0.z + c2.z) / 2, 1.0f))), 255};
  expect_near(got, want, 3, "lit centre");
  EXPECT_NEAR(got.b, 70, 3);  // the ambient floor wins in blue
}

TEST_F(DrawTest, LitMeshTakesTheEightNearestLights) {
  CVertexBuffer* vb = buffer(kLit, 1);
  quad_vertices(*vb, 0, -1, -1, 1, 1, 0.5f);
  upload(vb);
  Render.SetTexture(0, texture(255, 255, 255));
  // Eight near lights behind the quad light nothing; a far red one in front.
  for (int i = 0; i < 8; i++) {
    Render.SetLightPoint(i, {0, 0, 2.0f + float(i)}, 0, 1, 0, 1, 1000);
    Render.EnableLight(i);
  }
  Render.SetLightPoint(8, {0, 0, -20}, 1, 0, 0, 1, 1000);
  Render.EnableLight(8);
  Render.SetParams(PARAM_LIGHTING, 1);

  draw_frame(vb);
  const RGBA8 nine = screen(16, 16);
  end_frame();
  EXPECT_LT(nine.r, 3) << "the ninth-nearest light is left out";
  EXPECT_LT(nine.g, 3);

  Render.DisableLight(3);
  draw_frame(vb);
  const RGBA8 eight = screen(16, 16);
  end_frame();
  EXPECT_GT(eight.r, 250) << "with one near light off the far one is among the eight";

  // With three lights the others sit at the object, black.
  for (int i = 3; i <= 8; i++) Render.DisableLight(i);
  CMatrix world;
  world.Id();
  world.Translation(0.0f, 0.0f, 0.25f);
  Render.LoadWorldMatrix(world);
  draw_frame(vb);
  end_frame();
  Render.LoadWorldMatrixId();
  const ShaderParameter* l1 = param(effect_hll_TNL, "LIGHT1");
  const ShaderParameter* l4 = param(effect_hll_TNL, "LIGHT4");
  const ShaderParameter* c8 = param(effect_hll_TNL, "COUL8");
  ASSERT_TRUE(l1 && l4 && c8);
  EXPECT_FLOAT_EQ(l1->vector[2], 2.0f);  // the nearest first
  EXPECT_FLOAT_EQ(l4->vector[2], 0.25f);
  EXPECT_FLOAT_EQ(l4->vector[3], 1.0f);
  EXPECT_FLOAT_EQ(c8->vector[0] + c8->vector[1] + c8->vector[2], 0.0f);
}

TEST_F(DrawTest, LitBufferWithLightingOffDrawsNothingAndRestoresNothing) {
  CVertexBuffer* vb = buffer(kLit, 1);
  quad_vertices(*vb, 0, -1, -1, 1, 1, 0.5f);
  upload(vb);
  Render.SetTexture(0, texture(255, 0, 0));
  draw_frame(vb);
  expect_near(screen(16, 16), kBlue, 1, "nothing drawn");
  EXPECT_EQ(Render.getState(STATE_CULL), -1) << "culling left off";
  end_frame();
}

TEST_F(DrawTest, NearestLightQueries) {
  Render.SetLightPoint(2, {5, 0, 0}, 1, 1, 1, 1, 100);
  Render.SetLightPoint(7, {1, 0, 0}, 1, 1, 1, 1, 100);
  Render.SetLightPoint(64, {0.1f, 0, 0}, 1, 1, 1, 1, 100);  // beyond the 64 the queries scan
  for (int i : {2, 7, 64}) Render.EnableLight(i);
  EXPECT_EQ(GetCloserLight(&Render, {0, 0, 0}), 7);
  EXPECT_EQ(GetSecondCloserLight(&Render, 7, {0, 0, 0}), 2);
  EXPECT_EQ(GetCloserLight(&Render, {6, 0, 0}), 2);
  Render.DisableLight(2);
  EXPECT_EQ(GetSecondCloserLight(&Render, 7, {0, 0, 0}), -1);
  Render.DisableLight(7);
  EXPECT_EQ(GetCloserLight(&Render, {0, 0, 0}), -1);
}

// ------------------------------------------------------------ groups

namespace {

int g_green = -1, g_red = -1;
int replace_with_green(int, int, int, int, int) { return g_green; }
bool skip_red(CVertexBuffer*, int nt, int, int) { return nt != g_red; }
void bind_tex(CVertexBuffer* vb, char* name, int t) { vb->setTexture(name, t); }

}  // namespace

// Left half: red texture, layer 0; right half: green at half alpha, layer 1.
TEST_F(DrawTest, GroupsDrawInBlendLayersWithCallbacksAndTags) {
  CVertexBuffer* vb = buffer(kColourTex, 2);
  quad_vertices(*vb, 0, -1, -1, 0, 1, 0.5f);
  quad_vertices(*vb, 4, 0, -1, 1, 1, 0.5f);
  upload(vb);
  vb->MultiLayer = 1;
  g_red = texture(255, 0, 0);
  g_green = texture(0, 255, 0, 128);
  CIndicesSE* left = add_group(*vb, 0, g_red, 0);
  CIndicesSE* right = add_group(*vb, 1, g_green, 1);

  const RGBA8 red{255, 0, 0, 0}, over{0, 128, 127, 0};
  CContextEffectParameters ctx;
  ctx.reset();
  static char tex_name[] = "Tex";
  ctx.registerName(tex_name);
  ctx.setTextureFunction(bind_tex);
  ctx.setContextFunction(skip_red);
  struct Case {
    const char* what;
    int layers, multi_layer, blend, tag, right_tag;
    bool green_callback, context;
    RGBA8 left, right;
  } cases[] = {
      {"three layers", 65, 1, 0, -1, -1, false, false, red, over},
      {"layer 0 only", 66, 1, 0, -1, -1, false, false, red, kBlue},
      {"layers 1 and 2", 67, 1, 0, -1, -1, false, false, kBlue, over},
      {"no multi-layer byte", 65, 0, 0, -1, -1, false, false, red, kBlue},
      // Additive stays additive; the blended layer adds its alpha's share.
      {"additive kept", 65, 1, 104, -1, -1, false, false, {255, 0, 255, 0}, {0, 128, 255, 0}},
      {"callback 0 replaces the texture", 65, 1, 0, -1, -1, true, false, {0, 255, 0, 0}, over},
      {"context skips a group", 65, 1, 0, -1, -1, false, true, kBlue, over},
      {"only the tagged group", 65, 1, 0, 5, 5, false, false, kBlue, over},
      {"no group has the tag", 65, 1, 0, 7, 5, false, false, kBlue, kBlue},
  };
  for (const Case& c : cases) {
    Render.SetParams(PARAM_GROUP_LAYERS, c.layers);
    vb->MultiLayer = uint8_t(c.multi_layer);
    Render.SetFlag(c.tag);
    right->tag = c.right_tag;
    Render.SetFixedContextParameters(0, c.green_callback ? replace_with_green : nullptr);
    Render.SetEffectContext(c.context ? &ctx : nullptr);
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 1, 1);
    Render.SetParams(PARAM_DEPTH, 0);
    Render.SetParams(PARAM_BLEND, c.blend);
    Render.SetParams(PARAM_CULL, 0);
    Render.SetVertexBuffer(vb);
    Render.DrawVertexBuffer();
    expect_near(screen(8, 16), c.left, 2, c.what);
    expect_near(screen(24, 16), c.right, 2, c.what);
    if (c.blend == 104) {
      EXPECT_EQ(Render.getState(STATE_BLEND), 5) << c.what;
    }
    const bool drawn = c.tag != 7;
    EXPECT_EQ(Render.getState(STATE_CULL), drawn ? 0 : -1) << c.what << ": culling restored only after a draw";
    end_frame();
  }
  Render.SetFlag(-1);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_GROUP_LAYERS, 65);

  // A group without a texture stops the whole buffer.
  left->nt = -1;
  draw_frame(vb);
  expect_near(screen(24, 16), kBlue, 1, "negative group texture");
  end_frame();
}

TEST_F(DrawTest, KeepStatesAfterDrawLeavesCullingAsTheDrawLeftIt) {
  CVertexBuffer* vb = buffer(kColourTex, 1);
  quad_vertices(*vb, 0, -1, -1, 1, 1, 0.5f);
  upload(vb);
  Render.SetTexture(0, texture(0, 255, 0));
  for (int keep : {0, 1}) {
    Render.KeepStatesAfterDraw = keep;
    draw_frame(vb);
    expect_near(screen(16, 16), {0, 255, 0, 0}, 1, "drawn");
    EXPECT_EQ(Render.getState(STATE_CULL), keep ? -1 : 0) << keep;
    end_frame();
  }
  Render.KeepStatesAfterDraw = 0;
}

TEST_F(DrawTest, TwoTextureEffectFollowsTheStageCombiners) {
  CVertexBuffer* vb = buffer(VB_POSITION | VB_COLOR | VB_TEX0 | VB_TEX1, 1);
  ASSERT_EQ(vb->Format, 4);
  quad_vertices(*vb, 0, -1, -1, 1, 1, 0.5f);
  for (int i = 0; i < 4; i++) {
    vb->SetTexCoo2(i, vb->TexCoo[0][2 * i], vb->TexCoo[0][2 * i + 1]);
    vb->SetColor(i, 0.2f, 0.2f, 0.2f, 1.0f);
  }
  upload(vb);
  Render.SetTexture(0, texture(100, 200, 50));
  Render.SetTexture(1, texture(255, 128, 0));
  const float c1[3] = {100 / 255.f, 200 / 255.f, 50 / 255.f}, c2[3] = {1, 128 / 255.f, 0}, d = 0.2f;
  struct Case {
    int stage0, stage1;  // SetParams 5 and 14: 96 adds, 6 multiplies
  } cases[] = {{6, 96}, {96, 6}};  // the two asymmetric ones tell the digits apart
  for (const Case& c : cases) {
    Render.SetParams(PARAM_STAGE0_COMBINE, c.stage0);
    Render.SetParams(PARAM_STAGE1_COMBINE, c.stage1);
    draw_frame(vb);
    const RGBA8 got = screen(16, 16);
    end_frame();
    float want[3];
    for (int k = 0; k < 3; k++) {
      const float a = c.stage0 == 96 ? c1[k] + d : c1[k] * d;  // stage 0 with the diffuse colour
      want[k] = std::min(c.stage1 == 96 ? a + c2[k] : a * c2[k], 1.0f);
    }
    const std::string what = "stage0 " + std::to_string(c.stage0) + ", stage1 " + std::to_string(c.stage1);
    expect_near(got, {int(std::lround(255 * want[0])), int(std::lround(255 * want[1])),
                      int(std::lround(255 * want[2])), 255}, 3, what);
  }
  Render.SetParams(PARAM_STAGE0_COMBINE, 6);
  Render.SetParams(PARAM_STAGE1_COMBINE, 6);
}

TEST_F(DrawTest, EnvironmentMapAndShadowVolumePaths) {
  // The environment map writes the light direction back into the buffer.
  CVertexBuffer* env = buffer(kLit | VB_ENVMAP, 1);
  quad_vertices(*env, 0, -1, -1, 1, 1, 0.5f);
  upload(env);
  env->ReferencePoint = {0, 0, -1};
  CMatrix world;
  world.Id();
  world.Translation(0, 0, 0.5f);
  Render.LoadWorldMatrix(world);
  Render.add(STATE_ENVMAP_MODE, 0);  // mode 1
  draw_frame(env);
  end_frame();
  Render.add(STATE_ENVMAP_MODE, 1);
  Render.LoadWorldMatrixId();
  EXPECT_FLOAT_EQ(env->LightDirection.z, -1.0f);
  ASSERT_NE(param(effect_hll_envmap1, "VECLIGHT"), nullptr);
  EXPECT_FLOAT_EQ(param(effect_hll_envmap1, "VECLIGHT")->vector[2], 1.0f);

  // A shadow volume switches to the stencil pass and leaves clockwise
  // culling; a shadow light outside the table and its spare record draws
  // nothing, the spare record (the daylight's volumes) is a light.
  CVertexBuffer* volume = buffer(kLit | VB_EDGES, 1);
  quad_vertices(*volume, 0, -1, -1, 1, 1, 0.5f);
  upload(volume);
  Render.SetLightPoint(0, {0, 0, -5}, 1, 1, 1, 1, 100);
  Render.SetSpareLight({0, 0, -5}, 1, 1, 1, 0, 100);
  for (int light : {API_SPARE_LIGHT + 1, -1, API_SPARE_LIGHT, 0}) {
    volume->ShadowLight = light;
    draw_frame(volume);
    const bool drawn = light == 0 || light == API_SPARE_LIGHT;
    EXPECT_EQ(Render.getState(STATE_STENCIL_PASS), drawn ? 19 : 20) << light;
    EXPECT_EQ(Render.getState(STATE_CULL), drawn ? 0 : -1) << light;
    Render.SetParams(PARAM_TARGET, 20);
    end_frame();
  }
}

TEST_F(DrawTest, PointCloudSpriteCoversItsPoint) {
  // One point as its sprite triangle (the point-cloud layout: the same
  // position three times, the corners in the texture coordinates).
  CVertexBuffer* vb = buffer(VB_POSITION | VB_COLOR | VB_TEX0 | VB_VERTEX_MAPPING, 1);
  const float uv[3][2] = {{0.5f, -0.5f}, {1.3660254f, 1}, {-0.3660254f, 1}};
  for (int i = 0; i < 3; i++) {
    vb->SetVertex(i, 0, 0, 0.5f);
    vb->SetColor(i, 1, 0, 0, 1);
    vb->SetTexCoo(i, uv[i][0], uv[i][1]);
  }
  vb->SetIndices(0, 0, 2, 1);
  vb->nIndices = 3;
  upload(vb);
  Render.SetPointCloud(texture(255, 255, 255), {0.5f, 0.5f, 0});
  EXPECT_EQ(Render.CurrentEffect, &effect_hll_point_cloud);
  draw_frame(vb);
  expect_near(screen(16, 16), {255, 0, 0, 0}, 1, "the sprite's centre");
  expect_near(screen(1, 1), kBlue, 1, "outside the sprite");
  end_frame();
  Render.SetEffect(nullptr);
}

// ------------------------------------------------------------ own effects and mends

TEST_F(DrawTest, OwnEffectGetsGroupTexturesThroughItsAssociations) {
  CVertexBuffer* vb = buffer(kColourTex, 2);
  quad_vertices(*vb, 0, -1, -1, 0, 1, 0.5f);
  quad_vertices(*vb, 4, 0, -1, 1, 1, 0.5f);
  upload(vb);
  ASSERT_EQ(vb->SetVertexProgram(BUILTIN[0].text), nullptr);
  vb->setMatrixWorld("WORLD");
  vb->setMatrixViewProj("VIEWPROJ");
  const int red = texture(255, 0, 0), green = texture(0, 255, 0);
  add_group(*vb, 0, red, 0);
  add_group(*vb, 1, green, 0);

  vb->setTextureAssociation("Tex", 1);  // TEXTURE_NT: each group's own texture
  draw_frame(vb);
  expect_near(screen(8, 16), {255, 0, 0, 0}, 1, "kind 1, left");
  expect_near(screen(24, 16), {0, 255, 0, 0}, 1, "kind 1, right");
  end_frame();

  // TEXTURE_0: the stage texture; only -1..-24 of the negative numbers are
  // secondary surfaces, anything else (no texture, -555) is no texture.
  vb->setTextureAssociation("Tex", 6);
  const ShaderParameter* a = vb->AssociationParameters[6];
  ASSERT_NE(a, nullptr);
  const int green_id = Render.Textures->get(green)->getApiID();
  struct Case {
    int stage, id;
  } cases[] = {{green, green_id}, {-3, -3}, {-24, -24}, {RS_NO_TEXTURE, 0}, {-25, 0}, {-666, 0}};
  for (const Case& c : cases) {
    Render.SetTexture(0, c.stage);
    draw_frame(vb);
    end_frame();
    EXPECT_EQ(a->texture_id, c.id) << c.stage;
  }
}

TEST_F(DrawTest, NoTextureNeverReachesTheSecondaryTable) {
  CVertexBuffer* vb = buffer(kColourTex, 1);
  quad_vertices(*vb, 0, -1, -1, 1, 1, 0.5f);
  upload(vb);
  for (int stage : {RS_NO_TEXTURE, -100}) {
    Render.SetTexture(0, stage);
    draw_frame(vb);
    expect_near(screen(16, 16), {255, 255, 255, 0}, 1, "no texture draws white");
    end_frame();
    const ShaderParameter* tex = param(effect_hll_diffuse, "Tex");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->texture_id, 0) << stage;
  }
}

// Buffers of other layouts than the effect's vertex record: the back end
// packs them in the record's layout, a missing colour reading white.
TEST_F(DrawTest, BuffersWithoutColourDrawTheTextureTimesWhite) {
  const int orange = texture(255, 128, 0);
  struct Case {
    uint32_t mask;
    int format;
    bool own_effect;
  } cases[] = {
      {VB_POSITION | VB_TEX0, 1, false},  // the built-in diffuse effect
      {VB_POSITION, 0, false},
      {VB_POSITION | VB_TEX0, 1, true},   // a scene effect of another record
      {kLit, 5, true},
  };
  for (const Case& c : cases) {
    CVertexBuffer* vb = buffer(c.mask, 1);
    ASSERT_EQ(vb->Format, c.format);
    quad_vertices(*vb, 0, -1, -1, 1, 1, 0.5f);
    upload(vb);
    Render.SetTexture(0, orange);
    if (c.own_effect) {
      ASSERT_EQ(vb->SetVertexProgram(BUILTIN[0].text), nullptr);
      vb->setMatrixWorld("WORLD");
      vb->setMatrixViewProj("VIEWPROJ");
      add_group(*vb, 0, orange, 0);
      vb->setTextureAssociation("Tex", 1);
    }
    draw_frame(vb);
    expect_near(screen(16, 16), {255, 128, 0, 0}, 1, "format " + std::to_string(c.format));
    end_frame();
  }
}

TEST_F(DrawTest, BumpLightNumbersAreRangeChecked) {
  // Format 7 with the animated bump effect: light numbers outside the loaded
  // lights leave their vector alone instead of reading beside the table.
  CVertexBuffer* vb = buffer(VB_POSITION | VB_COLOR | VB_TEX0 | VB_TEX2, 1);
  ASSERT_EQ(vb->Format, 7);
  quad_vertices(*vb, 0, -1, -1, 1, 1, 0.5f);
  upload(vb);
  CVertexBuffer& e = effect_hll_bump_mapping_anim;
  SetBUILTINVertexBuffer(&e);
  ASSERT_NE(e.Program, nullptr);
  for (const char* n : {"vecLight1", "vecLight2", "vecLight3"}) e.setVector4(n, {7, 7, 7, 7});
  Render.SetLightPoint(1, {1, 2, 3}, 1, 1, 1, 1, 100);
  Render.LightCount = 2;
  vb->LightNumbers[0] = -1;
  vb->LightNumbers[1] = 1;
  vb->LightNumbers[2] = 2;
  Render.add(STATE_ANIMATED_BUMP, 1);
  draw_frame(vb);
  end_frame();
  Render.add(STATE_ANIMATED_BUMP, 0);
  const ShaderParameter* l1 = param(e, "vecLight1");
  const ShaderParameter* l2 = param(e, "vecLight2");
  const ShaderParameter* l3 = param(e, "vecLight3");
  ASSERT_TRUE(l1 && l2 && l3);
  EXPECT_FLOAT_EQ(l1->vector[0], 7.0f);
  EXPECT_FLOAT_EQ(l2->vector[1], 2.0f);
  EXPECT_FLOAT_EQ(l2->vector[3], 0.0f);
  EXPECT_FLOAT_EQ(l3->vector[0], 7.0f);
}

// ------------------------------------------------------------ screen passes

TEST_F(DrawTest, ScreenPassesCombineTheirTextures) {
  const int base = texture(40, 50, 60);
  const int flat = texture(255, 128, 128);  // a normal along +x, as signed (1, 0, 0)
  const int half = texture(100, 150, 200);
  struct Case {
    const char* what;
    int pass;
    RGBA8 want;
  } cases[] = {
      // four taps of (40, 50, 60), the vertex colour's red at 0.5
      {"blur", 0, {80, 200, 240, 0}},
      // 2 x tex x dot(bump, vectors) x colours x diffuse: dot = 1, colours white
      {"bump", 1, {200, 255, 255, 0}},
      // the vectors texture at a shifted place: uniform, so its colour
      {"specular", 2, {100, 150, 200, 0}},
  };
  const int white = texture(255, 255, 255);
  for (const Case& c : cases) {
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    Render.SetParams(PARAM_DEPTH, 0);
    Render.SetParams(PARAM_CULL, 0);
    if (c.pass == 0) {
      Render.SetTexture(0, base);
      Render.Blur(0, 0, float(kApiW), float(kApiH), 0.0f, 0.5f, 1, 1, 1);
    } else if (c.pass == 1) {
      Render.DoBump(0, 0, float(kApiW), float(kApiH), half, white, flat, flat, 1, 1, 1, 1);
    } else {
      Render.DoSpecular(0, 0, float(kApiW), float(kApiH), flat, half, 1, 1, 1, 1);
    }
    expect_near(screen(16, 16), c.want, 3, c.what);
    end_frame();
  }
  EXPECT_EQ(Render.CurrentEffect, nullptr) << "the current effect is put back";
}

TEST_F(DrawTest, ScreenPassCoordinates) {
  CVertexBuffer& q = Render.ScreenQuad;
  auto corner = [&](int set, int i) { return std::pair<float, float>(q.TexCoo[set][2 * i], q.TexCoo[set][2 * i + 1]); };
  const int t = texture(1, 1, 1);
  Render.BEGIN();
  Render.SetTexture(0, t);
  Render.Blur(0, 0, 4, 4, 0.25f, 0.125f, 1, 1, 1, 1);
  EXPECT_EQ(corner(0, 0), std::make_pair(0.25f, 0.125f));
  EXPECT_EQ(corner(3, 2), std::make_pair(0.75f, 0.875f));
  Render.SetTexture(0, -1);  // a secondary surface is stored top row first too
  Render.Blur(0, 0, 4, 4, 0.25f, 0.125f, 1, 1, 1, 1);
  EXPECT_EQ(corner(0, 0), std::make_pair(0.25f, 0.125f));
  EXPECT_EQ(corner(2, 2), std::make_pair(1.0f, 0.875f));
  Render.Blur(0, 0, 4, 4, 0.0f, 1, 1, 1, 1);
  for (int s = 1; s < 4; s++)
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(corner(s, i), corner(0, i)) << "d = 0: four identical taps";
    }

  // Extents: (1, 1) unless the option is on and the texture is a surface.
  Render.SecondaryWidth[2] = 16;
  Render.SecondaryHeight[2] = 8;
  Render.DoBump(0, 0, 4, 4, t, t, -3, t, 1, 1, 1, 1);
  EXPECT_EQ(corner(1, 2), std::make_pair(1.0f, 1.0f));
  Render.SetParams(PARAM_BUMP_SPECULAR, 92);
  Render.DoBump(0, 0, 4, 4, t, t, -3, t, 1, 1, 1, 1);
  EXPECT_EQ(corner(1, 2), std::make_pair(2.0f, 4.0f));  // 32 x 32 over 16 x 8
  EXPECT_EQ(corner(0, 2), std::make_pair(1.0f, 1.0f));
  Render.SetParams(PARAM_BUMP_SPECULAR, 93);
  Render.SecondaryWidth[2] = Render.SecondaryHeight[2] = 0;
  end_frame();
}

TEST_F(DrawTest, DeviceQueries) {
  EXPECT_EQ(Render.GetSurfaceActive(), 13);
  Render.setupRenderTexture(3, 8, 8);
  Render.BEGIN();
  Render.SetParams(PARAM_TARGET, 50041);
  EXPECT_EQ(Render.GetSurfaceActive(), 50041);
  Render.SetParams(PARAM_TARGET, 13);
  EXPECT_EQ(Render.GetSurfaceActive(), 13);
  end_frame();
  Render.cleanRenderTexture(3);

  struct Case {
    int what, want;
  } cases[] = {{1, Render.StencilAvailable != 0}, {2, G_Multitexture != 0}, {3, Render.SecondaryEnabled != 0},
               {4, G_Dot3 != 0}, {5, G_PS != 0}, {6, Render.getState(STATE_MAX_TEXTURE_SIDE) > 256}, {7, 0}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(Render.CheckDevice(c.what), c.want) << c.what;
  EXPECT_EQ(Render.CheckDevice(1), 1) << "the back end has a stencil";
  const int saved = Render.getState(STATE_MAX_TEXTURE_SIDE);
  Render.add(STATE_MAX_TEXTURE_SIDE, 256);
  EXPECT_EQ(Render.CheckDevice(6), 0);
  Render.add(STATE_MAX_TEXTURE_SIDE, saved);
}

// ------------------------------------------------------------ the picture

namespace {

// A unit box of six flat faces (24 vertices), each face mapped 0..1.
void box_faces(CVertexBuffer& vb) {
  const CVector n[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  for (int f = 0; f < 6; f++) {
    // Two axes spanning the face.
    const CVector a = std::fabs(n[f].y) > 0.5f ? CVector{1, 0, 0} : CVector{0, 1, 0};
    CVector b;
    b.cross(n[f], a);
    const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; i++) {
      const int v = 4 * f + i;
      const CVector p = 0.5f * n[f] + 0.5f * s[i][0] * a + 0.5f * s[i][1] * b;
      vb.SetVertex(v, p);
      vb.SetNormal(v, n[f]);
      vb.SetTexCoo(v, 0.5f + 0.5f * s[i][0], 0.5f + 0.5f * s[i][1]);
    }
    vb.SetIndices(2 * f, 4 * f, 4 * f + 1, 4 * f + 2);
    vb.SetIndices(2 * f + 1, 4 * f, 4 * f + 2, 4 * f + 3);
  }
}

int checker_texture() {
  std::vector<uint8_t> px(8 * 8 * 4);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      uint8_t* p = &px[size_t(y * 8 + x) * 4];
      const bool light = ((x / 2) + (y / 2)) % 2 == 0;
      p[0] = light ? 240 : 200;
      p[1] = light ? 200 : 60;
      p[2] = light ? 120 : 40;
      p[3] = 255;
    }
  return Render.AddTexture(8, px.data(), 8, 1);
}

}  // namespace

TEST_F(DrawTest, LitTexturedBoxPicture) {
  constexpr int kSide = 96;
  CVertexBuffer* vb = new CVertexBuffer;
  buffers.push_back(vb);
  vb->Type = kLit;
  vb->Init(24, 36);
  box_faces(*vb);
  upload(vb);
  const int tex = checker_texture();
  textures.push_back(tex);

  CMatrix proj, world;
  MatrixPerspectiveFovLH(&proj, 0.9f, 1.0f, 0.1f, 100.0f);
  Render.LoadProjMatrix(proj);
  world.Id();
  world.Rotation(0.5f, 0.7f, 0.0f);
  world.Translation(0, 0, 2.2f);
  Render.LoadWorldMatrix(world);
  Render.SetLightPoint(0, {-3, -3, -2}, 1.0f, 0.95f, 0.9f, 1, 1000);
  Render.EnableLight(0);
  Render.SetAmbient(0.15f, 0.15f, 0.2f);
  Render.SetParams(PARAM_LIGHTING, 1);
  Render.SetTexture(0, tex);

  Render.setupRenderTexture(0, kSide, kSide);
  Render.BEGIN();
  Render.SetParams(PARAM_TARGET, 50038);
  Render.ClearVideoAndZBuffer(0.1f, 0.1f, 0.15f, 1);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_CULL, 0);
  Render.SetVertexBuffer(vb);
  Render.DrawVertexBuffer();
  Render.SetParams(PARAM_TARGET, 13);
  end_frame();
  Render.LoadWorldMatrixId();

  IMAGE_DATAS img;
  Render.GetDataSecondary(50038, &img.data, &img.width, &img.height);
  Render.cleanRenderTexture(0);
  ASSERT_NE(img.data, nullptr);
  ASSERT_EQ(img.width, kSide);
  img.alpha = 1;
  const std::string path = std::string(QOR_BINARY_DIR) + "/lit_textured_box.png";
  EXPECT_EQ(SAVE_PNG(path.c_str(), &img, 0), 0);

  // The box covers the centre, lit above the ambient floor, and shows more
  // than one shade: texture and lighting both reached the pixels.
  const uint8_t* centre = img.data + (size_t(kSide / 2) * kSide + kSide / 2) * 4;
  EXPECT_GT(centre[0], 60);
  int lit = 0, dark = 0;
  for (int i = 0; i < kSide * kSide; i++) {
    const int r = img.data[4 * i];
    if (r > 150) {
      lit++;
    } else if (r > 30 && r < 110) {
      dark++;
    }
  }
  EXPECT_GT(lit, 200);
  EXPECT_GT(dark, 50);
  free(img.data);

  IMAGE_DATAS back;
  ASSERT_EQ(READ_PNG(path.c_str(), &back, 0), 0);
  EXPECT_EQ(back.width, kSide);
  free(back.data);
}
