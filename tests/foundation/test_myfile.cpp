#include "foundation/myfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct ImageGuard {
  ~ImageGuard() { ClearQORTemporaryFile(); }
};

}  // namespace

TEST(MyFile, BlockReadsAnswerBytesThenTheEndMark) {
  uint8_t block[12];
  for (int i = 0; i < 12; i++) block[i] = (uint8_t)i;
  MyFILE* f = Myfopen(block, 12);
  ASSERT_NE(f, nullptr);
  uint8_t dst[4];
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Myfread(dst, 4, 1, f), 4);
    EXPECT_EQ(dst[0], 4 * i);
  }
  memset(dst, 0xAA, sizeof dst);
  EXPECT_EQ(Myfread(dst, 4, 1, f), MYFILE_END);
  EXPECT_EQ(dst[0], 0xAA) << "destination left unchanged";
  EXPECT_EQ(Myfread(dst, 0, 1, f), MYFILE_END);
  Myfclose(f);
}

TEST(MyFile, ReadRunningPastTheEndIsClippedAndZeroFilled) {
  uint8_t block[6] = {1, 2, 3, 4, 5, 6};
  MyFILE* f = Myfopen(block, 6);
  uint8_t dst[8];
  EXPECT_EQ(Myfread(dst, 0, 3, f), 0);
  EXPECT_EQ(Myfread(dst, 4, 1, f), 4);
  memset(dst, 0xAA, sizeof dst);
  EXPECT_EQ(Myfread(dst, 4, 2, f), 2) << "two bytes were left";
  EXPECT_EQ(dst[0], 5);
  EXPECT_EQ(dst[1], 6);
  EXPECT_EQ(dst[2], 0);
  EXPECT_EQ(dst[7], 0);
  EXPECT_EQ(Myfread(dst, 1, 1, f), MYFILE_END);
  Myfclose(f);
}

TEST(MyFile, InstalledImageServesEveryReadUntilClosed) {
  ImageGuard guard;
  uint8_t image[5] = {9, 8, 7, 6, 5};
  SetQORTemporaryFile(image, 5);
  EXPECT_EQ(Myfopen("/dev/null", "rb"), nullptr);
  EXPECT_EQ(Myfopen(image, 5), nullptr);
  uint8_t dst[4] = {};
  EXPECT_EQ(Myfread(dst, 2, 2, nullptr), 4);
  EXPECT_EQ(dst[3], 6);
  EXPECT_EQ(MyFILEBuffer, image + 4);
  EXPECT_EQ(Myfread(dst, 4, 1, nullptr), 1) << "clipped to the image";
  EXPECT_EQ(Myfread(dst, 1, 1, nullptr), MYFILE_END);
  Myfclose(nullptr);
  EXPECT_EQ(MyFILEBuffer, nullptr);
  MyFILE* f = Myfopen("/dev/null", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->file, nullptr);
  Myfclose(f);
}

TEST(MyFile, DiskReadsAnswerItemCounts) {
  std::string path = std::string(QOR_BINARY_DIR) + "/myfile_items.bin";
  FILE* w = fopen(path.c_str(), "wb");
  fwrite("abcdefgh", 1, 8, w);
  fclose(w);
  MyFILE* f = Myfopen(path.c_str(), "rb");
  ASSERT_NE(f->file, nullptr);
  char dst[8];
  EXPECT_EQ(Myfread(dst, 4, 1, f), 1);
  EXPECT_EQ(Myfread(dst, 4, 2, f), 1) << "only one item left";
  Myfclose(f);
  MyFILE* missing = Myfopen("/nonexistent/qor", "rb");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->file, nullptr);
  EXPECT_EQ(Myfread(dst, 1, 1, missing), 0);
  Myfclose(missing);
}
