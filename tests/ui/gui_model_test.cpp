// The GUI's tables and pure helpers: scales from the screen, icon names,
// the dialog registry, the grey-to-alpha strip, the typed-character sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/gui.h"

namespace {

TEST(GuiModel, ScalesFromPixelsPerInch) {
  struct Case {
    float ppi;
    float points;
  } cases[] = {{0, 5}, {1, 5}, {2, 6}, {8, 8}, {9, 8.5f}, {58, 19}, {59, 20}, {121, 22}, {121.9f, 22},
               {122, 23}, {400, 23}, {-3, 5}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(GuiFontPoints(c.ppi), c.points) << c.ppi;
  const GuiScales s = GuiScalesFor(1080, 121.9f, 1, 1);
  EXPECT_EQ(s.keyboardHeight, 123);  // 2.52 x 1080 / 22
  const GuiScales t = GuiScalesFor(1080, 122, 1, 1);
  EXPECT_EQ(t.keyboardHeight, 118);  // 2.52 x 1080 / 23
  EXPECT_NEAR(t.textScale, 0.684f, 0.0005f);
  EXPECT_NEAR(t.lineScale, 0.168f * 1080 / (23 * 15), 1e-5f);
}

TEST(GuiModel, IconOfAFileNameByItsUpperCasedExtension) {
  const struct {
    const char* name;
    int texture;
  } cases[] = {{"level.qor", GUI_TEX_SCENE}, {"a.QOR", GUI_TEX_SCENE},  {"p.tiff", GUI_TEX_PICTURE},
               {"m.zik", GUI_TEX_SOUND},     {"mesh", GUI_TEX_MODEL},   {"readme", GUI_TEX_FILE},
               {"x.3d", GUI_TEX_VOLUME},     {"x.3ds", GUI_TEX_MODEL},  {"b.bank", GUI_TEX_BANK},
               {"s.shd", GUI_TEX_SHADER},    {"a.b.png", GUI_TEX_PICTURE}, {"", GUI_TEX_FILE},
               {"noext.", GUI_TEX_FILE}};
  for (const auto& c : cases) EXPECT_EQ(GI.GetTextureExt(c.name), c.texture) << c.name;
}

TEST(GuiModel, RegistryRemovesTheLaterEntryAndRefusesThe33rd) {
  nDIALOGS = 0;
  bwDialog a(0, 0, 10, 10, "a"), b(0, 0, 10, 10, "b");
  EXPECT_EQ(DIALOG_Register(&a), 0);
  EXPECT_EQ(DIALOG_Register(&b), 1);
  EXPECT_EQ(DIALOG_Register(&a), 2);
  EXPECT_EQ(DIALOG_Unregister(&a), 2);
  EXPECT_EQ(DIALOGS[0], &a);
  EXPECT_EQ(DIALOGS[1], &b);
  EXPECT_TRUE(DIALOG_Is(&a));
  EXPECT_EQ(DIALOG_Unregister(&a), 1);
  EXPECT_FALSE(DIALOG_Is(&a));
  EXPECT_EQ(DIALOG_Unregister(&a), 1);  // not there: the count unchanged
  while (nDIALOGS < GUI_DIALOGS) ASSERT_GE(DIALOG_Register(&b), 0);
  EXPECT_EQ(DIALOG_Register(&a), -1);
  EXPECT_EQ(nDIALOGS, GUI_DIALOGS);
  nDIALOGS = 0;
}

TEST(GuiModel, GrayToAlphaClearsOnlyExactGrey192) {
  uint8_t px[] = {192, 192, 192, 77, 192, 192, 191, 9, 0, 0, 0, 0};
  uint8_t* out = GrayToAlpha(px, 3, 1);
  ASSERT_NE(out, nullptr);
  const uint8_t want[] = {128, 128, 128, 0, 128, 128, 128, 255, 128, 128, 128, 255};
  EXPECT_EQ(memcmp(out, want, sizeof want), 0);
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[7], 255);
  EXPECT_EQ(px[11], 255);
  free(out);
  EXPECT_EQ(GrayToAlpha(px, 0, 1), nullptr);
}

TEST(GuiModel, TypedCharacterSets) {
  const std::string text = "Az09:;,.!? $*%^|&+-/\\()[]{}_=<>#\"'";
  for (char c : text) EXPECT_TRUE(iskeyallowed(c)) << c;
  for (char c : std::string("~`@\t\n")) EXPECT_FALSE(iskeyallowed(c)) << int(c);
  EXPECT_FALSE(iskeyallowed(0));
  EXPECT_FALSE(KeyAllowed(256 + 'a'));
  EXPECT_FALSE(KeyAllowed(-1));
  EXPECT_TRUE(KeyAllowed('a'));
  for (char c : std::string("Az09. _+-/\\()!?")) EXPECT_TRUE(isfilekeyallowed(c)) << c;
  for (char c : std::string(":*\"<>|~")) EXPECT_FALSE(isfilekeyallowed(c)) << c;
}

TEST(GuiModel, CleanDirectoryStringTurnsBackslashesAndCuts) {
  EXPECT_STREQ(clean_directory_string("a\\b\\c/d"), "a/b/c/d");
  const std::string longer(5000, 'x');
  EXPECT_EQ(strlen(clean_directory_string(longer.c_str())), size_t(GUI_TEXT - 1));
}

TEST(GuiModel, TablesRefuseWhenFull) {
  bwMenu m;
  for (int i = 0; i < GUI_MENU_ITEMS; i++) ASSERT_NE(m.Append("x", i), nullptr);
  EXPECT_EQ(m.Append("x", 1), nullptr);
  bwDialog d(0, 0, 100, 100, "d");
  for (int i = 0; i < GUI_CHILDREN; i++) ASSERT_TRUE((new bwTextCtrl(d.content, i, "t", {0, 0}, {10, 10}))->parent);
  bwTextCtrl extra(nullptr, 0, "", {0, 0}, {1, 1});
  EXPECT_FALSE(d.content->AddChild(&extra));
  EXPECT_EQ(d.content->childCount, GUI_CHILDREN);
  bwToolbar bar;
  for (int i = 0; i < GUI_TOOLS; i++) ASSERT_NE(bar.AddTool(i, 0, 0, 0, 1, 1), nullptr);
  EXPECT_EQ(bar.AddTool(0, 0, 0, 0, 1, 1), nullptr);
  const std::string huge(10000, 'q');
  Item it;
  it.SetText(huge.c_str());
  EXPECT_EQ(strlen(it.text), size_t(GUI_TEXT - 1));
}

TEST(GuiModel, PendingTextsPast256AreDroppedAndCutAt255) {
  const std::string longer(400, 'x');
  GI.pendingTextCount = 0;
  for (int i = 0; i < 300; i++) GI.AffString(float(i), 0, longer.c_str(), 1, 1, 1);
  EXPECT_EQ(GI.pendingTextCount, GUI_PENDING);
  EXPECT_EQ(strlen(GI.pendingTexts[0].text), size_t(GUI_PENDING_TEXT - 1));
  EXPECT_FLOAT_EQ(GI.pendingTexts[GUI_PENDING - 1].x, float(GUI_PENDING - 1));
  GI.pendingTextCount = 0;
}

}  // namespace
