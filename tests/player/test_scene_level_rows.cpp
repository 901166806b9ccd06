// The scene-level rows the player binds: loadEnvironment refuses a missing
// file or a picture other than 1024 x 1024 and keeps the environment;
// setEnvironmentImage makes textures 1100 and 1101 of the image's size;
// the time machine and the day/night factors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/reserved.h"
#include "player/background.h"
#include "player/prog.h"
#include "player/quickballs_draw.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/buffers.h"
#include "scene/builtins/images.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "tests/player/test_package.h"
#include "tests/player/player_gl.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

std::vector<uint8_t> png_of(const std::string& convert_args) {
  const std::string path = testing::TempDir() + "env_" + std::to_string(getpid()) + ".png";
  if (!qor_test::run("convert " + convert_args + " PNG32:" + path)) return {};
  std::vector<uint8_t> b = qor_test::read_bytes(path);
  std::remove(path.c_str());
  return b;
}

TEST(SceneLevelRows, EnvironmentPicturesAreCheckedAndKept) {
  if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  if (!qor_test::have_tool("convert")) QOR_SKIP_OR_FAIL("ImageMagick's convert is needed");
  PlayerBuiltinsInstall();
  QOR* saved = ActualScene;
  auto own = std::make_unique<QOR>();
  ActualScene = own.get();
  const IMAGE_DATAS carried = probe;
  const std::vector<uint8_t> small = png_of("-size 512x512 xc:red");
  const std::vector<uint8_t> full = png_of("-size 1024x1024 xc:blue");
  ASSERT_FALSE(small.empty());
  own->SavingInsideFile("small.png", small.data(), int(small.size()));
  own->SavingInsideFile("full.png", full.data(), int(full.size()));
  ASSERT_EQ(call("loadEnvironment", Args().t("full.png")), 0);
  EXPECT_EQ(Render.GetWidthTexture(1100), 1024);
  EXPECT_EQ(call("loadEnvironment", Args().t("missing.png")), -1);
  EXPECT_EQ(call("loadEnvironment", Args().t("small.png")), -1);
  EXPECT_EQ(call("loadEnvironment", Args().t("../x.png")), -1);
  EXPECT_EQ(Render.GetWidthTexture(1100), 1024);  // kept
  EXPECT_EQ(probe.width, carried.width);          // the carried picture's record too
  EXPECT_EQ(probe.height, carried.height);

  // setEnvironmentImage: an empty slot or one out of range changes nothing.
  EXPECT_EQ(call("setEnvironmentImage", Args().i(3)), -1);
  EXPECT_EQ(call("setEnvironmentImage", Args().i(SCRIPT_IMAGES)), -1);
  IMAGE_DATAS img;
  img.width = 8;
  img.height = 4;
  img.data = static_cast<unsigned char*>(std::calloc(8 * 4, 4));
  ASSERT_TRUE(script_image_store(3, img));
  EXPECT_EQ(call("setEnvironmentImage", Args().i(3)), 0);
  EXPECT_EQ(Render.GetWidthTexture(1100), 8);
  EXPECT_EQ(Render.GetWidthTexture(1101), 8);
  script_image_free(3);

  EXPECT_EQ(call("setTimeMachine", Args().i(1)), 0);
  EXPECT_EQ(TIME_MACHINE, 1);
  call("setTimeMachine", Args().i(0));
  EXPECT_EQ(call("setDayNight", Args().f(0.5f).f(0.25f)), 0);
  ActualScene = saved;
}

// Bytes of RGB that differ between texture t and `want` (RGBA, w x h).
int texture_off(int t, const unsigned char* want, int w, int h) {
  std::vector<uint8_t> got;
  int gw = 0, gh = 0;
  if (!Render.ReadTexturePixels(t, got, &gw, &gh) || gw != w || gh != h) return -1;
  int off = 0;
  for (int i = 0; i < w * h; i++)
    for (int c = 0; c < 3; c++) off += got[size_t(i) * 4 + c] != want[size_t(i) * 4 + c];
  return off;
}

// Texture t read back (RGBA), empty when it names nothing.
std::vector<uint8_t> texture_bytes(int t, int* w, int* h) {
  std::vector<uint8_t> got;
  if (!Render.ReadTexturePixels(t, got, w, h)) got.clear();
  return got;
}

