// The background picture and the environment pictures: pictures written
// by ImageMagick, the background read back from the GL driver as it is
// drawn, the loaders' choice by extension and their glow copies, the
// pixel-block copy inside both pictures' bounds and the texture-use test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "player/background.h"
#include "player/environment_pictures.h"
#include "scene/classQOR.h"
#include "tests/player/player_gl.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using player_test::engine_ready;

namespace {

class EnvironmentPictures : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (!qor_test::have_tool("convert")) QOR_SKIP_OR_FAIL("ImageMagick's convert is needed");
    dir = fs::temp_directory_path() / ("qor_env_pictures_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // A w x h picture: its left half red, its right half blue.
  std::string halves(const char* name, int w, int h) {
    const std::string path = (dir / name).string();
    EXPECT_TRUE(qor_test::run("convert -size " + std::to_string(w / 2) + "x" + std::to_string(h) + " xc:red -size " +
                              std::to_string(w - w / 2) + "x" + std::to_string(h) + " xc:blue +append PNG32:" + path));
    return path;
  }
  std::vector<unsigned char> bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// A named background picture is texture 900 and DrawBack shows it over the
// whole surface; a name whose file does not open falls back to the last.
TEST_F(EnvironmentPictures, TheNamedBackgroundPictureIsDrawnOverTheSurface) {
  if (!engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  const int w = Render.GetWidth(), h = Render.GetHeight();
  const std::string picture = halves("back.png", w, h);
  ASSERT_TRUE(qor::str_copy(NameOfBackGroundImage, picture.c_str()));
  InitBack();
  EXPECT_EQ(init_back, 1);
  EXPECT_STREQ(NameOfBackGroundImagePrev, picture.c_str());
  ASSERT_EQ(Render.GetWidthTexture(BACKGROUND_TEXTURE), w);
  SETBACKGROUND = BACKGROUND_TEXTURE;
  BACKGROUND = 1;
  IMAGE_DATAS img;
  ASSERT_TRUE(player_test::draw_back_alone(w, h, img));
  int off = 0;
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) {
      if (std::abs(x - img.width / 2) <= 1) continue;  // the seam
      const unsigned char* p = img.data + (size_t(y) * img.width + x) * 4;
      const bool left = x < img.width / 2;
      off += std::abs(p[0] - (left ? 255 : 0)) > 2 || p[1] > 2 || std::abs(p[2] - (left ? 0 : 255)) > 2;
    }
  const unsigned char* first = img.data;
  const unsigned char* last = img.data + (size_t(img.width) * img.height - 1) * 4;
  EXPECT_EQ(off, 0) << int(first[0]) << " " << int(first[1]) << " " << int(first[2]) << " / " << int(last[0]) << " "
                    << int(last[1]) << " " << int(last[2]);
  std::free(img.data);

  qor::str_copy(NameOfBackGroundImage, (dir / "none.png").c_str());
  InitBack();
  EXPECT_STREQ(NameOfBackGroundImage, picture.c_str());
  FreeBack();
  EXPECT_LE(Render.GetWidthTexture(BACKGROUND_TEXTURE), 0);
  SETBACKGROUND = -1;
  NameOfBackGroundImage[0] = NameOfBackGroundImagePrev[0] = 0;
  init_back = 0;
}

// From memory the extension picks the reader whatever its case: png reads
// the picture, jpg nothing; from a file the image reader reads it. The glow
// copy of white is 253.
TEST_F(EnvironmentPictures, LoadersReadByTheExtensionAndMakeTheGlowCopy) {
  const std::string white = (dir / "white.png").string();
  ASSERT_TRUE(qor_test::run("convert -size 8x4 xc:white PNG32:" + white));
  const std::vector<unsigned char> png = bytes(white);
  struct Case {
    const char* name;
    int width;
  } cases[] = {{"env.png", 8}, {"ENV.PNG", 8}, {"env.jpg", 0}, {"env", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned char *picture = nullptr, *glow = nullptr;
    ENVLoadTextureMem(c.name, png.data(), int(png.size()), &picture, &glow);
    EXPECT_EQ(probe.width, c.width);
    EXPECT_EQ(picture != nullptr, c.width > 0);
    if (glow) {
      EXPECT_EQ(glow[0], 253);
      EXPECT_EQ(glow[3], 255);
    }
    std::free(picture);
    std::free(glow);
  }
  unsigned char *picture = nullptr, *glow = nullptr;
  ENVLoadTexture(halves("file.png", 6, 2).c_str(), &picture, &glow);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(probe.width, 6);
  EXPECT_EQ(probe.height, 2);
  EXPECT_EQ(picture[0], 255);
  EXPECT_EQ(picture[5 * 4 + 2], 255);
  std::free(picture);
  std::free(glow);
  ENVLoadTexture((dir / "none.png").c_str(), &picture, &glow);
  EXPECT_EQ(picture, nullptr);
  EXPECT_EQ(probe.width, 0);
  probe = IMAGE_DATAS{};
}

// The block copy mirrors and flips on request, does nothing for an empty
// block and skips the pixels outside either picture.
TEST(EnvironmentPatch, CopiesTheBlockInsideBothPictures) {
  std::vector<unsigned char> src(4 * 3 * 4), dst(4 * 4 * 4, 0);
  for (int i = 0; i < 12; i++) std::memset(&src[size_t(i) * 4], i + 1, 4);
  auto at = [&](int x, int y) { return dst[(size_t(y) * 4 + x) * 4]; };
  ENVPatch(dst.data(), 0, 0, src.data(), 0, 0, 0, 2, 4, 4, 4, 3, 0, 0);
  EXPECT_EQ(dst, std::vector<unsigned char>(dst.size(), 0));
  ENVPatch(dst.data(), 1, 1, src.data(), 0, 0, 2, 2, 4, 4, 4, 3, 1, 1);
  EXPECT_EQ(at(1, 1), 6);  // source (1, 1)
  EXPECT_EQ(at(2, 1), 5);  // source (0, 1)
  EXPECT_EQ(at(1, 2), 2);  // source (1, 0)
  EXPECT_EQ(at(0, 0), 0);
  std::fill(dst.begin(), dst.end(), 0);
  ENVPatch(dst.data(), 3, 3, src.data(), 2, 1, 4, 4, 4, 4, 4, 3, 0, 0);
  EXPECT_EQ(at(3, 3), 7);  // source (2, 1); the rest falls outside
  int written = 0;
  for (unsigned char b : dst) written += b != 0;
  EXPECT_EQ(written, 4);
}

// A slot used only as the second number of an environment-mapped added
// object is used; the same number on a plain one is not.
TEST(EnvironmentTextureUse, TheSecondNumberCountsOnEnvironmentMappedObjects) {
  CObject3D* o = new CObject3D();
  o->Init(3, 1);
  o->Faces[0].Init(0, 1, 2);
  o->Faces[0].nT = 7;
  o->Faces[0].nL = 12;
  Scene.AddedObjects[0] = o;
  Scene.nbAddedObjects = 1;
  EXPECT_EQ(SceneTextureUsed(7), 1);
  EXPECT_EQ(SceneTextureUsed(12), 0);
  o->Env = 1;
  EXPECT_EQ(SceneTextureUsed(12), 1);
  EXPECT_EQ(SceneTextureUsed(13), 0);
  Scene.AddedObjects[0] = nullptr;
  Scene.nbAddedObjects = 0;
  o->Free();
  delete o;
}

}  // namespace
