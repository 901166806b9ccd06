// The GUI built-ins through the registry rows they are bound to, as a
// compiled script calls them, and a compiled script driving a dialog.
#include <unistd.h>

#include <cstring>

#include "gui_fixture.h"
#include "foundation/textbuf.h"
#include "script/compiler/fault.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/script_session.h"
#include "tests/script/runtime/runtime_test_util.h"
#include "ui/builtins/gui_builtins.h"
#include "ui/gui_windowing.h"

namespace {

using rt_test::call_int;
using rt_test::ints;

class GuiBuiltins : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    static const int bound = GuiBuiltinsInstall();
    ASSERT_EQ(bound, 61 + 53 + 24 + 2 + 4);  // with drawConsole, drawConsoleBorder, setFont and interface
    INIT_WINDOWING();
  }
  void TearDown() override {
    FREE_WINDOWING();
    GuiTest::TearDown();
  }
  static std::vector<Variable> with_text(std::vector<Variable> args, int k, char* text) {
    args[size_t(k)].type = VAR_TEXT;
    args[size_t(k)].text = text;
    return args;
  }
};

TEST_F(GuiBuiltins, MenusAndBarsBySlotNumber) {
  const int bar = call_int("newMenuBar");
  const int menu = call_int("newMenu");
  EXPECT_EQ(bar, 0);
  EXPECT_EQ(menu, 0);
  char file[] = "File", open[] = "Open";
  EXPECT_EQ(call_int("menuAppend", with_text(ints({menu, 7, 0, 1}), 2, open)), 0);
  EXPECT_EQ(call_int("menuBarAppendSubMenu", with_text(ints({bar, menu, 0}), 2, file)), 0);
  EXPECT_EQ(windowing_menubars[bar]->items[0].subMenu, windowing_menus[menu]);
  EXPECT_EQ(call_int("menuBarAppendSubMenu", with_text(ints({bar, menu, 0}), 2, file)), -1) << "attached once";
  EXPECT_EQ(call_int("menuAppend", with_text(ints({600, 7, 0, 1}), 2, open)), -1);
  EXPECT_EQ(call_int("hideMenu", ints({42})), 42);
  for (int i = 1; i < GUI_MENU_ITEMS; i++) call_int("menuAppend", with_text(ints({menu, i, 0, 0}), 2, open));
  EXPECT_EQ(call_int("menuAppend", with_text(ints({menu, 1, 0, 1}), 2, open)), -1) << "the 513th item";
  EXPECT_EQ(call_int("freeMenuBar", ints({bar})), 0);
  EXPECT_EQ(windowing_menus[menu], nullptr) << "its submenu's slot went with it";
  EXPECT_EQ(call_int("newMenu"), 0);
}

TEST_F(GuiBuiltins, DialogsPlaceCentreAndScale) {
  char title[] = "T";
  const int d = call_int("newDialog", with_text(ints({0, 10, 20, 100, 50}), 0, title));
  ASSERT_EQ(d, 0);
  EXPECT_EQ(call_int("isADialogDrawn"), 1);
  EXPECT_EQ(call_int("centerDialog", ints({d})), 0);
  EXPECT_EQ(call_int("getDialogX", ints({d})), (GI.screenWidth - 100) / 2);
  EXPECT_EQ(call_int("getDialogY", ints({d})), (GI.screenHeight - 50) / 2);
  auto* c = new DialogItem;
  c->Attach(windowing_dialogs[d]->content, 1, "x", {10, 20}, {30, 40}, GUI_BUTTON);
  std::vector<Variable> scale = ints({d});
  scale[1].type = VAR_FLOAT;
  scale[1].value_float = 0.05f;
  EXPECT_EQ(call_int("scaleDialog", scale), 0);
  EXPECT_FLOAT_EQ(windowing_dialogs[d]->dialogScale, 0.1f) << "scales stop at 0.1";
  EXPECT_EQ(c->position.x, 1);
  EXPECT_EQ(c->size.h, 4);
  EXPECT_EQ(call_int("getDialogW", ints({d})), 10);
  EXPECT_EQ(call_int("getDialogW", ints({-1})), -1);
  EXPECT_EQ(call_int("freeDialog", ints({d})), 0);
  EXPECT_EQ(call_int("isADialogDrawn"), 0);
  EXPECT_EQ(call_int("freeDialog", ints({d})), 0) << "an empty slot";
}