// The carried picture and its glow copy are not kept once uploaded: the
// textures hold them, and restoreEnvironment decodes both again after
// another environment replaced the textures, to the textures the copies
// made before the upload gave.
TEST(SceneLevelRows, RestoreEnvironmentDecodesThePictureAgain) {
  if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  if (!qor_test::have_tool("convert")) QOR_SKIP_OR_FAIL("ImageMagick's convert is needed");
  PlayerBuiltinsInstall();
  QOR* saved = ActualScene;
  auto own = std::make_unique<QOR>();
  ActualScene = own.get();
  ENVLoadTexture2();
  ENVWait();
  ASSERT_EQ(env_jp2_active.load(), 1);
  const int w = probe.width, h = probe.height;
  std::vector<unsigned char> glow(ptr_enviro_glow, ptr_enviro_glow + size_t(w) * size_t(h) * 4);
  std::vector<unsigned char> decoded(ptr_enviro, ptr_enviro + size_t(w) * size_t(h) * 4);
  UploadEnvironment();
  EXPECT_EQ(ptr_enviro_glow, nullptr);
  EXPECT_EQ(ptr_enviro, nullptr);
  EXPECT_EQ(texture_off(TEXTURE_ENVIRONMENT_GLOW, glow.data(), w, h), 0);

  const std::vector<uint8_t> full = png_of("-size 1024x1024 xc:blue");
  own->SavingInsideFile("full.png", full.data(), int(full.size()));
  ASSERT_EQ(call("loadEnvironment", Args().t("full.png")), 0);
  int bw = 0, bh = 0;
  const std::vector<uint8_t> blue = texture_bytes(TEXTURE_ENVIRONMENT_GLOW, &bw, &bh);
  EXPECT_EQ(call("restoreEnvironment", Args().t("")), 0);
  int pw = 0, ph = 0, gw = 0, gh = 0;
  const std::vector<uint8_t> picture = texture_bytes(TEXTURE_ENVIRONMENT, &pw, &ph);
  const std::vector<uint8_t> remade = texture_bytes(TEXTURE_ENVIRONMENT_GLOW, &gw, &gh);
  ASSERT_FALSE(remade.empty());
  EXPECT_NE(remade, blue);
  // The same uploads from the copies made before the first upload.
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 16);
  Render.FreeTexture(TEXTURE_ENVIRONMENT_GLOW);
  Render.CreateTexture(TEXTURE_ENVIRONMENT_GLOW, gw, gh, glow.data(), w, h, 0);
  Render.FreeTexture(TEXTURE_ENVIRONMENT);
  Render.CreateTexture(TEXTURE_ENVIRONMENT, pw, ph, decoded.data(), w, h, 0);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 15);
  int kw = 0, kh = 0;
  EXPECT_EQ(texture_bytes(TEXTURE_ENVIRONMENT_GLOW, &kw, &kh), remade);
  ASSERT_FALSE(picture.empty());
  EXPECT_EQ(texture_bytes(TEXTURE_ENVIRONMENT, &kw, &kh), picture);
  ENVRelease();
  ActualScene = saved;
}

}  // namespace

