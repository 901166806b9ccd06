// The atlas generator against a re-implementation on FreeType's Python
// binding and numpy, and its limits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "strips.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"
#include "ui/builtins/gui_builtins.h"
#include "ui/font2d.h"
#include "ui/fonte.h"

namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using Pairs = std::vector<std::pair<unsigned, unsigned>>;

struct Strip {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
};

// The strip of `text`, or of the generator's own text when it is null.
Strip generate(const std::string& font, const Pairs& pairs, const char* text = nullptr) {
  CFont2DGenerator g;
  g.init();
  for (const auto& p : pairs) g.setParams(p.first, p.second);
  Strip s;
  if (!g.load(font.c_str())) return s;
  uint8_t* px = text ? g.generate(text) : g.generate();
  if (!px) return s;
  s.w = g.image_width;
  s.h = g.image_height;
  s.px.assign(px, px + size_t(s.w) * size_t(s.h) * 4);
  free(px);
  return s;
}

// The first differing byte of two strips of one size, or their size.
size_t first_difference(const Strip& a, const Strip& b) {
  for (size_t i = 0; i < a.px.size(); i++)
    if (a.px[i] != b.px[i]) return i;
  return a.px.size();
}

// The reference strip, or an empty one when the peer cannot run.
Strip reference(const std::string& font, const Pairs& pairs, const std::string& text = "") {
  const std::string out = std::string(QOR_BINARY_DIR) + "/font2d_ref_" + std::to_string(getpid()) + ".raw";
  std::string args = font + " " + out;
  for (const auto& p : pairs) args += " " + std::to_string(p.first) + "=" + std::to_string(p.second);
  if (!text.empty()) {
    args += " text=";
    for (unsigned char c : text) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", c);
      args += hex;
    }
  }
  Strip s;
  // The process's one session of the peer: the suite asks it for a strip
  // per case, freetype and numpy imported once.
  if (qor_peer::Run(QOR_SOURCE_DIR "/tests/ui/font2d_reference.py", args).status != 0) return s;
  const std::vector<uint8_t> bytes = qor_test::read_bytes(out);
  unlink(out.c_str());
  const auto nl = std::find(bytes.begin(), bytes.end(), '\n');
  if (nl == bytes.end()) return s;
  if (sscanf(std::string(bytes.begin(), nl).c_str(), "%d %d", &s.w, &s.h) != 2) return s;
  s.px.assign(nl + 1, bytes.end());
  return s;
}

bool peer_ready() {
  return qor_test::have_python_modules("freetype numpy");
}

int runs_of(const Strip& s) {
  int runs = 0;
  bool in = false;
  for (int x = 0; x < s.w; x++) {
    bool inked = false;
    for (int y = 0; y < s.h && !inked; y++) inked = s.px[(size_t(y) * size_t(s.w) + size_t(x)) * 4 + 3] != 0;
    if (inked && !in) runs++;
    in = inked;
  }
  return runs;
}

struct Setting {
  const char* name;
  Pairs pairs;
};

// The settings of the GUI font, the player's Rfont and a script's
// createFont(font, name, 255, 200, 0, 0, 0, 128, 24, 2, 2, 100).
const Setting kSettings[] = {
    {"gui", {{1, 0xFFFFFF}, {8, 0x323232}, {2, 15}, {11, 0}, {5, 0}, {6, 3 * 65537}, {13, 150}}},
    {"gui_dark", {{1, 0x191919}, {8, 0x323232}, {2, 15}, {11, 0}, {5, 0}, {6, 3 * 65537}, {13, 40}}},
    {"rfont", {{1, 0xFFFFFF}, {8, 0}, {2, 48}, {11, 12}, {5, 0}, {6, 0x000A000A}, {13, 150}}},
    {"create_font", {{1, 0x00C8FF}, {8, 0x800000}, {2, 24}, {11, 2}, {5, 2}, {6, 9 + 9 * 65536}, {13, 100}}},
    {"gradient_no_shadow", {{3, 0xFFFFFF}, {4, 0}, {9, 0xFF}, {10, 0xFF0000}, {2, 15}, {5, 1}}},
};

