// Text built-ins: the line splitting and the font rows' measures and
// refusals, text overlays and their animations (end key exclusive), 3D
// text on DejaVu Sans, and the texture-detail streaming of slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/png.h"
#include "mesh/object3d.h"
#include "scene/anim_store.h"
#include "scene/builtins/media_slots.h"
#include "scene/builtins/text_rows.h"
#include "script/runtime/runtime.h"
#include "tests/scene/builtins/media_fixture.h"
#include "ui/builtins/script_draw.h"
#include "ui/font2d.h"
#include "ui/font3d.h"
#include "ui/fonte.h"

namespace {

using media_test::Args;
using media_test::call;
using builtin_test::callf;

TEST(TextLines, RunsOfLineEndsMakeOneBreakAndLongLinesAreCut) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo", {"one", "two"}},
      {"one\n\n\ntwo", {"one", "two"}},
      {"\r\nlead\r", {"lead"}},
      {"", {}},
      {std::string(1500, 'x'), {std::string(1022, 'x')}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    EXPECT_EQ(TextLines(c.text.c_str(), [&](const char* l) { got.emplace_back(l); }), int(c.lines.size()));
    EXPECT_EQ(got, c.lines) << c.text.substr(0, 20);
  }
}

class FontRows : public media_test::MediaScene {
 protected:
  void TearDown() override {
    FONT = -1;
    fonts[2] = Fonte();
    MediaScene::TearDown();
  }
};

TEST_F(FontRows, TheSelectedFontMeasuresAndNumbersAreChecked) {
  Fonte& f = fonts[2];
  f.height = 20;
  f.espace = 6;
  f.espacement = 2;
  FONT = 2;  // setFont is bound with the interface rows
  EXPECT_FLOAT_EQ(callf("heightFont", Args().f(1.5f)), 30.0f);
  EXPECT_FLOAT_EQ(callf("drawCar", Args().f(0).f(0).i(32).f(2).f(1).f(1).f(1)), 12.0f);
  call("setAlphaFont", Args().f(0.25f));
  EXPECT_FLOAT_EQ(f.alpha, 0.25f);
  for (int bad : {-1, 16}) {
    EXPECT_EQ(call("freeFont", Args().i(bad)), -1);
    EXPECT_EQ(call("createFontFromImage", Args().i(bad).t("x.png").t("AB")), -1);
    EXPECT_EQ(call("createFont", Args().i(bad).t("DejaVuSans.ttf").i(255).i(255).i(255).i(0).i(0).i(0).i(24).i(0).i(0).i(0)), -1);
  }
  EXPECT_EQ(call("createFont", Args().i(1).t("../DejaVuSans.ttf").i(255).i(255).i(255).i(0).i(0).i(0).i(24).i(0).i(0).i(0)), -1);
  EXPECT_EQ(call("createFont", Args().i(1).t("/etc/passwd").i(255).i(255).i(255).i(0).i(0).i(0).i(24).i(0).i(0).i(0)), -1);
  EXPECT_EQ(call("createFontFromImage", Args().i(1).t("/etc/x.png").t("AB")), -1);
  EXPECT_EQ(call("createFontFromImage", Args().i(1).t("x.png").t("")), -1);
}

