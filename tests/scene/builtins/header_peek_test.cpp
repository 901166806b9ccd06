// The scene header peek: packages written by the scene writer with a
// thumbnail that python3 encoded, the package's own embedded copy before
// the disk, the two path rules through the resolver, and hostile headers
// and arguments refused with the variable and the image slot untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "scene/classQOR.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/images.h"
#include "scene/builtins/scene_files.h"
#include "script/compiler/fault.h"
#include "script/runtime/registry.h"
#include "tests/script/runtime/paths_fixture.h"
#include "tests/support/support.h"

namespace {

struct HeaderPeek : ::testing::Test {
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }

  rt_test::FolderTree tree;
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn = nullptr;
  Variable* desc = nullptr;
  QOR* saved_scene = ActualScene;
  std::unique_ptr<QOR> current = std::make_unique<QOR>();

  void SetUp() override {
    fn = program->CreateFAnnexes("caller", 0);
    fn->program = program.get();
    desc = fn->NextLocal("desc");
    desc->type = VAR_TEXT;
    desc->text = static_cast<char*>(calloc(65, 1));
    desc->length = 64;
    memcpy(desc->text, "untouched", 10);
    fn->NewVar("count", VAR_INT);
    function_in_execution = fn;
    ActualScene = current.get();
  }
  void TearDown() override {
    function_in_execution = nullptr;
    ActualScene = saved_scene;
    for (int i = 0; i < SCRIPT_IMAGES; i++) script_image_free(i);
  }

  static int call(const char* name, const char* file, int img, const char* var) {
    std::vector<Variable> a(SCRIPT_MAX_PARAMS);
    a[0].type = VAR_TEXT, a[0].text = const_cast<char*>(file);
    a[1].type = VAR_INT, a[1].value_int = img;
    a[2].type = VAR_TEXT, a[2].text = const_cast<char*>(var);
    int row = qor::registry::find_builtin(name);
    EXPECT_GE(row, 0);
    return Translate[row].fn_int(a.data());
  }

  // A 3 x 2 RGBA picture encoded by python3's zlib, as PNG bytes: pixel
  // (x, y) is (10 y + x, 100, 200, 255).
  std::string python_png() {
    std::string script = tree.top + "/png.py", out = tree.top + "/thumb.png";
    std::ofstream(script) << R"(import struct, sys, zlib
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
rows = b''.join(b'\0' + b''.join(bytes([10 * y + x, 100, 200, 255]) for x in range(3)) for y in range(2))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 3, 2, 8, 6, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
)";
    EXPECT_TRUE(qor_test::run("/usr/bin/python3 " + script + " " + out));
    std::vector<uint8_t> b = qor_test::read_bytes(out);
    return std::string(b.begin(), b.end());
  }

  // A package from the scene writer, with or without description and
  // thumbnail.
  static void save_scene(const std::string& path, const char* description, const std::string& png) {
    auto q = std::make_unique<QOR>();
    qor::str_copy(q->Comment, description);
    if (!png.empty()) q->SetThumb(reinterpret_cast<const uint8_t*>(png.data()), static_cast<int>(png.size()));
    ASSERT_EQ(q->Save(path.c_str(), false, 0, false, 0), QOR_SAVE_OK);
  }
};

TEST_F(HeaderPeek, DescriptionAndThumbnail) {
  if (access("/usr/bin/python3", X_OK) != 0) QOR_SKIP_OR_FAIL("/usr/bin/python3 is missing");
  std::string png = python_png();
  ASSERT_GT(png.size(), 50u);
  save_scene(tree.scene + "/level.qor", "The caves", png);
  EXPECT_EQ(call("qorLoadHeader", "level.qor", 5, "desc"), 1);
  EXPECT_STREQ(desc->text, "The caves");
  const IMAGE_DATAS& im = images[5];
  ASSERT_EQ(im.width, 3);
  ASSERT_EQ(im.height, 2);
  ASSERT_TRUE(im.data);
  EXPECT_EQ(im.data[(1 * 3 + 2) * 4 + 0], 12);  // pixel (2, 1)
  EXPECT_EQ(im.data[(1 * 3 + 2) * 4 + 1], 100);
  EXPECT_EQ(im.data[(1 * 3 + 2) * 4 + 2], 200);

  // Neither block: an empty text and a blank 16 x 16 picture, in place of
  // the first picture (whose pixels the slot frees).
  save_scene(tree.scene + "/plain.qor", "", "");
  EXPECT_EQ(call("qorLoadHeader", "plain.qor", 5, "desc"), 1);
  EXPECT_STREQ(desc->text, "");
  ASSERT_EQ(images[5].width, 16);
  ASSERT_EQ(images[5].height, 16);
  for (int k = 0; k < 16 * 16 * 4; k++) ASSERT_EQ(images[5].data[k], 0);

  // The full-path form takes an absolute path inside the roots.
  EXPECT_EQ(call("qorLoadHeaderFullPath", (tree.scene + "/level.qor").c_str(), 6, "desc"), 1);
  EXPECT_STREQ(desc->text, "The caves");
  EXPECT_EQ(images[6].width, 3);
}

