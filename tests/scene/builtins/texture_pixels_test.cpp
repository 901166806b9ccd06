// Texture pixel built-ins through their registry rows: pokes and peeks at
// the edges, whole-slot copies against short buffers, resampling against
// numpy, a round trip of an ImageMagick picture, the texture scene, and
// the after-frame update read back from Mesa.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "formats/png.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/images.h"
#include "scene/classQOR.h"
#include "scene/secondary_scenes.h"
#include "scene/texture_updates.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/gl_scene.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

constexpr int kPixelSlot = 3;

class TexturePixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    fn = program->CreateFAnnexes("caller", 0);
    fn->program = program.get();
    function_in_execution = fn;
    ActualTextureScene = scene.get();
    keep_actual = ActualScene;
    ActualScene = scene.get();
    make_slot(kPixelSlot, 4, 4);
  }
  void TearDown() override {
    function_in_execution = nullptr;
    ActualTextureScene = &Scene;
    ActualScene = keep_actual;
    for (int i = 0; i < SCRIPT_IMAGES; i++) script_image_free(i);
    for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
      std::free(scene->Textures[n].pixels);
      scene->Textures[n].pixels = nullptr;
      std::free(scene->BumpTextures[n].pixels);
      scene->BumpTextures[n].pixels = nullptr;
    }
  }
  void make_slot(int n, int w, int h) {
    InfoTexture& t = scene->Textures[n];
    std::free(t.pixels);
    t.used = 1;
    t.width = w;
    t.height = h;
    t.pixels = static_cast<uint8_t*>(std::calloc(size_t(w) * size_t(h), 4));
  }
  // A text variable of the calling function holding `size` bytes (the
  // function frees it).
  uint8_t* text(const char* name, int size) {
    Variable* v = fn->NextLocal(name);
    v->type = VAR_TEXT;
    v->text = static_cast<char*>(std::calloc(size_t(size) + 1, 1));
    v->length = size;
    return reinterpret_cast<uint8_t*>(v->text);
  }
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn = nullptr;
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  QOR* keep_actual = nullptr;
};

TEST_F(TexturePixels, PokesAndPeeksStayInsideTheSlot) {
  EXPECT_EQ(call("pokeR", Args().i(kPixelSlot).i(1).i(2).i(0x1AB)), 0);
  EXPECT_EQ(call("pokeRGB", Args().i(kPixelSlot).i(3).i(3).i(10).i(20).i(30)), 0);
  EXPECT_EQ(call("pokeRGBA", Args().i(kPixelSlot).i(0).i(0).i(1).i(2).i(3).i(4)), 0);
  EXPECT_EQ(call("peekR", Args().i(kPixelSlot).i(1).i(2)), 0xAB);
  EXPECT_EQ(call("peekB", Args().i(kPixelSlot).i(3).i(3)), 30);
  EXPECT_EQ(call("peekA", Args().i(kPixelSlot).i(3).i(3)), 0);
  EXPECT_EQ(call("peekA", Args().i(kPixelSlot).i(0).i(0)), 4);
  // Three pokes, one request.
  EXPECT_EQ(TextureUpdateRaised(*scene, kPixelSlot), 1);
  ApplyTextureUpdates(*scene);
  EXPECT_EQ(TextureUpdateRaised(*scene, kPixelSlot), 0);

  std::vector<uint8_t> before(scene->Textures[kPixelSlot].pixels, scene->Textures[kPixelSlot].pixels + 64);
  struct Bad {
    int nt, x, y;
  } bad[] = {{kPixelSlot, 4, 0}, {kPixelSlot, 0, 4}, {kPixelSlot, -1, 0}, {-1, 0, 0}, {448, 0, 0}, {5, 0, 0}};
  for (const Bad& b : bad) {
    EXPECT_EQ(call("peekA", Args().i(b.nt).i(b.x).i(b.y)), 0);
    EXPECT_EQ(call("pokeG", Args().i(b.nt).i(b.x).i(b.y).i(9)), 0);
    EXPECT_EQ(call("pokeBump", Args().i(b.nt).i(b.x).i(b.y).i(9)), 0);
  }
  EXPECT_EQ(0, std::memcmp(before.data(), scene->Textures[kPixelSlot].pixels, 64));
  EXPECT_EQ(TextureUpdateRaised(*scene, kPixelSlot), 0);

  // A poke on a released buffer makes a zeroed one, kept.
  EXPECT_EQ(call("freeRessourceTexture", Args().i(kPixelSlot)), 1);
  EXPECT_EQ(call("freeRessourceTexture", Args().i(9)), 0);
  EXPECT_EQ(call("peekR", Args().i(kPixelSlot).i(1).i(2)), 0);
  call("pokeB", Args().i(kPixelSlot).i(2).i(1).i(77));
  const uint8_t* p = scene->Textures[kPixelSlot].pixels;
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; i++) EXPECT_EQ(p[i], i == (1 * 4 + 2) * 4 + 2 ? 77 : 0) << i;
}

