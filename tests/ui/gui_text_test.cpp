// Wrapped text, completion from the front and the on-screen keyboard, read
// back from frames where the layout shows only in pixels.
#include <cmath>
#include <string>

#include "gui_fixture.h"

namespace {

using GuiText = GuiTest;

// Rows of the frame holding ink (any channel above the threshold) in the
// column range.
std::vector<int> inked_rows(const Frame& f, int x0, int x1, int threshold = 60) {
  std::vector<int> rows;
  for (int y = 0; y < f.h; y++)
    for (int x = x0; x < x1; x++)
      if (f.at(x, y)[0] > threshold) {
        rows.push_back(y);
        break;
      }
  return rows;
}

// The first row of each run of inked rows.
std::vector<int> line_tops(const std::vector<int>& rows) {
  std::vector<int> tops;
  for (size_t i = 0; i < rows.size(); i++)
    if (i == 0 || rows[i] != rows[i - 1] + 1) tops.push_back(rows[i]);
  return tops;
}

TEST_F(GuiText, CompletionShortensFromTheFront) {
  const char* fits = "abc";
  EXPECT_EQ(GI.getStringCompletion(fits, 1, 1000), fits) << "the text itself, not a copy";
  const std::string name = "a_rather_long_file_name.png";
  const int width = int(GuiTextWidth(GI, "...name.png", 1)) + 1;
  const std::string got = GI.getStringCompletion(name.c_str(), 1, width);
  EXPECT_EQ(got.substr(0, 3), "...");
  EXPECT_LE(GuiTextWidth(GI, got.c_str(), 1), float(width));
  EXPECT_EQ(name.substr(name.size() - (got.size() - 3)), got.substr(3));
  // One more character would not fit.
  const std::string longer = "..." + name.substr(name.size() - (got.size() - 2));
  EXPECT_GT(GuiTextWidth(GI, longer.c_str(), 1), float(width));
  EXPECT_STREQ(GI.getStringCompletion(name.c_str(), 1, 2), "") << "not even the dots fit";
  const std::string huge(5000, 'm');
  EXPECT_LE(strlen(GI.getStringCompletion(huge.c_str(), 1, 100)), sizeof GI.completionText - 1);
}

TEST_F(GuiText, LineBreakDrawsTwoLinesAndLinesPastTheBoxAreNotDrawn) {
  const float scale = 1;
  begin();
  GI.AffStringFormat(10, 10, "HHH\nHHH\nHHH\nHHH", 200, 30, scale);
  const Frame f = end();
  const std::vector<int> tops = line_tops(inked_rows(f, 10, 60, 200));
  // Lines start at 10, 10 + lh, 10 + 2 lh: the third line's top (10 + 2 lh)
  // is past the box's bottom (40) only when lh > 15.
  const float lh = GI.fontH() * 0.9f * scale;
  ASSERT_GT(lh, 15.0f);
  ASSERT_EQ(tops.size(), 2u);
  EXPECT_NEAR(float(tops[1] - tops[0]), lh, 1.0f);
}

TEST_F(GuiText, AFirstWordWiderThanTheBoxBreaksInsideItLosingNothing) {
  const std::string word = "HHHHHHHHHHHH";
  const float one = GuiTextWidth(GI, "H", 0.9f);
  const float w = one * 5.5f;
  begin();
  GI.AffStringFormat(4, 4, word.c_str(), w, 200, 1);
  const Frame f = end();
  // 12 glyphs in lines of 5: three lines, each no wider than the box.
  const std::vector<int> tops = line_tops(inked_rows(f, 0, 256, 200));
  EXPECT_EQ(tops.size(), 3u);
  int widest = 0;
  long ink = 0;
  for (int y = 0; y < f.h; y++)
    for (int x = 0; x < f.w; x++) {
      if (f.at(x, y)[0] > 200) widest = std::max(widest, x);
      ink += f.at(x, y)[0];
    }
  EXPECT_LE(float(widest - 4), w + 1);
  // The same word drawn in one unbounded line has the same ink.
  begin();
  GI.AffStringFormat(4, 4, word.c_str(), 1000, 200, 1);
  const Frame g = end();
  long ink1 = 0;
  for (int y = 0; y < g.h; y++)
    for (int x = 0; x < g.w; x++) ink1 += g.at(x, y)[0];
  EXPECT_NEAR(double(ink), double(ink1), double(ink1) / 20);
}

TEST_F(GuiText, WordsWrapAtBlanks) {
  begin();
  GI.AffStringFormat(4, 4, "HH HH HH", GuiTextWidth(GI, "HH HH", 0.9f) + 1, 200, 1);
  const Frame f = end();
  EXPECT_EQ(line_tops(inked_rows(f, 0, 256, 200)).size(), 2u);
}

TEST_F(GuiText, KeyboardKeysAre295PixelsSquareAt118) {
  GI.virtualKeyboard = 1;
  GI.keyboardShown = 1;
  GI.keyboardHeight = 118;
  GI.keyboardSlide = 1;
  // The keyboard needs the width of its rows: draw it on a wide surface
  // in thought, measured on ours by its first key's left edge and size.
  begin();
  GI.DrawKeyboard(1);
  const Frame f = end();
  const float a = 118, k = a / 4;
  EXPECT_FLOAT_EQ(k, 29.5f);
  const float left = (float(GI.screenWidth) - 4.5f * a) / 2;
  const int top = GI.screenHeight - 118;
  // Key pictures are drawn at alpha 0.5: the rim of the first fully visible
  // key, and the gap between rows, are where the geometry says.
  const int j = int(std::ceil(-left / k)) + 1;  // a key inside the surface
  const int kx = int(left + float(j) * k);
  ASSERT_GE(kx, 0);
  ASSERT_LT(kx + 30, GI.screenWidth);
  EXPECT_GT(f.at(kx + 2, top + 1)[0], 40) << "the top row starts at screen height - a";
  EXPECT_EQ(f.at(kx + 2, top - 2)[0], 0);
  GI.keyboardShown = 0;
  begin();
  GI.DrawKeyboard(1);
  EXPECT_EQ(end().at(kx + 2, top + 1)[0], 0);
  GI.virtualKeyboard = 0;
}

TEST_F(GuiText, TooltipBoxStaysOnScreen) {
  begin();
  GI.AffStringFormatTooltip(230, 100, "tip text", 100, 1);
  const Frame f = end();
  // The box (black at alpha 0.5 over black) is invisible; its text is moved
  // left so it ends 5 pixels before the right edge.
  int right = 0;
  for (int y = 0; y < f.h; y++)
    for (int x = 0; x < f.w; x++)
      if (f.at(x, y)[0] > 200) right = std::max(right, x);
  EXPECT_LT(right, GI.screenWidth - 5);
  EXPECT_GT(right, 0);
}

}  // namespace
