// Two-pattern substitution, lighting presets and the small text utilities,
// checked against python3 where it has the same operation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/textbuf.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting_presets.h"
#include "scene/text_substitution.h"
#include "scene_fixture.h"
#include "script/runtime/script_paths.h"

namespace {

struct Patterns {
  Patterns(const char* a, const char* ra, const char* b, const char* rb) {
    qor::str_copy(str_base, a);
    qor::str_copy(str_rename, ra);
    qor::str_copy(str_base2, b);
    qor::str_copy(str_rename2, rb);
  }
  ~Patterns() { str_base[0] = str_rename[0] = str_base2[0] = str_rename2[0] = 0; }
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

bool exists(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f) fclose(f);
  return f != nullptr;
}

}  // namespace

TEST(SceneTextUtils, Predicates) {
  EXPECT_EQ(__match("ab", "abc"), 1);
  EXPECT_EQ(__match("abd", "abc"), 0);
  EXPECT_EQ(__match("", "abc"), 1);
  EXPECT_EQ(__match("abcd", "abc"), 0);
  EXPECT_EQ(fullmatch("lo", "hello"), 1);
  EXPECT_EQ(fullmatch("x", ""), 0);
  EXPECT_EQ(fullmatch("", "a"), 1);
  EXPECT_EQ(fullmatch("z", "hello"), 0);
  EXPECT_TRUE(matching("texture01", "tex"));
  EXPECT_FALSE(matching("te", "tex"));
  EXPECT_TRUE(matching("te", ""));
  char s[] = "a\\b\\c";
  EXPECT_EQ(cnvslashies(s), 0);
  EXPECT_STREQ(s, "a/b/c");
  EXPECT_STREQ(zero(7), "07");
  EXPECT_STREQ(zero(12), "12");
  EXPECT_STREQ(month_number("Sep"), "09");
  EXPECT_STREQ(month_number("Oct"), "10");
  EXPECT_STREQ(month_number("Sept"), "00");
}

// The names python3 gives with a single-pass alternation (the first pattern
// tried first at every place), and with str.replace where one pattern is set.
TEST(SceneTextUtils, RenamefileMatchesPython) {
  struct Case {
    const char *a, *ra, *b, *rb, *name;
  };
  const std::vector<Case> cases = {
      {"a", "bb", "c", "", "cab"},
      {"tex", "img", "", "", "texture_tex01.png"},
      {"aa", "b", "", "", "aaaaa"},
      {"", "zz", "o", "0", "foo/boo"},
      {"ab", "X", "b", "Y", "abbab"},
      {"/", "\\", ".png", ".jpg", "data/maps/level1.png"},
      {"a", "aa", "", "", "banana"},
      {"x", "y", "q", "r", ""},
  };
  std::string input, program = R"(
import re, sys
for line in sys.stdin.read().split('\n')[:-1]:
    a, ra, b, rb, name = line.split('\t')
    pats = [p for p in (a, b) if p]
    if len(pats) == 1:
        out = name.replace(pats[0], ra if pats[0] == a else rb)
    elif not pats:
        out = name
    else:
        out = re.sub('(' + re.escape(a) + ')|' + re.escape(b), lambda m: ra if m.group(1) is not None else rb, name)
    print(out)
)";
  for (const Case& c : cases) input += std::string(c.a) + "\t" + c.ra + "\t" + c.b + "\t" + c.rb + "\t" + c.name + "\n";
  std::stringstream want(scenetest::RunPython(program, input));
  for (const Case& c : cases) {
    Patterns p(c.a, c.ra, c.b, c.rb);
    std::string line;
    ASSERT_TRUE(std::getline(want, line)) << "python gave no answer";
    renamefile(c.name);
    EXPECT_EQ(std::string(temp_str_renamefile), line) << c.name;
  }
}

TEST(SceneTextUtils, RenamefileCutsAtItsBuffer) {
  Patterns p("a", std::string(600, 'x').c_str(), "", "");
  renamefile("aa");
  EXPECT_EQ(strlen(temp_str_renamefile), (size_t)SUBSTITUTION_TEXT_SIZE - 1);
}

TEST(SceneTextUtils, ConvertRewritesOrRenames) {
  const std::string dir = scenetest::TempPath("conv_");
  {
    // The path holds neither pattern: rewritten in place.
    Patterns p("CAT", "DOG", "RED", "BLUE");
    const std::string path = dir + "plain.txt";
    spit(path, "a RED CAT\n");
    EXPECT_EQ(convert(path.c_str()), 0);
    EXPECT_EQ(slurp(path), "a BLUE DOG\n");
    remove(path.c_str());
  }
  {
    // The path holds the first pattern: written under the new name, the
    // old file gone.
    Patterns p("OLDNAME", "NEWNAME", "_K_", "_M_");
    const std::string path = dir + "OLDNAME_K_.dat", renamed = dir + "NEWNAME_M_.dat";
    spit(path, "OLDNAME _K_\n");
    EXPECT_EQ(convert(path.c_str()), 0);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(slurp(renamed), "NEWNAME _M_\n");
    remove(renamed.c_str());
  }
  {
    // An empty second pattern: the name stays, so the file is rewritten
    // where it is and not removed.
    Patterns p("QQ", "W", "", "");
    const std::string path = dir + "same.txt";
    spit(path, "QQQQ");
    EXPECT_EQ(convert(path.c_str()), 0);
    EXPECT_EQ(slurp(path), "WW");
    remove(path.c_str());
  }
  {
    Patterns p("OLDNAME", "NEWNAME", "", "");
    const std::string path = dir + "OLDNAME_missing.dat";
    EXPECT_EQ(convert(path.c_str()), -1);
    EXPECT_FALSE(exists(dir + "NEWNAME_missing.dat"));
  }
}