TEST_F(TexturePixels, CopiesAreRefusedPastTheBufferOrTheSlot) {
  uint8_t* full = text("full", 64);
  uint8_t* shortbuf = text("short", 63);
  for (int i = 0; i < 64; i++) full[i] = uint8_t(i + 1);
  call("setDataTexture", Args().i(kPixelSlot).t("full").i(4).i(4));
  EXPECT_EQ(scene->Textures[kPixelSlot].pixels[63], 64);
  EXPECT_EQ(TextureUpdateRaised(*scene, kPixelSlot), 0) << "setData raises nothing";
  // A buffer one byte short, a size past the slot, a missing or non-text
  // variable: nothing moves.
  std::memset(shortbuf, 0xEE, 63);
  call("getDataTexture", Args().i(kPixelSlot).t("short").i(4).i(4));
  EXPECT_EQ(shortbuf[0], 0xEE);
  uint8_t* big = text("big", 4 * 5 * 4);
  std::memset(big, 0x55, 80);
  call("setDataTexture", Args().i(kPixelSlot).t("big").i(4).i(5));
  EXPECT_EQ(scene->Textures[kPixelSlot].pixels[0], 1);
  call("setDataTexture", Args().i(kPixelSlot).t("nosuch").i(4).i(4));
  call("setDataTexture", Args().i(kPixelSlot).t("full").i(-4).i(-4));
  call("setDataTexture", Args().i(kPixelSlot).t("full").i(1 << 20).i(1 << 20));
  EXPECT_EQ(scene->Textures[kPixelSlot].pixels[0], 1);
  call("getDataTexture", Args().i(kPixelSlot).t("big").i(4).i(4));
  EXPECT_EQ(big[0], 1);
  EXPECT_EQ(big[64], 0x55);

  // floodTexture takes the slot's exact size only.
  std::memset(full, 9, 64);
  call("floodTexture", Args().i(kPixelSlot).t("full").i(3).i(4));
  EXPECT_EQ(scene->Textures[kPixelSlot].pixels[0], 1);
  EXPECT_EQ(TextureUpdateRaised(*scene, kPixelSlot), 0);
  call("floodTexture", Args().i(kPixelSlot).t("full").i(4).i(4));
  EXPECT_EQ(scene->Textures[kPixelSlot].pixels[0], 9);
  EXPECT_EQ(TextureUpdateRaised(*scene, kPixelSlot), 1);

  // Bumps copy one byte a pixel.
  call("initBump", Args().i(kPixelSlot).t("full").i(8).i(8));
  EXPECT_EQ(scene->BumpTextures[kPixelSlot].used, 1);
  EXPECT_EQ(BumpUpdateRaised(*scene, kPixelSlot), 1);
  EXPECT_EQ(call("getBumpX", Args().i(kPixelSlot)), 8);
  EXPECT_EQ(call("peekBump", Args().i(kPixelSlot).i(7).i(7)), 9);
  call("pokeBump", Args().i(kPixelSlot).i(7).i(7).i(300));
  EXPECT_EQ(call("peekBump", Args().i(kPixelSlot).i(7).i(7)), 300 & 255);
  EXPECT_EQ(call("isBumpUsed", Args().i(-3)), 0);
}

