#pragma once
// The GUI on the test surface: GI initialised once with DejaVuSans from a
// bundle folder the fixture lays out, texts at scale 1, its input taken
// from the fixture's snapshot, and the GUI's own state reset per test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "tests/support/support.h"
#include "ui/font2d.h"
#include "ui/builtins/gui_builtins.h"
#include "ui/gui.h"

inline const std::string& gui_bundle() {
  static const std::string b = std::string(QOR_BINARY_DIR) + "/gui_bundle";
  return b;
}

// GI on the test surface with its fonts and the plain-colour texture.
inline void gui_prepare() {
  if (!Render.IsActiveTexture(GUI_TEX_FONT)) {
    const std::string fonts = gui_bundle() + "/Contents/Resources/Fonts";
    ASSERT_TRUE(qor_test::run("mkdir -p '" + fonts + "' && ln -sf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf '" +
                              fonts + "/DejaVuSans.ttf'"));
    SetFontsBundle(gui_bundle().c_str());
    GI.SetAPI(&Render);
    GI.SetEnv(0);
    GI.Init("DejaVuSans.ttf", 1, 96, 1);
    ASSERT_GT(GI.guiFont.height, 0);
  }
  if (!Render.IsActiveTexture(TEXTURE_WHITE)) {
    std::vector<uint8_t> white(32 * 32 * 4, 255);
    Render.CreateTexture(TEXTURE_WHITE, 32, white.data(), 32, 0);
  }
}

// A toolbar strip picture written by python3's zlib: w x h RGBA, each
// tool's square in its own grey so the strip shows where it is cut.
inline bool gui_write_strip_png(const std::string& path, int w, int h) {
  return qor_test::run(
      "/usr/bin/python3 -c \"import struct,sys,zlib\n"
      "w,h=" + std::to_string(w) + "," + std::to_string(h) + "\n"
      "row=b''.join(bytes((40+(x//h)*50%200,)*3+(255,)) for x in range(w))\n"
      "raw=b''.join(b'\\x00'+row for _ in range(h))\n"
      "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
      "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h,8,6,0,0,0))"
      "+chunk(b'IDAT',zlib.compress(raw))+chunk(b'IEND',b''))\" '" + path + "'");
}

class GuiTest : public SurfaceTest {
 protected:
  GuiSnapshot snap;
  void SetUp() override {
    SurfaceTest::SetUp();
    if (IsSkipped()) return;
    gui_prepare();
    GuiWindowingHooksInstall();
    reset();
    GI.SetInput(snap.input());
  }
  void TearDown() override { GI.ResetInput(); }
 public:
  // The state a frame starts from, texts at scale 1.
  static void reset() {
    GI.screenWidth = Render.GetWidth();
    GI.screenHeight = Render.GetHeight();
    GI.lineScale = GI.textScale = 1;
    GI.idle = 0;
    GI.focusedControl = nullptr;
    GI.clickCooldown = 0;
    GI.clickTimer = 0;
    GI.doubleClick = 0;
    GI.draggingDialog = 0;
    GI.actionId = -1;
    GI.virtualKeyboard = GI.keyboardShown = GI.keyboardRequested = 0;
    GI.keyboardSlide = GI.keyboardSlideSpeed = GI.dialogSlide = 0;
    GI.menuBarShown = 1;
    GI.toolbarShown = 0;
    GI.reliefSize = 0;
    GI.outlines = 1;
    GI.blackOutlines = 0;
    GI.pendingTextCount = 0;
    GI.windowTexture = GI.buttonTexture = TEXTURE_WHITE;
    GI.titleColour.Init(1, 0.13f, 0.13f);
    GI.dialogBodyColour.Init(0.13f, 0.13f, 0.13f);
    GI.menuColour.Init(0.13f, 0.13f, 0.13f);
    GI.buttonColour.Init(0, 1, 0);
  }

 protected:
  // Presses the left button at (x, y) for the next pass.
  void press(int x, int y) {
    snap.mouseX = x;
    snap.mouseY = y;
    snap.buttons[0] = 1;
  }
  void release() { snap.buttons[0] = 0; }
  void move(int x, int y) {
    snap.mouseX = x;
    snap.mouseY = y;
  }
  void type(char c) {
    snap.keyDown = 1;
    snap.lastKeyDown = uint8_t(c);
    snap.keys[uint8_t(c)] = 1;
  }
  static int fh() { return GI.guiFont.height; }
};

// A frame around GUI drawing, for helpers outside the fixture.
inline void SurfaceTest_begin();
inline Frame SurfaceTest_end();
struct FrameAccess : SurfaceTest {
  using SurfaceTest::begin;
  using SurfaceTest::end;
};
inline void SurfaceTest_begin() { FrameAccess::begin(); }
inline Frame SurfaceTest_end() { return FrameAccess::end(); }
