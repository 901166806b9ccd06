// The file built-ins through their registry rows: round trips of every
// variable type, texts bounded by their storage, package and disk tests,
// the temporary folders, and names outside the roots refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "paths_fixture.h"
#include "script/runtime/warpfile.h"
#include "script_scope.h"
#include "tests/support/support.h"

namespace {

using rt_test::Args;

std::map<std::string, std::string> package;

bool find_in_package(const char* name, const uint8_t** data, int32_t* size) {
  auto it = package.find(name);
  if (it == package.end()) return false;
  *data = reinterpret_cast<const uint8_t*>(it->second.data());
  *size = static_cast<int32_t>(it->second.size());
  return true;
}

struct FileBuiltins : rt_test::ScriptScope {
  rt_test::FolderTree tree;
  ScriptPackageFiles saved = script_package_files;
  void SetUp() override {
    ScriptScope::SetUp();
    package.clear();
    script_package_files.find = find_in_package;
  }
  void TearDown() override {
    ScriptFileCloseAll();
    script_package_files = saved;
    TEMPORARY_DIRECTORY_FOR_SAVING_NAMED[0] = 0;
    ScriptScope::TearDown();
  }
  int open(const char* name, int rw) { return icall("fileOpen", Args().s(name).i(rw)); }
  int close(int h) { return icall("fileClose", Args().i(h)); }
};

TEST_F(FileBuiltins, EveryTypeComesBackAsWritten) {
  Variable* t = text("t", 32, "hello file");
  Variable* i = scalar("i", VAR_INT);
  Variable* f = scalar("f", VAR_FLOAT);
  Variable* a = ints("a", {1, -2, 3});
  i->value_int = -77;
  f->value_float = 2.5f;
  int h = open("round.bin", SCRIPT_WRITE);
  ASSERT_EQ(h, 0);
  for (const char* n : {"t", "i", "f", "a"}) EXPECT_EQ(icall("fileWrite", Args().i(h).s(n)), 0) << n;
  EXPECT_EQ(icall("filePutS", Args().i(h).s("t")), 0);
  EXPECT_EQ(icall("fileSize", Args().i(h)), 0);  // measured at open
  EXPECT_EQ(close(h), 0);
  EXPECT_EQ(std::filesystem::file_size(tree.scene + "/round.bin"), 11u + 4 + 4 + 12 + 12);

  qor::str_copy(t->text, 32, "");
  i->value_int = 0;
  f->value_float = 0;
  a->data_int[0] = a->data_int[1] = a->data_int[2] = 0;
  h = open("round.bin", SCRIPT_READ);
  for (const char* n : {"t", "i", "f", "a"}) EXPECT_EQ(icall("fileRead", Args().i(h).s(n)), 0) << n;
  EXPECT_STREQ(t->text, "hello file");
  EXPECT_EQ(i->value_int, -77);
  EXPECT_EQ(f->value_float, 2.5f);
  EXPECT_EQ(std::vector<int>(a->data_int, a->data_int + 3), (std::vector<int>{1, -2, 3}));
  Variable* line = text("line", 32);
  EXPECT_EQ(icall("fileGetS", Args().i(h).s("line")), 0);
  EXPECT_STREQ(line->text, "hello file");
  EXPECT_EQ(icall("fileSize", Args().i(h)), 43);
  // At the end: an int is not half replaced.
  i->value_int = 5;
  EXPECT_EQ(icall("fileRead", Args().i(h).s("i")), -1);
  EXPECT_EQ(i->value_int, 5);
  EXPECT_EQ(close(h), 0);
  EXPECT_EQ(close(h), -1);
}

TEST_F(FileBuiltins, TextsStopAtTheirStorage) {
  tree.write(tree.scene + "/long.txt", std::string(100, 'x') + "\n" + std::string(100, 'y') + " z");
  tree.write(tree.scene + "/three.txt", "abc");
  Variable* small = text("small", 8, "previous text");
  int h = open("long.txt", SCRIPT_READ);
  EXPECT_EQ(icall("fileGetS", Args().i(h).s("small")), -1);
  EXPECT_STREQ(small->text, "xxxxxxx");
  EXPECT_EQ(icall("fileScan", Args().i(h).s("small")), -1);
  EXPECT_STREQ(small->text, "yyyyyyy");
  EXPECT_EQ(icall("fileScan", Args().i(h).s("small")), 0);
  EXPECT_STREQ(small->text, "z");
  EXPECT_EQ(icall("fileSeek", Args().i(h).i(0)), 0);
  EXPECT_EQ(icall("blockRead", Args().i(h).s("small").i(9)), -1);  // more than the storage
  EXPECT_EQ(icall("blockRead", Args().i(h).s("small").i(4)), 0);
  EXPECT_STREQ(small->text, "xxxxyyy");  // only the first 4 replaced
  EXPECT_EQ(icall("fileRead", Args().i(h).s("small")), -1);
  close(h);

  Variable* big = text("big", 32, "a much longer text");
  EXPECT_EQ(icall("fileReadText", Args().s("three.txt").s("big")), 3);
  EXPECT_STREQ(big->text, "abc");
  EXPECT_EQ(icall("fileReadText", Args().s("long.txt").s("small")), -1);
  EXPECT_EQ(strlen(small->text), 7u);
  EXPECT_EQ(icall("fileReadText", Args().s("three.txt").s("nobody")), 3);
  EXPECT_EQ(icall("fileReadText", Args().s("none.txt").s("big")), -1);
}

TEST_F(FileBuiltins, HandlesAreChecked) {
  text("t", 8, "x");
  scalar("i", VAR_INT);
  for (int h : {0, 5, -1, 16, 1 << 20}) {
    EXPECT_EQ(icall("fileRead", Args().i(h).s("i")), -1) << h;
    EXPECT_EQ(icall("fileWrite", Args().i(h).s("i")), -1) << h;
    EXPECT_EQ(icall("fileGetS", Args().i(h).s("t")), -1) << h;
    EXPECT_EQ(icall("blockWrite", Args().i(h).s("t").i(1)), -1) << h;
    EXPECT_EQ(icall("fileSeek", Args().i(h).i(0)), -1) << h;
    EXPECT_EQ(icall("fileSize", Args().i(h)), -1) << h;
  }
  package["pk.dat"] = "1234";
  int h = open("pk.dat", SCRIPT_READ);
  ASSERT_EQ(h, 0);
  // A package file has no stream to write to.
  EXPECT_EQ(icall("fileWrite", Args().i(h).s("i")), -1);
  EXPECT_EQ(icall("filePutS", Args().i(h).s("t")), -1);
  EXPECT_EQ(icall("blockWrite", Args().i(h).s("t").i(1)), -1);
  EXPECT_EQ(icall("fileSize", Args().i(h)), 4);
  // A named variable of another type consumes nothing.
  EXPECT_EQ(icall("fileGetS", Args().i(h).s("i")), 0);
  Variable* t4 = text("t4", 8);
  EXPECT_EQ(icall("blockRead", Args().i(h).s("t4").i(4)), 0);
  EXPECT_EQ(std::string(t4->text, 4), "1234");
}

TEST_F(FileBuiltins, PackageAndDiskTests) {
  package["only.dat"] = "12345";
  tree.write(tree.scene + "/disk.dat", "12");
  EXPECT_EQ(icall("fileExists", Args().s("only.dat")), 5);
  EXPECT_EQ(icall("fileExists", Args().s("disk.dat")), 2);
  EXPECT_EQ(icall("fileExists", Args().s("none.dat")), -1);
  EXPECT_EQ(icall("fullPathFileExist", Args().s("only.dat")), -1);
  EXPECT_EQ(icall("fullPathFileExist", Args().s(tree.scene + "/disk.dat")), 2);
  EXPECT_EQ(icall("fileOpen", Args().s("x").i(3)), -1);
  EXPECT_FALSE(std::filesystem::exists(tree.scene + "/x"));
  // setCurrentPath without a trailing slash glues the name on.
  std::filesystem::create_directory(tree.scene + "/data");
  EXPECT_EQ(icall("setCurrentPath", Args().s(tree.scene + "/data/")), 0);
  EXPECT_EQ(close(open("x", SCRIPT_WRITE)), 0);
  EXPECT_TRUE(std::filesystem::exists(tree.scene + "/data/x"));
  EXPECT_EQ(icall("setCurrentPath", Args().s(tree.scene + "/data")), 0);
  EXPECT_EQ(close(open("x", SCRIPT_WRITE)), 0);
  EXPECT_TRUE(std::filesystem::exists(tree.scene + "/datax"));
}

TEST_F(FileBuiltins, TemporaryFoldersAndHostileNames) {
  EXPECT_EQ(close(icall("fileOpenTemporary", Args().s("t.bin").i(SCRIPT_WRITE))), 0);
  EXPECT_TRUE(std::filesystem::exists(tree.scene + "/t.bin"));
  EXPECT_EQ(icall("fileTemporary", Args().s("saves")), 0);
  EXPECT_TRUE(std::filesystem::is_directory(tree.temp + "/saves"));
  int h = icall("fileOpenTemporary", Args().s("t.bin").i(SCRIPT_WRITE));
  EXPECT_EQ(close(h), 0);
  EXPECT_TRUE(std::filesystem::exists(tree.temp + "/saves/t.bin"));
  EXPECT_EQ(icall("temporaryFileExists", Args().s("t.bin")), 0);

  const std::string before = tree.listing();
  const std::string long_name(5000, 'l');
  for (const std::string& bad : {std::string("../outside/made"), tree.outside + "/made", long_name}) {
    EXPECT_EQ(icall("fileOpen", Args().s(bad).i(SCRIPT_WRITE)), -1) << bad;
    EXPECT_EQ(icall("fileOpenPath", Args().s(bad).i(SCRIPT_WRITE)), -1) << bad;
    EXPECT_EQ(icall("fileOpenTemporary", Args().s(bad).i(SCRIPT_WRITE)), -1) << bad;
    EXPECT_EQ(icall("fileTemporary", Args().s(bad)), -1) << bad;
    EXPECT_EQ(icall("insideAddFile", Args().s(bad)), -1) << bad;
  }
  EXPECT_EQ(icall("fileOpenPath", Args().s("/etc/passwd").i(SCRIPT_READ)), -1);
  EXPECT_EQ(icall("fullPathFileExist", Args().s("/etc/passwd")), -1);
  EXPECT_EQ(icall("fileOpenPath", Args().s("..\\outside\\made").i(SCRIPT_WRITE)), -1);
  EXPECT_EQ(tree.listing(), before);
  EXPECT_EQ(nfs, 0);
}

}  // namespace
