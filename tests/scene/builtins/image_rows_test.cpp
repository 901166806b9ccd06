// The image built-ins through their rows: names confined to the scene
// folder (and the embedded files), saves that never overwrite what they
// may not, sizes held to the buffers and slots they name, damaged
// pictures, the pixel readers, and loads into texture and bump slots on
// the job pool. Saved files are read back with PIL and ImageMagick.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/png.h"
#include "formats/tga.h"
#include "tests/scene/builtins/media_fixture.h"

namespace {

using media_test::Args;
using media_test::call;
using media_test::get_file;
using media_test::put_file;

std::vector<uint8_t> rgba(int w, int h, int seed) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t(i * 37 + seed * 11 + (i >> 3));
  return px;
}

// A PNG file of the pixels (RGBA, or grey with one byte each).
std::vector<uint8_t> png(const std::vector<uint8_t>& px, int w, int h, bool grey = false) {
  IMAGE_DATAS im;
  im.data = const_cast<uint8_t*>(px.data());
  im.width = w, im.height = h, im.alpha = grey ? 0 : 1, im.grayscale = grey ? 1 : 0;
  std::vector<uint8_t> out(PNG_EncodeBound(w, h, grey ? 1 : 4));
  int size = 0;
  EXPECT_EQ(grey ? COMPRESS_PNG_GRAYSCALE(&im, 0, out.data(), out.size(), &size)
                 : COMPRESS_PNG_ALPHA(&im, 0, out.data(), out.size(), &size),
            0);
  out.resize(size_t(size));
  return out;
}

class ImageRows : public media_test::MediaScene {};

TEST_F(ImageRows, NamesAreConfinedToTheSceneFolderAndItsPackage) {
  const std::vector<uint8_t> file = png(rgba(3, 2, 1), 3, 2);
  put_file(folder + "/pic.png", file);
  put_file(folder + "/upper.PNG", file);
  put_file(outside + "/pic.png", file);
  scene->AddInsideFile("inside.png", file.data(), int(file.size()));
  const std::string outside_name = std::filesystem::path(outside).filename().string();
  struct Case {
    std::string name;
    int result;
    int width;  // 0: the slot stays empty
  } cases[] = {
      {"pic.png", 0, 3},
      {"upper.PNG", 0, 3},
      {"inside.png", 0, 3},
      {"missing.png", 0, 0},
      {outside + "/pic.png", -1, 0},
      {"../" + outside_name + "/pic.png", -1, 0},
      {"sub/../pic.png", -1, 0},
      {"", -1, 0},
  };
  for (const Case& c : cases) {
    FREE_IMAGES();
    EXPECT_EQ(call("loadImage", Args().i(5).t(c.name.c_str())), c.result) << c.name;
    EXPECT_EQ(images[5].data != nullptr, c.width > 0) << c.name;
    EXPECT_EQ(images[5].width, c.width) << c.name;
  }
  // Slot numbers outside the table.
  EXPECT_EQ(call("loadImage", Args().i(64).t("pic.png")), -1);
  EXPECT_EQ(call("loadImage", Args().i(-1).t("pic.png")), -1);
}

