// The windowing layer with real script functions bound to its events
// (programs prepared by the compile driver), driven by injected input.
#include <unistd.h>

#include "gui_fixture.h"
#include "tests/script/prepare_fixture.h"
#include "script/runtime/script_globals.h"
#include "ui/gui_windowing.h"
#include "ui/script_calls.h"

namespace {

int32_t runs = 0;
std::vector<int32_t> seen;  // EVENT_ID at each run

int32_t count_run(Variable*, ...) {
  runs++;
  seen.push_back(EVENT_ID);
  return 0;
}
int32_t free_dialog(Variable* v, ...) {
  WindowingFreeDialog(v[0].value_int);
  return 0;
}
int32_t message_box_events(Variable*, ...) { return MessageBoxHandlingEvents(); }

TranslationVars ROWS[] = {
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_BUILTIN, "int countRun()", nullptr, nullptr, count_run, nullptr, nullptr},
    {TR_BUILTIN, "int freeDialog(int n)", nullptr, nullptr, free_dialog, nullptr, nullptr},
    {TR_BUILTIN, "int MessageBoxHandlingEvents()", nullptr, nullptr, message_box_events, nullptr, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char* kScript =
    "int onEvent()\n{\ncountRun();\n}\n"
    "int onFree()\n{\nfreeDialog(3);\n}\n"
    "int OPEN()\n{\n}\n";

class GuiWindowing : public GuiTest {
 protected:
  std::unique_ptr<prep_test::Prepared> p;
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    p = std::make_unique<prep_test::Prepared>(std::string(kScript) + prep_test::MAINS, ROWS);
    ASSERT_TRUE(p->messages.empty()) << p->all();
    function_in_execution = p->fn("OPEN");
    INIT_WINDOWING();
    runs = 0;
    seen.clear();
  }
  void TearDown() override {
    FREE_WINDOWING();
    function_in_execution = nullptr;
    p.reset();
    GuiTest::TearDown();
  }
  int dialog(int slot, int x, int y) {
    auto* d = new bwDialog(x, y, 100, 50, "d");
    windowing_dialogs[slot] = d;
    auto* b = new DialogItem;
    b->Attach(d->content, 5, "b", {4, 4}, {60, 16}, GUI_BUTTON);
    return slot;
  }
  void click_button(int slot, int mode = 0) {
    const bwDialog* d = windowing_dialogs[slot];
    press(d->position.x + 20, int(float(d->position.y) + GI.fontH() * GI.lineScale) + 4 + 8);
    begin();
    PROCESS_WINDOWING(mode);
    end();
  }
};

TEST_F(GuiWindowing, OnlyTheHighestSlotIsActiveAndBindingsRunInOrder) {
  dialog(7, 130, 40);
  dialog(3, 10, 40);  // created last, into a lower slot
  ASSERT_EQ(WindowingBind(events, 3, 5, "onEvent"), 1);
  ASSERT_EQ(WindowingBind(events, 7, 5, "onEvent"), 1);
  ASSERT_EQ(WindowingBind(events, 7, 5, "onEvent"), 1);
  EXPECT_EQ(WindowingBind(events, 7, 5, "noSuchFunction"), 0);
  click_button(3);
  EXPECT_EQ(runs, 0) << "dialog 3 is idle";
  click_button(7);
  EXPECT_EQ(runs, 2) << "both bindings of (7, 5) run";
  EXPECT_EQ(seen, (std::vector<int32_t>{5, 5}));
  EXPECT_EQ(snap.buttons[0], 0);
}

// The core reaches the scripts only through the table the GUI built-ins
// fill: without a lookup no name binds, and without a runner a bound
// function does not run (the click is still taken).
TEST_F(GuiWindowing, WithoutTheScriptCallsNothingBindsOrRuns) {
  dialog(7, 130, 40);
  const GuiScriptCalls kept = gui_script_calls;
  gui_script_calls.user_function = nullptr;
  EXPECT_EQ(WindowingBind(events, 7, 5, "onEvent"), 0);
  gui_script_calls = kept;
  ASSERT_EQ(WindowingBind(events, 7, 5, "onEvent"), 1);
  gui_script_calls.run = nullptr;
  click_button(7);
  gui_script_calls = kept;
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(snap.buttons[0], 0);
  click_button(7);
  EXPECT_EQ(runs, 1);
}

TEST_F(GuiWindowing, DrawOnlyPassConsumesButRunsNothing) {
  dialog(0, 10, 40);
  WindowingBind(events, 0, 5, "onEvent");
  click_button(0, 1);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(snap.buttons[0], 0) << "the click is still taken";
}

TEST_F(GuiWindowing, AHandlerFreeingItsDialogEndsItsRecords) {
  dialog(3, 10, 40);
  WindowingBind(events, 3, 5, "onFree");
  WindowingBind(events, 3, 5, "onEvent");
  click_button(3);
  EXPECT_EQ(windowing_dialogs[3], nullptr);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(events.count, 0);
}

TEST_F(GuiWindowing, FullEventTableRefuses) {
  for (int i = 0; i < WINDOWING_EVENTS; i++) ASSERT_EQ(WindowingBind(events, 0, i, "onEvent"), 1);
  EXPECT_EQ(WindowingBind(events, 0, 1, "onEvent"), 0);
  EXPECT_EQ(events.count, WINDOWING_EVENTS);
}

TEST_F(GuiWindowing, ToolbarRunsTheToolbarFunctionOnly) {
  toolbar.stripTexture = TEXTURE_WHITE;
  toolbar.AddTool(4, 0, 0, 0, 1, 1);
  eventstoolbar.Append(WINDOWING_TOOLBAR_OWNER, 4, nullptr);
  auto click_tool = [&] {
    GI.clickCooldown = 0;
    press(20, int(GI.fontH()) * 0 + 10);
    begin();
    PROCESS_WINDOWING();
    end();
  };
  click_tool();
  EXPECT_EQ(runs, 0) << "no toolbar function set";
  ASSERT_EQ(WindowingBindToolbar("onEvent"), 1);
  click_tool();
  EXPECT_EQ(runs, 1);
  FREE_WINDOWING();
  EXPECT_EQ(toolbar.toolCount, 0) << "tools do not come back after a restart";
  EXPECT_EQ(toolbar.stripTexture, -1);
}

TEST_F(GuiWindowing, The51stBitmapGetsTexture1070) {
  for (int i = 0; i < BITMAP_VIEWER_COUNT; i++) EXPECT_EQ(GETBITMAPTEXTURE(), BITMAP_VIEWER_FIRST + i);
  EXPECT_EQ(GETBITMAPTEXTURE(), BITMAP_VIEWER_FALLBACK);
  EXPECT_EQ(GETBITMAPTEXTURE(), BITMAP_VIEWER_FALLBACK);
  INIT_WINDOWING();
  EXPECT_EQ(GETBITMAPTEXTURE(), BITMAP_VIEWER_FIRST);
}

TEST_F(GuiWindowing, FreeingAMenuForgetsTheSlotsOfItsSubmenus) {
  const int bar = GET_NEWMENUBAR();
  windowing_menubars[bar] = new bwMenu;
  windowing_menubars[bar]->isBar = 1;
  const int sub = GET_NEWMENU();
  windowing_menus[sub] = new bwMenu;
  windowing_menubars[bar]->Append("File", 1, windowing_menus[sub]);
  const int loose = GET_NEWMENU();
  windowing_menus[loose] = new bwMenu;  // under no bar: FREE_WINDOWING releases it
  EXPECT_EQ(loose, sub + 1);
  WindowingFreeMenu(bar, true);
  EXPECT_EQ(WindowingMenu(sub), nullptr);
  EXPECT_NE(WindowingMenu(loose), nullptr);
  EXPECT_EQ(WindowingMenuBar(-1), nullptr);
  EXPECT_EQ(WindowingDialog(512), nullptr);
}

TEST_F(GuiWindowing, MessageBoxOkFreesItThroughItsHandler) {
  const std::string wide(60, 'W');
  const int slot = WindowingMessageBox("Note", wide.c_str());
  ASSERT_GE(slot, 0);
  EXPECT_EQ(DLG_MESSAGEBOX, slot);
  bwDialog* d = windowing_dialogs[slot];
  const int fh = int(GI.fontH() * GI.lineScale);
  const int w = int(GI.guiFont.LenString(wide.c_str()) * 0.9f * GI.lineScale);
  ASSERT_LT(GI.screenWidth / 2, w);
  EXPECT_EQ(d->content->children[0]->savedSize.h, 2 * fh) << "a text wider than half the screen takes two lines";
  DialogItem* ok = d->content->children[1];
  EXPECT_EQ(ok->id, MESSAGEBOX_OK_ID);
  press(d->position.x + ok->position.x + 5, int(float(d->position.y) + GI.fontH() * d->dialogScale * GI.lineScale) +
                                                ok->position.y + 5);
  begin();
  PROCESS_WINDOWING();
  end();
  EXPECT_EQ(windowing_dialogs[slot], nullptr);
  EXPECT_EQ(DLG_MESSAGEBOX, -1);
  function_in_execution = nullptr;
  EXPECT_EQ(WindowingMessageBox("t", "m"), -1) << "no running program to bind in";
}

TEST_F(GuiWindowing, SeventeenFontsGoIntoSixLetterGroups) {
  const std::string bundle = std::string(QOR_BINARY_DIR) + "/gui_fonts_" + std::to_string(getpid());
  const std::string folder = bundle + "/Contents/Resources/Fonts";
  std::string names;
  for (const char* n : {"Arial.ttf", "bold.ttf", "Courier.ttf", "Dante.ttf", "gill.ttf", "Helv.ttf", "mono.ttf",
                        "Nova.ttf", "pala.ttf", "Quad.ttf", "times.ttf", "Univ.ttf", "zapf.ttf", "Verd.ttf",
                        "Hobo.ttf", "Edge.ttf", "9lives.ttf", "notafont.otf"})
    names += " '" + folder + "/" + n + "'";
  ASSERT_TRUE(qor_test::run("mkdir -p '" + folder + "' && touch" + names));
  SetFontsBundle(bundle.c_str());
  const int menu = GET_NEWMENU();
  windowing_menus[menu] = new bwMenu;
  EXPECT_EQ(WindowingFontsMenu(menu, 2, "onEvent"), 17);
  bwMenu* fonts = windowing_menus[menu]->items[0].subMenu;
  ASSERT_NE(fonts, nullptr);
  EXPECT_STREQ(windowing_menus[menu]->items[0].text, "Fonts");
  ASSERT_EQ(fonts->count, 6);
  EXPECT_STREQ(fonts->items[0].text, "A to C          ");
  int grouped = 0;
  for (int g = 0; g < 6; g++) grouped += fonts->items[g].subMenu->count;
  EXPECT_EQ(grouped, 16) << "the font starting with a digit is in no group";
  EXPECT_EQ(eventsmenusctxt.count, 17);
  SetFontsBundle(gui_bundle().c_str());
  qor_test::run("rm -rf '" + bundle + "'");
}

TEST_F(GuiWindowing, ModuleContextMenuIsFlattened) {
  bwMenu m;
  auto* sub = new bwMenu;
  sub->Append("Inner", 9);
  m.Append("Open", 3);
  m.Append("Greyed", 4, nullptr, false);
  m.Append("More", -1, sub);
  EXPECT_EQ(DrawNewContextMenu(&m), 6);
  const int ids[] = {20003, 15000, 20001, 20009, 20002, 20003};
  const int kinds[] = {0, 0, 0, 0, 1, 2};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(ContextMenuTmpItems[i].id, ids[i]) << i;
    EXPECT_EQ(ContextMenuTmpItems[i].kind, kinds[i]) << i;
  }
  EXPECT_EQ(ContextMenuTmpItems[1].grayed, 1);
  EXPECT_EQ(ContextMenuTmpItems[2].opensSubmenu, 1);
}

}  // namespace