namespace {

struct PresetFolder {
  std::string dir = scenetest::TempPath("presets");
  std::string file = dir + "/color_vector_presets.cfg";
  char saved[SCRIPT_FOLDER_SIZE];
  PresetFolder() {
    qor::str_copy(saved, ExecutablePath);
    std::string cmd = "mkdir -p '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    remove(file.c_str());
    qor::str_copy(ExecutablePath, dir.c_str());
    keep = {Scene.AmbientColor, Scene.InteriorColor, Scene.DaylightColor, Scene.SunDirection};
  }
  ~PresetFolder() {
    remove(file.c_str());
    qor::str_copy(ExecutablePath, saved);
    Scene.AmbientColor = keep.ambient;
    Scene.InteriorColor = keep.interior;
    Scene.DaylightColor = keep.daylight;
    Scene.SunDirection = keep.sun;
    PresetSunKeyDown = nullptr;
  }
  LightingSet keep;
};

void set_scene(float base) {
  Scene.AmbientColor = {base, base + 0.1f, base + 0.2f, 1};
  Scene.InteriorColor = {base + 0.3f, base + 0.4f, base + 0.5f, 1};
  Scene.DaylightColor = {base + 0.6f, base + 0.7f, base + 0.8f, 1};
  Scene.SunDirection = {base - 1, base + 1, base * 2};
}

bool sun_down() { return true; }

}  // namespace

TEST(SceneTextUtils, PresetsRoundTripToFourDecimals) {
  PresetFolder f;
  const float bases[LIGHTING_PRESETS] = {0.12345f, -3.98761f, 7.5f, 0.00004f};
  for (int i = 0; i < LIGHTING_PRESETS; i++) {
    set_scene(bases[i]);
    PRESET[i] = {Scene.AmbientColor, Scene.InteriorColor, Scene.DaylightColor, Scene.SunDirection};
  }
  ASSERT_TRUE(SavePresets());
  const LightingSet want[4] = {PRESET[0], PRESET[1], PRESET[2], PRESET[3]};
  for (LightingSet& p : PRESET) p = {};
  ASSERT_TRUE(LoadPresets());
  for (int i = 0; i < LIGHTING_PRESETS; i++) {
    const float* a = &want[i].ambient.x;
    const float* b = &PRESET[i].ambient.x;
    for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) EXPECT_NEAR(a[k], b[k], 0.00006f) << i << " " << k;
  }
}

TEST(SceneTextUtils, LoadPresetWritesMissingOrBadFilesAndRefusesBadNumbers) {
  PresetFolder f;
  set_scene(0.25f);
  InitPresets();
  set_scene(0.5f);
  const CVector sun = Scene.SunDirection;
  // No file: made from memory, preset 2 applied, the sun kept.
  EXPECT_EQ(LoadPreset(2), 0);
  EXPECT_TRUE(slurp(f.file).find("PRESET4") != std::string::npos);
  EXPECT_FLOAT_EQ(Scene.AmbientColor.x, 0.25f);
  EXPECT_FLOAT_EQ(Scene.SunDirection.x, sun.x);
  // A short file keeps the presets and is written whole again.
  spit(f.file, "PRESET1\nAMBIENT 9 9\n");
  PRESET[1].ambient.x = 0.75f;
  EXPECT_FALSE(LoadPresets());
  EXPECT_EQ(LoadPreset(1), 0);
  EXPECT_FLOAT_EQ(Scene.AmbientColor.x, 0.75f);
  EXPECT_TRUE(slurp(f.file).find("DAYLIGHTVECTOR") != std::string::npos);
  // The memory sets; the sun only while its key is held.
  set_scene(2.0f);
  EXPECT_EQ(SavePreset(PRESET_DEFAULT), 0);
  set_scene(3.0f);
  EXPECT_EQ(LoadPreset(PRESET_DEFAULT), 0);
  EXPECT_FLOAT_EQ(Scene.AmbientColor.x, 2.0f);
  EXPECT_FLOAT_EQ(Scene.SunDirection.x, 2.0f);  // 3 - 1: unchanged
  PresetSunKeyDown = sun_down;
  EXPECT_EQ(LoadPreset(PRESET_DEFAULT), 0);
  EXPECT_FLOAT_EQ(Scene.SunDirection.x, 1.0f);
  for (int bad : {4, -2, 100, -665}) {
    EXPECT_EQ(LoadPreset(bad), -1) << bad;
    EXPECT_EQ(SavePreset(bad), -1) << bad;
  }
}

TEST(SceneTextUtils, StringDateMatchesPythonStrptime) {
  convertStringDate();
  // python3 reads the text back with the same fields and compares it with
  // its own clock (a minute either side for a run across a boundary).
  const std::string got = scenetest::RunPython(R"(
import sys, datetime
s = sys.stdin.read().strip()
d = datetime.datetime.strptime(s, '%d_%b_%H_%M_%S')
now = datetime.datetime.now()
d = d.replace(year=now.year)
print('ok' if abs((now - d).total_seconds()) < 60 and s[:2] == now.strftime('%d') else 'bad ' + s)
)",
                                               std::string(stringDate) + "\n");
  EXPECT_EQ(got, "ok\n") << stringDate;
}