// createFont through its row against the strip FreeType's Python binding
// renders with the same settings: a font cut from that strip has the same
// glyph height, the same glyph widths and so the same text widths.
TEST_F(FontRows, CreatedFontsMeasureAsFreeTypesStrip) {
  if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  if (!qor_test::have_python_modules("freetype numpy")) QOR_SKIP_OR_FAIL("python3-freetype is missing");
  const std::string bundle = folder + "/bundle", fonts_dir = bundle + "/Contents/Resources/Fonts";
  const std::string sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(qor_test::run("mkdir -p '" + fonts_dir + "' && ln -sf " + sans + " '" + fonts_dir + "/DejaVuSans.ttf'"));
  SetFontsBundle(bundle.c_str());
  // createFont(2, "tahoma.ttf", 255, 200, 0, 0, 0, 128, 24, 2, 2, 100): a
  // name the folder lacks opens DejaVu Sans.
  ASSERT_EQ(call("createFont", Args().i(2).t("tahoma.ttf").i(255).i(200).i(0).i(0).i(0).i(128).i(24).i(2).i(2).i(100)), 0);
  SetFontsBundle(".");
  const std::string out = folder + "/ref.raw";
  ASSERT_TRUE(qor_test::run("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/ui/font2d_reference.py " + sans + " " + out +
                            " 1=" + std::to_string(0x00C8FF) + " 8=" + std::to_string(0x800000) + " 2=24 11=2 5=2 6=" +
                            std::to_string(9 + 9 * 65536) + " 13=100"));
  std::vector<uint8_t> bytes = media_test::get_file(out);
  const auto nl = std::find(bytes.begin(), bytes.end(), '\n');
  ASSERT_NE(nl, bytes.end());
  int w = 0, h = 0;
  ASSERT_EQ(sscanf(std::string(bytes.begin(), nl).c_str(), "%d %d", &w, &h), 2);
  ASSERT_EQ(size_t(bytes.end() - nl - 1), size_t(w) * h * 4);
  char* strip = static_cast<char*>(std::malloc(size_t(w) * h * 4));
  std::memcpy(strip, &*(nl + 1), size_t(w) * h * 4);
  Fonte ref;
  ref.SetAPI(&Render);
  ref.MemLoad(strip, w, h, nullptr, 3000);
  ref.SetEspace(12);
  ref.SetEspacement(2);
  FONT = 2;
  EXPECT_FLOAT_EQ(callf("heightFont", Args().f(1)), float(ref.height));
  for (const char* text : {"Hello, world", "AVATAR fij", "\xe9t\xe9"})
    EXPECT_FLOAT_EQ(callf("lenString", Args().t(text).f(1.5f)), ref.LenStrings(text, 1.5f)) << text;
  for (int g = 0; g < FONTE_GLYPHS; g++) EXPECT_EQ(fonts[2].glyphs[g].width, ref.glyphs[g].width) << g;
  ref.Free();
  call("freeFont", Args().i(2));
}

// ---- overlays ----

class Overlays : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    keep_frames = Anim.NBFRAMES;
    Anim.NBFRAMES = 100;
    keep_console = script_draw_fonts.console;
    script_draw_fonts.console = nullptr;  // played entries animate, nothing is drawn
  }
  void TearDown() override {
    Anim.NBFRAMES = keep_frames;
    ANIM_DT = 0;
    script_draw_fonts.console = keep_console;
  }
  int keep_frames = 0;
  Fonte* keep_console = nullptr;
};

TEST_F(Overlays, PositionKeysEndExclusiveAndTheSizeStays) {
  call("setColor", Args().f(0.5f).f(0.25f).f(1));
  call("setScale", Args().f(2));
  ASSERT_EQ(call("addText", Args().i(3).t("hello")), 0);
  call("setColor", Args().f(1).f(1).f(1));
  TextOverlay& e = text_overlays[3];
  EXPECT_FLOAT_EQ(e.color[0], 0.5f);  // the colour at the time of adding
  EXPECT_FLOAT_EQ(e.scale, 2);
  call("setTextOffPos", Args().i(3).f(-0.5f).f(0.5f));
  call("setTextAnim", Args().i(3).i(10).i(20).f(0).f(0).f(1).f(-1));
  call("setTextZoomAnim", Args().i(3).i(10).i(20).f(1).f(3));
  call("setTextAnimZoomSpeed", Args().i(3).f(1));
  struct Case {
    float t, x, y;
  } cases[] = {{9, -0.5f, 0.5f}, {10, 0, 0}, {15, 0.5f, -0.5f}, {19, 0.9f, -0.9f}, {20, -0.5f, 0.5f}};
  for (const Case& c : cases) {
    ANIM_DT = c.t;
    EXPECT_EQ(call("playTextAnim", Args().i(3).i(1)), 0);
    EXPECT_NEAR(e.pos[0], c.x, 1e-5) << c.t;
    EXPECT_NEAR(e.pos[1], c.y, 1e-5) << c.t;
  }
  // After the zoom range the size keeps the last value played (19: 2.8).
  EXPECT_NEAR(e.scale, 2.8f, 1e-5);
  ANIM_DT = 15;
  call("playAnim", Args().i(3).i(0));  // anim 0: rest position, size kept
  EXPECT_FLOAT_EQ(e.pos[0], -0.5f);
  EXPECT_NEAR(e.scale, 2.8f, 1e-5);
  // A speed of 2 and a frame count of 100 wrap time 60 to 20.
  call("setTextAnimSpeed", Args().i(3).f(2));
  ANIM_DT = 57.5f;
  call("playAnim", Args().i(3).i(1));
  EXPECT_NEAR(e.pos[0], 0.5f, 1e-5);
}

