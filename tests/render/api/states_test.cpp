#include <cstdlib>
#include <cstring>
#include <new>

#include "api_fixture.h"
#include "formats/image.h"
#include "tests/platform/gl/draw_helpers.h"

TEST(StateTable, UntrackedStatesReadUnknownAndSaveRestoreTrackedOnly) {
  CStatement t;
  t.clear();
  EXPECT_EQ(t.getState(200), -666);
  t.set(200, 5);
  EXPECT_EQ(t.getState(200), -666);
  t.add(200);
  EXPECT_EQ(t.getState(200), 0);
  t.add(10, 3);
  t.save();
  t.set(10, 9);
  t.States[11].value = 4;  // untracked: left alone by restore
  t.restore();
  EXPECT_EQ(t.getState(10), 3);
  EXPECT_EQ(t.States[11].value, 4);
}

TEST_F(ApiTest, ConstructedDefaultsAndVideoInitialisation) {
  C3DAPI fresh;
  EXPECT_EQ(fresh.getState(STATE_SHADOW_VOLUME), -666);
  EXPECT_EQ(fresh.getState(STATE_SPARE_FLAG), -666);
  EXPECT_EQ(fresh.getState(STATE_MAX_TEXTURE_SIDE), 256);
  EXPECT_EQ(fresh.getState(STATE_STENCIL_PASS), 20);
  EXPECT_EQ(fresh.getState(STATE_RENDER_TARGET), 13);
  EXPECT_EQ(fresh.ZBias, -666);
  EXPECT_EQ(fresh.StageTexture[7], -555);
  const VideoInitialised& video = video_initialised();
  EXPECT_EQ(video.states.getState(STATE_MAX_TEXTURE_SIDE), 8192);
  EXPECT_EQ(video.states.getState(STATE_TEXTURE_32BIT), 1);
  EXPECT_EQ(video.states.getState(STATE_VIDEO_STARTED), 1);
  EXPECT_EQ(video.states.getState(STATE_CULL), 1);
  EXPECT_EQ(video.cull, 1);
  EXPECT_EQ(video.stencil, 1);
}

// Only the static API may rely on zeroed storage: any other one clears its
// states and light tables itself, so one made over stale bytes starts like
// one made over zero bytes.
TEST_F(ApiTest, ApiInStaleStorageStartsLikeOneInZeroedStorage) {
  auto made_over = [](unsigned char fill) {
    void* raw = ::operator new(sizeof(C3DAPI), std::align_val_t{alignof(C3DAPI)});
    memset(raw, fill, sizeof(C3DAPI));
    return new (raw) C3DAPI;
  };
  auto unmake = [](C3DAPI* api) {
    api->~C3DAPI();
    ::operator delete(api, std::align_val_t{alignof(C3DAPI)});
  };
  C3DAPI* zeroed = made_over(0);
  C3DAPI* stale = made_over(0xA5);
  for (int id = 0; id < API_STATES; id++)
    EXPECT_EQ(stale->getState(uint8_t(id)), zeroed->getState(uint8_t(id))) << "state " << id;
  // Field by field: the padding of a record is not part of its value.
  auto is_default = [](const LightRecord& l) {
    const float zeros[] = {l.Position.x, l.Position.y, l.Position.z, l.Color[0], l.Color[1], l.Color[2],
                           l.Attenuation, l.Range, l.Diffuse.r, l.Diffuse.a, l.SavedDiffuse.g, l.Specular.b};
    for (float f : zeros)
      if (f != 0.0f) return false;
    return l.Directional == 0 && l.Enabled == 0 && l.CastsShadow == 1;
  };
  for (int i = 0; i < API_LIGHTS; i++) {
    EXPECT_EQ(stale->LightDefined[i], 0) << i;
    EXPECT_TRUE(is_default(stale->Lights[i])) << "light " << i;
  }
  EXPECT_TRUE(is_default(stale->SpareLight));
  unmake(stale);
  unmake(zeroed);
}