TEST_F(TexturePixels, ResizeZeroFillsAndQueriesFollow) {
  EXPECT_EQ(call("getTextureX", Args().i(kPixelSlot)), 4);
  EXPECT_EQ(call("getTextureWidth", Args().i(kPixelSlot)), 4);
  EXPECT_EQ(call("isTextureUsed", Args().i(kPixelSlot)), 1);
  EXPECT_EQ(call("getTextureY", Args().i(7)), 0);
  call("pokeR", Args().i(kPixelSlot).i(0).i(0).i(5));
  call("resizeTexture", Args().i(kPixelSlot).i(16).i(8));
  EXPECT_EQ(call("getTextureX", Args().i(kPixelSlot)), 16);
  EXPECT_EQ(call("getTextureY", Args().i(kPixelSlot)), 8);
  const uint8_t* p = scene->Textures[kPixelSlot].pixels;
  for (int i = 0; i < 16 * 8 * 4; i++) ASSERT_EQ(p[i], 0) << i;
  call("resizeTexture", Args().i(kPixelSlot).i(-1).i(8));
  EXPECT_EQ(call("getTextureX", Args().i(kPixelSlot)), 16);
}

TEST_F(TexturePixels, FloodImageMatchesNumpysNearestCopy) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  constexpr int IW = 3, IH = 5, SW = 7, SH = 4;
  IMAGE_DATAS im;
  im.width = IW;
  im.height = IH;
  im.data = static_cast<unsigned char*>(std::malloc(IW * IH * 4));
  std::ostringstream list;
  for (int i = 0; i < IW * IH * 4; i++) {
    im.data[i] = static_cast<unsigned char>((i * 37 + 11) & 255);
    list << int(im.data[i]) << (i + 1 < IW * IH * 4 ? "," : "");
  }
  ASSERT_TRUE(script_image_store(2, im));
  make_slot(kPixelSlot, SW, SH);
  call("floodTextureImage", Args().i(kPixelSlot).i(2));
  EXPECT_EQ(TextureUpdateRaised(*scene, kPixelSlot), 1);
  const std::string py = "/usr/bin/python3 -c \"import numpy as np; a=np.array([" + list.str() +
                         "],dtype=np.uint8).reshape(" + std::to_string(IH) + "," + std::to_string(IW) +
                         ",4); r=(np.arange(" + std::to_string(SH) + ")*" + std::to_string(IH) + ")//" +
                         std::to_string(SH) + "; c=(np.arange(" + std::to_string(SW) + ")*" + std::to_string(IW) +
                         ")//" + std::to_string(SW) + "; print(' '.join(map(str,a[r][:,c].ravel())))\"";
  std::istringstream want(qor_test::run_output(py));
  const uint8_t* p = scene->Textures[kPixelSlot].pixels;
  for (int i = 0; i < SW * SH * 4; i++) {
    int w = -1;
    ASSERT_TRUE(want >> w);
    EXPECT_EQ(p[i], w) << i;
  }
  // A grey image does not flood a colour slot, nor an image number past
  // the table.
  std::memset(scene->Textures[kPixelSlot].pixels, 0, SW * SH * 4);
  images[2].grayscale = 1;
  call("floodTextureImage", Args().i(kPixelSlot).i(2));
  call("floodTextureImage", Args().i(kPixelSlot).i(64));
  call("floodTextureImage", Args().i(kPixelSlot).i(-1));
  EXPECT_EQ(scene->Textures[kPixelSlot].pixels[0], 0);
}

TEST_F(TexturePixels, AnImageMagickPictureRoundTripsExactly) {
  if (!qor_test::have_tool("convert")) QOR_SKIP_OR_FAIL("ImageMagick is not installed");
  const std::string png = "/tmp/texture_pixels_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(qor_test::run("convert -size 6x5 gradient:'rgba(255,0,0,0.2)'-'rgba(0,90,255,1)' -depth 8 PNG32:" + png));
  const std::string rgba = qor_test::run_output("convert " + png + " -depth 8 rgba:-");
  IMAGE_DATAS im;
  ASSERT_EQ(READ_PNG(png.c_str(), &im, 0), 0);
  std::remove(png.c_str());
  ASSERT_EQ(im.width * im.height * 4, int(rgba.size()));
  make_slot(kPixelSlot, im.width, im.height);
  uint8_t* in = text("in", int(rgba.size()));
  uint8_t* out = text("out", int(rgba.size()));
  std::memcpy(in, im.data, rgba.size());
  std::free(im.data);
  call("setDataTexture", Args().i(kPixelSlot).t("in").i(6).i(5));
  call("getDataTexture", Args().i(kPixelSlot).t("out").i(6).i(5));
  EXPECT_EQ(0, std::memcmp(out, rgba.data(), rgba.size()));
}