TEST_F(GuiBuiltins, ToolbarRefusesThe129thToolAndFreeToolbarStartsAfresh) {
  for (int i = 0; i < GUI_TOOLS; i++) ASSERT_EQ(call_int("setTool", ints({i, i % 2})), 0);
  EXPECT_EQ(call_int("setTool", ints({999, 0})), -1);
  EXPECT_EQ(call_int("isToolEnabled", ints({3})), 1);
  call_int("enableTool", ints({3, 0}));
  EXPECT_EQ(call_int("isToolEnabled", ints({3})), 0);
  call_int("toggleTool", ints({5, 1}));
  EXPECT_EQ(call_int("isToolChecked", ints({5})), 1);
  EXPECT_EQ(call_int("isToolChecked", ints({12345})), 0);
  call_int("freeToolbar");
  EXPECT_EQ(toolbar.toolCount, 0);
  EXPECT_EQ(eventstoolbar.count, 0);
  EXPECT_EQ(call_int("setTool", ints({1, 0})), 0);
  EXPECT_EQ(toolbar.toolCount, 1);
}

// A script that builds its toolbar in each OPEN: every newToolbar starts
// with no tools and no tool records, so restarts never fill the table.
TEST_F(GuiBuiltins, NewToolbarStartsWithoutTheToolsOfTheLast) {
  const std::string scene = testing::TempDir() + "gui_toolbar_scene";
  ASSERT_TRUE(qor_test::run("mkdir -p '" + scene + "'"));
  ASSERT_TRUE(gui_write_strip_png(scene + "/tools.png", 64, 16));
  ASSERT_TRUE(ScriptSetSceneRoot(scene.c_str()));
  qor::str_copy(SCENE_FOLDER_PREFIX, (scene + "/").c_str());
  char name[] = "tools.png";
  for (int restart = 0; restart < 3; restart++) {
    EXPECT_EQ(call_int("newToolbar", with_text(ints({0, 16, 16, 20, 20}), 0, name)), 0);
    EXPECT_EQ(toolbar.stripTexture, 2035);
    EXPECT_EQ(toolbar.toolCount, 0) << restart;
    EXPECT_EQ(eventstoolbar.count, 0) << restart;
    for (int i = 0; i < 100; i++) ASSERT_EQ(call_int("setTool", ints({i, 0})), 0) << restart;
  }
  EXPECT_EQ(toolbar.toolCount, 100);
  EXPECT_EQ(toolbar.tools[1]->u0, 0.25f) << "the second square of the strip";
  char outside[] = "../tools.png";
  EXPECT_EQ(call_int("newToolbar", with_text(ints({0, 16, 16, 20, 20}), 0, outside)), 0);
  EXPECT_EQ(toolbar.toolCount, 100) << "a strip that does not load keeps the bar";
  SCENE_FOLDER_PREFIX[0] = 0;
  ScriptSetSceneRoot("");
  qor_test::run("rm -rf '" + scene + "'");
}