TEST_F(ApiTest, ParamsThatSetOneState) {
  struct Row {
    int kind, value, id, want;
  } rows[] = {
      {7, 8, 89, 1},    {7, 9, 89, 0},    {7, 11, 90, 1},   {7, 12, 90, 0},   {7, 15, 88, 1},
      {7, 16, 88, 0},   {7, 79, 87, 0},   {7, 80, 87, 1},   {8, 37, 77, 0},   {8, 36, 77, 1},
      {16, 63, 75, 0},  {16, 64, 75, 1},  {17, 66, 69, 0},  {17, 65, 69, 1},  {18, 66, 100, 0},
      {18, 67, 100, 2}, {18, 65, 100, 1}, {19, 3, 101, 0},  {19, 68, 101, 1}, {22, 0, 82, 0},
      {22, 1, 82, 1},   {24, 77, 70, 2},  {24, 105, 70, 0}, {24, 95, 72, 0},  {24, 94, 72, 1},
      {28, 82, 76, 0},  {28, 83, 76, 2},  {28, 84, 76, 3},  {28, 81, 76, 1},  {29, 87, 86, 0},
      {29, 86, 86, 1},  {30, 1, 103, 1},  {30, 0, 103, 0},  {33, 92, 73, 1},  {33, 93, 73, 0},
      {35, 0, 66, 1},   {35, 16, 66, 1},  {35, 15, 66, 15}, {35, 1, 66, 1},   {36, 265, 102, 0},
      {36, 264, 102, 1},
  };
  for (const Row& r : rows) {
    Render.SetParams(r.kind, r.value);
    EXPECT_EQ(Render.getState(uint8_t(r.id)), r.want) << r.kind << " " << r.value;
  }
  // Values a kind does not list, and unused kinds, change nothing.
  Render.save();
  const CStatement before = Render;
  for (int kind : {2, 3, 13, 23, 25, 26, 27, 31, 32, 34, 0, 37, -5})
    Render.SetParams(kind, 1);
  Render.SetParams(PARAM_ENVMAP_MODE, 1);
  Render.SetParams(PARAM_PASS_MODE, 0);
  for (int id = 0; id < 256; id++) ASSERT_EQ(Render.getState(uint8_t(id)), before.getState(uint8_t(id))) << id;
}

TEST_F(ApiTest, ParamsThatSetMembers) {
  Render.SetParams(PARAM_STAGE0_COMBINE, 96);
  EXPECT_EQ(Render.Stage0AddsDiffuse, 1);
  for (int v : {0, 1, 98}) Render.SetParams(PARAM_STAGE0_COMBINE, v);
  EXPECT_EQ(Render.Stage0AddsDiffuse, 1);
  Render.SetParams(PARAM_STAGE0_COMBINE, 6);
  EXPECT_EQ(Render.Stage0AddsDiffuse, 0);
  Render.SetParams(PARAM_STAGE1_COMBINE, 96);
  EXPECT_EQ(Render.Stage1AddsSecond, 1);
  Render.SetParams(PARAM_STAGE1_COMBINE, 98);
  EXPECT_EQ(Render.Stage1AddsSecond, 1);
  Render.SetParams(PARAM_STAGE1_COMBINE, 6);
  EXPECT_EQ(Render.Stage1AddsSecond, 0);

  Render.SetParams(PARAM_LIGHTING, 1);
  EXPECT_EQ(Render.LightingEnabled, 1);
  Render.SetParams(PARAM_LIGHTING, 2);
  EXPECT_EQ(Render.LightingEnabled, 0);
  Render.SetParams(PARAM_SPECULAR, 0);
  EXPECT_EQ(Render.SpecularEnabled, 0);
  Render.SetParams(PARAM_SPECULAR, 67);
  EXPECT_EQ(Render.SpecularEnabled, 1);
  EXPECT_EQ(Render.LightingEnabled, 1);
  Render.SetParams(PARAM_BUMP_OFFSET, 3);
  EXPECT_EQ(Render.BumpTextureOffset, 3);

  Render.SetParams(PARAM_ALPHA_TEST, 264);
  EXPECT_EQ(Render.AlphaTestEnabled, 1);
  Render.SetParams(PARAM_ALPHA_TEST, 128);
  EXPECT_FLOAT_EQ(Render.AlphaReference, 128.0f / 255.0f);
  Render.SetParams(PARAM_ALPHA_TEST, 300);
  EXPECT_FLOAT_EQ(Render.AlphaReference, 128.0f / 255.0f);
  Render.SetParams(PARAM_ALPHA_TEST, 265);
  EXPECT_EQ(Render.AlphaTestEnabled, 0);
  EXPECT_EQ(Render.AlphaReference, 0.0f);

  Render.SetParams(PARAM_SECONDARY, 50061);
  EXPECT_EQ(Render.SecondaryCount, 24);
  EXPECT_EQ(Render.SecondaryEnabled, 1);
  Render.SetParams(PARAM_SECONDARY, 50062);
  EXPECT_EQ(Render.SecondaryCount, 24);
  Render.SetParams(PARAM_SECONDARY, 0);
  EXPECT_EQ(Render.SecondaryEnabled, 0);
  Render.SetParams(PARAM_SECONDARY, 1);
  EXPECT_EQ(Render.SecondaryCount, 1);
}

