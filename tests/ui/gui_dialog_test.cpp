// Dialogs and their controls driven by injected input snapshots, with the
// few frames whose pixels show what a state cannot.
#include "foundation/textbuf.h"
#include "gui_fixture.h"

namespace {

class GuiDialog : public GuiTest {
 protected:
  std::unique_ptr<bwDialog> d;
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    d = std::make_unique<bwDialog>(20, 30, 150, 60, "Title");
  }
  template <class T>
  T* add(int kind, int id, int x, int y, int w, int h, const char* text = "") {
    T* c = new T;
    c->Attach(d->content, id, text, {x, y}, {w, h}, kind);
    return c;
  }
  int pass() {
    begin();
    const int r = GI.DrawDialog(d.get());
    last = end();
    return r;
  }
  // Top of the dialog's content on screen.
  int content_top() const { return int(float(d->position.y) + GI.fontH() * d->dialogScale * GI.lineScale); }
  Frame last;
};

TEST_F(GuiDialog, DragAgainstTheRightEdgeStopsOnePixelShort) {
  press(40, 35);
  pass();
  EXPECT_EQ(GI.draggingDialog, 1);
  press(400, 35);
  pass();
  EXPECT_EQ(d->position.x, GI.screenWidth - 150 - 1);
  EXPECT_EQ(d->position.y, 30);
  press(400, -100);
  pass();
  EXPECT_EQ(d->position.y, 24 * GI.menuBarShown);
  release();
  pass();
  EXPECT_EQ(GI.draggingDialog, 0);
}

TEST_F(GuiDialog, PressBelowTheTwentyFourPixelStripStartsNoDrag) {
  d->dialogScale = 3;
  ASSERT_GT(GI.fontH() * 3, 30.0f);
  press(40, 30 + 30);
  pass();
  EXPECT_EQ(GI.draggingDialog, 0);
  press(90, 70);
  pass();
  EXPECT_EQ(d->position.x, 20);
}

TEST_F(GuiDialog, DoubleClickInTheTitleStripCentresAndMakesItHome) {
  press(40, 35);
  pass();
  release();
  pass();
  press(40, 35);
  pass();
  EXPECT_EQ(GI.doubleClick, 1);
  const int cx = (GI.screenWidth - 150) / 2, cy = (GI.screenHeight - 60) / 2;
  EXPECT_EQ(d->position.x, cx);
  EXPECT_EQ(d->position.y, cy);
  EXPECT_EQ(d->homePosition.x, cx);
  EXPECT_EQ(d->homePosition.y, cy);
}

TEST_F(GuiDialog, FocusedCheckBoxFlipsOnAPressNothingElseTook) {
  DialogItem* check = add<DialogItem>(GUI_CHECK, 5, 4, 4, 60, 18, "check");
  d->focusIndex = 0;
  press(250, 120);
  EXPECT_EQ(pass(), 5);
  EXPECT_EQ(check->value, 1);
  EXPECT_EQ(snap.buttons[0], 0);
  // A direct press on the box flips it too, once per press.
  GI.clickCooldown = 0;
  d->focusIndex = -1;
  press(20 + 4 + 9, content_top() + 4 + 9);
  EXPECT_EQ(pass(), 5);
  EXPECT_EQ(check->value, 0);
  EXPECT_EQ(pass(), -1);
  EXPECT_EQ(check->value, 0);
}

TEST_F(GuiDialog, FocusMovesWithTheArrowKeysOncePerCooldown) {
  for (int i = 0; i < 3; i++) add<DialogItem>(GUI_BUTTON, 10 + i, 4, 4 + 12 * i, 40, 10, "b");
  snap.keys[GUI_KEY_DOWN] = 1;
  pass();
  EXPECT_EQ(d->focusIndex, 0);
  EXPECT_EQ(snap.keys[GUI_KEY_DOWN], 0);
  snap.keys[GUI_KEY_DOWN] = 1;
  pass();
  EXPECT_EQ(d->focusIndex, 0) << "held within the cooldown";
  GI.clickCooldown = 0;
  for (int i = 0; i < 5; i++) {
    snap.keys[GUI_KEY_DOWN] = 1;
    GI.clickCooldown = 0;
    pass();
  }
  EXPECT_EQ(d->focusIndex, 2);
  snap.keys[GUI_KEY_UP] = 1;
  GI.clickCooldown = 0;
  pass();
  EXPECT_EQ(d->focusIndex, 1);
}

