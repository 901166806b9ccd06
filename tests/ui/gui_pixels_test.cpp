// Whole GUI frames read back from the GPU against the drawing rules
// computed on their own in python3-numpy (tests/ui/gui_reference.py).
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "foundation/textbuf.h"
#include "gui_fixture.h"
#include "script/runtime/interface_items.h"
#include "tests/support/peer_server.h"
#include "tests/script/prepare_fixture.h"
#include "ui/gui_windowing.h"
#include "ui/builtins/script_draw.h"

namespace {

class GuiPixels : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is needed");
    GI.guiFont.SetAlpha(0);  // texts drawn invisible: the reference has no glyphs
  }
  void TearDown() override {
    GI.guiFont.SetAlpha(1);
    GuiTest::TearDown();
  }
  // Runs the reference on the description and the frame; its report on failure.
  static void compare(const std::string& description, const Frame& f) {
    const std::string base = std::string(QOR_BINARY_DIR) + "/gui_pixels_" + std::to_string(getpid());
    std::ofstream(base + ".txt") << "screen " << f.w << " " << f.h << "\n" << description;
    std::ofstream(base + ".raw", std::ios::binary).write(reinterpret_cast<const char*>(f.px.data()),
                                                         std::streamsize(f.px.size()));
    // The process's one session of the peer, numpy imported once.
    const qor_peer::Result r =
        qor_peer::Run(QOR_SOURCE_DIR "/tests/ui/gui_reference.py", base + ".txt " + base + ".raw");
    unlink((base + ".txt").c_str());
    unlink((base + ".raw").c_str());
    EXPECT_EQ(r.status, 0) << r.out;
  }
};

// Where a control goes: its kind and its rectangle in the dialog.
struct Placement {
  int kind, x, y, w, h;
};

TEST_F(GuiPixels, DialogWithAControlOfEveryKind) {
  GI.lineScale = 0.5f;
  bwDialog d(4, 4, 248, 112, "Every control");
  std::ostringstream desc;
  const float th = GI.fontH() * GI.lineScale;
  desc << "dialog 4 4 248 112 " << th << "\n";
  auto add = [&](DialogItem* c, const Placement& s, const char* text) {
    c->Attach(d.content, 10 + s.kind, text, {s.x, s.y}, {s.w, s.h}, s.kind);
    desc << "kind " << s.kind << " x " << s.x << " y " << s.y << " w " << s.w << " h " << s.h;
  };
  auto* check = new DialogItem;
  add(check, {GUI_CHECK, 4, 4, 60, 14}, "check");
  check->value = 1;
  desc << " value 1\n";
  add(new DialogItem, {GUI_BUTTON, 4, 24, 60, 16}, "OK");
  desc << "\n";
  auto* gauge = new bwGauge;
  add(gauge, {GUI_GAUGE, 4, 46, 100, 14}, "");
  gauge->range = 10;
  gauge->level = 5;
  desc << " range 10 level 5\n";
  auto* slider = new bwSlider;
  add(slider, {GUI_SLIDER, 4, 66, 100, 12}, "");
  slider->maximum = 9;
  slider->value = 3;
  desc << " min 0 max 9 value 3\n";
  auto* field = new bwTextCtrl(d.content, 16, "abc", {4, 84}, {100, 16});
  (void)field;
  desc << "kind 1 x 4 y 84 w 100 h 16\n";
  auto* box = new DialogItem;
  add(box, {GUI_BOX, 118, 60, 120, 40}, "Box");
  desc << " labelw " << GuiTextWidth(GI, "Box", 0.8f * GI.lineScale) << " fonth " << GI.fontH() * GI.lineScale << "\n";
  auto* list = new bwListBox;
  add(list, {GUI_LISTBOX, 118, 4, 120, 40}, "");
  for (const char* r : {"one", "two", "three"}) list->AddRow(r);
  list->selection = 1;
  desc << " rows 3 selection 1 rowh " << GI.fontH() * GI.lineScale << "\n";
  move(0, 127);
  begin();
  GI.DrawDialog(&d);
  const Frame f = end();
  compare(desc.str(), f);
}