TEST_F(ApiTest, BlendingAndCullingReachTheBackEndOnlyWhenTheyChange) {
  MTLDrawingState R;
  const auto read = [&R] { MTLGetDrawingState(&R); };
  struct Blend {
    int value, mode, src, dst;
  } blends[] = {{1, 1, 3, 4}, {18, 2, 3, 2}, {71, 3, 4, 3}, {62, 4, 9, 1}, {104, 5, 2, 2}};
  for (const Blend& b : blends) {
    Render.SetParams(PARAM_BLEND, b.value);
    read();
    EXPECT_TRUE(R.blend);
    EXPECT_EQ(R.src_blend, b.src);
    EXPECT_EQ(R.dst_blend, b.dst);
    EXPECT_EQ(Render.getState(STATE_BLEND), b.mode);
  }
  Render.SetParams(PARAM_BLEND, 0);
  read();
  EXPECT_FALSE(R.blend);
  Render.SetParams(PARAM_BLEND, 1);
  read();
  const uint32_t blend_calls = R.blend_calls;
  Render.Quad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
  Render.SetParams(PARAM_BLEND, 1);  // a second identical call must neither flush nor reach the back end
  read();
  EXPECT_EQ(R.blend_calls, blend_calls);
  EXPECT_EQ(Render.QuadCount, 1);
  Render.Flush();
  const int toggle = Render.getState(STATE_BLENDED_QUADS);
  Render.SetParams(PARAM_BLEND, 106);
  EXPECT_EQ(Render.getState(STATE_BLENDED_QUADS), 1 - (toggle & 1));
  Render.SetParams(PARAM_BLEND, 0);

  Render.SetParams(PARAM_CULL, 4);
  read();
  EXPECT_EQ(R.cull, 2);
  EXPECT_EQ(Render.getState(STATE_CULL), 0);
  const uint32_t cull_calls = R.cull_calls;
  Render.SetParams(PARAM_CULL, 4);
  read();
  EXPECT_EQ(R.cull_calls, cull_calls);
  Render.SetParams(PARAM_CULL, 1);  // forces the next one through
  EXPECT_EQ(Render.getState(STATE_CULL), -1);
  Render.SetParams(PARAM_CULL, 4);
  read();
  EXPECT_EQ(R.cull, 2);
  Render.SetParams(PARAM_CULL, 0);
  read();
  EXPECT_EQ(R.cull, 0);
  Render.SetParams(PARAM_CULL, 5);
  read();
  EXPECT_EQ(R.cull, 1);
  EXPECT_EQ(Render.getState(STATE_CULL), 1);
}

