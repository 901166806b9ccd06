// worldCopyToClipboard and addedCopyToClipboard through a stand-in for the
// editor tools' copy that writes a known text: another program (xclip,
// under the test's Xvfb) reads it from the system clipboard. Without the
// copy installed nothing is copied; the rows answer 0 either way.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "mesh/object3d.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/events.h"
#include "player/prog.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/platform/linux/xserver.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

int stand_in_copy(int kind, int n) {
  const std::string text = std::string(kind == 0 ? "world " : "added ") + std::to_string(n);
  SetClipBoard(text.c_str());
  return 0;
}

struct ClipboardRows : XTest {
  CObject3D world, added;
  void SetUp() override {
    // An X server of the test's own: its clipboard is no other test's.
    setenv("QOR_OWN_DISPLAY", "1", 1);
    XTest::SetUp();
    ScriptBuiltinsInstall();
    Scene.WorldObjects[0] = &world;
    Scene.AddedObjects[0] = &added;
    Scene.nbWorldObjects = Scene.nbAddedObjects = 1;
  }
  void TearDown() override {
    CopySelectedHook = nullptr;
    Scene.WorldObjects[0] = Scene.AddedObjects[0] = nullptr;
    Scene.nbWorldObjects = Scene.nbAddedObjects = 0;
    XTest::TearDown();
  }
};

TEST_F(ClipboardRows, TheCopiedTextReachesOtherPrograms) {
  REQUIRE_X();
  if (!qor_test::have_tool("xclip")) QOR_SKIP_OR_FAIL("xclip missing");
  open_window(true);
  SetClipBoard("before");
  EXPECT_EQ(call("worldCopyToClipboard", Args().i(0)), 0);
  EXPECT_EQ(xclip_clipboard(), "before") << "no copy is installed: nothing is copied";
  CopySelectedHook = stand_in_copy;
  // Every number reaches the copy, which copies a text without an object
  // for one that names none.
  EXPECT_EQ(call("addedCopyToClipboard", Args().i(1)), 0);
  EXPECT_EQ(xclip_clipboard(), "added 1");
  EXPECT_EQ(call("worldCopyToClipboard", Args().i(-1)), 0);
  EXPECT_EQ(xclip_clipboard(), "world -1");
  EXPECT_EQ(call("worldCopyToClipboard", Args().i(0)), 0);
  EXPECT_EQ(xclip_clipboard(), "world 0");
  EXPECT_EQ(call("addedCopyToClipboard", Args().i(0)), 0);
  EXPECT_EQ(xclip_clipboard(), "added 0");
}

// The editor's own copy, as the player installs it: another program reads
// the object's clipboard text, keyword to end mark.
TEST_F(ClipboardRows, TheObjectCopyReachesOtherPrograms) {
  REQUIRE_X();
  if (!qor_test::have_tool("xclip")) QOR_SKIP_OR_FAIL("xclip missing");
  open_window(true);
  PlayerEditorToolsInstall();
  added.Init(3, 1);
  added.Faces[0].Init(0, 1, 2);
  added.Faces[0].nT = -1;
  SetClipBoard("before");
  EXPECT_EQ(call("addedCopyToClipboard", Args().i(0)), 0);
  const std::string text = xclip_clipboard();
  EXPECT_EQ(text.substr(0, 12), "TARNWICKCOPY");
  EXPECT_EQ(text.substr(text.size() - 3), "END");
  EXPECT_EQ(text.size() % 2, 1u);
  added.Free();
}

}  // namespace
