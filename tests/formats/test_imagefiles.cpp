#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "formats/imagefiles.h"
#include "formats/jpeg2000.h"
#include "formats/png.h"
#include "peer.h"

namespace {

TEST(Extensions, GetExt) {
  EXPECT_STREQ(getExt("dir/photo.tar.gz"), "GZ");
  EXPECT_STREQ(getExt("README"), "README");
  EXPECT_STREQ(getExt("name."), "");
  EXPECT_STREQ(getExt("a.Png"), "PNG");
  std::string longName(5000, 'x');
  EXPECT_EQ(strlen(getExt(longName.c_str())), 1023u);
}

// Each thread has its own result buffer.
TEST(Extensions, GetExtPerThread) {
  bool ok[2] = {true, true};
  auto run = [&](int k, const char* name, const char* want) {
    for (int i = 0; i < 20000; i++)
      if (strcmp(getExt(name), want) != 0) ok[k] = false;
  };
  std::thread a(run, 0, "a.png", "PNG"), b(run, 1, "b.jp2", "JP2");
  a.join();
  b.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);
}

TEST(Extensions, SetExtStaysInItsBuffer) {
  char a[16] = "scene.png";
  EXPECT_EQ(setExt(a, "jp2"), 6);
  EXPECT_STREQ(a, "scene.jp2");
  char b[16] = "abcdef";
  EXPECT_EQ(setExt(b, "jp2"), 0);
  EXPECT_STREQ(b, "jp2def");
  char c[8] = "a.";
  EXPECT_EQ(setExt(c, "png"), 2);
  EXPECT_STREQ(c, "a.png");
  char d[3] = "a.";
  EXPECT_EQ(setExt(d, "png"), -1);
  EXPECT_STREQ(d, "a.");
}

TEST(ImageFiles, ReadByBaseName) {
  std::string d = peer::dir("imagefiles");
  std::vector<uint8_t> px = peer::pattern(6, 4);
  IMAGE_DATAS im = peer::record(px, 6, 4, 1, 0);
  ASSERT_EQ(SAVE_PNG((d + "/wall.png").c_str(), &im, 0), 0);
  ASSERT_EQ(SAVE_JPEG2000((d + "/stone.j2k").c_str(), &im, 100), 0);
  ASSERT_EQ(SAVE_JPEG2000((d + "/stone.jp2").c_str(), &im, 100), 0);
  peer::free_record(im);
  std::rename((d + "/stone.jp2").c_str(), (d + "/only.j2k").c_str());

  IMAGE_DATAS r;
  EXPECT_EQ(READ_IMAGE((d + "/wall.tga").c_str(), &r, 0), 1);
  EXPECT_EQ(peer::pixels(r), px);
  peer::free_record(r);
  EXPECT_EQ(READ_IMG((d + "/only").c_str(), &r, 0), 1);
  EXPECT_EQ(peer::pixels(r), px);
  peer::free_record(r);

  // A dot in a folder name is not an extension.
  std::string dotted = d + "/v1.2";
  std::filesystem::create_directories(dotted);
  std::filesystem::copy_file(d + "/wall.png", dotted + "/wall.png");
  EXPECT_EQ(READ_IMAGE((dotted + "/wall").c_str(), &r, 0), 1);
  EXPECT_EQ(peer::pixels(r), px);
  peer::free_record(r);

  IMAGE_DATAS kept;
  kept.width = 9;
  EXPECT_EQ(READ_IMAGE((d + "/none.png").c_str(), &kept, 0), 0);
  std::string tooLong = d + "/" + std::string(600, 'w');
  EXPECT_EQ(READ_IMAGE(tooLong.c_str(), &kept, 0), 0);
  READ_IMAGESTRICT((d + "/only.j2k").c_str(), &kept, 0);
  EXPECT_EQ(kept.width, 9);
  EXPECT_EQ(kept.data, nullptr);
  READ_IMAGESTRICT((d + "/wall.PNG").c_str(), &kept, 0);  // no such file: untouched
  EXPECT_EQ(kept.width, 9);
  READ_IMAGESTRICT((d + "/wall.png").c_str(), &kept, 0);
  EXPECT_EQ(kept.width, 6);
  peer::free_record(kept);
  EXPECT_EQ(fexist((d + "/wall.png").c_str()), 1);
  EXPECT_EQ(fexist((d + "/wall.gif").c_str()), 0);
}

TEST(ImageFiles, Resample) {
  std::vector<uint8_t> px(4 * 2 * 4);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = uint8_t(i / 4);
  IMAGE_DATAS im = peer::record(px, 4, 2, 0, 0);
  ASSERT_EQ(RESAMPLEIMGWH(&im, 2, 1), 0);
  EXPECT_EQ(im.data[0], 0);
  EXPECT_EQ(im.data[4], 2);
  EXPECT_EQ(RESAMPLEIMGWH(&im, 0, 1), -1);
  EXPECT_EQ(im.width, 2);
  peer::free_record(im);
  std::vector<uint8_t> g = {1, 2, 3, 4};
  IMAGE_DATAS grey = peer::record(g, 2, 2, 0, 1);
  ASSERT_EQ(RESAMPLEIMGWH(&grey, 4, 4), 0);
  EXPECT_EQ(peer::pixels(grey), (std::vector<uint8_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
  peer::free_record(grey);
}

}  // namespace
