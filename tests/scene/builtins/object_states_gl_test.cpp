// Toggles and render states on Mesa through EGL, read back: a hidden added
// object leaves its pixels at the clear colour, culling off shows the
// faces the two windings cull, and the alpha test drops exactly the
// texels below its reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render/api/vertexbuffer.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/draw_fixture.h"
#include "tests/scene/gl_scene.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

constexpr int kAlphaTex = 3;

class SceneGLObjectStates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    scenetest::PrepareDrawApi();
    q->RenderApi = &Render;
    q->shaders_init();
    DrawFrameOf(*q).drawLights = 0;
    q->AmbientColor = q->InteriorColor = {1, 1, 1, 1};
    q->Settings.addedShadowPass = 1;  // added objects drawn in the base pass
    saved = ActualScene;
    ActualScene = q.get();
  }
  void TearDown() override {
    ActualScene = saved;
    for (int i = 0; i < q->nbAddedObjects; i++) {
      DELETEVERTEXBUFFER(q->AddedVB[i]);
      q->AddedVB[i] = nullptr;
    }
    q->Clean();
    Render.FreeTexture(scenetest::kTex);
    Render.FreeTexture(kAlphaTex);
    Render.SetParams(PARAM_ALPHA_TEST, 265);
    Render.SetParams(PARAM_CULL, 1);
    Render.SetParams(PARAM_CULL, 5);
  }
  static int Drawn(const std::vector<uint8_t>& px) {
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4) n += px[i] + px[i + 1] + px[i + 2] > 6;
    return n;
  }
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  QOR* saved = nullptr;
};

TEST_F(SceneGLObjectStates, AHiddenAddedObjectLeavesTheClearColour) {
  CObject3D* o = scenetest::Square(0, 0, 0.5f);
  q->AddedObjects[0] = o;
  q->nbAddedObjects = 1;
  q->CreateVertexBufferAdded(0);
  q->AddedVisible[0] = 1;
  q->AddedOwner[0] = -1;
  auto frame = [&] {
    return scenetest::DrawFrame([&] {
      CMatrix id;
      id.Id();
      Render.LoadProjMatrix(id);
      qor_draw::Draw(*q, {.camera = {0, 0, -1}, .target = {0, 0, 0}, .width = 32, .height = 32});
    });
  };
  const int shown = Drawn(frame());
  ASSERT_GT(shown, 0) << "the square is drawn while shown";
  EXPECT_EQ(call("toggleAddedVisible", Args().i(0).i(256)), 0);
  const std::vector<uint8_t> hidden = frame();
  EXPECT_EQ(Drawn(hidden), 0);
  for (size_t i = 0; i < hidden.size(); i += 4) ASSERT_EQ(hidden[i] + hidden[i + 1] + hidden[i + 2], 0) << i;
  EXPECT_EQ(call("toggleAddedVisible", Args().i(0).i(1)), 0);
  EXPECT_EQ(Drawn(frame()), shown);
}

// A square of one winding, drawn through the lit built-in effect after a
// culling row.
TEST_F(SceneGLObjectStates, CullingOffShowsTheFacesTheWindingsCull) {
  CObject3D* o = scenetest::Square(0, 0, 0.5f, 0.5f, 1);
  CVertexBuffer* vb = new CVertexBuffer;
  vb->CreateFrom2(o, int(VB_POSITION | VB_NORMAL | VB_TEX0 | VB_VERTEX_MAPPING));
  auto frame = [&](const char* row) {
    return scenetest::DrawFrame([&] {
      Render.SetParams(PARAM_LIGHTING, 1);
      EXPECT_EQ(call(row, Args()), 0);
      Render.SetTexture(0, scenetest::kTex);
      Render.SetVertexBuffer(vb);
      Render.DrawVertexBuffer();
      Render.SetParams(PARAM_LIGHTING, 0);
    });
  };
  const int cw = Drawn(frame("setCW")), ccw = Drawn(frame("setCCW")), off = Drawn(frame("setCullOFF"));
  EXPECT_TRUE((cw == 0) != (ccw == 0)) << cw << " " << ccw << ": one winding culls the square";
  EXPECT_GT(off, 0);
  EXPECT_EQ(off, cw + ccw);
  DELETEVERTEXBUFFER(vb);
  o->Free();
  delete o;
}

// A texture of 16 columns whose alpha runs 0, 17 ... 255, drawn over the
// whole frame with the alpha test's reference at 128: exactly the columns
// of alpha 136 and above are drawn.
TEST_F(SceneGLObjectStates, TheAlphaTestDropsTexelsBelowItsReference) {
  std::vector<uint8_t> px(16 * 4);
  for (int i = 0; i < 16; i++) px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = 255, px[4 * i + 3] = uint8_t(17 * i);
  Render.CreateTexture(kAlphaTex, 16, 1, px.data(), 16, 1, 1);
  const int w = Render.GetWidth(), h = Render.GetHeight();
  auto frame = [&](int test) {
    return scenetest::DrawFrame([&] {
      EXPECT_EQ(call("setAlphaBlending", Args().i(0)), 0);
      EXPECT_EQ(call("setAlphaTest", Args().i(128)), 0);
      EXPECT_EQ(call("setAlphaTest", Args().i(test)), 0);
      Render.SetTexture(0, kAlphaTex);
      Render.Quad(0, 0, float(w), float(h), 0, 0, 1, 1, 1, 1, 1);
      Render.Flush();
    });
  };
  const std::vector<uint8_t> on = frame(264), off = frame(265);
  const int row = (h / 2) * w * 4;
  for (int c = 0; c < 16; c++) {
    const int x = (c * w + w / 2) / 16;
    SCOPED_TRACE(c);
    EXPECT_EQ(on[row + 4 * x] > 128, 17 * c >= 128) << "alpha " << 17 * c;
    EXPECT_GT(off[row + 4 * x], 128);
  }
}

}  // namespace