class Font2DPeer : public ::testing::TestWithParam<Setting> {};

TEST_P(Font2DPeer, StripIsByteEqualToTheReferenceWithOneRunPerCharacter) {
  const Setting& s = GetParam();
  const Strip ref = reference(kSans, s.pairs);
  // The modules are looked for only when the reference made nothing: a
  // python start with them costs as much as the reference itself.
  if (ref.w == 0 && !peer_ready()) QOR_SKIP_OR_FAIL("python3-freetype and python3-numpy are needed");
  const Strip ours = generate(kSans, s.pairs);
  ASSERT_GT(ours.w, 0);
  ASSERT_EQ(ours.w, ref.w);
  ASSERT_EQ(ours.h, ref.h);
  ASSERT_EQ(ours.px.size(), ref.px.size());
  const size_t first = first_difference(ours, ref);
  EXPECT_EQ(first, ours.px.size()) << "first difference at pixel (" << (first / 4) % size_t(ours.w) << ", "
                                   << (first / 4) / size_t(ours.w) << ")";
  EXPECT_EQ(runs_of(ours), 223);
}

// Texts where bytes come back (the generator loads a byte once and reuses
// its bitmap) against the reference, which loads every occurrence.
TEST_P(Font2DPeer, RandomTextsWithRepeatedBytesMatchTheReference) {
  const Setting& s = GetParam();
  const char alphabet[] = "\"  Wg.|iAj\xE9\xC7\x7F%";
  uint32_t seed = 20270101;
  for (int t = 0; t < 3; t++) {
    std::string text;
    for (int i = 0; i < 24; i++) {
      seed = seed * 1664525u + 1013904223u;
      text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    const Strip ref = reference(kSans, s.pairs, text);
    if (ref.w == 0 && !peer_ready()) QOR_SKIP_OR_FAIL("python3-freetype and python3-numpy are needed");
    const Strip ours = generate(kSans, s.pairs, text.c_str());
    ASSERT_GT(ours.w, 0) << text;
    ASSERT_EQ(ours.w, ref.w) << text;
    ASSERT_EQ(ours.h, ref.h) << text;
    ASSERT_EQ(ours.px.size(), ref.px.size()) << text;
    const size_t first = first_difference(ours, ref);
    EXPECT_EQ(first, ours.px.size()) << text << ": first difference at pixel (" << (first / 4) % size_t(ours.w)
                                     << ", " << (first / 4) / size_t(ours.w) << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, Font2DPeer, ::testing::ValuesIn(kSettings),
                         [](const auto& i) { return std::string(i.param.name); });

// FNV-1a over the size and the bytes of an image.
uint64_t font2d_fnv(const uint8_t* px, size_t n, int w, int h) {
  uint64_t v = 14695981039346656037ull;
  auto eat = [&](uint8_t b) { v = (v ^ b) * 1099511628211ull; };
  for (int k = 0; k < 4; k++) eat(uint8_t(uint32_t(w) >> (8 * k))), eat(uint8_t(uint32_t(h) >> (8 * k)));
  for (size_t i = 0; i < n; i++) eat(px[i]);
  return v;
}

// The strips (and the plain coverage strip) of every setting above, as the
// generator made them when it still walked every pixel of the work images.
// The figures hold for the FreeType and DejaVu Sans they were taken with;
// elsewhere the test is skipped (the reference peer above still checks).
TEST(Font2DHash, StripsAreTheBytesTheWholeImagePassesMade) {
  const uint64_t want[] = {
      0x84ba92f3e66633afull, 0x6ecf21f7a06ca77aull, 0xde40af202f3f816bull, 0x29285dfdfc912337ull,
      0xa9a1badc6a9f98beull,
  };
  const uint64_t want_simple = 0x16938aaa04d2bdd4ull;
  FILE* f = fopen(kSans.c_str(), "rb");
  long bytes = -1;
  if (f) {
    fseek(f, 0, SEEK_END);
    bytes = ftell(f);
    fclose(f);
  }
  CFont2DGenerator probe;
  probe.init();
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(probe.library, &major, &minor, &patch);
  if (bytes != 759720 || major != 2 || minor != 12 || patch != 1)
    QOR_SKIP_OR_FAIL("the hashes are of DejaVu Sans (759,720 bytes) through FreeType 2.12.1");
  for (size_t i = 0; i < std::size(kSettings); i++) {
    const Strip s = generate(kSans, kSettings[i].pairs);
    ASSERT_GT(s.w, 0) << kSettings[i].name;
    const uint64_t got = font2d_fnv(s.px.data(), s.px.size(), s.w, s.h);
    EXPECT_EQ(got, want[i]) << kSettings[i].name << std::hex << " 0x" << got;
  }
  CFont2DGenerator g;
  g.init();
  for (const auto& p : kSettings[4].pairs) g.setParams(p.first, p.second);
  ASSERT_TRUE(g.load(kSans.c_str()));
  uint8_t* px = g.generate_simple();
  ASSERT_NE(px, nullptr);
  const uint64_t got = font2d_fnv(px, size_t(g.image_width) * size_t(g.image_height) * 4, g.image_width, g.image_height);
  free(px);
  EXPECT_EQ(got, want_simple) << std::hex << " 0x" << got;
}

TEST(Font2D, StripRowsFollowTheGradientAndTheShadowAlpha) {
  // White at the top row to black at the bottom, a shadow of alpha 150.
  const Strip s = generate(kSans, {{3, 0xFFFFFF}, {4, 0}, {2, 20}, {5, 0}, {6, 4 * 65537}, {13, 150}});
  ASSERT_GT(s.h, 4);
  int previous = 256, shadow_only = 0;
  for (int y = 0; y < s.h; y++) {
    int grey = -1;
    for (int x = 0; x < s.w && grey < 0; x++) {
      const uint8_t* p = &s.px[(size_t(y) * size_t(s.w) + size_t(x)) * 4];
      if (p[3] == 255) grey = p[0];
    }
    if (grey < 0) continue;
    EXPECT_LE(grey, previous) << "row " << y;
    previous = grey;
  }
  for (size_t i = 0; i < s.px.size(); i += 4)
    if (s.px[i] == 0 && s.px[i + 1] == 0 && s.px[i + 2] == 0 && s.px[i + 3] == 150) shadow_only++;
  EXPECT_GT(shadow_only, 100);
}

TEST(Font2D, NoFaceNoEmptyTextAndLongTextsAreCut) {
  CFont2DGenerator g;
  g.init();
  g.setParams(2, 10);
  EXPECT_FALSE(g.load("/nonexistent/font.ttf"));
  EXPECT_EQ(g.generate(), nullptr);  // after a failed load: no strip
  ASSERT_TRUE(g.load(kSans.c_str()));
  EXPECT_EQ(g.generate(""), nullptr);

  std::string text(1023, 'x');
  uint8_t* a = g.string(text.c_str());
  ASSERT_NE(a, nullptr);
  const int w = g.image_width, h = g.image_height;
  text += std::string(500, 'W');
  uint8_t* b = g.string(text.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(g.image_width, w);
  EXPECT_EQ(g.image_height, h);
  EXPECT_EQ(memcmp(a, b, size_t(w) * size_t(h)), 0);
  free(a);
  free(b);
}

TEST(Font2D, OutlinePassesGrowRingsOfOnePixel) {
  // A 7 x 7 mask with one body pixel: each pass adds one ring (diamond).
  for (int passes = 0; passes <= 2; passes++) {
    auto* m = static_cast<uint8_t*>(calloc(49, 1));
    m[3 * 7 + 3] = 255;
    for (int p = 0; p < passes; p++) m = CFont2DGenerator::makeOutline(m, 7, 7);
    int ring = 0;
    for (int i = 0; i < 49; i++) ring += m[i] == 128;
    EXPECT_EQ(ring, passes == 0 ? 0 : passes == 1 ? 4 : 12) << passes;
    EXPECT_EQ(m[3 * 7 + 3], 255);
    free(m);
  }
}

TEST(Font2D, StripLoadsWithEveryCharacterOnItsOwnGlyph) {
  const Strip s = generate(kSans, kSettings[0].pairs);
  ASSERT_GT(s.w, 0);
  auto* px = static_cast<char*>(malloc(s.px.size()));
  memcpy(px, s.px.data(), s.px.size());
  Fonte f;
  f.sMemLoad(px, s.w, s.h, nullptr, 0);
  for (int i = 0; i < 223; i++) {
    EXPECT_GT(f.glyphs[i].width, 0) << i;
    if (i) {
      EXPECT_GT(f.glyphs[i].x, f.glyphs[i - 1].x) << i;
    }
  }
  // The double quote is one glyph wider than either of its strokes.
  EXPECT_GT(f.glyph('"').width, f.glyph('\'').width);
}

TEST(Font2D, DescriptorSetsTheGeneratorAndOpensItsFont) {
  const std::string path = std::string(QOR_BINARY_DIR) + "/font2d_descriptor.txt";
  FILE* f = fopen(path.c_str(), "wb");
  fprintf(f,
          "# a GUI font\r\nDATA\r\n{\r\nBODY\r\n{\r\nCOLOR =(255,128,0,0)\r\nDOWN =(0,0,255,0)\r\nSIZE = 12\r\n"
          "BOLD = 1\r\nNAME = \"%s\"\r\nSHADOW = 3\r\nFORCE = 77\r\n}\r\nOUTLINE\r\n{\r\nCOLOR =(10,20,30,0)\r\n"
          "SIZE = 2\r\n}\r\n}\r\n",
          kSans.c_str());
  fclose(f);
  GuiWindowingHooksInstall();  // the descriptor reader
  CFont2DGenerator g;
  g.init();
  ASSERT_TRUE(g.readScript(path.c_str()));
  EXPECT_NE(g.face, nullptr);
  EXPECT_EQ(g.size, 12);
  EXPECT_EQ(g.bold, 1);
  EXPECT_EQ(g.outline_passes, 2);
  EXPECT_EQ(g.shadow_on, 1);
  EXPECT_EQ(g.shadow_x, 3);
  EXPECT_EQ(g.shadow_y, 3);
  EXPECT_EQ(g.shadow_alpha, 77);
  EXPECT_EQ(std::vector<int>(g.body_top, g.body_top + 3), (std::vector<int>{255, 128, 0}));
  EXPECT_EQ(std::vector<int>(g.body_bottom, g.body_bottom + 3), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(std::vector<int>(g.outline_top, g.outline_top + 3), (std::vector<int>{10, 20, 30}));
}

}  // namespace

namespace {

TEST(FontsFolder, NamesResolveInTheBundleAndMissingOnesOpenDejaVuSans) {
  const std::string bundle = std::string(QOR_BINARY_DIR) + "/fonts_bundle_" + std::to_string(getpid());
  const std::string folder = bundle + "/Contents/Resources/Fonts";
  ASSERT_TRUE(qor_test::run("mkdir -p '" + folder + "' && touch '" + folder + "/Some.ttf'"));
  SetFontsBundle(bundle.c_str());
  char dir[4200], path[4200];
  GetDirectoryFonts(dir, sizeof dir);
  EXPECT_EQ(std::string(dir), folder);
  struct Case {
    const char* name;
    std::string want;
  } cases[] = {
      {"Some.ttf", folder + "/Some.ttf"},
      {"tahoma.ttf", folder + "/DejaVuSans.ttf"},
      {"../Some.ttf", ""},
      {"/etc/passwd", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(FontFilePath(c.name, path, sizeof path)), c.want) << c.name;
  EXPECT_EQ(std::string(FontFilePath(nullptr, path, sizeof path)), "");
  SetFontsBundle(".");
  qor_test::run("rm -rf '" + bundle + "'");
}

}  // namespace