TEST_F(GuiBuiltins, LookAndContextRows) {
  std::vector<Variable> colour = ints({1});
  for (int k = 1; k < 4; k++) {
    colour[size_t(k)].type = VAR_FLOAT;
    colour[size_t(k)].value_float = 0.25f * float(k);
  }
  call_int("colorWindowing", colour);
  EXPECT_FLOAT_EQ(GI.titleColour.g, 0.5f);
  colour[0].value_int = 9;  // ignored
  call_int("colorWindowing", colour);
  call_int("textureWindowing", ints({-5}));
  EXPECT_EQ(GI.windowTexture, 998);
  call_int("quadLinesReliefWindowing", ints({2}));
  EXPECT_EQ(GI.reliefSize, 2);
  GI.reliefSize = 0;
  GI.windowTexture = TEXTURE_WHITE;
  const int m = call_int("newMenu");
  snap.buttons[0] = snap.buttons[1] = 1;
  EXPECT_EQ(call_int("isActivatedContextMenu"), 1);
  call_int("refreshContextual", ints({m}));
  EXPECT_EQ(CONTEXTUAL, m);
  EXPECT_EQ(snap.buttons[1], 0);
  EXPECT_EQ(call_int("isContextMenuDrawn"), 1);
  EXPECT_EQ(call_int("MessageBoxActive"), 0);
  EXPECT_EQ(call_int("isRetina"), 0);
  int wide = 2101;
  gui_host.window_width = &wide;
  EXPECT_EQ(call_int("isHighRes"), 1);
  wide = 2100;
  EXPECT_EQ(call_int("isHighRes"), 0);
  gui_host.window_width = nullptr;
}

TEST_F(GuiBuiltins, ControlsByItemNumber) {
  char title[] = "T", label[] = "Images|*.png;*.jpg", empty_end[] = "Pick|";
  const int d = call_int("newDialog", with_text(ints({0, 0, 0, 200, 100}), 0, title));
  EXPECT_EQ(call_int("newCheckBox", with_text(ints({d, 5, 0, 1, 2, 3, 4}), 2, title)), 0);
  EXPECT_EQ(call_int("newSlider", ints({d, 6, 3, 0, 9, 1, 1, 100, 10})), 1);
  EXPECT_EQ(call_int("newFileCtrl", ints({d, 7, 1, 0, 0, 100, 80})), 2);
  EXPECT_EQ(call_int("newListBox", ints({d, 8, 0, 0, 0, 100, 80})), 3);
  EXPECT_EQ(call_int("newBitmap", ints({d, 10, 20, 200, 50})), 4);
  EXPECT_EQ(call_int("newGauge", ints({d, 9, 0, 0, 0, 10, 10})), 5);
  call_int("setCheckBoxState", ints({d, 0, 2}));
  EXPECT_EQ(call_int("getCheckBoxState", ints({d, 0})), 0) << "only 1 checks";
  call_int("setSliderValue", ints({d, 1, 99}));
  EXPECT_EQ(call_int("getSliderValue", ints({d, 1})), 99) << "not clamped";
  EXPECT_EQ(call_int("getSliderValue", ints({d, 0})), -1) << "item 0 is no slider";
  EXPECT_EQ(call_int("getSliderValue", ints({d, 128})), -1);
  call_int("setWildCard", with_text(ints({d, 2, 0}), 2, label));
  auto* f = static_cast<bwFileCtrl*>(windowing_dialogs[d]->content->children[2]);
  EXPECT_STREQ(f->text, "Images");
  ASSERT_EQ(f->wildcardCount, 2);
  EXPECT_STREQ(f->wildcards[1], "*.jpg");
  call_int("setWildCard", with_text(ints({d, 2, 0}), 2, empty_end));
  EXPECT_EQ(f->wildcardCount, 1);
  EXPECT_STREQ(f->wildcards[0], "");
  char out[8] = "";
  EXPECT_EQ(call_int("getFileCtrlItem", with_text(ints({d, 2, 0, 0}), 3, out)), -1) << "no selected file";
  call_int("setBitmapSecondary", ints({d, 4, 50038}));
  EXPECT_EQ(static_cast<bwBitmapButton*>(windowing_dialogs[d]->content->children[4])->texture, -1);
  call_int("setBitmapSecondary", ints({d, 4, 50059}));
  EXPECT_EQ(static_cast<bwBitmapButton*>(windowing_dialogs[d]->content->children[4])->texture, 50059);
  snap.mouseX = 10 + 50;
  snap.mouseY = 25;
  std::vector<Variable> rel = ints({d, 4});
  EXPECT_FLOAT_EQ(rt_test::row("getBitmapRelativeFloatX").fn_float(rel.data()), 0.25f);
  for (int i = 6; i < GUI_CHILDREN; i++) ASSERT_EQ(call_int("newButton", with_text(ints({d, i, 0, 0, 0, 5, 5}), 2, title)), i);
  EXPECT_EQ(call_int("newButton", with_text(ints({d, 1, 0, 0, 0, 5, 5}), 2, title)), -1) << "the 129th control";
  EXPECT_EQ(call_int("newButton", with_text(ints({99, 1, 0, 0, 0, 5, 5}), 2, title)), -1);
}

