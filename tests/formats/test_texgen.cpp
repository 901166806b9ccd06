// The procedural texture script: its commands, the wrapped blur against
// numpy, the mask file beside the script, and the refused inputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "formats/png.h"
#include "formats/texgen.h"
#include "tests/support/support.h"

namespace {

std::string RunScript(CTextureGeneration& t, std::string script, std::vector<std::vector<char>>* channels = nullptr) {
  char* c[4] = {};
  if (channels)
    for (size_t i = 0; i < channels->size() && i < 4; i++) c[i] = (*channels)[i].data();
  t.readScript(script.data(), c[0], c[1], c[2], c[3]);
  return script;
}

const uint8_t* Pixel(const CTextureGeneration& t, int i) { return t.pixels + 4 * i; }

}  // namespace

TEST(TextureScript, ChannelCommands) {
  CTextureGeneration t;
  std::vector<std::vector<char>> ch(4, std::vector<char>(16, 9));
  RunScript(t, "FORMAT (4,4)\nIMAGE 2 RANDOM 1\nEND\nIMAGE 3 RANDOM 1\n", &ch);
  EXPECT_EQ(t.width, 4);
  EXPECT_EQ(t.height, 4);
  for (int i = 0; i < 16; i++) EXPECT_EQ(ch[1][i], 0) << i;  // rand() mod 1
  EXPECT_EQ(ch[2][0], 9);                                    // after END nothing runs

  for (auto& c : ch) std::fill(c.begin(), c.end(), 0);
  std::fill(ch[0].begin(), ch[0].end(), (char)200);
  std::fill(ch[1].begin(), ch[1].end(), (char)100);
  RunScript(t, "FORMAT (4,4)\nIMAGE 1 IMAGE 2 ADD\nIMAGE 2 IMAGE 2 MUL\n", &ch);
  EXPECT_EQ((uint8_t)ch[0][5], 255);
  EXPECT_EQ((uint8_t)ch[1][5], 100 * 100 / 255);
}

TEST(TextureScript, GradientPaintsTheMaskedRegion) {
  CTextureGeneration t;
  std::vector<std::vector<char>> ch(4, std::vector<char>(16, 0));
  std::fill(ch[1].begin(), ch[1].end(), (char)128);
  ch[0][3] = 7;  // the mask holds 7 at one pixel
  RunScript(t, "FORMAT (4,4)\nMASK 1\nGRADIANT 1 DEGRADE (0,0,0) (255,255,255)\nRESULT x 7 x 2 x 1\n", &ch);
  // Entry 128 of the gradient is half grey: 255 x 0.5 truncated.
  EXPECT_EQ(Pixel(t, 3)[0], 127);
  EXPECT_EQ(Pixel(t, 3)[3], 255);
  // Elsewhere the colour stays and only alpha is set.
  EXPECT_EQ(Pixel(t, 0)[0], 0);
  EXPECT_EQ(Pixel(t, 0)[3], 255);
}

TEST(TextureScript, SmoothIsTheWrappedWeightedMean) {
  uint8_t b[9] = {0, 0, 0, 0, 255, 0, 0, 0, 0};
  CTextureGeneration::smooth(b, 3, 3);
  const uint8_t want[9] = {17, 34, 17, 34, 51, 34, 17, 34, 17};
  EXPECT_EQ(memcmp(b, want, 9), 0);

  // A random 7 x 5 buffer against numpy's sum of rolled copies.
  const int w = 7, h = 5;
  std::vector<uint8_t> buf(w * h);
  srand(11);
  for (auto& v : buf) v = (uint8_t)(rand() & 255);
  std::ostringstream values;
  for (uint8_t v : buf) values << (int)v << ",";
  const std::string script =
      "import numpy as np\n"
      "a = np.array([" + values.str() + "], dtype=np.int64).reshape(5, 7)\n"
      "k = [[1,2,1],[2,3,2],[1,2,1]]\n"
      "s = sum(k[dy+1][dx+1] * np.roll(np.roll(a, -dy, 0), -dx, 1) for dy in (-1,0,1) for dx in (-1,0,1))\n"
      "print(' '.join(str(v) for v in (s // 15).flatten()))\n";
  const std::string path = testing::TempDir() + "qor_smooth.py";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  fputs(script.c_str(), f);
  fclose(f);
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 ";
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  std::istringstream out(qor_test::run_output(std::string(python) + path));
  CTextureGeneration::smooth(buf.data(), w, h);
  for (int i = 0; i < w * h; i++) {
    int v = -1;
    ASSERT_TRUE(out >> v) << i;
    EXPECT_EQ(buf[i], v) << i;
  }
}