TEST_F(GuiDialog, ButtonReportsItsIdOnAPressInside) {
  add<DialogItem>(GUI_BUTTON, 42, 10, 10, 60, 20, "OK");
  move(20 + 30, content_top() + 20);
  EXPECT_EQ(pass(), -1);
  press(20 + 30, content_top() + 20);
  EXPECT_EQ(pass(), 42);
  EXPECT_EQ(snap.buttons[0], 0);
  GI.idle = 1;
  press(20 + 30, content_top() + 20);
  EXPECT_EQ(pass(), -1);
  EXPECT_EQ(snap.buttons[0], 1) << "an idle dialog takes no press";
}

TEST_F(GuiDialog, SliderClickSetsTheValueOfItsPositionAndAZeroRangeMovesNothing) {
  auto* s = add<bwSlider>(GUI_SLIDER, 3, 10, 10, 100, 12);
  s->minimum = 0;
  s->maximum = 9;
  const int sx = 20 + 10, sy = content_top() + 10;
  struct Case {
    int dx;
    int want;
  } cases[] = {{10, 1}, {1, 0}, {55, 5}, {99, 9}, {-3, 0}, {103, 9}};
  for (const Case& c : cases) {
    s->value = 4;
    press(sx + c.dx, sy + 6);
    EXPECT_EQ(pass(), c.dx > 0 && c.dx < 100 ? 3 : -1) << c.dx;
    EXPECT_EQ(s->value, c.want) << c.dx;
  }
  s->minimum = 5;
  s->maximum = 4;
  s->value = 7;
  press(sx + 10, sy + 6);
  pass();
  EXPECT_EQ(s->value, 7);
  s->size.w = 0;
  s->minimum = 0;
  s->maximum = 9;
  press(sx - 2, sy + 6);
  pass();
  EXPECT_EQ(s->value, 0);
}

TEST_F(GuiDialog, ListThumbFillsTheBarWhenAllRowsShow) {
  auto* l = add<bwListBox>(GUI_LISTBOX, 9, 4, 2, 120, 0);
  l->size.h = int(10 * GI.fontH());
  d->size.h = 200;
  for (int i = 0; i < 3; i++) l->AddRow("row");
  pass();
  const int bx = 20 + 4 + 120 - 8, top = content_top() + 2;
  const int a = last.at(bx, top + 4)[1];
  const int b = last.at(bx, std::min(top + l->size.h - 4, GI.screenHeight - 1))[1];
  EXPECT_NEAR(a, b, 2) << "one thumb from top to bottom";
  for (int i = 0; i < 60; i++) l->AddRow("row");
  pass();
  const int c = last.at(bx, std::min(top + l->size.h - 4, GI.screenHeight - 1))[1];
  EXPECT_GT(std::abs(a - c), 10) << "a short thumb leaves the bar's end";
}

TEST_F(GuiDialog, ListScrollBarOfAShortBoxWithManyRowsMovesNothing) {
  auto* l = add<bwListBox>(GUI_LISTBOX, 9, 4, 2, 120, 4);
  for (int i = 0; i < 500; i++) l->AddRow("row");
  l->firstRow = 7;
  press(20 + 4 + 120 - 4, content_top() + 2 + 2);
  pass();
  EXPECT_EQ(l->firstRow, 7);
  EXPECT_EQ(snap.buttons[0], 0);
}

TEST_F(GuiDialog, ListDoubleClickSelectsTheRow) {
  auto* l = add<bwListBox>(GUI_LISTBOX, 9, 4, 2, 120, int(3 * GI.fontH()));
  for (int i = 0; i < 5; i++) l->AddRow("row");
  const int rx = 20 + 4 + 40, ry = content_top() + 2 + int(GI.fontH() * 1.5f);
  press(rx, ry);
  pass();
  release();
  pass();
  press(rx, ry);
  EXPECT_EQ(pass(), 9);
  EXPECT_EQ(l->selection, 1);
  EXPECT_EQ(GI.doubleClick, 0);
}