TEST_F(TexturePixels, TheTextureSceneFollowsSetTextureScene) {
  auto other = std::make_unique<QOR>();
  auto slot = std::make_unique<SecondaryScene>();
  slot->scene = other.get();
  SCENES[12] = slot.get();
  call("setTextureScene", Args().i(12));
  EXPECT_EQ(ActualTextureScene, other.get());
  call("setTextureScene", Args().i(13));  // empty: unchanged
  EXPECT_EQ(ActualTextureScene, other.get());
  for (int bad : {-2, 8192, -100000}) call("setTextureScene", Args().i(bad));
  EXPECT_EQ(ActualTextureScene, other.get());
  call("setTextureScene", Args().i(-666));
  EXPECT_EQ(ActualTextureScene, &Scene);
  call("setTextureScene", Args().i(-1));
  EXPECT_EQ(ActualTextureScene, scene.get());
  SCENES[12] = nullptr;
  slot->scene = nullptr;
}

// The upload after the frame, read back from Mesa: one rebuild per slot,
// the GPU texture byte for byte the slot's buffer.
class SceneGLTexturePixels : public TexturePixels {};

TEST_F(SceneGLTexturePixels, PokedSlotsReachTheGpuAfterTheFrame) {
  if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  QOR& s = Scene;
  ActualTextureScene = &s;
  InfoTexture& t = s.Textures[kPixelSlot];
  const uint8_t* keep_pixels = t.pixels;
  ASSERT_EQ(keep_pixels, nullptr) << "the primary scene's slot is free in this test";
  t.used = 1;
  t.width = 8;
  t.height = 4;
  t.pixels = static_cast<uint8_t*>(std::calloc(8 * 4, 4));
  for (int i = 0; i < 8 * 4 * 4; i++) t.pixels[i] = uint8_t(i * 7);
  call("updateTextureWith", Args().i(kPixelSlot));
  UPDATEMEGAZOB();
  call("pokeRGBA", Args().i(kPixelSlot).i(5).i(2).i(1).i(2).i(3).i(4));
  call("pokeR", Args().i(kPixelSlot).i(0).i(0).i(250));
  call("pokeA", Args().i(kPixelSlot).i(7).i(3).i(128));
  EXPECT_EQ(TextureUpdateRaised(s, kPixelSlot), 1);
  const std::vector<uint8_t> stale = scenetest::gpu_texture(Render.Textures, kPixelSlot);
  UPDATEMEGAZOB();
  EXPECT_EQ(TextureUpdateRaised(s, kPixelSlot), 0);
  int w = 0, h = 0;
  const std::vector<uint8_t> gpu = scenetest::gpu_texture(Render.Textures, kPixelSlot, &w, &h);
  ASSERT_EQ(w, 8);
  ASSERT_EQ(h, 4);
  ASSERT_EQ(gpu.size(), size_t(8 * 4 * 4));
  EXPECT_EQ(0, std::memcmp(gpu.data(), t.pixels, gpu.size()));
  EXPECT_NE(stale, gpu) << "before the update the GPU kept the old pixels";
  // setData alone leaves the GPU as it was until a request is raised.
  uint8_t* in = text("in", 8 * 4 * 4);
  std::memset(in, 33, 8 * 4 * 4);
  call("setDataTexture", Args().i(kPixelSlot).t("in").i(8).i(4));
  UPDATEMEGAZOB();
  EXPECT_EQ(scenetest::gpu_texture(Render.Textures, kPixelSlot), gpu);
  call("updateTextureWith", Args().i(kPixelSlot));
  UPDATEMEGAZOB();
  EXPECT_EQ(scenetest::gpu_texture(Render.Textures, kPixelSlot)[0], 33);
  s.EraseTexture(kPixelSlot);
  std::free(t.pixels);
  t.pixels = nullptr;
  ActualTextureScene = scene.get();
}

}  // namespace