TEST_F(ApiTest, DepthStencilBiasAndAlgoReachTheBackEnd) {
  MTLDrawingState R;
  const auto read = [&R] { MTLGetDrawingState(&R); };
  Render.SetParams(PARAM_DEPTH, 0);
  read();
  EXPECT_EQ(R.depth_mode, 0);
  EXPECT_EQ(Render.getState(STATE_DEPTH_MODE), 0);
  Render.SetParams(PARAM_DEPTH, 1);
  read();
  EXPECT_EQ(R.depth_mode, 3);
  Render.SetParams(PARAM_DEPTH, 257);
  read();
  EXPECT_EQ(R.depth_compare, CmpGreater);
  Render.BEGIN();
  read();
  EXPECT_EQ(R.depth_compare, CmpLessEqual);
  EXPECT_EQ(Render.getState(STATE_DEPTH_MODE), 259);
  Render.END();
  Render.FlipDoubleBuffer();
  EXPECT_GT(Render.FramesPerSecond, 0.0f);

  Render.StencilAvailable = 0;
  read();
  const uint32_t depth_calls = R.depth_stencil_calls;
  Render.SetParams(PARAM_STENCIL, 22);
  read();
  EXPECT_EQ(R.depth_stencil_calls, depth_calls);
  Render.StencilAvailable = 1;
  Render.SetParams(PARAM_STENCIL, 22);
  read();
  EXPECT_GT(R.depth_stencil_calls, depth_calls);

  Render.SetParams(PARAM_SHADOW_VOLUMES, 76);
  read();
  EXPECT_EQ(R.stencil_shadow, 1);
  EXPECT_EQ(Render.getState(STATE_SHADOW_TECHNIQUE), 1);
  Render.SetParams(PARAM_SHADOW_VOLUMES, 105);
  read();
  EXPECT_EQ(R.stencil_shadow, 1);
  Render.SetParams(PARAM_SHADOW_VOLUMES, 88);
  read();
  EXPECT_EQ(R.stencil_shadow, 0);

  Render.SetParams(PARAM_DEPTH_BIAS, 3);
  EXPECT_EQ(Render.ZBias, 3);
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
  EXPECT_EQ(Render.ZBias, 0);
}

TEST_F(ApiTest, StencilPassModes) {
  MTLDrawingState R;
  const auto read = [&R] { MTLGetDrawingState(&R); };
  Render.SetParams(PARAM_TARGET, 19);
  read();
  EXPECT_FALSE(R.colour_write);
  EXPECT_TRUE(R.blend);
  EXPECT_EQ(R.src_blend, 1);
  EXPECT_EQ(R.dst_blend, 2);
  EXPECT_EQ(Render.getState(STATE_STENCIL_PASS), 19);
  Render.SetParams(PARAM_TARGET, 34);
  read();
  EXPECT_EQ(C3DAPIBASE_ZBUFFER_TEST_STENCIL, 1);
  EXPECT_EQ(Render.getState(STATE_STENCIL_DEPTH_TEST), 1);
  EXPECT_EQ(R.depth_mode, 0);
  Render.SetParams(PARAM_TARGET, 21);
  read();
  EXPECT_TRUE(R.colour_write);
  EXPECT_EQ(R.depth_mode, 1);  // test kept, write off
  EXPECT_EQ(Render.getState(STATE_STENCIL_PASS), 21);
  for (int v : {35, 70}) {
    Render.SetParams(PARAM_TARGET, v);
    read();
    EXPECT_FALSE(R.colour_write);
    EXPECT_EQ(Render.getState(STATE_STENCIL_PASS), v);
  }
  Render.SetParams(PARAM_TARGET, 20);
  read();
  EXPECT_TRUE(R.colour_write);
  EXPECT_FALSE(R.blend);
  EXPECT_EQ(Render.getState(STATE_BLEND), 0);
  EXPECT_EQ(Render.getState(STATE_STENCIL_PASS), 20);
  Render.SetParams(PARAM_TARGET, 19);
  Render.SetParams(PARAM_TARGET, 34);
  Render.SetParams(PARAM_TARGET, 19);
  EXPECT_EQ(C3DAPIBASE_ZBUFFER_TEST_STENCIL, 0);
  Render.SetParams(PARAM_TARGET, 20);
}

