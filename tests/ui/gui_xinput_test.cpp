// The GUI fed by the platform layer's own input snapshot: an SDL window on
// the test's private Xvfb server, clicks, drags and keys sent with xdotool,
// each followed by a round trip on SDL's connection, so that the next frame
// reads what it injected (the double click counts frames, not time).
// The GUI draws on the test surface; window pixels are GUI pixels.
#include <EGL/egl.h>
#include <SDL.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/textbuf.h"
#include "gui_fixture.h"
#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/script_session.h"
#include "tests/platform/linux/xserver.h"
#include "ui/builtins/gui_builtins.h"
#include "ui/gui_windowing.h"

namespace {

int wheel_value = 0;

class GuiXInput : public XTest {
 protected:
  SDL_Rect r{};
  std::unique_ptr<bwDialog> d;
  std::vector<int> reported;
  void SetUp() override {
    setenv("QOR_OWN_DISPLAY", "1", 1);
    if (!surface_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    XTest::SetUp();
    if (!x.usable) return;
    if (!qor_test::have_tool("xdotool")) QOR_SKIP_OR_FAIL("xdotool is needed");
    gui_prepare();
    GuiTest::reset();
    // SDL probes GLX while it makes a GL window, which fails while the
    // test surface's EGL context is current: release it meanwhile.
    EGLDisplay dpy = eglGetCurrentDisplay();
    EGLContext ctx = eglGetCurrentContext();
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    open_window(true);
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx);
    SDL_GetWindowPosition(GetSDLWindowC(), &r.x, &r.y);
    SDL_GetWindowSize(GetSDLWindowC(), &r.w, &r.h);
    GI.SetInput({&xMouse, &yMouse, Bouton, TabKeys, &KeyDown, &LastKeyDown, &wheel_value});
    d = std::make_unique<bwDialog>(20, 40, 150, 70, "Real input");
  }
  void TearDown() override {
    GI.ResetInput();
    d.reset();
    XTest::TearDown();
  }
  // xdotool waits for the server before it exits; the round trip then
  // brings the events it made into SDL's queue.
  void xdo(const std::string& args) {
    run_status("xdotool " + args);
    sync_with_server();
  }
  std::string at(int gx, int gy) const { return std::to_string(r.x + gx) + " " + std::to_string(r.y + gy); }
  // One frame: the event pump, then the dialog pass; its id is recorded.
  void frame() {
    ReadEvents();
    SurfaceTest_begin();
    const int id = GI.DrawDialog(d.get());
    SurfaceTest_end();
    GI.Step(1);
    if (id >= 0 && (reported.empty() || reported.back() != id)) reported.push_back(id);
  }
  // Steps until one returns true; the time is an upper bound far above the
  // frame or two a change takes.
  static bool within_bound(const std::function<bool()>& step) {
    const Uint64 end = SDL_GetTicks64() + 30000;
    while (SDL_GetTicks64() < end)
      if (step()) return true;
    return false;
  }
  bool frames_until(const std::function<bool()>& pred) {
    return within_bound([&] {
      frame();
      return pred();
    });
  }
  int content_top() const { return int(float(d->position.y) + GI.fontH() * GI.lineScale); }

