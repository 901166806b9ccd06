// A whole GUI frame (dialogs of every control kind with their texts, a menu
// bar with a menu open, a toolbar) read back with the white texture sharing
// the font page's batches, and again with the same white pixels written
// over it, which ends the sharing: the two frames are the same bytes.
#include <memory>
#include <string>
#include <vector>

#include "gui_fixture.h"

namespace {

class GuiSharedBatch : public GuiTest {
 protected:
  template <class S>
  static Frame frame(S& scene, int* draws) {
    begin();
    scene.draw();
    Render.Flush();
    *draws = int(Render.FrameCounters[3]);
    return end();
  }
};

struct Scene {
  std::vector<std::unique_ptr<bwDialog>> dialogs;
  bwMenu bar;
  bwToolbar tools;
  Scene() {
    for (int d = 0; d < 3; d++) {
      auto dlg = std::make_unique<bwDialog>(4 + d * 84, 24 + (d % 2) * 8, 80, 96, "Dialog");
      for (int c = 0; c < 10; c++) {
        const int kinds[] = {GUI_BUTTON, GUI_CHECK, GUI_SLIDER, GUI_STATIC, GUI_GAUGE};
        const int kind = kinds[(c + d) % 5];
        DialogItem* item = kind == GUI_SLIDER  ? new bwSlider
                           : kind == GUI_GAUGE ? static_cast<DialogItem*>(new bwGauge)
                                               : new DialogItem;
        item->Attach(dlg->content, c, "Item", {2 + (c % 2) * 38, 2 + (c / 2) * 14}, {36, 12}, kind);
        item->maximum = 9;
        item->value = c;
        if (kind == GUI_GAUGE) {
          static_cast<bwGauge*>(item)->range = 10;
          static_cast<bwGauge*>(item)->level = c;
        }
      }
      dialogs.push_back(std::move(dlg));
    }
    bar.isBar = 1;
    for (int m = 0; m < 2; m++) {
      auto* sub = new bwMenu;
      for (int i = 0; i < 6; i++) sub->Append(("Item " + std::to_string(i)).c_str(), 100 * m + i);
      sub->open = m == 0;
      bar.Append(("Menu " + std::to_string(m)).c_str(), m, sub);
    }
    tools.stripTexture = TEXTURE_WHITE;
    for (int t = 0; t < 6; t++) tools.AddTool(t, t % 2, 0, 0, 1, 1);
  }
  void draw() {
    GI.toolbarShown = 1;
    GI.DrawToolbar(&tools, 1);
    GI.DrawMenu(0, 0, &bar);
    for (size_t i = 0; i < dialogs.size(); i++) {
      if (i + 1 == dialogs.size()) GI.SetActive();
      else GI.SetIdle();
      GI.DrawDialog(dialogs[i].get());
    }
    GI.Step(1);
  }
};

TEST_F(GuiSharedBatch, FrameIsTheSameWithAndWithoutTheSharing) {
  snap.mouseX = 100;
  snap.mouseY = 60;
  GI.SetInput(snap.input());
  Scene scene;
  std::vector<uint8_t> white(32 * 32 * 4, 255);
  int shared = 0, apart = 0;
  const Frame a = frame(scene, &shared);
  // The same pixels written over the texture: it is no longer known white.
  Render.ModifyTextureFromMem4_RGB(TEXTURE_WHITE, 0, 0, 32, 32, white.data());
  const Frame b = frame(scene, &apart);
  Render.CreateTexture(TEXTURE_WHITE, 32, white.data(), 32, 0);
  ASSERT_EQ(a.px.size(), b.px.size());
  size_t differ = 0, lit = 0;
  for (size_t i = 0; i < a.px.size(); i += 4) {
    if (memcmp(&a.px[i], &b.px[i], 4) != 0) differ++;
    if (a.px[i] | a.px[i + 1] | a.px[i + 2]) lit++;
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(lit, a.px.size() / 8);  // the frame is mostly drawn
  EXPECT_LT(shared, apart);
}

}  // namespace
