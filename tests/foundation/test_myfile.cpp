#include "foundation/myfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

TEST(MyFile, InstalledImageIsTakenByTheNextOpenOnItsThread) {
  ImageGuard guard;
  uint8_t image[5] = {9, 8, 7, 6, 5};
  SetQORTemporaryFile(image, 5);
  // A null handle still reads the installed image (and moves it).
  uint8_t dst[4] = {};
  EXPECT_EQ(Myfread(dst, 1, 1, nullptr), 1);
  EXPECT_EQ(dst[0], 9);
  // The open takes it from where it got to, whatever path it names.
  MyFILE* f = Myfopen("/nonexistent/qor", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->file, nullptr);
  EXPECT_EQ(MyFILEBuffer, nullptr) << "the image belongs to that handle now";
  EXPECT_EQ(Myfread(dst, 2, 2, f), 4);
  EXPECT_EQ(dst[0], 8);
  EXPECT_EQ(dst[3], 5);
  EXPECT_EQ(Myfread(dst, 1, 1, f), MYFILE_END);
  Myfclose(f);
  // The next open is a disk open again.
  MyFILE* d = Myfopen("/dev/null", "rb");
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->file, nullptr);
  Myfclose(d);
  // Closing a null handle uninstalls an image nobody opened.
  SetQORTemporaryFile(image, 5);
  Myfclose(nullptr);
  EXPECT_EQ(MyFILEBuffer, nullptr);
  EXPECT_EQ(Myfread(dst, 1, 1, nullptr), 0);
}

TEST(MyFile, AnImageInstalledOnOneThreadIsNotSeenByAnother) {
  ImageGuard guard;
  uint8_t image[4] = {'i', 'm', 'g', 0};
  std::string path = QOR_BINARY_DIR;
  path += "/myfile_thread.bin";
  FILE* w = fopen(path.c_str(), "wb");
  fwrite("disk", 1, 4, w);
  fclose(w);
  SetQORTemporaryFile(image, 4);
  char seen[5] = {};
  std::thread other([&] {
    MyFILE* f = Myfopen(path.c_str(), "rb");
    Myfread(seen, 1, 4, f);
    Myfclose(f);
  });
  other.join();
  EXPECT_STREQ(seen, "disk");
  EXPECT_EQ(MyFILEBuffer, image) << "still waiting for this thread's open";
  MyFILE* mine = Myfopen(path.c_str(), "rb");
  char got[4];
  EXPECT_EQ(Myfread(got, 1, 4, mine), 4);
  EXPECT_EQ(got[0], 'i');
  Myfclose(mine);
}

TEST(MyFile, StringsEndAtZeroAtTheEndOfDataOrWhenTheBufferIsFull) {
  struct Case {
    std::string bytes;
    std::string expected;
    size_t consumed;
  } cases[] = {
      {std::string("abc\0def", 7), "abc", 4},
      {std::string("\0", 1), "", 1},
      {"xyz", "xyz", 3},  // no terminator: ends at the end of the data
      {"", "", 0},
      {std::string(4094, 'a') + std::string(1, '\0'), std::string(4094, 'a'), 4095},
      {std::string(5000, 'b'), std::string(4095, 'b'), 4095},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block(c.bytes.begin(), c.bytes.end());
    block.push_back('Z');  // a byte after the data the string must not reach
    MyFILE* f = Myfopen(block.data(), (int)c.bytes.size());
    char* s = fgetstrz(f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s), c.expected);
    EXPECT_EQ((size_t)(f->current - f->start), c.consumed);
    free(s);
    Myfclose(f);
  }
}

TEST(MyFile, TrunkKeepsTheNamePart) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"dir/sub\\file.png", "file.png"},
      {"file.png", "file.png"},
      {"/file.png", "/file.png"},
      {"a/", ""},
      {"", ""},
      {"//x", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(TRUNK(c.path), c.name) << c.path;
    EXPECT_STREQ(TRUNK2(c.path), c.name) << c.path;
  }
  EXPECT_STRNE(TRUNK("a/one"), TRUNK2("b/two")) << "each has its own buffer";
  std::string longname = "dir/" + std::string(3000, 'n');
  EXPECT_EQ(strlen(TRUNK(longname.c_str())), (size_t)TRUNK_SIZE - 1);
}

TEST(MyFile, DiskReadsAnswerItemCounts) {
  std::string path = QOR_BINARY_DIR;
  path += "/myfile_items.bin";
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
