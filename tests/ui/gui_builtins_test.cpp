// The GUI built-ins through the registry rows they are bound to, as a
// compiled script calls them.
#include "gui_fixture.h"
#include "tests/script/runtime/runtime_test_util.h"
#include "ui/gui_builtins.h"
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
    ASSERT_EQ(bound, 59);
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
  GI.windowTexture = GUI_WHITE_TEXTURE;
  const int m = call_int("newMenu");
  snap.buttons[0] = snap.buttons[1] = 1;
  EXPECT_EQ(call_int("isActivatedContextMenu"), 1);
  call_int("refreshContextual", ints({m}));
  EXPECT_EQ(CONTEXTUAL, m);
  EXPECT_EQ(snap.buttons[1], 0);
  EXPECT_EQ(call_int("isContextMenuDrawn"), 1);
  EXPECT_EQ(call_int("MessageBoxActive"), 0);
}

}  // namespace
