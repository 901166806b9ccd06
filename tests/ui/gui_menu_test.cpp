// Menus and the toolbar driven by injected input snapshots.
#include <string>

#include "gui_fixture.h"

namespace {

using GuiMenu = GuiTest;

int row_height() { return int(4 + GI.fontH() * GI.textScale); }

bwMenu* column(int items, int firstDisabled = -1) {
  auto* m = new bwMenu;
  for (int i = 0; i < items; i++) m->Append(("item " + std::to_string(i)).c_str(), 100 + i, nullptr, i != firstDisabled);
  m->open = 1;
  return m;
}

void frame(int x, int y, bwMenu* m) {
  SurfaceTest_begin();
  GI.DrawMenu(x, y, m);
  SurfaceTest_end();
}

TEST_F(GuiMenu, WidthIsTheWidestTextPlus20AndAtLeastAnEighthOfTheScreen) {
  bwMenu m;
  m.Append("", 1);
  EXPECT_EQ(GI.WidthMenu(&m), GI.screenWidth / 8);
  m.Append("a much longer entry", 2);
  const int w = int(GuiTextWidth(GI, "a much longer entry", 1) + 20);
  EXPECT_EQ(GI.WidthMenu(&m), std::max(w, GI.screenWidth / 8));
}

TEST_F(GuiMenu, TallColumnPagesWithTheWheelAndTheMoreRow) {
  std::unique_ptr<bwMenu> m(column(40));
  const int visible = int(float(GI.screenHeight - 8) / (GI.fontH() + 4));
  move(20, 20);
  frame(0, 0, m.get());
  EXPECT_EQ(m->items[0].y, 8);  // moved up to the screen, then down to 8
  EXPECT_EQ(m->items[visible - 2].y, 8 + (visible - 2) * row_height());
  EXPECT_EQ(m->items[visible - 1].bottom, 0) << "the last row is the more row";
  for (int i = 0; i < 60; i++) {
    snap.wheel = 1;
    frame(0, 0, m.get());
    EXPECT_EQ(snap.wheel, 0);
  }
  // Once paged down the back row takes a row: the last items all show.
  EXPECT_EQ(m->scroll, 40 - (visible - 1));
  snap.wheel = -1;
  frame(0, 0, m.get());
  EXPECT_EQ(m->scroll, 40 - visible);
  // A press on the more row steps one item.
  m->scroll = 0;
  const int moreTop = 8 + (visible - 1) * row_height();
  press(20, moreTop + 3);
  frame(0, 0, m.get());
  EXPECT_EQ(m->scroll, 1);
  EXPECT_EQ(snap.buttons[0], 0);
}

TEST_F(GuiMenu, DisabledItemStillReportsItsIdAndDrawsGreyedPadding) {
  std::unique_ptr<bwMenu> m(column(3, 1));
  press(20, 10 + row_height() + 3);
  frame(10, 10, m.get());
  EXPECT_EQ(GI.actionId, 101);
  EXPECT_EQ(snap.buttons[0], 0);
  char* padded = GI.ssGray("", 120);
  EXPECT_GT(strlen(padded), 3u);
  EXPECT_EQ(std::string(padded), std::string(strlen(padded), '_'));
  const std::string huge(3000, 'w');
  EXPECT_EQ(strlen(GI.ssGray(huge.c_str(), 1 << 30)), sizeof GI.paddedText - 1);
}

TEST_F(GuiMenu, BarHitAreasAreEightPixelsWiderPerTitle) {
  bwMenu bar;
  bar.isBar = 1;
  bar.Append("File", 1);
  bar.Append("Edit", 2);
  bar.Append("View", 3);
  move(1, 1);
  frame(0, 0, &bar);
  const int drawn3 = bar.items[2].x;
  const int hit3 = int(GuiTextWidth(GI, "File", 1) + 16) + int(GuiTextWidth(GI, "Edit", 1) + 16);
  EXPECT_EQ(hit3 - drawn3, 16);
  press(drawn3 + 2, 3);
  frame(0, 0, &bar);
  EXPECT_EQ(GI.actionId, 2);
  GI.actionId = -1;
  press(hit3 + 2, 3);
  frame(0, 0, &bar);
  EXPECT_EQ(GI.actionId, 3);
}

TEST_F(GuiMenu, BarTitleClickTogglesItsDropDown) {
  bwMenu bar;
  bar.isBar = 1;
  bwMenu* sub = column(2);
  sub->open = 0;
  bar.Append("File", 1, sub);
  press(4, 3);
  frame(0, 0, &bar);
  EXPECT_EQ(sub->open, 1);
  EXPECT_EQ(sub->items[0].y, int(GI.fontH()));
  press(4, 3);
  frame(0, 0, &bar);
  EXPECT_EQ(sub->open, 0);
}

TEST_F(GuiMenu, ColumnAtTheRightEdgeShiftsAndItsSubmenusOpenLeft) {
  std::unique_ptr<bwMenu> m(column(2));
  bwMenu* sub = column(2);
  bwMenu* subsub = column(1);
  sub->items[0].subMenu = subsub;
  m->items[1].subMenu = sub;
  move(0, 127);
  frame(250, 10, m.get());
  const int w = GI.WidthMenu(m.get());
  EXPECT_EQ(m->items[0].x, GI.screenWidth - w);
  EXPECT_EQ(sub->opensLeft, 1);
  EXPECT_EQ(sub->items[0].x, GI.screenWidth - w - GI.WidthMenu(sub));
  EXPECT_EQ(subsub->opensLeft, 1);
  EXPECT_EQ(subsub->items[0].x, sub->items[0].x - GI.WidthMenu(subsub));
}

TEST_F(GuiMenu, ContextMenuNearTheRightEdgeOpensLeft) {
  std::unique_ptr<bwMenu> m(column(2));
  move(250, 10);
  GI.InitMenuContextual(m.get());
  EXPECT_EQ(m->opensLeft, 1);
  EXPECT_EQ(GI.contextMenuX, GI.screenWidth - GI.WidthMenu(m.get()));
  EXPECT_EQ(GI.contextMenuY, 10);
  EXPECT_EQ(m->open, 1);
  EXPECT_EQ(m->scroll, 0);
}

TEST_F(GuiMenu, ToggleToolClickedTwiceReportsTwiceAndEndsOff) {
  bwToolbar bar;
  bar.stripTexture = TEXTURE_WHITE;
  bwTool* push = bar.AddTool(7, 0, 0, 0, 1, 1);
  bwTool* toggle = bar.AddTool(8, 1, 0, 0, 1, 1);
  GI.menuBarShown = 0;
  // Tool pictures of size d = 20 k with k = 256 / (30 x 2) = 4: tools at 0 and 120.
  for (int i = 0; i < 2; i++) {
    press(130, 10);
    SurfaceTest_begin();
    EXPECT_EQ(GI.DrawToolbar(&bar, 1), 8);
    SurfaceTest_end();
    EXPECT_EQ(toggle->toggleState, i == 0 ? 1 : 0);
  }
  press(10, 10);
  SurfaceTest_begin();
  EXPECT_EQ(GI.DrawToolbar(&bar, 1), 7);
  SurfaceTest_end();
  EXPECT_FLOAT_EQ(push->press, 1);
  release();
  SurfaceTest_begin();
  EXPECT_EQ(GI.DrawToolbar(&bar, 1), -1);
  SurfaceTest_end();
  EXPECT_NEAR(push->press, 0.9f, 1e-6f);
  bwToolbar empty;
  SurfaceTest_begin();
  EXPECT_EQ(GI.DrawToolbar(&empty, 1), -1);
  SurfaceTest_end();
}

}  // namespace
