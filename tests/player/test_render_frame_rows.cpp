// The frame and render-target rows of scripts on the player's engine: a
// frame the script closes and opens again in order only, misordered calls
// answering -1 with the frame state kept, the nesting of render targets
// with its refusal past the saved depth, the way back to the screen, and
// the progress bars installed on the running function.
#include <gtest/gtest.h>

#include <memory>

#include "tests/player/player_gl.h"
#include "player/prog.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

class RenderFrameRows : public testing::Test {
 protected:
  static void SetUpTestSuite() { PlayerBuiltinsInstall(); }
  void SetUp() override {
    if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    RenderingClosed = 0;
    RenderTargetsForget();
  }
  void TearDown() override {
    RenderingClosed = 0;
    RenderTargetsForget();
    Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  }
};

TEST_F(RenderFrameRows, FramesCloseAndOpenInOrderOnly) {
  ASSERT_TRUE(Render.BEGIN());
  EXPECT_EQ(call("renderBEGIN", Args()), -1) << "the frame is open";
  EXPECT_EQ(RenderingClosed, 0);
  EXPECT_EQ(call("renderEND", Args()), 0);
  EXPECT_EQ(RenderingClosed, 1);
  EXPECT_EQ(call("renderEND", Args()), -1) << "no frame to end";
  EXPECT_EQ(call("renderToTexture", Args()), -1) << "no frame to draw into";
  EXPECT_EQ(RenderingClosed, 1);
  EXPECT_EQ(call("renderBEGIN", Args()), 0);
  EXPECT_EQ(RenderingClosed, 0);
  EXPECT_EQ(Render.GetSurfaceActive(), API_SCREEN_TARGET);
  Render.END();
}

TEST_F(RenderFrameRows, RenderTargetsNestToTheSavedDepth) {
  ASSERT_TRUE(Render.BEGIN());
  const int first = API_FIRST_SECONDARY + 1;
  for (int bad : {12, 14, API_FIRST_SECONDARY - 1, API_FIRST_SECONDARY + API_SECONDARY})
    EXPECT_EQ(call("setRenderTarget", Args().i(bad).i(0)), -1) << bad;
  EXPECT_EQ(Render.GetSurfaceActive(), API_SCREEN_TARGET) << "a refused surface changes nothing";
  EXPECT_EQ(call("setRenderTarget", Args().i(first).i(0)), 0);
  EXPECT_EQ(Render.GetSurfaceActive(), first);
  EXPECT_EQ(call("setRenderTargetNoClear", Args().i(first + 1).i(1)), 0);
  EXPECT_EQ(scale_rendertarget, 1);
  EXPECT_EQ(Render.GetSurfaceActive(), first + 1);
  EXPECT_EQ(call("restoreRenderTarget", Args().i(0)), 0);
  EXPECT_EQ(Render.GetSurfaceActive(), first) << "back to the surface the last setRenderTarget left";
  EXPECT_EQ(call("restoreRenderTarget", Args().i(0)), 0);
  EXPECT_EQ(Render.GetSurfaceActive(), API_SCREEN_TARGET);
  EXPECT_EQ(call("restoreRenderTarget", Args().i(0)), 0);
  EXPECT_EQ(Render.GetSurfaceActive(), API_SCREEN_TARGET) << "nothing saved: the screen";
  int accepted = 0;
  while (call("setRenderTarget", Args().i(first).i(0)) == 0 && accepted < 100) accepted++;
  EXPECT_EQ(accepted, 16) << "refused past the saved depth";
  EXPECT_EQ(call("setViewportRenderTarget", Args().i(0).i(0).i(0).i(10)), -1);
  Render.END();
}

// The bars are installed on the function that runs; a custom bar names a
// function of the running program.
TEST_F(RenderFrameRows, ProgressBarsGoToTheRunningFunction) {
  EXPECT_EQ(call("DrawProgress", Args()), -1) << "no function runs";
  Program program;
  Fonction* f = program.CreateFAnnexes("long", 0);
  f->program = &program;
  function_in_execution = f;
  ASSERT_EQ(call("DrawProgress", Args()), 0);
  EXPECT_NE(f->progress, nullptr);
  ProgressCallback builtin = f->progress;
  char name[] = "nothing";
  ASSERT_EQ(call("DrawCustomProgress", Args().t(name)), 0);
  EXPECT_NE(f->progress, builtin);
  function_in_execution = nullptr;
}

}  // namespace