TEST_F(Overlays, ListsKeysAndRefusals) {
  ASSERT_EQ(call("addText", Args().i(4).t("list")), 0);
  TextOverlay& e = text_overlays[4];
  // Slot 0 with a negative key animates nothing whatever the later slots hold.
  call("setTextAnimMulti", Args().i(4).i(1).i(0).i(50).f(1).f(1).f(1).f(1));
  ANIM_DT = 10;
  call("playAnim", Args().i(4).i(1));
  EXPECT_FLOAT_EQ(e.pos[0], 0);
  call("setTextAnimMulti", Args().i(4).i(0).i(0).i(5).f(-1).f(-1).f(-1).f(-1));
  call("playAnim", Args().i(4).i(1));
  EXPECT_FLOAT_EQ(e.pos[0], 1);  // slot 1 matches, later wins over none
  // KEY_END resolves to the frame count at the call.
  call("setTextAnim", Args().i(4).i(-100).i(-101).f(0).f(0).f(1).f(1));
  EXPECT_EQ(e.key1, 0);
  EXPECT_EQ(e.key2, 100);
  Anim.NBFRAMES = 50;
  EXPECT_EQ(e.key2, 100);
  call("setTextAnim", Args().i(4).i(-7).i(-102).f(0).f(0).f(1).f(1));
  EXPECT_EQ(e.key1, 0);  // another negative key keeps the stored one
  EXPECT_EQ(e.key2, 25);
  // Long texts are cut, numbers checked, and a frame count of 0 refused.
  const std::string longer(700, 'q');
  EXPECT_EQ(call("addText", Args().i(5).t(longer.c_str())), 0);
  EXPECT_EQ(std::strlen(text_overlays[5].text), size_t(TEXT_OVERLAY_CHARS));
  for (int bad : {-1, 128}) {
    EXPECT_EQ(call("addText", Args().i(bad).t("x")), -1);
    EXPECT_EQ(call("playAnim", Args().i(bad).i(1)), -1);
  }
  EXPECT_EQ(call("setTextAnimMulti", Args().i(4).i(64).i(0).i(5).f(0).f(0).f(0).f(0)), -1);
  Anim.NBFRAMES = 0;
  EXPECT_EQ(call("playAnim", Args().i(4).i(1)), -1);
}

// ---- 3D text ----

class Text3D : public media_test::MediaScene {
 protected:
  void SetUp() override {
    MediaScene::SetUp();
    bundle = folder + "/bundle";
    ASSERT_TRUE(qor_test::run("mkdir -p '" + bundle + "/Contents/Resources/Fonts' && ln -sf " +
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf '" + bundle +
                              "/Contents/Resources/Fonts/DejaVuSans.ttf'"));
    SetFontsBundle(bundle.c_str());
  }
  void TearDown() override {
    Text3DRelease();
    SetFontsBundle(".");
    MediaScene::TearDown();
  }
  std::string bundle;
};