TEST_F(GuiPixels, MenuBarWithAnOpenDropDownOverTheToolbar) {
  GI.textScale = 0.75f;
  GI.toolbarShown = 1;
  const int strip = 1500;
  std::vector<uint8_t> white(16 * 16 * 4, 255), grey(16 * 16 * 4, 128);
  for (size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;
  Render.CreateTexture(strip, 16, white.data(), 16, 0);
  Render.CreateTexture(strip + 1, 16, grey.data(), 16, 0);
  bwToolbar tools;
  tools.stripTexture = strip;
  tools.AddTool(1, 0, 0, 0, 1, 1);
  tools.AddTool(2, 1, 0, 0, 1, 1)->toggleState = 1;
  tools.AddTool(3, 0, 0, 0, 1, 1)->enabled = 0;
  bwMenu bar;
  bar.isBar = 1;
  auto* file = new bwMenu;
  file->Append("Open", 11);
  file->Append("", 12, nullptr, false);
  file->Append("Quit", 13);
  file->open = 1;
  bar.Append("File", 1, file);
  bar.Append("Help", 2);
  bar.open = 1;
  move(250, 127);
  begin();
  GI.DrawToolbar(&tools, 1);
  GI.DrawMenu(0, 0, &bar);
  const Frame f = end();
  std::ostringstream desc;
  desc << "menus " << GI.fontH() * GI.textScale << "\nwidths";
  for (const char* t : {"File", "Help"}) desc << " " << int(GuiTextWidth(GI, t, GI.textScale) + 8);
  desc << "\ncolumn " << GI.WidthMenu(file) << " 3 0\n";
  desc << "tool 1 0\ntool 1 1\ntool 0 0\n";
  compare(desc.str(), f);
}

int32_t message_box_events(Variable*, ...) { return MessageBoxHandlingEvents(); }

TranslationVars kWindowingRows[] = {
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_BUILTIN, "int MessageBoxHandlingEvents()", nullptr, nullptr, message_box_events, nullptr, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A windowing pass in the OPEN of a prepared script with an onFont handler.
class GuiWindowingPixels : public GuiPixels {
 protected:
  std::unique_ptr<prep_test::Prepared> p;
  void SetUp() override {
    GuiPixels::SetUp();
    if (IsSkipped()) return;
    p = std::make_unique<prep_test::Prepared>(std::string("int onFont()\n{\n}\nint OPEN()\n{\n}\n") + prep_test::MAINS,
                                              kWindowingRows);
    ASSERT_TRUE(p->messages.empty()) << p->all();
    function_in_execution = p->fn("OPEN");
    INIT_WINDOWING();
  }
  void TearDown() override {
    FREE_WINDOWING();
    function_in_execution = nullptr;
    p.reset();
    GuiPixels::TearDown();
  }
};

// The message box as the windowing pass draws it: its dialog scaled by the
// desktop scale, the text row (no quad of its own) and the Ok button.
TEST_F(GuiWindowingPixels, MessageBoxOfTheWindowingPass) {
  const int slot = WindowingMessageBox("Note", "Saved the scene");
  ASSERT_GE(slot, 0);
  const bwDialog* d = windowing_dialogs[slot];
  std::ostringstream desc;
  desc << "dialog " << d->position.x << " " << d->position.y << " " << d->size.w << " " << d->size.h << " "
       << GI.fontH() * d->dialogScale * GI.lineScale << "\n";
  for (const DialogItem* c : {d->content->children[0], d->content->children[1]})
    desc << "kind " << c->kind << " x " << c->position.x << " y " << c->position.y << " w " << c->size.w << " h "
         << c->size.h << "\n";
  move(0, 0);
  begin();
  PROCESS_WINDOWING(1);
  const Frame f = end();
  compare(desc.str(), f);
}

// The fonts menu under a context menu of the windowing pass: the "Fonts"
// row with the bundle's three font files open beside it (the text file of
// the folder is no font).
TEST_F(GuiWindowingPixels, FontsMenuOpenBesideItsContextMenu) {
  const std::string bundle = std::string(QOR_BINARY_DIR) + "/gui_pixel_fonts_" + std::to_string(getpid());
  const std::string folder = bundle + "/Contents/Resources/Fonts/";
  ASSERT_TRUE(qor_test::run("mkdir -p '" + folder + "' && cd '" + folder +
                            "' && touch Alpha.ttf Beta.ttf Gamma.ttf readme.txt"));
  SetFontsBundle(bundle.c_str());
  GI.textScale = 0.75f;
  const int ctx = GET_NEWMENU();
  windowing_menus[ctx] = new bwMenu;
  windowing_menus[ctx]->Append("Copy", 41);
  ASSERT_EQ(WindowingFontsMenu(ctx, ctx, "onFont"), 3);
  bwMenu* menu = windowing_menus[ctx];
  bwMenu* fonts = menu->items[1].subMenu;
  ASSERT_NE(fonts, nullptr);
  menu->open = fonts->open = 1;
  CONTEXTUAL = ctx;
  GI.contextMenuX = 20;
  GI.contextMenuY = 30;
  move(250, 127);
  begin();
  PROCESS_WINDOWING(1);
  const Frame f = end();
  EXPECT_EQ(CONTEXTUAL, ctx) << "the menu stays open";
  std::ostringstream desc;
  desc << "popups " << GI.fontH() * GI.textScale << "\n";
  desc << "column x 20 y 30 w " << GI.WidthMenu(menu) << " rows 2 open 1\n";
  desc << "column w " << GI.WidthMenu(fonts) << " rows 3 open -1\n";
  compare(desc.str(), f);
  SetFontsBundle(gui_bundle().c_str());
  qor_test::run("rm -rf '" + bundle + "'");
}

// Slots of the immediate interface as a script sets them up, through the
// built-in itself: four-argument calls, the text last.
int32_t iface(int n, int value, int code, const char* text = "") {
  Variable v[4];
  for (int i = 0; i < 3; i++) v[i].type = VAR_INT;
  v[0].value_int = n;
  v[1].value_int = value;
  v[2].value_int = code;
  v[3].type = VAR_TEXT;
  v[3].text = const_cast<char*>(text);
  v[3].length = int32_t(std::strlen(text)) + 1;
  return script_interface(v);
}

// One DRAW of every kind of slot: check boxes on and off, a slider, a
// button in the frame after its click, a scrolled list with a selected row
// and an editable line, and a short list whose scroll goes back to the top.
TEST_F(GuiPixels, InterfaceDrawOfEveryKind) {
  script_draw_fonts = {&GI.guiFont, &GI.guiFont, &GI.guiFont};  // invisible texts
  interface_items_reset();
  std::ostringstream desc;
  desc << "interface\n";
  iface(0, INTERFACE_CHECK, INTERFACE_SET, "8:8:0:16:200:40:40");
  iface(0, 1, INTERFACE_SETCHECK);
  desc << "slot kind 2 x 8 y 8 w 0 h 16 r 200 g 40 b 40 check 1\n";
  iface(1, INTERFACE_CHECK, INTERFACE_SET, "30:8:0:16:40:200:40");
  desc << "slot kind 2 x 30 y 8 w 0 h 16 r 40 g 200 b 40 check 0\n";
  iface(2, INTERFACE_SLIDER, INTERFACE_SET, "8:30:120:14:40:40:200");
  iface(2, 30, INTERFACE_SETSLIDER);
  desc << "slot kind 3 x 8 y 30 w 120 h 14 r 40 g 40 b 200 slider 30\n";
  iface(3, INTERFACE_BUTTON, INTERFACE_SET, "140:8:60:18:220:180:20");
  desc << "slot kind 4 x 140 y 8 w 60 h 18 r 220 g 180 b 20 state 1\n";
  iface(4, INTERFACE_LIST, INTERFACE_SET, "8:50:90:12:100:100:100");
  iface(4, 5, INTERFACE_LENGTH);
  for (int r = 0; r < 10; r++) iface(4, r, INTERFACE_FILL, "row");
  iface(4, 5, INTERFACE_EDIT);
  interface_item(4)->position = 3;
  interface_item(4)->first = 1;
  desc << "slot kind 1 x 8 y 50 w 90 h 12 r 100 g 100 b 100 rows 5 position 3 selected 1 "
          "lines [0,1,2,3,4,5,6,7,8,9] editable [5]\n";
  iface(5, INTERFACE_LIST, INTERFACE_SET, "150:60:80:12:30:150:150");
  iface(5, 3, INTERFACE_LENGTH);
  iface(5, 0, INTERFACE_FILL, "only");
  interface_item(5)->position = 2;
  desc << "slot kind 1 x 150 y 60 w 80 h 12 r 30 g 150 b 150 rows 3 position 0 selected -1 "
          "lines [0] editable []\n";
  iface(6, INTERFACE_BUTTON, INTERFACE_SET, "150:100:60:18:255:255:255");
  iface(6, 0, INTERFACE_FREE);  // freed: not drawn
  // The click on the button, in a frame of its own.
  press(150, 12);
  begin();
  iface(0, 0, INTERFACE_DRAW);
  end();
  ASSERT_EQ(iface(3, 0, INTERFACE_GETSTATE), 1);
  release();
  move(250, 127);
  begin();
  iface(0, 0, INTERFACE_DRAW);
  const Frame f = end();
  EXPECT_EQ(iface(3, 0, INTERFACE_GETSTATE), 0);
  EXPECT_EQ(iface(5, 0, INTERFACE_POSITION), 0);
  compare(desc.str(), f);
  script_draw_fonts = {};
  interface_items_reset();
}

}  // namespace