TEST_F(ApiTest, TargetsSwitchViewports) {
  MTLDrawingState R;
  const auto read = [&R] { MTLGetDrawingState(&R); };
  Render.setupRenderTexture(2, 16, 8);
  Render.BEGIN();
  Render.SetViewport(4, 4, 20, 20);
  Render.SetParams(PARAM_TARGET, 13);  // already on the screen: the viewport is kept
  EXPECT_EQ(Render.CurrentViewport.x, 4.0f);
  Render.SetParams(PARAM_TARGET, 50040);
  EXPECT_EQ(Render.ActiveSecondary, 2);
  EXPECT_EQ(Render.getState(STATE_RENDER_TARGET), 50040);
  read();
  EXPECT_EQ(R.render_target, 2);
  EXPECT_EQ(Render.GetWidth(), 16);
  EXPECT_EQ(Render.GetHeight(), 8);
  EXPECT_FLOAT_EQ(Render.Matrix2D.m[0], 2.0f / 16);
  EXPECT_FLOAT_EQ(Render.Matrix2D.m[5], -2.0f / 8);
  Render.SetParams(PARAM_TARGET, 50041);  // never created: its size is 0
  EXPECT_EQ(Render.GetWidth(), 0);
  Render.SetParams(PARAM_TARGET, 13);
  EXPECT_EQ(Render.ActiveSecondary, -1);
  EXPECT_EQ(Render.CurrentViewport.x, 0.0f);
  EXPECT_EQ(Render.CurrentViewport.w, float(kApiW));
  EXPECT_EQ(Render.getState(STATE_RENDER_TARGET), 13);
  Render.SetParams(PARAM_TARGET, 50062);  // not a target: nothing but the flush
  EXPECT_EQ(Render.getState(STATE_RENDER_TARGET), 13);
  Render.END();
  Render.FlipDoubleBuffer();
  Render.cleanRenderTexture(2);
}

// ------------------------------------------------------------ on pixels

namespace {

class ApiPixels : public ApiTest {
 protected:
  TestEffect e;
  std::vector<std::unique_ptr<TestMesh>> meshes;
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    make_colour_effect(e);
    Render.SetParams(PARAM_BLEND, 0);
    Render.SetParams(PARAM_CULL, 0);
    Render.SetParams(PARAM_TARGET, 20);
  }
  void TearDown() override {
    for (auto& m : meshes) {
      if (m.get() == meshes.front().get()) MTLFreeProgramVertexBuffer(&m->vb);
      MTLFreeBuffer(&m->vb);
    }
  }
  TestMesh& make(float x0, float y0, float x1, float y1, float z, RGBA c, bool ccw = false) {
    meshes.push_back(std::make_unique<TestMesh>());
    TestMesh& m = *meshes.back();
    quad(m, x0, y0, x1, y1, z, c, ccw);
    if (meshes.size() == 1) {
      attach(e, m);
    } else {
      m.vb.program = &e.program;
      m.vb.effect_slot = meshes.front()->vb.effect_slot;
      m.vb.shares_program = true;
      m.vb.dirty = 1;
    }
    return m;
  }
  static void draw(TestMesh& m) { MTLDrawPrimitives(&m.vb, &m.vb); }
  static RGBA screen(int x, int y) {
    IMAGE_DATAS img;
    Render.GetScreenRAW(&img);
    const uint8_t* p = img.data + (size_t(y) * size_t(img.width) + size_t(x)) * 4;
    RGBA c{p[0], p[1], p[2], p[3]};
    free(img.data);
    return c;
  }
  static void frame(float r, float g, float b) {
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(r, g, b, 1);
  }
  static void done() {
    Render.END();
    Render.FlipDoubleBuffer();
  }
};

}  // namespace