TEST_F(ImageRows, SavesGoBelowTheSceneFolderOnlyAndReadBackInPilAndImageMagick) {
  if (!qor_test::have_tool("compare")) QOR_SKIP_OR_FAIL("ImageMagick is not installed");
  const std::vector<uint8_t> px = rgba(5, 4, 2);
  uint8_t* buf = text("buf", int(px.size()));
  std::memcpy(buf, px.data(), px.size());
  ASSERT_EQ(call("copyToImage", Args().i(1).t("buf").i(5).i(4).i(0)), 0);
  images[1].alpha = 1;
  EXPECT_EQ(call("saveImage", Args().i(1).t("saved.png")), 0);
  EXPECT_EQ(call("saveTGA", Args().t("saved.tga").t(reinterpret_cast<char*>(buf), int(px.size())).i(5).i(4)), 0);
  EXPECT_EQ(call("savePNG", Args().t("buffer.png").t(reinterpret_cast<char*>(buf), int(px.size())).i(5).i(4)), 0);
  // PIL's pixels of each file equal the buffer; ImageMagick finds no pixel
  // apart between our PNG and the one PIL writes from the same bytes.
  put_file(folder + "/raw.rgba", px);
  const std::string py = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                         "raw = open(sys.argv[1] + '/raw.rgba', 'rb').read(); "
                         "ok = all(Image.open(sys.argv[1] + '/' + n).convert('RGBA').tobytes() == raw "
                         "for n in ('saved.png', 'saved.tga', 'buffer.png')); "
                         "Image.frombytes('RGBA', (5, 4), raw).save(sys.argv[1] + '/pil.png'); "
                         "sys.exit(0 if ok else 1)\" ";
  EXPECT_TRUE(qor_test::run(py + folder));
  EXPECT_EQ(qor_test::run_output("compare -metric AE " + folder + "/saved.png " + folder + "/pil.png null: 2>&1"), "0");
  // ImageMagick keeps a TGA's stored row order (bottom-left origin) until asked to orient it.
  ASSERT_TRUE(qor_test::run("convert " + folder + "/saved.tga -auto-orient " + folder + "/tga.png"));
  EXPECT_EQ(qor_test::run_output("compare -metric AE " + folder + "/tga.png " + folder + "/pil.png null: 2>&1"), "0");

  // Refused names write nothing and leave what is there.
  put_file(outside + "/victim.png", {'k', 'e', 'e', 'p'});
  const std::string outside_name = std::filesystem::path(outside).filename().string();
  for (const std::string& name : {outside + "/victim.png", "../" + outside_name + "/victim.png", std::string()}) {
    EXPECT_EQ(call("saveImage", Args().i(1).t(name.c_str())), -1) << name;
    EXPECT_EQ(call("savePNG", Args().t(name.c_str()).t(reinterpret_cast<char*>(buf), int(px.size())).i(5).i(4)), -1);
    EXPECT_EQ(call("saveGrayPNG", Args().t(name.c_str()).t(reinterpret_cast<char*>(buf), int(px.size())).i(5).i(4)), -1);
    EXPECT_EQ(call("saveTGA", Args().t(name.c_str()).t(reinterpret_cast<char*>(buf), int(px.size())).i(5).i(4)), -1);
  }
  EXPECT_EQ(get_file(outside + "/victim.png"), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
  // No temporary file is left beside the saved ones.
  for (const auto& e : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

TEST_F(ImageRows, SizesAreHeldToTheBuffersAndTheSlot) {
  uint8_t* full = text("full", 64);
  text("short", 63);
  for (int i = 0; i < 64; i++) full[i] = uint8_t(i);
  ASSERT_EQ(call("copyToImage", Args().i(2).t("full").i(4).i(4).i(0)), 0);
  const std::vector<uint8_t> kept(images[2].data, images[2].data + 64);
  struct Case {
    const char* row;
    Args args;
  } cases[] = {
      {"copyToImage", Args().i(2).t("short").i(4).i(4).i(0)},
      {"copyToImage", Args().i(2).t("full").i(5).i(4).i(0)},
      {"copyToImage", Args().i(2).t("full").i(-4).i(-4).i(0)},
      {"copyToImage", Args().i(2).t("full").i(65536).i(65536).i(0)},
      {"copyToImage", Args().i(2).t("nobody").i(4).i(4).i(0)},
      {"copyImage", Args().i(2).t("short")},
      {"copyImage", Args().i(2).t("nobody")},
      {"loadImageMem", Args().i(2).t("PNG").t("full").i(65)},
      {"loadImageMem", Args().i(2).t("PNG").t("nobody").i(4)},
      {"savePNG", Args().t("a.png").t(reinterpret_cast<char*>(full), 63).i(4).i(4)},
      {"saveTGA", Args().t("a.tga").t(reinterpret_cast<char*>(full), 63).i(4).i(4)},
      {"saveGrayPNG", Args().t("a.png").t(reinterpret_cast<char*>(full), 15).i(4).i(4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.row, c.args), -1) << c.row;
    ASSERT_NE(images[2].data, nullptr) << c.row;
    EXPECT_EQ(images[2].width, 4) << c.row;
    EXPECT_EQ(0, std::memcmp(images[2].data, kept.data(), 64)) << c.row;
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/a.png"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/a.tga"));
  // The grey form needs a quarter of the bytes.
  ASSERT_EQ(call("copyToImage", Args().i(3).t("full").i(8).i(8).i(1)), 0);
  EXPECT_EQ(call("getImageGray", Args().i(3).i(7).i(7)), 63);
  uint8_t* out = text("out", 64);
  EXPECT_EQ(call("copyImage", Args().i(3).t("out")), 0);
  EXPECT_EQ(out[63], 63);
}

TEST_F(ImageRows, PixelReadersAndSizes) {
  uint8_t* buf = text("buf", 16);
  for (int i = 0; i < 16; i++) buf[i] = uint8_t(10 + i);
  call("copyToImage", Args().i(0).t("buf").i(2).i(2).i(0));
  call("copyToImage", Args().i(1).t("buf").i(4).i(4).i(1));
  EXPECT_EQ(call("getImageR", Args().i(0).i(1).i(1)), 22);
  EXPECT_EQ(call("getImageA", Args().i(0).i(1).i(0)), 17);
  EXPECT_EQ(call("getImageGray", Args().i(0).i(0).i(0)), 0);  // colour image
  EXPECT_EQ(call("getImageR", Args().i(1).i(0).i(0)), 0);     // grey image
  EXPECT_EQ(call("getImageGray", Args().i(1).i(3).i(2)), 10 + 11);
  for (int bad : {-1, 64}) EXPECT_EQ(call("getImageR", Args().i(bad).i(0).i(0)), 0);
  EXPECT_EQ(call("getImageR", Args().i(0).i(2).i(0)), 0);
  EXPECT_EQ(call("typeImage", Args().i(0)), 1);
  EXPECT_EQ(call("typeImage", Args().i(1)), 0);
  EXPECT_EQ(call("freeImage", Args().i(0)), 0);
  EXPECT_EQ(call("valueImageW", Args().i(0)), 2);  // the size outlives the pixels
  EXPECT_EQ(call("getImageR", Args().i(0).i(1).i(1)), 0);
  EXPECT_EQ(call("valueImageW", Args().i(64)), -1);

  Variable* arr = fn->NextLocal("arr");
  arr->type = VAR_INT_ARRAY;
  arr->length = 10;
  arr->dim2 = 1;
  arr->data_int = static_cast<int32_t*>(std::calloc(10, 4));
  Variable* num = fn->NextLocal("num");
  num->type = VAR_FLOAT;
  EXPECT_EQ(call("sizeof", Args().t("arr")), 40);
  EXPECT_EQ(call("sizeof", Args().t("num")), 4);
  EXPECT_EQ(call("sizeof", Args().t("buf")), 16);
  EXPECT_EQ(call("sizeof", Args().t("nobody")), -1);
}

TEST_F(ImageRows, DamagedAndUnknownPicturesLeaveTheSlotAsTheDecoderDoes) {
  std::vector<uint8_t> file = png(rgba(6, 6, 3), 6, 6);
  file.resize(file.size() / 2);
  uint8_t* buf = text("buf", int(file.size()));
  std::memcpy(buf, file.data(), file.size());
  EXPECT_EQ(call("loadImageMem", Args().i(4).t("PNG").t("buf").i(int(file.size()))), 0);
  EXPECT_EQ(images[4].width, 16);  // the reader's blank stand-in
  EXPECT_EQ(call("loadImageMem", Args().i(4).t("png").t("buf").i(int(file.size()))), 0);
  EXPECT_EQ(images[4].data, nullptr);  // lower-case ext decodes nothing
  put_file(folder + "/bad.tga", {1, 2, 3});
  EXPECT_EQ(call("loadImage", Args().i(4).t("bad.tga")), 0);
  EXPECT_EQ(images[4].data, nullptr);
  // The script goes on: the next good load works.
  put_file(folder + "/good.png", png(rgba(2, 3, 1), 2, 3));
  EXPECT_EQ(call("loadImage", Args().i(4).t("good.png")), 0);
  EXPECT_EQ(images[4].height, 3);
}

TEST_F(ImageRows, LoadsIntoSlotsRunOnThePoolAndKeepTheirSize) {
  slot(3, 4, 4);
  InfoTexture& bump = scene->BumpTextures[3];
  bump.used = 1, bump.width = 4, bump.height = 4;
  bump.pixels = static_cast<uint8_t*>(std::calloc(16, 1));
  const std::vector<uint8_t> colour = rgba(4, 4, 5);
  put_file(folder + "/right.png", png(colour, 4, 4));
  put_file(folder + "/wrong.png", png(rgba(5, 4, 5), 5, 4));
  std::vector<uint8_t> heights(16);
  for (int i = 0; i < 16; i++) heights[i] = uint8_t(i * 16);
  put_file(folder + "/heights.png", png(heights, 4, 4, true));

  EXPECT_EQ(call("loadImageTexture", Args().i(3).t("wrong.png")), 0);
  WaitImageLoads();
  EXPECT_EQ(TextureUpdateRaised(*scene, 3), 0);
  EXPECT_EQ(scene->Textures[3].pixels[0], 0);
  EXPECT_EQ(call("loadImageTexture", Args().i(3).t("right.png")), 0);
  WaitImageLoads();
  EXPECT_EQ(TextureUpdateRaised(*scene, 3), 1);
  EXPECT_EQ(0, std::memcmp(scene->Textures[3].pixels, colour.data(), colour.size()));

  // A colour picture is no height field; a grey one of the slot's size
  // becomes its prepared normal map, the heights left as they were.
  EXPECT_EQ(call("loadImageBump", Args().i(3).t("right.png")), 0);
  WaitImageLoads();
  EXPECT_EQ(BumpUpdateRaised(*scene, 3), 0);
  EXPECT_EQ(call("loadImageBump", Args().i(3).t("heights.png")), 0);
  WaitImageLoads();
  EXPECT_EQ(BumpUpdateRaised(*scene, 3), 1);
  EXPECT_NE(bump.normalMap, nullptr);
  EXPECT_EQ(bump.pixels[15], 0);

  // Unused or outside slots start nothing.
  EXPECT_EQ(call("loadImageTexture", Args().i(9).t("right.png")), 0);
  EXPECT_EQ(call("loadImageTexture", Args().i(448).t("right.png")), -1);
  EXPECT_EQ(call("loadImageTextureMem", Args().i(3).t("PNG").t("nobody").i(4)), -1);
  text("buf", 8);
  EXPECT_EQ(call("loadImageTextureMem", Args().i(3).t("PNG").t("buf").i(9)), -1);
}

}  // namespace