TEST_F(Text3D, FontsLoadOnceAndTextsBecomeAddedObjects) {
  if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  scene->RenderApi = &Render;
  EXPECT_EQ(call("setFont3DText", Args().t("DejaVuSans.ttf")), 1);
  EXPECT_EQ(call("setFont3DText", Args().t("DejaVuSans.ttf")), 0);
  EXPECT_EQ(call("gen3DText", Args().t("Ab").i(3).i(4).i(1).i(100).i(15).i(800).i(2).f(1)), 0);
  CVertexBuffer* first = VB_3DTEXT;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(call("gen3DText", Args().t("Ab").i(3).i(4).i(1).i(100).i(15).i(800).i(2).f(1)), 0);
  EXPECT_NE(VB_3DTEXT, nullptr);
  // Five objects there: the text becomes the sixth, scaled about its centre.
  for (int i = 0; i < 5; i++) scene->AddedObjects[i] = nullptr;
  scene->nbAddedObjects = 5;
  ASSERT_EQ(call("gen3DTextToAdded", Args().t("Ab").i(3).i(4).i(0).i(100).i(15).i(800).i(2).f(1)), 5);
  ASSERT_EQ(call("gen3DTextToAdded", Args().t("Ab").i(3).i(4).i(0).i(100).i(15).i(800).i(2).f(2)), 6);
  EXPECT_EQ(scene->nbAddedObjects, 7);
  const CObject3D* one = scene->AddedObjects[5];
  const CObject3D* two = scene->AddedObjects[6];
  ASSERT_TRUE(one && two);
  ASSERT_EQ(one->nVertices, two->nVertices);
  for (int i = 0; i < one->nVertices; i += 7) {
    EXPECT_NEAR(two->Vertices[i].Stok.x, 2 * one->Vertices[i].Stok.x, 1e-4);
    EXPECT_NEAR(two->Vertices[i].Stok.z, 2 * one->Vertices[i].Stok.z, 1e-4);
  }
  EXPECT_EQ(one->Faces[0].nT, 3);
  EXPECT_EQ(one->Faces[0].nT2, 4);
  for (int i = 5; i < 7; i++) {
    scene->AddedObjects[i]->Free();
    delete scene->AddedObjects[i];
    scene->AddedObjects[i] = nullptr;
  }
  scene->nbAddedObjects = QOR_MAX_OBJECTS;
  EXPECT_EQ(call("gen3DTextToAdded", Args().t("A").i(0).i(0).i(0).i(100).i(15).i(800).i(2).f(1)), -1);
  scene->nbAddedObjects = 0;
}

// ---- texture-detail streaming ----

class Details : public media_test::MediaScene {
 protected:
  void SetUp() override {
    MediaScene::SetUp();
    scene->RenderApi = nullptr;  // the switches upload nothing here
  }
  void TearDown() override {
    scene->DecodeJobs.wait();
    for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
      std::free(scene->Textures[n].reducedPixels);
      scene->Textures[n].reducedPixels = nullptr;
      std::free(scene->BumpTextures[n].reducedPixels);
      scene->BumpTextures[n].reducedPixels = nullptr;
    }
    call("resetAddedTexturesDetails", Args());
    MediaScene::TearDown();
  }
  void streamed(int n, bool pixels, bool bump) {
    slot(n, 4, 4);
    InfoTexture& t = scene->Textures[n];
    t.detailFlags = 1;
    t.fullDetail = 0;
    t.reducedPixels = static_cast<uint8_t*>(std::calloc(512 * 512, 4));
    if (!pixels) {
      std::free(t.pixels);
      t.pixels = nullptr;
    }
    if (bump) {
      InfoTexture& b = scene->BumpTextures[n];
      b.used = 1, b.width = 4, b.height = 4, b.detailFlags = 1, b.fullDetail = 0;
      b.pixels = static_cast<uint8_t*>(std::calloc(16, 1));
      b.reducedPixels = static_cast<uint8_t*>(std::calloc(512 * 512, 1));
    }
  }
};