namespace {

// Blobs on llvmpipe: two spheres ahead of the camera come out lit with the
// colour texture where they stand, the frame stays clear elsewhere; an
// owner draw of a slot out of range or empty draws nothing.
TEST(QuickballDraw, BlobsLandWhereTheirSpheresProject) {
  if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  PlayerBuiltinsInstall();
  QOR* saved = ActualScene;
  auto own = std::make_unique<QOR>();
  ActualScene = own.get();
  std::vector<uint8_t> white(16 * 16 * 4, 255);
  const int nt = Render.AddTexture(16, 16, white.data(), 16, 16, 0);
  ASSERT_GE(nt, 0);
  const int w = Render.GetWidth(), h = Render.GetHeight();
  RENDERX = w;
  RENDERY = h;
  secondary_rendertarget = API_SCREEN_TARGET;
  MVIEW.Id();
  // The density surface as the engine made it (an existing surface keeps
  // its size whatever a later set-up asks).
  if (Render.SecondaryWidth[6] <= 0) Render.setupRenderTexture(6, 128, 128);
  call("quickballReset", Args());
  call("quickballSetParams", Args().f(1.0f).f(1.0f));
  EXPECT_EQ(call("quickballAdd", Args().f(0).f(0).f(1).f(1)), 0);
  EXPECT_EQ(call("quickballAdd", Args().f(0).f(0).f(-5.0f).f(2)), 0);  // behind the camera
  // The light along the view: the flat middle of the blob, normal (0, 0, 1),
  // takes it whole (l = 1, twice the white texture: saturated).
  float light[3] = {0, 0, 1};
  Render.BEGIN();
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  Render.SetViewport(0, 0, w, h);
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  EXPECT_EQ(call("quickballOwnerDraw", Args().i(nt).s(light, 3).f(1).i(64)), -1);
  EXPECT_EQ(call("quickballOwnerDraw", Args().i(nt).s(light, 3).f(1).i(3)), 0);
  EXPECT_EQ(call("quickballDraw", Args().i(nt).s(light, 3).f(1.0f)), 0);
  Render.Flush();
  Render.END();
  Render.FlipDoubleBuffer();
  IMAGE_DATAS img;
  Render.GetScreenRAW(&img);
  ASSERT_NE(img.data, nullptr);
  auto at = [&](int x, int y) { return img.data + (size_t(y) * img.width + x) * 4; };
  const uint8_t* centre = at(img.width / 2, img.height / 2);
  const uint8_t* corner = at(1, 1);
  EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 3 * 240) << int(centre[0]) << " " << int(centre[1]);
  EXPECT_EQ(int(corner[0]) + corner[1] + corner[2], 0);
  std::free(img.data);
  EXPECT_EQ(DrawQuickballs(1, nt, {0, 0, -1}, 0.5f), 1);  // one quad queued
  secondary_rendertarget = API_SCREEN_TARGET;
  call("quickballReset", Args());
  Render.FreeAllTextures();
  ActualScene = saved;
}

}  // namespace

namespace {

// The environment switch's density pass (the added objects near the
// spheres drawn black with depth, the red density depth-tested past them,
// the blue one whole): a box between the camera and a blob hides the blob's
// middle; with the switch off, with the box behind the blob or far from
// the spheres' box, the middle stays.
TEST(QuickballDraw, TheEnvironmentSwitchHidesTheBlobsBehindAnObject) {
  if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  PlayerBuiltinsInstall();
  QOR* saved = ActualScene;
  auto own = std::make_unique<QOR>();
  ActualScene = own.get();
  std::vector<uint8_t> white(16 * 16 * 4, 255);
  const int nt = Render.AddTexture(16, 16, white.data(), 16, 16, 0);
  ASSERT_GE(nt, 0);
  Render.CreateTexture(1023, 16, 16, white.data(), 16, 16, 0);  // the box's faces
  const int w = Render.GetWidth(), h = Render.GetHeight();
  RENDERX = w;
  RENDERY = h;
  secondary_rendertarget = API_SCREEN_TARGET;
  MVIEW.Id();
  if (Render.SecondaryWidth[6] <= 0) Render.setupRenderTexture(6, 128, 128);
  CObject3D* box = WhiteBox(0.1f);
  own->nbAddedObjects = 1;
  own->AddedObjects[0] = box;
  own->AddedVisible[0] = 1;
  own->AddedDrawTag[0] = 1;
  own->AddedVB[0] = Render.CreateMultiGroupFrom(box, FORMAT_ADDED);
  ASSERT_NE(own->AddedVB[0], nullptr);
  QORDrawFrame& f = DrawFrameOf(*own);
  f.eyePosition = {0, 0, 0};
  f.targetPosition = {0, 0, 1};
  // A blob straight ahead at depth 1, and small ones to the side at depths
  // 0.5 and 3 that put the box (at depth 0.5 or 2) inside the centres' box.
  call("quickballReset", Args());
  call("quickballSetParams", Args().f(1.0f).f(1.0f));
  call("quickballAdd", Args().f(0).f(0).f(1).f(1));
  call("quickballAdd", Args().f(3).f(0).f(0.5f).f(0.05f));
  call("quickballAdd", Args().f(3).f(0).f(3).f(0.05f));  // and one far to the side, at depth 3
  float light[3] = {0, 0, 1};
  auto centre_after = [&](int zfight, const CVector& box_at) {
    box->Coo = box_at;
    box->M = box->PlacementMatrix();
    call("quickballZFight", Args().i(zfight));
    Render.BEGIN();
    Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
    Render.SetViewport(0, 0, w, h);
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    call("quickballDraw", Args().i(nt).s(light, 3).f(1.0f));
    Render.Flush();
    Render.END();
    Render.FlipDoubleBuffer();
    IMAGE_DATAS img;
    Render.GetScreenRAW(&img);
    if (!img.data) return -1;
    const uint8_t* c = img.data + (size_t(img.height / 2) * img.width + img.width / 2) * 4;
    const int sum = int(c[0]) + c[1] + c[2];
    std::free(img.data);
    return sum;
  };
  const CVector ahead{0, 0, 0.5f}, behind{0, 0, 2}, far_off{0, 0, 40};
  EXPECT_GT(centre_after(0, ahead), 3 * 100);    // switch off: the box hides nothing
  EXPECT_GT(centre_after(1, far_off), 3 * 100);  // beyond the centres' box: not drawn
  EXPECT_LT(centre_after(1, ahead), 3 * 20);     // between the camera and the blob: its middle goes
  EXPECT_GT(centre_after(1, behind), 3 * 100);   // behind the blob: the blob's depth wins
  call("quickballZFight", Args().i(0));
  call("quickballReset", Args());
  own->AddedVB[0]->Release();
  delete own->AddedVB[0];
  own->AddedVB[0] = nullptr;
  own->AddedObjects[0] = nullptr;
  own->nbAddedObjects = 0;
  box->Free();
  delete box;
  Render.FreeAllTextures();
  ActualScene = saved;
}

}  // namespace

