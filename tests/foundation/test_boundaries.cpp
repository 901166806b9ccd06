#include <gtest/gtest.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "foundation/bytereader.h"
#include "foundation/checked.h"
#include "foundation/paths.h"
#include "foundation/textbuf.h"
#include "tests/support/support.h"

TEST(Checked, SlotsOutOfRangeGiveNothing) {
  int table[4] = {10, 11, 12, 13};
  EXPECT_EQ(*qor::slot(table, 3), 13);
  EXPECT_EQ(qor::slot(table, 4), nullptr);
  EXPECT_EQ(qor::slot(table, -1), nullptr);
  EXPECT_EQ(qor::slot(table, 1LL << 40), nullptr);
  EXPECT_EQ(qor::slot(&table[0], 2, 2), nullptr);
  EXPECT_EQ(qor::slot_value(table, -5, -1), -1);
  EXPECT_EQ(qor::slot_value(table, 0, -1), 10);
}

TEST(TextBuf, CopiesAreCutAndTerminated) {
  char small[5];
  EXPECT_TRUE(qor::str_copy(small, "abcd"));
  EXPECT_STREQ(small, "abcd");
  EXPECT_FALSE(qor::str_copy(small, "abcdef"));
  EXPECT_STREQ(small, "abcd");
  EXPECT_TRUE(qor::str_copy(small, nullptr));
  EXPECT_STREQ(small, "");

  char buf[8] = "ab";
  EXPECT_TRUE(qor::str_append(buf, "cde"));
  EXPECT_FALSE(qor::str_append(buf, "fghij"));
  EXPECT_STREQ(buf, "abcdefg");

  EXPECT_TRUE(qor::str_format(buf, sizeof buf, "%d-%s", 12, "x"));
  EXPECT_STREQ(buf, "12-x");
  EXPECT_FALSE(qor::str_format(buf, sizeof buf, "%s", "much too long"));
  EXPECT_EQ(strlen(buf), 7u);
}

TEST(ByteReader, ReadsStopAtTheEnd) {
  const uint8_t bytes[] = {1, 0, 0, 0, 0xff, 0xff, 7};
  qor::ByteReader r(bytes, sizeof bytes);
  EXPECT_EQ(r.get_u32(), 1u);
  EXPECT_EQ(r.get_u16(), 0xffffu);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.get_u32(), 0u);  // only one byte left
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.pos, 6u);        // a failed read consumes nothing
  uint8_t b;
  EXPECT_FALSE(r.get(b));      // a failed reader stays failed
}

TEST(ByteReader, CountsAreCheckedBeforeAllocation) {
  const uint8_t bytes[16] = {};
  qor::ByteReader r(bytes, sizeof bytes);
  EXPECT_TRUE(r.fits(4, 4, 100));
  EXPECT_FALSE(qor::ByteReader(bytes, 16).fits(5, 4, 100));   // past the data
  EXPECT_FALSE(qor::ByteReader(bytes, 16).fits(2, 4, 1));     // past the capacity
  EXPECT_FALSE(qor::ByteReader(bytes, 16).fits(UINT64_MAX, UINT64_MAX, UINT64_MAX));
}