TEST_F(Details, SlotsWithPixelsSwitchAtOnceOthersAfterTheirDecodeAndAPoll) {
  streamed(2, true, true);
  EXPECT_EQ(call("setTexturesDetails", Args().i(2).i(1)), 1);
  EXPECT_EQ(call("getTexturesDetails", Args().i(2)), 1);
  EXPECT_EQ(call("getBumpDetails", Args().i(2)), 1);
  EXPECT_EQ(call("setTexturesDetails", Args().i(2).i(1)), 0);
  EXPECT_EQ(call("setTexturesDetails", Args().i(2).i(0)), 1);
  EXPECT_EQ(call("getTexturesDetails", Args().i(2)), 0);

  // Without full pixels: a decode of the packed PNG, then the poll.
  streamed(5, false, false);
  IMAGE_DATAS im;
  std::vector<uint8_t> px(4 * 4 * 4, 77);
  im.data = px.data(), im.width = 4, im.height = 4, im.alpha = 1;
  std::vector<uint8_t> packed(PNG_EncodeBound(4, 4, 4));
  int size = 0;
  ASSERT_EQ(COMPRESS_PNG_ALPHA(&im, 0, packed.data(), packed.size(), &size), 0);
  InfoTexture& t = scene->Textures[5];
  t.png = static_cast<uint8_t*>(std::malloc(size_t(size)));
  std::memcpy(t.png, packed.data(), size_t(size));
  t.pngSize = uint32_t(size);
  EXPECT_EQ(call("setTexturesDetails", Args().i(5).i(1)), 1);
  EXPECT_EQ(call("getTexturesDetails", Args().i(5)), 0);
  EXPECT_EQ(call("setTexturesDetails", Args().i(5).i(1)), 0);  // one decode at a time
  scene->DecodeJobs.wait();
  EXPECT_EQ(call("getTexturesDetails", Args().i(5)), 0);
  EXPECT_EQ(call("pollAddedTexturesDetails", Args()), 1);
  EXPECT_EQ(call("getTexturesDetails", Args().i(5)), 1);
  ASSERT_NE(t.pixels, nullptr);
  EXPECT_EQ(t.pixels[0], 77);
  EXPECT_EQ(call("pollAddedTexturesDetails", Args()), 0);
  std::free(t.png);
  t.png = nullptr;

  // Unused slots and numbers outside the table.
  EXPECT_EQ(call("getTexturesDetails", Args().i(9)), -1);
  EXPECT_EQ(call("getBumpDetails", Args().i(5)), -1);
  EXPECT_EQ(call("getTextureDetails", Args().i(448)), -1);
  EXPECT_EQ(call("setTexturesDetails", Args().i(9).i(1)), 0);
  EXPECT_EQ(call("setTexturesDetails", Args().i(-1).i(1)), -1);
}

TEST_F(Details, ObjectsDecideTheirSlotsByDistance) {
  streamed(3, true, false);
  auto one = [&](float x) {
    CObject3D* o = new CObject3D;
    o->Init(3, 1);
    o->Faces[0].nT = 3;
    o->M.Id();
    o->M.m[12] = x;
    return o;
  };
  scene->AddedObjects[0] = one(1);
  scene->AddedObjects[1] = one(50);
  scene->nbAddedObjects = 2;
  scene->AddedVisible[0] = scene->AddedVisible[1] = 1;
  float p[3] = {0, 0, 0};
  call("resetAddedTexturesDetails", Args());
  // One near object is enough for full detail.
  EXPECT_EQ(call("processAddedTexturesDetails", Args().s(p, 3).f(10)), 1);
  EXPECT_EQ(call("getTexturesDetails", Args().i(3)), 1);
  // r = 0: every slot of every drawn object goes back.
  EXPECT_EQ(call("processAddedTexturesDetails", Args().s(p, 3).f(0)), 1);
  EXPECT_EQ(call("getTexturesDetails", Args().i(3)), 0);
  EXPECT_EQ(call("setAddedTexturesDetails", Args().i(1).i(1)), 1);
  EXPECT_EQ(call("getTexturesDetails", Args().i(3)), 1);
  EXPECT_EQ(call("setAddedTexturesDetails", Args().i(7).i(1)), -1);
  for (int i = 0; i < 2; i++) {
    scene->AddedObjects[i]->Free();
    delete scene->AddedObjects[i];
    scene->AddedObjects[i] = nullptr;
  }
  scene->nbAddedObjects = 0;
}

}  // namespace