namespace {

// The batch's vertex colours follow the alpha: a draw with the same alpha
// as the last writes no colour, so the corner colours of the switch
// (blue to white across the quad) stay on the blob after the switch goes
// off, until a draw with another alpha makes the batch white again.
TEST(QuickballDraw, CornerColoursStayUntilTheAlphaChanges) {
  if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  PlayerBuiltinsInstall();
  QOR* saved = ActualScene;
  auto own = std::make_unique<QOR>();
  ActualScene = own.get();
  // A grey texture keeps twice the colour below saturation.
  std::vector<uint8_t> grey(16 * 16 * 4, 64);
  for (size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;
  const int nt = Render.AddTexture(16, 16, grey.data(), 16, 16, 0);
  ASSERT_GE(nt, 0);
  const int w = Render.GetWidth(), h = Render.GetHeight();
  RENDERX = w;
  RENDERY = h;
  secondary_rendertarget = API_SCREEN_TARGET;
  MVIEW.Id();
  if (Render.SecondaryWidth[6] <= 0) Render.setupRenderTexture(6, 128, 128);
  call("quickballReset", Args());
  call("quickballSetParams", Args().f(1.0f).f(1.0f));
  call("quickballAdd", Args().f(0).f(0).f(1).f(1));
  float light[3] = {0, 0, 1};
  struct Rgb {
    int r = -1, g = -1, b = -1;
  };
  auto centre_after = [&](int diffuse, float alpha) {
    call("quickballSetDiffuse", Args().i(diffuse));
    Render.BEGIN();
    Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
    Render.SetViewport(0, 0, w, h);
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    call("quickballDraw", Args().i(nt).s(light, 3).f(alpha));
    Render.Flush();
    Render.END();
    Render.FlipDoubleBuffer();
    IMAGE_DATAS img;
    Render.GetScreenRAW(&img);
    Rgb c;
    if (!img.data) return c;
    const uint8_t* p = img.data + (size_t(img.height / 2) * img.width + img.width / 2) * 4;
    c = {p[0], p[1], p[2]};
    std::free(img.data);
    return c;
  };
  auto tinted = [](const Rgb& c) { return c.b > c.r + 40 && c.r > 0; };
  auto plain = [](const Rgb& c) { return c.r > 20 && std::abs(c.r - c.b) < 12 && std::abs(c.g - c.b) < 12; };
  const Rgb first = centre_after(0, 0.75f);  // another alpha than any draw before: white
  EXPECT_TRUE(plain(first)) << first.r << " " << first.g << " " << first.b;
  const Rgb on = centre_after(1, 0.75f);
  EXPECT_TRUE(tinted(on)) << on.r << " " << on.g << " " << on.b;
  const Rgb off_same = centre_after(0, 0.75f);
  EXPECT_TRUE(tinted(off_same)) << off_same.r << " " << off_same.g << " " << off_same.b;
  const Rgb off_new = centre_after(0, 1.0f);
  EXPECT_TRUE(plain(off_new)) << off_new.r << " " << off_new.g << " " << off_new.b;
  call("quickballSetDiffuse", Args().i(0));
  call("quickballReset", Args());
  Render.FreeAllTextures();
  ActualScene = saved;
}

}  // namespace
