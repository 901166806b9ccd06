// The environment map on Mesa through EGL, read back from its surface: the
// scene seen from a point towards the camera, nothing when it looks away,
// glass and environment-mapped objects left out, and the target, the
// environment texture and its refusals after the row.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "render/api/vertexbuffer.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/draw_fixture.h"
#include "tests/scene/gl_scene.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

constexpr int kSide = 32;

class SceneGLEnviro : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    scenetest::PrepareDrawApi();
    q->RenderApi = &Render;
    q->shaders_init();
    q->AmbientColor = q->InteriorColor = {1, 1, 1, 1};
    const int k = q->EnvironmentTarget - API_FIRST_SECONDARY;
    if (Render.SecondaryViewport[k].w <= 0) Render.setupRenderTexture(k, kSide, kSide);
    saved = ActualScene;
    savedCamera = Camera;
    ActualScene = q.get();
  }
  void TearDown() override {
    ActualScene = saved;
    Camera = savedCamera;
    for (int i = 0; i < q->nbAddedObjects; i++) {
      DELETEVERTEXBUFFER(q->AddedVB[i]);
      q->AddedVB[i] = nullptr;
    }
    scenetest::EmptyScene(*q);
    Render.FreeTexture(scenetest::kTex);
  }
  int AddWorld(CObject3D* o, int status = 0) {
    const int i = q->nbWorldObjects++;
    o->Status = status;
    // The faces' groups belong to slot 0, drawn in the ambient effect.
    for (int j = 0; j < o->nFaces; j++) o->Faces[j].tag = 1;
    DrawFrameOf(*q).worldSmoothing[i] = 1;
    q->WorldObjects[i] = o;
    q->WorldVisible[i] = 1;
    q->WorldVB[i] = scenetest::BufferOf(o);
    return i;
  }
  int AddAdded(CObject3D* o) { return scenetest::AddVisibleAdded(q.get(), o); }
  // The map drawn from the origin with the camera at `camera`, read back:
  // the number of pixels off the clear colour, and the row's answer.
  int Drawn(const CVector& camera, int* answer = nullptr) {
    Camera = camera;
    float pos[3] = {0, 0, 0};
    Render.BEGIN();
    const int r = call("drawEnviro", Args().i(0).s(pos, 3));
    Render.END();
    if (answer) *answer = r;
    unsigned char* p = nullptr;
    int w = 0, h = 0;
    Render.GetDataSecondary(q->EnvironmentTarget, &p, &w, &h);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(w, kSide);
    int n = 0;
    for (int i = 0; p && i < w * h; i++) n += p[4 * i] + p[4 * i + 1] + p[4 * i + 2] > 6;
    centre = p ? (p[4 * (h / 2 * w + w / 2)] | p[4 * (h / 2 * w + w / 2) + 1]) : 0;
    free(p);
    return n;
  }
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  QOR* saved = nullptr;
  CVector savedCamera{0, 0, 0};
  int centre = 0;
};

// A square three units down +z, seen from the origin: drawn when the
// camera stands on that side, not when it stands on the other.
TEST_F(SceneGLEnviro, TheMapLooksFromThePointTowardsTheCamera) {
  AddWorld(scenetest::Square(0, 0, 1.0f, 3.0f));
  int answer = 0;
  q->Settings.enviroTexture = 7;
  const int towards = Drawn({0, 0, 10}, &answer);
  EXPECT_GT(towards, 0);
  EXPECT_LT(towards, kSide * kSide);
  EXPECT_NE(centre, 0) << "the square fills the middle of the map";
  EXPECT_EQ(answer, SecondaryTextureFromSurface(q->EnvironmentTarget)) << "the texture that reads the map";
  EXPECT_EQ(q->Settings.enviroTexture, answer);
  EXPECT_EQ(Render.getState(STATE_RENDER_TARGET), API_SCREEN_TARGET) << "back to the screen";
  EXPECT_EQ(Drawn({0, 0, -10}), 0) << "the square is behind the map's view";
  // The camera on the point itself: the map looks down +z.
  EXPECT_GT(Drawn({0, 0, 0}), 0);
}

// Glass objects stay out, and so do the added objects drawn with the
// environment map, which read the surface being drawn.
TEST_F(SceneGLEnviro, GlassAndEnvironmentMappedObjectsStayOut) {
  AddWorld(scenetest::Square(0, 0, 1.0f, 3.0f), 4);
  const int k = AddAdded(scenetest::Square(0, 0, 1.0f, 2.0f));
  q->AddedEnvMapping[k] = 1;
  EXPECT_EQ(Drawn({0, 0, 10}), 0);
  q->AddedEnvMapping[k] = 0;
  EXPECT_GT(Drawn({0, 0, 10}), 0) << "the added square without the map is drawn";
}

TEST_F(SceneGLEnviro, RefusalsAndTheEnvironmentTextureRows) {
  EXPECT_EQ(call("drawEnviro", Args().i(0).i(0)), -1) << "no vector";
  q->EnvironmentTarget = API_SCREEN_TARGET;
  float pos[3] = {0, 0, 0};
  EXPECT_EQ(call("drawEnviro", Args().i(0).s(pos, 3)), -1) << "no environment surface";
  q->EnvironmentTarget = API_FIRST_SECONDARY;
  EXPECT_EQ(call("setEnviroPrecalc", Args().i(12)), 0);
  EXPECT_EQ(q->Settings.enviroTexture, 12);
  EXPECT_EQ(call("setEnviroPrecalc", Args().i(-5)), 0);
  EXPECT_EQ(q->Settings.enviroTexture, q->DefaultEnvironmentTexture()) << "negative: the default";
}

}  // namespace