  // A compiled script run under real input: its frames call LOOP.
  ScriptProgram s;
  bool start_script(const std::string& text) {
    GuiBuiltinsInstall();
    INIT_WINDOWING();
    const bool ok = ScriptCompile(text.c_str(), &s);
    for (auto& m : s.diagnostics) ADD_FAILURE() << m;
    if (!ok) return false;
    ScriptStart(&s);
    ScriptRunOpen(&s);
    return true;
  }
  void stop_script() {
    FREE_WINDOWING();
    ScriptRelease(&s);
  }
  int global(const char* name) {
    const int i = s.program->QuelleVariableGlobale(name);
    return i >= 0 ? s.program->globals[i].value_int : -999;
  }
  void loop_frame() {
    ReadEvents();
    SurfaceTest_begin();
    ScriptRunLoop(&s);
    SurfaceTest_end();
    GI.Step(1);
  }
  bool loop_until(const std::function<bool()>& pred) {
    return within_bound([&] {
      loop_frame();
      return pred();
    });
  }
  // Moves there, presses and releases, each change seen by a frame of LOOP.
  void click(int x, int y, int button = 1) {
    xdo("mousemove " + at(x, y));
    EXPECT_TRUE(loop_until([&] { return xMouse == x && yMouse == y; }));
    // The next frame reads the press (the windowing may take it at once,
    // and refreshContextual clears the right press that opens the context
    // menu in the frame that sees it).
    xdo("mousedown " + std::to_string(button));
    loop_frame();
    xdo("mouseup " + std::to_string(button));
    loop_until([] { return Bouton[0] == 0 && Bouton[1] == 0; });
  }
};

TEST_F(GuiXInput, DragToTheRightEdgeAndDoubleClickCentring) {
  REQUIRE_X();
  xdo("mousemove " + at(60, 45));
  ASSERT_TRUE(frames_until([] { return xMouse == 60 && yMouse == 45; }));
  xdo("mousedown 1");
  ASSERT_TRUE(frames_until([] { return GI.draggingDialog == 1; }));
  xdo("mousemove " + at(700, 50));
  EXPECT_TRUE(frames_until([&] { return d->position.x == GI.screenWidth - 150 - 1; }));
  EXPECT_EQ(d->position.y, GI.screenHeight - 70 - 25) << "held above the bottom edge";
  xdo("mouseup 1");
  ASSERT_TRUE(frames_until([] { return GI.draggingDialog == 0; }));
  const int tx = d->position.x + 20, ty = d->position.y + 5;
  xdo("mousemove " + at(tx, ty));
  ASSERT_TRUE(frames_until([&] { return xMouse == tx && yMouse == ty; }));
  // A click shorter than a frame never shows in a snapshot: each change of
  // the button is seen by a frame before the next is sent.
  xdo("mousedown 1");
  ASSERT_TRUE(frames_until([] { return Bouton[0] == 1; }));
  xdo("mouseup 1");
  ASSERT_TRUE(frames_until([] { return Bouton[0] == 0; }));
  xdo("mousedown 1");
  const int cx = (GI.screenWidth - 150) / 2, cy = (GI.screenHeight - 70) / 2;
  EXPECT_TRUE(frames_until([&] { return d->position.x == cx && d->position.y == cy; }));
  EXPECT_EQ(d->homePosition.x, cx);
  xdo("mouseup 1");
}

TEST_F(GuiXInput, SliderClickedTenPixelsInGivesOne) {
  REQUIRE_X();
  auto* s = new bwSlider;
  s->Attach(d->content, 4, "", {10, 10}, {100, 12}, GUI_SLIDER);
  s->maximum = 9;
  s->value = 5;
  const int sx = 20 + 10 + 10, sy = content_top() + 10 + 6;
  xdo("mousemove " + at(sx, sy));
  ASSERT_TRUE(frames_until([&] { return xMouse == sx && yMouse == sy; }));
  xdo("mousedown 1");
  EXPECT_TRUE(frames_until([&] { return s->value == 1; }));
  xdo("mouseup 1");
  frames_until([] { return Bouton[0] == 0; });
  EXPECT_EQ(s->value, 1);
  EXPECT_EQ(reported, std::vector<int>{4});
}

TEST_F(GuiXInput, TypingABAndBackspaceInAField) {
  REQUIRE_X();
  auto* f = new bwTextCtrl(d->content, 6, "", {10, 10}, {120, 22});
  auto* ok = new DialogItem;
  ok->Attach(d->content, 9, "OK", {10, 40}, {50, 16}, GUI_BUTTON);
  const int fx = 20 + 10 + 30, fy = content_top() + 10 + 8;
  // The pointer reaches the field in a frame of its own before the press.
  xdo("mousemove " + at(fx, fy));
  frame();
  xdo("mousedown 1");
  ASSERT_TRUE(frames_until([&] { return GI.focusedControl == f; }));
  xdo("mouseup 1");
  xdo("key a");
  EXPECT_TRUE(frames_until([&] { return std::string(f->editText) == "a"; }));
  xdo("key b");
  EXPECT_TRUE(frames_until([&] { return std::string(f->editText) == "ab"; }));
  // Editing keys are read from the held-key table: held for a frame or more.
  xdo("keydown BackSpace");
  EXPECT_TRUE(frames_until([&] { return std::string(f->editText) == "a"; }));
  xdo("keyup BackSpace");
  EXPECT_EQ(f->caret, 1);
  const int bx = 20 + 10 + 25, by = content_top() + 40 + 8;
  // The first press outside the focused field only takes its focus away.
  xdo("mousemove " + at(bx, by) + " mousedown 1");
  EXPECT_TRUE(frames_until([&] { return GI.focusedControl == nullptr; }));
  xdo("mouseup 1");
  ASSERT_TRUE(frames_until([] { return Bouton[0] == 0; }));
  xdo("mousedown 1");
  EXPECT_TRUE(frames_until([&] { return !reported.empty() && reported.back() == 9; }));
  xdo("mouseup 1");
  EXPECT_EQ(reported.front(), 6) << "the focused field reported while typing";
}

// A compiled script's GUI under real input: xdotool clicks its bound button,
// a menu item of its menu bar and an item of the context menu it opens on
// a right click, and presses Page Down, which pad(PAGEUP) tests, and q
// under the French layout, which gamerPad(LEFT) tests. The
// handlers keep MESSAGE_ID and MESSAGE_OPTION in globals read back here.
TEST_F(GuiXInput, AScriptsHandlersRunOnRealClicksAndKeys) {
  REQUIRE_X();
  ASSERT_TRUE(start_script(
      "int dlg;\nint bar;\nint file;\nint ctx;\nint button;\nint option;\nint menu;\nint context;\nint page;\n"
      "int left;\n"
      "int onButton()\n{\nbutton = MESSAGE_ID;\noption = MESSAGE_OPTION;\n}\n"
      "int onMenu()\n{\nmenu = MESSAGE_ID;\n}\n"
      "int onContext()\n{\ncontext = MESSAGE_ID;\n}\n"
      "int OPEN()\n{\ndlg = newDialog(\"Script\", 200, 200, 150, 60);\n"
      "newButton(dlg, 5, \"OK\", 4, 4, 60, 16);\nsetEvent(dlg, 5, \"onButton\");\n"
      "bar = newMenuBar();\nfile = newMenu();\nmenuAppend(file, 31, \"Open\", 1);\n"
      "menuBarAppendSubMenu(bar, file, \"File\");\nsetEventMenu(bar, 31, \"onMenu\");\n"
      "ctx = newMenu();\nmenuAppend(ctx, 41, \"Copy\", 1);\nsetEventMenuContextual(ctx, 41, \"onContext\");\n}\n"
      "int LOOP()\n{\nif (isActivatedContextMenu() == 1)\n{\nrefreshContextual(ctx);\n}\n"
      "if (pad(PAGEUP) == 1)\n{\npage = 1;\n}\nleft = gamerPad(LEFT);\ndrawAndManageWindowing();\n}\n"
      "int CLOSE()\n{\n}\n"));
  // The button, below the dialog's title strip.
  click(200 + 20, int(200 + GI.fontH() * GI.lineScale) + 4 + 8);
  EXPECT_TRUE(loop_until([&] { return global("button") == 5; }));
  EXPECT_EQ(global("option"), -1) << "a button sets no action code";
  // The menu bar's File, then Open in its drop-down, where it was drawn.
  const Item& file = WindowingMenuBar(0)->items[0];
  click(file.x + 10, (file.y + file.bottom) / 2);
  ASSERT_TRUE(loop_until([] { return WindowingMenu(0)->open == 1; }));
  loop_until([] { return WindowingMenu(0)->items[0].bottom > 0; });
  const Item& open = WindowingMenu(0)->items[0];
  click(open.x + 10, (open.y + open.bottom) / 2);
  EXPECT_TRUE(loop_until([&] { return global("menu") == 31; }));
  // A right click opens the context menu at the mouse; Copy is its row.
  click(400, 300, 3);
  ASSERT_TRUE(loop_until([] { return CONTEXTUAL >= 0; }));
  loop_until([] { return WindowingMenu(1)->items[0].bottom > 0; });
  const Item& copy = WindowingMenu(1)->items[0];
  click(copy.x + 10, (copy.y + copy.bottom) / 2);
  EXPECT_TRUE(loop_until([&] { return global("context") == 41; }));
  // PAGEUP tests the Page Down key, as scripts stored in packages expect.
  xdo("keydown Next");
  EXPECT_TRUE(loop_until([&] { return global("page") == 1; }));
  xdo("keyup Next");
  // After the server's layout turns French, LEFT is the key that types q.
  if (qor_test::have_tool("setxkbmap")) {
    input_host.scans = TabKeysScans;
    input_host.layout = &KEYBOARD_LAYOUT;
    run_status("setxkbmap fr");
    sync_with_server();
    EXPECT_TRUE(loop_until([] { return KEYBOARD_LAYOUT == 2; }));
    xdo("keydown q");
    EXPECT_TRUE(loop_until([&] { return global("left") == 1; }));
    xdo("keyup q");
    EXPECT_TRUE(loop_until([&] { return global("left") == 0; }));
    run_status("setxkbmap us");
    sync_with_server();
    loop_until([] { return KEYBOARD_LAYOUT == 0; });
    input_host = {};
  } else {
    ADD_FAILURE() << "setxkbmap (x11-xkb-utils) is needed";
  }
  stop_script();
}

// A script's toolbar under a real click: four tools cut from its strip,
// the toolbar function keeping MESSAGE_ID, the toggle tool flipped by its
// click. No menu bar: the bar starts at the top of the window.
TEST_F(GuiXInput, AClickOnAToolRunsTheToolbarFunction) {
  REQUIRE_X();
  const std::string scene = testing::TempDir() + "gui_xtools_" + std::to_string(getpid());
  ASSERT_TRUE(qor_test::run("mkdir -p '" + scene + "'"));
  ASSERT_TRUE(gui_write_strip_png(scene + "/tools.png", 64, 16));
  ASSERT_TRUE(ScriptSetSceneRoot(scene.c_str()));
  qor::str_copy(SCENE_FOLDER_PREFIX, (scene + "/").c_str());
  ASSERT_TRUE(start_script(
      "int tool;\nint runs;\n"
      "int onTool()\n{\ntool = MESSAGE_ID;\nruns = runs + 1;\n}\n"
      "int OPEN()\n{\nnewToolbar(\"tools.png\", 16, 16, 20, 20);\n"
      "setTool(11, 0);\nsetTool(12, 1);\nsetTool(13, 0);\nsetTool(14, 0);\nfunctionToolbar(\"onTool\");\n}\n"
      "int LOOP()\n{\ndrawAndManageWindowing();\n}\n"
      "int CLOSE()\n{\n}\n"));
  ASSERT_TRUE(loop_until([] { return GI.toolbarShown == 1; }));
  // Where the bar puts its tools: k gaps of 10 and a picture of 20 k pixels.
  const int k = GI.screenWidth / ((20 + 10) * 4), pic = 20 * k, cell = pic + 8 * k;
  auto tool_x = [&](int i) { return i * (10 * k + pic) + cell / 2; };
  click(tool_x(1), cell / 2);
  EXPECT_TRUE(loop_until([&] { return global("tool") == 12; }));
  EXPECT_EQ(global("runs"), 1);
  EXPECT_EQ(toolbar.tools[1]->toggleState, 1) << "the toggle tool is checked";
  click(tool_x(3), cell / 2);
  EXPECT_TRUE(loop_until([&] { return global("tool") == 14; }));
  EXPECT_EQ(global("runs"), 2);
  EXPECT_EQ(toolbar.tools[1]->toggleState, 1);
  stop_script();
  SCENE_FOLDER_PREFIX[0] = 0;
  ScriptSetSceneRoot("");
  qor_test::run("rm -rf '" + scene + "'");
}

}  // namespace