TEST(TextureScript, MaskFileBesideTheScript) {
  const std::string dir = testing::TempDir() + "qor_texgen";
  ASSERT_TRUE(qor_test::run("mkdir -p " + dir));
  // An RGBA mask of 4 x 4 whose pixel 5 is grey 7: read as one grey byte.
  IMAGE_DATAS m;
  std::vector<uint8_t> rgba(64, 0);
  for (int k = 0; k < 3; k++) rgba[4 * 5 + k] = 7;
  for (int i = 0; i < 16; i++) rgba[4 * i + 3] = 255;
  m.data = rgba.data();
  m.width = m.height = 4;
  m.alpha = 1;
  ASSERT_EQ(SAVE_PNG((dir + "/mask.png").c_str(), &m, 0), 0);
  FILE* f = fopen((dir + "/wall.txt").c_str(), "w");
  ASSERT_TRUE(f);
  fputs("TEX mask.png\nFORMAT (4,4)\nGRADIANT 2 DEGRADE (255,0,0) (255,0,0)\nRESULT x 7 x 1 x 2\nEND\n", f);
  fclose(f);
  for (bool relative : {false, true}) {
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    if (relative) {
      ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    CTextureGeneration t;
    char* text = t.loadScript(relative ? "wall.txt" : (dir + "/wall.txt").c_str());
    ASSERT_TRUE(text);
    EXPECT_NE(strstr(text, "RESULT"), nullptr);
    free(text);
    // A script without a folder finds its mask beside it, not at "/mask.png".
    EXPECT_STREQ(t.getMaskName(), relative ? "mask.png" : (dir + "/mask.png").c_str());
    EXPECT_EQ(t.getMask()->width, 4);
    EXPECT_EQ(Pixel(t, 5)[0], 255);
    EXPECT_EQ(Pixel(t, 4)[0], 0);
    if (relative) {
      ASSERT_EQ(chdir(old), 0);
    }
  }
  // A FORMAT of another size than the mask: channel 1 is blank instead.
  f = fopen((dir + "/big.txt").c_str(), "w");
  fputs("TEX mask.png\nFORMAT (8,8)\nGRADIANT 2 DEGRADE (255,0,0) (255,0,0)\nRESULT x 0 x 1 x 2\nEND\n", f);
  fclose(f);
  CTextureGeneration t;
  free(t.loadScript((dir + "/big.txt").c_str()));
  EXPECT_EQ(t.width, 8);
  EXPECT_EQ(Pixel(t, 63)[0], 255);
  EXPECT_EQ(t.loadScript((dir + "/none.txt").c_str()), nullptr);
}

TEST(TextureScript, RefusedLinesChangeNothing) {
  const std::string longWord(200, 'A');
  // Each line alone (no FORMAT first) or after a sound FORMAT.
  struct Case {
    bool formatFirst;
    const char* line;
  } cases[] = {
      {false, "IMAGE 1 RANDOM 5"},
      {false, "RESULT x 0 x 1 x 1"},
      {false, "FORMAT (0,4)"},
      {false, "FORMAT (99999,2)"},
      {false, "FORMAT (4)"},
      {true, "MASK 9"},
      {true, "IMAGE 5 BOIS"},
      {true, "IMAGE 0 SMOOTH"},
      {true, "GRADIANT 9 DEGRADE (1,2,3) (4,5,6)"},
      {true, "GRADIANT 0 RANDOMIZE"},
      {true, "IMAGE 1 RANDOM 0"},
      {true, "IMAGE 1 RAIN -3 10"},
      {true, "IMAGE 1 IMAGE 7 ADD"},
      {true, "RESULT x 0 x 9 x 1"},
  };
  for (const Case& c : cases) {
    CTextureGeneration t;
    std::vector<std::vector<char>> ch(4, std::vector<char>(16, 3));
    RunScript(t, (c.formatFirst ? "FORMAT (4,4)\n" : "") + std::string(c.line) + "\n", &ch);
    for (int k = 0; k < 4; k++) EXPECT_EQ(ch[k][0], 3) << c.line;
    if (!c.formatFirst) {
      EXPECT_EQ(t.pixels, nullptr) << c.line;
    } else {
      ASSERT_NE(t.pixels, nullptr) << c.line;
      EXPECT_EQ(Pixel(t, 0)[3], 0) << c.line;
    }
  }
  // Words past the tenth and past 63 characters are cut, not overrun.
  CTextureGeneration t;
  RunScript(t, "FORMAT (2,2)\nIMAGE 1 " + longWord + " 1 2 3 4 5 6 7 8 9 10 11 12\n");
  EXPECT_EQ(t.width, 2);
}

// A script's work is bounded by its image: rain of two billion drops on a
// 64 x 8 image stops at its line with the reason, and nothing after it runs.
TEST(TextureScript, WorkPastTheBudgetStopsTheScriptWithItsReason) {
  CTextureGeneration t;
  std::vector<std::vector<char>> ch(4, std::vector<char>(64 * 8, 5));
  RunScript(t, "FORMAT (64,8)\nIMAGE 2 RAIN 200 30\nIMAGE 4 RAIN 200 2000000000\nIMAGE 3 RANDOM 1\n", &ch);
  EXPECT_NE(std::string(t.error).find("line 3"), std::string::npos) << t.error;
  EXPECT_NE(std::string(t.error).find("64x8"), std::string::npos) << t.error;
  EXPECT_EQ(ch[3][0], 5);  // the refused line changed nothing
  EXPECT_EQ(ch[2][0], 5);  // and the line after it did not run
  EXPECT_NE(std::count(ch[1].begin(), ch[1].end(), 0), 64 * 8);  // the rain before it fell

  // Within the budget (10,000 operations a pixel): 10,000 drops of 40
  // pixels on a 64 x 8 image run whole, and the next run clears the reason.
  RunScript(t, "FORMAT (64,8)\nIMAGE 4 RAIN 200 10000\nIMAGE 3 RANDOM 1\n", &ch);
  EXPECT_STREQ(t.error, "");
  EXPECT_EQ(ch[2][0], 0);
  // The gradient commands have room of their own, before any FORMAT.
  RunScript(t, "GRADIANT 1 RANDOMIZE\nGRADIANT 2 RANDOMIZE\nGRADIANT 3 RANDOMIZE\n");
  EXPECT_STREQ(t.error, "");
}