TEST(ByteReader, WholeFileHonoursTheCap) {
  std::string path = std::string(QOR_BINARY_DIR) + "/bytereader_test.bin";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite("0123456789", 1, 10, f);
  fclose(f);
  std::vector<uint8_t> out;
  EXPECT_TRUE(qor::read_whole_file(path.c_str(), out, 10));
  EXPECT_EQ(out.size(), 10u);
  EXPECT_FALSE(qor::read_whole_file(path.c_str(), out, 9));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(qor::read_whole_file("/nonexistent/file", out, 100));
  // Each failure says why: the system's reason, or the size.
  const struct {
    const char* path;
    size_t cap;
    std::string why;
  } cases[] = {
      {"/nonexistent/file", 100, std::strerror(ENOENT)},
      {QOR_BINARY_DIR, 100, std::strerror(EISDIR)},
      {path.c_str(), 9, "larger than 9 bytes"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(qor::read_whole_file(c.path, out, c.cap, &why)) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
  }
  remove(path.c_str());
}

TEST(Paths, NamesStayInsideTheirFolder) {
  struct Case { const char* name; bool ok; } cases[] = {
      {"textures/wall.png", true}, {"a..b/c", true}, {".hidden", true},
      {"", false}, {"/etc/passwd", false}, {"../x", false}, {"a/../../x", false},
      {"a/..", false}, {"a\\..\\b", false}, {"\\abs", false},
  };
  for (const Case& c : cases) EXPECT_EQ(qor::path_is_confined(c.name), c.ok) << c.name;

  char out[16];
  EXPECT_TRUE(qor::path_join_confined(out, sizeof out, "scene/", "a.png"));
  EXPECT_STREQ(out, "scene/a.png");
  EXPECT_TRUE(qor::path_join_confined(out, sizeof out, "scene", "a.png"));
  EXPECT_STREQ(out, "scene/a.png");
  EXPECT_FALSE(qor::path_join_confined(out, sizeof out, "scene", "../a.png"));
  EXPECT_FALSE(qor::path_join_confined(out, sizeof out, "scene", "a-very-long-name.png"));
  EXPECT_STREQ(out, "");
  // Without a base the name alone must fit: never a cut name left behind.
  EXPECT_FALSE(qor::path_join_confined(out, sizeof out, "", "a-very-long-name.png"));
  EXPECT_STREQ(out, "");
}

// The lexical form against python's os.path.normpath of the same absolute
// texts (python keeps a leading "//", which the table avoids).
TEST(Paths, AbsoluteFormAgreesWithPython) {
  const char* cases[] = {"/a/b/c", "/a/./b/", "/a//b", "/a/b/../c", "/../x", "/a/../../b", "/", "/a/..",
                         "/a/b/c/../../d/./e/.."};
  std::string script = "import os\n";
  for (const char* c : cases) script += std::string("print(os.path.normpath('") + c + "'))\n";
  std::string want = qor_test::run_output("/usr/bin/python3 -c \"" + script + "\"");
  std::string got;
  for (const char* c : cases) {
    char out[64];
    ASSERT_TRUE(qor::path_absolute(out, sizeof out, c)) << c;
    got += std::string(out) + "\n";
  }
  EXPECT_EQ(got, want);

  char out[8];
  EXPECT_FALSE(qor::path_absolute(out, sizeof out, "/abcdefgh"));
  EXPECT_STREQ(out, "");
  char cwd[4096], rel[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_TRUE(qor::path_absolute(rel, sizeof rel, "x/./y"));
  EXPECT_EQ(std::string(rel), std::string(cwd) + "/x/y");
}

// The checks the tools make of their inputs and outputs before any work:
// each answer with the reason strerror gives, and nothing created.
TEST(Paths, ReadableAndWritableSayWhyNot) {
  const std::string dir = ::testing::TempDir() + "qor_rw_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::FILE* there = std::fopen((dir + "/there.txt").c_str(), "w");
  ASSERT_NE(there, nullptr);
  std::fclose(there);
  const struct {
    std::string path;
    bool readable, writable;
    const char* why_read;
    const char* why_write;
  } cases[] = {
      {dir + "/there.txt", true, true, "", ""},
      {dir + "/new.png", false, true, "No such file or directory", ""},
      {dir, false, false, "Is a directory", "Is a directory"},
      {dir + "/none/new.png", false, false, "No such file or directory", "No such file or directory"},
      {dir + "/there.txt/new.png", false, false, "Not a directory", "Not a directory"},
      {"", false, false, "No such file or directory", "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string why_read, why_write;
    EXPECT_EQ(qor::path_readable(c.path.c_str(), &why_read), c.readable) << c.path;
    EXPECT_EQ(qor::path_writable(c.path.c_str(), &why_write), c.writable) << c.path;
    EXPECT_EQ(why_read, c.why_read) << c.path;
    EXPECT_EQ(why_write, c.why_write) << c.path;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/new.png"));
  std::filesystem::remove_all(dir);
}

TEST(Paths, CanonicalFollowsLinksOfTheExistingPart) {
  std::string dir = ::testing::TempDir() + "qor_canon_" + std::to_string(getpid());
  std::filesystem::create_directories(dir + "/real/sub");
  std::filesystem::create_directory_symlink(dir + "/real", dir + "/link");
  char real[4096];
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  char out[4096];
  ASSERT_TRUE(qor::path_canonical(out, sizeof out, (dir + "/link/sub/missing/file").c_str()));
  EXPECT_EQ(std::string(out), std::string(real) + "/real/sub/missing/file");
  ASSERT_TRUE(qor::path_canonical(out, sizeof out, (dir + "/link/../real").c_str()));
  EXPECT_EQ(std::string(out), std::string(real) + "/real");
  EXPECT_FALSE(std::filesystem::exists(dir + "/real/sub/missing"));  // nothing created
  std::filesystem::remove_all(dir);

  struct Case { const char* path; const char* root; bool below; } cases[] = {
      {"/a/b", "/a/b", true}, {"/a/b/c", "/a/b", true}, {"/a/bc", "/a/b", false},
      {"/a", "/a/b", false}, {"/x", "/", true}, {"/a/b", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(qor::path_is_below(c.path, c.root), c.below) << c.path << " " << c.root;
}