TEST_F(GuiDialog, GaugeOfRangeZeroShowsAFullBar) {
  auto* g = add<bwGauge>(GUI_GAUGE, 1, 4, 4, 100, 16);
  const int right = 20 + 4 + 100 - 5, midY = content_top() + 4 + 8;
  pass();
  EXPECT_GT(last.at(right, midY)[1], 100) << "full green bar";
  g->range = 10;
  g->level = 5;
  pass();
  EXPECT_LT(last.at(right, midY)[1], 60) << "half bar";
  EXPECT_GT(last.at(20 + 4 + 10, midY)[1], 100);
}

TEST_F(GuiDialog, BitmapRebuildsItsTextureWhenChanged) {
  auto* b = add<bwBitmapButton>(GUI_BITMAP, 8, 10, 10, 40, 20);
  b->texture = 1800;
  b->image = new bwPicture;
  b->image->size = {2, 2};
  b->image->pixels = static_cast<uint8_t*>(malloc(16));
  for (int i = 0; i < 4; i++) memcpy(b->image->pixels + 4 * i, "\xff\x00\x00\xff", 4);
  b->changed = 1;
  pass();
  EXPECT_EQ(b->changed, 0);
  EXPECT_TRUE(Render.IsActiveTexture(1800));
  const int x = 20 + 10 + 20, y = content_top() + 10 + 10;
  EXPECT_GT(last.at(x, y)[0], 240);
  EXPECT_LT(last.at(x, y)[1], 10);
  for (int i = 0; i < 4; i++) memcpy(b->image->pixels + 4 * i, "\x00\x00\xff\xff", 4);
  pass();
  EXPECT_GT(last.at(x, y)[0], 240) << "unchanged: the old texture stays";
  GI.refreshBitmaps = 1;
  pass();
  EXPECT_GT(last.at(x, y)[2], 240);
  EXPECT_EQ(GI.refreshBitmaps, 0);
  Render.FreeTexture(1800);
}

TEST_F(GuiDialog, FocusedFieldLiftsItsDialogAboveTheOnScreenKeyboard) {
  GI.virtualKeyboard = 1;
  GI.keyboardHeight = 60;
  d->position.y = 50;
  auto* f = new bwTextCtrl(d->content, 3, "", {4, 30}, {100, 16});
  press(20 + 20, content_top() + 30 + 8);
  pass();
  ASSERT_EQ(GI.focusedControl, f);
  EXPECT_EQ(GI.keyboardShown, 1);
  EXPECT_FLOAT_EQ(GI.keyboardSlideSpeed, 0.05f);
  release();
  for (int i = 0; i < 25; i++) {
    pass();
    GI.Step(1);
  }
  EXPECT_FLOAT_EQ(GI.keyboardTargetBottom, 46);
  EXPECT_EQ(d->position.y, 50) << "the stored position does not move";
  // Drawn lifted: the title's red is above its stored place.
  const float k = 60, fb = 24 + k / 2 + 46;
  const int t = std::min(50, int(float(GI.screenHeight) - (fb + k * GI.keyboardSlide) + 50));
  ASSERT_LT(t, 50);
  EXPECT_GT(last.at(60, t + 2)[0], 100);
  press(250, 5);  // outside: the field lets the focus go and the keyboard slides out
  pass();
  EXPECT_EQ(GI.focusedControl, nullptr);
  EXPECT_FLOAT_EQ(GI.keyboardSlideSpeed, -0.05f);
  for (int i = 0; i < 30; i++) GI.Step(1);
  EXPECT_EQ(GI.keyboardShown, 0);
}

TEST_F(GuiDialog, DialogWithoutContentDrawsNothingAndStaticBoxAndProgressDraw) {
  d->content->childCount = 0;
  add<DialogItem>(GUI_BOX, 1, 4, 10, 100, 30, "box");
  add<DialogItem>(GUI_STATIC, 2, 4, 42, 100, 30, "a static text");
  pass();
  EXPECT_GT(last.at(21 + 75, 31)[0], 100) << "title bar in its red";
  bwGenericProgressDialog p;
  p.x = 10;
  p.y = 40;  // below the menu bar, where the progress dialog's viewport starts
  p.w = 200;
  p.h = 60;
  p.range = 0;
  qor::str_copy(p.title, "Loading");
  begin();
  GI.DrawDialog(&p);
  const Frame f = end();
  EXPECT_GT(f.at(20, 41)[0], 100);
}

}  // namespace