TEST_F(ApiPixels, BlendingModes) {
  TestMesh& q = make(-1, -1, 1, 1, 0.5f, {255, 0, 0, 128});
  struct Case {
    int value;
    RGBA want;
  } cases[] = {
      {0, {255, 0, 0, 0}},      // off: the source replaces
      {1, {128, 0, 127, 0}},    // alpha
      {104, {255, 0, 255, 0}},  // additive
      {62, {0, 0, 0, 0}},       // multiplies the blue destination by red
  };
  for (const Case& c : cases) {
    frame(0, 0, 1);
    Render.SetParams(PARAM_DEPTH, 0);
    Render.SetParams(PARAM_BLEND, c.value);
    draw(q);
    const RGBA got = screen(16, 16);
    EXPECT_NEAR(got.r, c.want.r, 2) << c.value;
    EXPECT_NEAR(got.b, c.want.b, 2) << c.value;
    done();
  }
  Render.SetParams(PARAM_BLEND, 0);
}

TEST_F(ApiPixels, CullingDepthAndColourMask) {
  TestMesh& cw = make(-1, -1, 1, 1, 0.5f, kRed);
  TestMesh& ccw = make(-1, -1, 1, 1, 0.5f, kGreen, true);
  TestMesh& near_quad = make(-1, -1, 1, 1, 0.2f, kRed);
  TestMesh& far_quad = make(-1, -1, 1, 1, 0.8f, kGreen);

  frame(0, 0, 0);
  Render.SetParams(PARAM_CULL, 4);  // clockwise mode: one of the two windings is dropped
  draw(cw);
  draw(ccw);
  const RGBA a = screen(16, 16);
  done();
  frame(0, 0, 0);
  Render.SetParams(PARAM_CULL, 5);
  draw(cw);
  draw(ccw);
  const RGBA b = screen(16, 16);
  done();
  EXPECT_NE(a.r, b.r);
  EXPECT_EQ(a.r + a.g, 255);
  EXPECT_EQ(b.r + b.g, 255);
  Render.SetParams(PARAM_CULL, 0);

  for (int mode : {1, 0}) {
    frame(0, 0, 0);
    Render.SetParams(PARAM_DEPTH, mode);
    draw(near_quad);
    draw(far_quad);
    EXPECT_EQ(screen(16, 16).g, mode ? 0 : 255) << mode;
    done();
  }

  frame(0, 0, 1);
  Render.SetParams(PARAM_TARGET, 19);  // stencil only: no colour written
  draw(near_quad);
  EXPECT_EQ(screen(16, 16).r, 0);
  EXPECT_EQ(screen(16, 16).b, 255);
  Render.SetParams(PARAM_TARGET, 20);
  draw(near_quad);
  EXPECT_EQ(screen(16, 16).r, 255);
  done();
}

TEST_F(ApiPixels, SecondarySurfaceReceivesTheDrawing) {
  TestMesh& q = make(-1, -1, 1, 1, 0.5f, kGreen);
  Render.setupRenderTexture(0, 8, 8);
  frame(1, 0, 0);
  Render.SetParams(PARAM_TARGET, 50038);
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  Render.SetParams(PARAM_DEPTH, 0);
  draw(q);
  Render.SetParams(PARAM_TARGET, 13);
  done();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  Render.GetDataSecondary(50038, &pixels, &w, &h);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(pixels[(4 * 8 + 4) * 4 + 1], 255);
  free(pixels);
  Render.GetDataSecondary(50038 + 24, &pixels, &w, &h);
  EXPECT_EQ(pixels, nullptr);
  EXPECT_EQ(w, 0);
  IMAGE_DATAS img;
  Render.GetScreenRAW(&img);
  EXPECT_EQ(img.width, kApiW);
  EXPECT_EQ(img.data[(16 * kApiW + 16) * 4], 255);  // the screen kept its red
  free(img.data);
  Render.cleanRenderTexture(0);
}