// A bitmap control takes the acting scene's texture slot as it stands and
// a bump-map slot's heights as opaque grey, both resampled to its picture;
// a slot that keeps no pixels leaves the picture. File controls list the
// textures' folder and the scene package's folder.
TEST_F(GuiBuiltins, BitmapsFromSceneSlotsAndFileControlsInSceneFolders) {
  static const uint8_t texture[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const uint8_t heights[2] = {40, 200};
  windowing_host.slot_pixels = [](int slot, bool bump, const uint8_t** px, int* w, int* h) {
    if (slot != 3) return false;
    *px = bump ? heights : texture;
    *w = 2;
    *h = bump ? 1 : 2;
    return true;
  };
  char title[] = "T";
  const int d = call_int("newDialog", with_text(ints({0, 0, 0, 200, 100}), 0, title));
  ASSERT_EQ(call_int("newBitmap", ints({d, 0, 0, 4, 2})), 0);
  ASSERT_EQ(call_int("newFileCtrl", ints({d, 7, 0, 0, 0, 100, 80})), 1);
  const uint8_t* pic = static_cast<bwBitmapButton*>(windowing_dialogs[d]->content->children[0])->image->pixels;
  auto px = [&](int x, int y) { return std::vector<uint8_t>(pic + (y * 4 + x) * 4, pic + (y * 4 + x) * 4 + 4); };
  EXPECT_EQ(call_int("setBitmapTexture", ints({d, 0, 3})), 0);
  EXPECT_EQ(px(1, 0), (std::vector<uint8_t>{1, 2, 3, 4}));  // source column 2 * 1 / 4 = 0
  EXPECT_EQ(px(3, 1), (std::vector<uint8_t>{13, 14, 15, 16}));
  EXPECT_EQ(call_int("setBitmapBump", ints({d, 0, 3})), 0);
  EXPECT_EQ(px(0, 1), (std::vector<uint8_t>{40, 40, 40, 255}));
  EXPECT_EQ(px(2, 0), (std::vector<uint8_t>{200, 200, 200, 255}));
  EXPECT_EQ(call_int("setBitmapTexture", ints({d, 0, 4})), 0);  // no pixels: the picture stays
  EXPECT_EQ(px(2, 0), (std::vector<uint8_t>{200, 200, 200, 255}));
  EXPECT_EQ(call_int("setBitmapBump", ints({d, 1, 3})), -1) << "item 1 is no bitmap";
  windowing_host.slot_pixels = nullptr;
  EXPECT_EQ(call_int("setBitmapTexture", ints({d, 0, 3})), 0);
  EXPECT_EQ(px(2, 0), (std::vector<uint8_t>{200, 200, 200, 255}));

  const std::string textures = testing::TempDir() + "gui_textures", package = testing::TempDir() + "gui_package";
  for (const std::string& dir : {textures, package}) std::system(("mkdir -p " + dir).c_str());
  qor::str_copy(current_path_textures, textures.c_str());
  windowing_host.scene_folder = package.c_str();
  auto* f = static_cast<bwFileCtrl*>(windowing_dialogs[d]->content->children[1]);
  call_int("setDirectoryTextures", ints({d, 1}));
  EXPECT_STREQ(f->directory, textures.c_str());
  call_int("setDirectoryQOR", ints({d, 1}));
  EXPECT_STREQ(f->directory, package.c_str());
  windowing_host.scene_folder = nullptr;
  call_int("setDirectoryQOR", ints({d, 1}));
  EXPECT_STREQ(f->directory, "");
  EXPECT_EQ(call_int("setDirectoryTextures", ints({d, 0})), -1) << "item 0 is no file control";
  current_path_textures[0] = 0;
}

TEST_F(GuiBuiltins, CopiesIntoScriptTextsAreCutAtTheirCapacity) {
  char title[] = "T";
  const int d = call_int("newDialog", with_text(ints({0, 0, 0, 200, 100}), 0, title));
  call_int("newListBox", ints({d, 8, 0, 0, 0, 100, 80}));
  std::string row(300, 'r');
  call_int("setListItem", with_text(ints({d, 0, 0}), 2, row.data()));
  char small[16];
  memset(small, 'x', sizeof small);
  std::vector<Variable> args = with_text(ints({d, 0, 0, 0}), 3, small);
  args[3].length = sizeof small;
  ScriptFaultReset();
  EXPECT_EQ(call_int("getListItem", args), 0);
  EXPECT_EQ(strlen(small), sizeof small - 1);
  EXPECT_TRUE(ScriptFaultPending()) << "the cut is recorded as a fault";
  ScriptFaultReset();
  EXPECT_EQ(call_int("getListItem", with_text(ints({d, 0, 5, 0}), 3, small)), -1) << "no row 5";
  auto* l = static_cast<bwListBox*>(windowing_dialogs[d]->content->children[0]);
  char one[] = "x";
  while (l->rowCount < GUI_ROWS) l->AddRow(one);
  EXPECT_EQ(call_int("setListItem", with_text(ints({d, 0, 0}), 2, one)), -1) << "row 16,385";
  char longer[GUI_TEXT + 100];
  memset(longer, 'L', sizeof longer - 1);
  longer[sizeof longer - 1] = 0;
  call_int("newTextCtrl", with_text(ints({d, 3, 0, 0, 0, 0, 50, 20}), 2, title));
  call_int("setTextCtrlString", with_text(ints({d, 1, 0}), 2, longer));
  auto* t = static_cast<bwTextCtrl*>(windowing_dialogs[d]->content->children[1]);
  EXPECT_EQ(strlen(t->editText), size_t(GUI_TEXT));
  call_int("addTextCtrlString", with_text(ints({d, 1, 0}), 2, longer));
  EXPECT_EQ(strlen(t->editText), size_t(GUI_TEXT));
  call_int("setLabel", with_text(ints({d, 1, 0}), 2, longer));
  EXPECT_EQ(strlen(t->text), size_t(GUI_TEXT - 1));
}

// Every row that copies into a script text, each from a source longer than
// a 16-byte text: the copy is cut there and the cut recorded as a fault.
TEST_F(GuiBuiltins, EveryCopyIntoAShortScriptTextIsCutAndRecorded) {
  const std::string long_name(100, 'n');
  const std::string bundle = std::string(QOR_BINARY_DIR) + "/gui_long_font_" + std::to_string(getpid());
  ASSERT_TRUE(qor_test::run("mkdir -p '" + bundle + "/Contents/Resources/Fonts' && touch '" + bundle +
                            "/Contents/Resources/Fonts/" + long_name + ".ttf'"));
  SetFontsBundle(bundle.c_str());
  ReadFontsFiles();
  ASSERT_EQ(nfontfiles, 1);
  char title[] = "T";
  const int d = call_int("newDialog", with_text(ints({0, 0, 0, 200, 100}), 0, title));
  char field[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  ASSERT_EQ(call_int("newTextCtrl", with_text(ints({d, 3, 0, 0, 0, 0, 50, 20}), 2, field)), 0);
  call_int("setTextCtrlString", with_text(ints({d, 0, 0}), 2, field));
  ASSERT_EQ(call_int("newFileCtrl", ints({d, 7, 1, 0, 0, 100, 80})), 1);
  auto* files = static_cast<bwFileCtrl*>(windowing_dialogs[d]->content->children[1]);
  qor::str_copy(files->directory, ("/tmp/" + long_name).c_str());
  qor::str_copy(files->chosenPath, ("/tmp/" + long_name + "/file").c_str());
  files->fileNames[0] = strdup(long_name.c_str());
  files->fileCount = 1;
  files->fileSelected[0] = 1;
  ASSERT_EQ(call_int("newListBox", ints({d, 8, 0, 0, 0, 100, 80})), 2);
  std::string row(40, 'r');
  call_int("setListItem", with_text(ints({d, 2, 0}), 2, row.data()));
  static_cast<bwListBox*>(windowing_dialogs[d]->content->children[2])->selection = 0;
  struct Case {
    const char* row;
    std::vector<int> numbers;  // the arguments before the text
    int text;                  // the text's place among the arguments
  } cases[] = {
      {"getTextCtrlString", {d, 0, 0}, 2},   {"getDirectory", {d, 1, 0}, 2},
      {"getFilename", {d, 1, 0}, 2},         {"getFileCtrlItem", {d, 1, 0, 0}, 3},
      {"getListItemSel", {d, 2, 0}, 2},      {"getListItem", {d, 2, 0, 0}, 3},
      {"readPathFontSelected", {FONT_ID_BASE, 0}, 1}, {"readNameFontSelected", {FONT_ID_BASE, 0}, 1},
  };
  for (const Case& c : cases) {
    char small[16];
    memset(small, 'x', sizeof small);
    std::vector<Variable> args = ints({});
    for (size_t i = 0; i < c.numbers.size(); i++) {
      args[i].type = VAR_INT;
      args[i].value_int = c.numbers[i];
    }
    args = with_text(args, c.text, small);
    args[size_t(c.text)].length = sizeof small;
    ScriptFaultReset();
    EXPECT_EQ(call_int(c.row, args), 0) << c.row;
    EXPECT_EQ(strlen(small), sizeof small - 1) << c.row;
    EXPECT_TRUE(ScriptFaultPending()) << c.row << ": the cut is recorded";
    ScriptFaultReset();
  }
  SetFontsBundle(gui_bundle().c_str());
  ReadFontsFiles();
  qor_test::run("rm -rf '" + bundle + "'");
}

class GuiInputRows : public GuiBuiltins {
 protected:
  int32_t scans[GUI_KEYS] = {};
  int32_t layout = 0;
  void SetUp() override {
    GuiBuiltins::SetUp();
    if (IsSkipped()) return;
    input_host.scans = scans;
    input_host.layout = &layout;
  }
  void TearDown() override {
    input_host = InputHost{};
    GuiBuiltins::TearDown();
  }
  void typed(int code) {
    snap.keyDown = 1;
    snap.lastKeyDown = code;
  }
};

TEST_F(GuiInputRows, TypedKeysAsNumbersAndEditableCharacters) {
  typed('a');
  EXPECT_EQ(call_int("number"), 49);
  EXPECT_EQ(snap.keyDown, 0);
  EXPECT_EQ(call_int("number"), -1);
  typed('-');
  EXPECT_EQ(call_int("alphaNum"), -1);
  EXPECT_EQ(snap.keyDown, 0) << "cleared even for a refused key";
  typed('Q');
  EXPECT_EQ(call_int("alphaNum"), 'Q');
  const struct {
    int code, want;
  } edits[] = {{0xE9, -56}, {0xE0, 0}, {'"', 34}, {'~', 0}, {0xC0, -63}, {256 + 'a', 256 + 'a'}, {0xA9, 0xA9}};
  for (const auto& e : edits) {
    snap.lastKeyDown = e.code;
    EXPECT_EQ(call_int("isKeyEdit"), e.want) << e.code;
  }
}

TEST_F(GuiInputRows, PadConstantsTestTheirKeysAndUnPadConsumesThem) {
  snap.keys[332] = 1;
  EXPECT_EQ(call_int("pad", ints({22})), 1) << "LCTRL answers for 332";
  snap.keys[332] = 0;
  snap.keys[338] = 1;
  EXPECT_EQ(call_int("pad", ints({22})), 1) << "and for 338";
  snap.keys[332] = 1;
  snap.keyDown = 1;
  call_int("unPad", ints({22}));
  EXPECT_EQ(snap.keys[332] + snap.keys[338], 0);
  EXPECT_EQ(snap.keyDown, 0);
  snap.keys[301] = 1;
  EXPECT_EQ(call_int("pad", ints({29})), 1) << "PAGEUP tests the Page Down key";
  EXPECT_EQ(call_int("pad", ints({30})), 0);
  EXPECT_EQ(call_int("pad", ints({34})), 0);
  // unPad(UP): the layout letter and the arrow; KeyDown only with the arrow held.
  scans[int('w')] = 1;
  snap.keyDown = 1;
  call_int("unPad", ints({2}));
  EXPECT_EQ(scans[int('w')], 0);
  EXPECT_EQ(snap.keyDown, 1);
  snap.keys[256] = 1;
  call_int("unPad", ints({2}));
  EXPECT_EQ(snap.keys[256], 0);
  EXPECT_EQ(snap.keyDown, 0);
}

TEST_F(GuiInputRows, GamerPadFollowsTheLayoutLetters) {
  const struct {
    int layout;
    char left;
  } cases[] = {{0, 'a'}, {1, 'a'}, {2, 'q'}};
  for (const auto& c : cases) {
    layout = c.layout;
    memset(scans, 0, sizeof scans);
    scans[uint8_t(c.left)] = 1;
    EXPECT_EQ(call_int("gamerPad", ints({0})), 1) << c.layout;
    EXPECT_EQ(call_int("gamerPad", ints({1})), 0) << c.layout;
  }
  snap.keys[258] = 1;
  memset(scans, 0, sizeof scans);
  EXPECT_EQ(call_int("gamerPad", ints({0})), 0) << "the arrow keys do not count";
}

TEST_F(GuiInputRows, MouseWheelAndTheOnScreenKeyboard) {
  snap.wheel = -1;
  EXPECT_EQ(call_int("mouseButton", ints({-1})), call_int("mouseWheel"));
  snap.buttons[1] = 1;
  EXPECT_EQ(call_int("mouseButton", ints({1})), 1);
  call_int("mouseOff", ints({1}));
  EXPECT_EQ(snap.buttons[1], 0);
  EXPECT_EQ(call_int("mouseButton", ints({7})), 0);
  EXPECT_EQ(call_int("keyboardGet", ints({600})), 0);
  call_int("keyboardSet", ints({65, 1}));
  EXPECT_EQ(call_int("keyState", ints({65})), 1);
  call_int("freeKeyboard");
  EXPECT_EQ(snap.keys[65], 0);
  call_int("doVirtualKeyboard", ints({1}));
  EXPECT_EQ(GI.keyboardShown, 0) << "nothing until the keyboard is enabled";
  call_int("toggleVirtualKeyboard", ints({1}));
  call_int("doVirtualKeyboard", ints({1}));
  EXPECT_EQ(GI.keyboardShown, 1);
  EXPECT_EQ(GI.keyboardRequested, 1);
  call_int("doVirtualKeyboard", ints({0}));
  EXPECT_FLOAT_EQ(GI.keyboardSlideSpeed, -0.05f);
}

}  // namespace

namespace {

// A compiled script builds a dialog in OPEN and draws it from LOOP; a click
// on its button runs the handler bound with setEvent, which reads the id as
// MESSAGE_ID.
class GuiScripts : public GuiBuiltins {};

TEST_F(GuiScripts, ButtonBoundWithSetEventRunsItsHandlerFromLoop) {
  ScriptProgram s;
  const bool ok = ScriptCompile(
      "int clicks;\nint seen;\nint dlg;\n"
      "int onOk()\n{\nclicks = clicks + 1;\nseen = MESSAGE_ID;\n}\n"
      "int OPEN()\n{\ndlg = newDialog(\"Hello\", 10, 40, 150, 60);\n"
      "newButton(dlg, 5, \"OK\", 4, 4, 60, 16);\nsetEvent(dlg, 5, \"onOk\");\n}\n"
      "int LOOP()\n{\ndrawAndManageWindowing();\n}\nint CLOSE()\n{\n}\n",
      &s);
  for (auto& d : s.diagnostics) ADD_FAILURE() << d;
  ASSERT_TRUE(ok);
  ScriptStart(&s);
  ScriptRunOpen(&s);
  ASSERT_NE(WindowingDialog(0), nullptr);
  auto global = [&](const char* name) {
    const int i = s.program->QuelleVariableGlobale(name);
    return i >= 0 ? s.program->globals[i].value_int : -999;
  };
  auto frame = [&] {
    begin();
    ScriptRunLoop(&s);
    end();
  };
  move(10 + 20, 40 + int(GI.fontH() * GI.lineScale) + 4 + 8);
  frame();
  EXPECT_EQ(global("clicks"), 0);
  press(10 + 20, 40 + int(GI.fontH() * GI.lineScale) + 4 + 8);
  frame();
  EXPECT_EQ(global("clicks"), 1);
  EXPECT_EQ(global("seen"), 5);
  frame();
  EXPECT_EQ(global("clicks"), 1) << "the press was consumed";
  FREE_WINDOWING();
  ScriptRelease(&s);
}

// drawSingleDialog dispatches whatever the dialog reports: a binding for
// id -1 runs in every call in which no control reported.
TEST_F(GuiScripts, DrawSingleDialogRunsTheMinusOneBindingWhenNothingReports) {
  ScriptProgram s;
  const bool ok = ScriptCompile(
      "int idle;\nint clicks;\nint dlg;\n"
      "int onIdle()\n{\nidle = idle + 1;\n}\nint onOk()\n{\nclicks = clicks + 1;\n}\n"
      "int OPEN()\n{\ndlg = newDialog(\"One\", 10, 40, 150, 60);\n"
      "newButton(dlg, 5, \"OK\", 4, 4, 60, 16);\nsetEvent(dlg, -1, \"onIdle\");\nsetEvent(dlg, 5, \"onOk\");\n}\n"
      "int LOOP()\n{\ndrawSingleDialog(dlg, 1);\ndrawSingleDialog(7, 1);\n}\nint CLOSE()\n{\n}\n",
      &s);
  for (auto& d : s.diagnostics) ADD_FAILURE() << d;
  ASSERT_TRUE(ok);
  ScriptStart(&s);
  ScriptRunOpen(&s);
  auto global = [&](const char* name) {
    const int i = s.program->QuelleVariableGlobale(name);
    return i >= 0 ? s.program->globals[i].value_int : -999;
  };
  const int bx = 10 + 20, by = 40 + int(GI.fontH() * GI.lineScale) + 4 + 8;
  move(bx, by);
  for (int i = 0; i < 2; i++) {
    begin();
    ScriptRunLoop(&s);
    end();
  }
  EXPECT_EQ(global("idle"), 2);
  press(bx, by);
  begin();
  ScriptRunLoop(&s);
  end();
  EXPECT_EQ(global("clicks"), 1);
  EXPECT_EQ(global("idle"), 2) << "the button reported in that call";
  FREE_WINDOWING();
  ScriptRelease(&s);
}

}  // namespace

namespace {

// menuBarAppendSubMenu's three arguments arrive from a compiled call.
TEST_F(GuiScripts, MenuBarAppendSubMenuTakesItsThreeArguments) {
  ScriptProgram s;
  const bool ok = ScriptCompile(
      "int bar;\nint menu;\nint OPEN()\n{\nbar = newMenuBar();\nmenu = newMenu();\n"
      "menuAppend(menu, 3, \"Open\", 1);\nmenuBarAppendSubMenu(bar, menu, \"File\");\n}\n"
      "int LOOP()\n{\n}\nint CLOSE()\n{\n}\n",
      &s);
  for (auto& d : s.diagnostics) ADD_FAILURE() << d;
  ASSERT_TRUE(ok);
  ScriptStart(&s);
  ScriptRunOpen(&s);
  bwMenu* bar = WindowingMenuBar(0);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->count, 1);
  EXPECT_STREQ(bar->items[0].text, "File");
  EXPECT_EQ(bar->items[0].subMenu, WindowingMenu(0));
  FREE_WINDOWING();
  ScriptRelease(&s);
}

}  // namespace