TEST_F(HeaderPeek, EmbeddedCopyComesFirst) {
  save_scene(tree.scene + "/twin.qor", "on disk", "");
  save_scene(tree.data + "/twin.qor", "in the package", "");
  std::vector<uint8_t> bytes = qor_test::read_bytes(tree.data + "/twin.qor");
  current->AddInsideFile("packed/twin.qor", bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(call("qorLoadHeader", "twin.qor", 0, "desc"), 1);
  EXPECT_STREQ(desc->text, "in the package");
  EXPECT_EQ(call("qorLoadHeaderFullPath", "twin.qor", 0, "desc"), 1);
  EXPECT_STREQ(desc->text, "in the package");
}

TEST_F(HeaderPeek, RefusedArgumentsAndPaths) {
  save_scene(tree.scene + "/level.qor", "x", "");
  save_scene(tree.outside + "/far.qor", "far", "");
  struct Case {
    const char* fn;
    std::string file;
    int img;
    const char* var;
  } cases[] = {
      {"qorLoadHeader", "level.qor", 64, "desc"},
      {"qorLoadHeader", "level.qor", -1, "desc"},
      {"qorLoadHeader", "level.qor", 0, "count"},  // not a text
      {"qorLoadHeader", "level.qor", 0, "nobody"},
      {"qorLoadHeader", "missing.qor", 0, "desc"},
      {"qorLoadHeader", "../outside/far.qor", 0, "desc"},
      {"qorLoadHeader", "/etc/passwd", 0, "desc"},
      {"qorLoadHeaderFullPath", tree.outside + "/far.qor", 0, "desc"},
      {"qorLoadHeaderFullPath", "level.qor", 0, "desc"},  // relative to the working directory
      {"qorLoadHeader", std::string(5000, 'a'), 0, "desc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.fn, c.file.c_str(), c.img, c.var), 0) << c.fn << " " << c.file.substr(0, 40) << " " << c.img;
    EXPECT_STREQ(desc->text, "untouched");
    EXPECT_EQ(images[0].data, nullptr);
  }
}

// Packages whose blocks are shorter than the header announces, or whose
// description has no end, are refused.
TEST_F(HeaderPeek, DamagedPackages) {
  save_scene(tree.scene + "/good.qor", "fine", "");
  std::vector<uint8_t> good = qor_test::read_bytes(tree.scene + "/good.qor");
  ASSERT_GE(good.size(), 360u + 4096);
  auto write = [&](const char* name, std::vector<uint8_t> b) {
    std::ofstream(tree.scene + "/" + name, std::ios::binary).write(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  write("short.qor", std::vector<uint8_t>(good.begin(), good.begin() + 200));
  write("cut.qor", std::vector<uint8_t>(good.begin(), good.begin() + 360 + 100));
  std::vector<uint8_t> noend(good.begin(), good.begin() + 360 + 4096);
  memset(noend.data() + 360, 'z', 4096);
  write("noend.qor", noend);
  std::vector<uint8_t> thumb(good.begin(), good.begin() + 360 + 4096);
  thumb[339] = 1;
  for (int32_t n : {1 << 30, -5}) {
    std::vector<uint8_t> b = thumb;
    const auto* p = reinterpret_cast<const uint8_t*>(&n);
    b.insert(b.end(), p, p + 4);
    b.insert(b.end(), 16, 0);
    write(n < 0 ? "negative.qor" : "long.qor", b);
  }
  for (const char* name : {"short.qor", "cut.qor", "noend.qor", "long.qor", "negative.qor"}) {
    EXPECT_EQ(call("qorLoadHeader", name, 1, "desc"), 0) << name;
    EXPECT_STREQ(desc->text, "untouched");
    EXPECT_EQ(images[1].data, nullptr);
  }
  // A long description is cut at the variable's capacity.
  std::vector<uint8_t> longer = good;
  memset(longer.data() + 360, 'd', 200);
  write("longer.qor", longer);
  EXPECT_EQ(call("qorLoadHeader", "longer.qor", 1, "desc"), 1);
  EXPECT_EQ(std::string(desc->text), std::string(63, 'd'));
}

}  // namespace
