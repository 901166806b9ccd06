// Script file handles: the table and its renumbering, package files before
// disk files, the three text readers on package and disk data alike, the
// dollar quotes and include files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "paths_fixture.h"
#include "script/runtime/warpfile.h"

namespace {

// A stand-in package: files by base name, as the scene's lookup answers.
std::map<std::string, std::string> package;

bool find_in_package(const char* name, const uint8_t** data, int32_t* size) {
  auto it = package.find(name);
  if (it == package.end()) return false;
  *data = reinterpret_cast<const uint8_t*>(it->second.data());
  *size = static_cast<int32_t>(it->second.size());
  return true;
}

struct FileHandles : ::testing::Test {
  rt_test::FolderTree tree;
  ScriptPackageFiles saved = script_package_files;
  void SetUp() override {
    package.clear();
    script_package_files.find = find_in_package;
  }
  void TearDown() override {
    ScriptFileCloseAll();
    script_package_files = saved;
  }
  std::string at(const std::string& name) { return tree.scene + "/" + name; }
  // Every text a reader gives until the data ends, plus the one at the end.
  static std::vector<std::string> texts(WARPFILE* f, char* (*reader)(WARPFILE*), int n) {
    std::vector<std::string> out;
    for (int k = 0; k < n; k++) {
      char* t = reader(f);
      out.push_back(t);
      free(t);
    }
    return out;
  }
};

TEST_F(FileHandles, OpenAndCloseRenumberTheTable) {
  for (const char* n : {"a", "b", "c"}) tree.write(at(n), n);
  EXPECT_EQ(ScriptFileOpen(at("a").c_str(), "a", SCRIPT_READ), 0);
  EXPECT_EQ(ScriptFileOpen(at("b").c_str(), "b", SCRIPT_READ), 1);
  EXPECT_EQ(ScriptFileClose(1), 0);
  EXPECT_EQ(ScriptFileClose(0), 0);
  EXPECT_EQ(nfs, 0);
  EXPECT_EQ(ScriptFileOpen(at("a").c_str(), "a", SCRIPT_READ), 0);
  EXPECT_EQ(ScriptFileOpen(at("b").c_str(), "b", SCRIPT_READ), 1);
  EXPECT_EQ(ScriptFileClose(0), 0);  // b moves down to handle 0
  char c = 0;
  ASSERT_NE(ScriptFileHandle(0), nullptr);
  EXPECT_EQ(WARPfread(&c, 1, ScriptFileHandle(0)), 1u);
  EXPECT_EQ(c, 'b');
  EXPECT_EQ(ScriptFileHandle(1), nullptr);
  for (int h : {1, -1, 16, 1 << 30}) EXPECT_EQ(ScriptFileClose(h), -1) << h;
  EXPECT_EQ(ScriptFileOpen(at("x").c_str(), "x", 3), -1);
  EXPECT_FALSE(std::filesystem::exists(at("x")));
  EXPECT_EQ(ScriptFileOpen(at("missing").c_str(), "missing", SCRIPT_READ), -1);
  EXPECT_EQ(ScriptFileOpen(nullptr, "a", SCRIPT_WRITE), -1);
}

TEST_F(FileHandles, TheSeventeenthOpenFailsAndCreatesNothing) {
  tree.write(at("a"), "a");
  for (int k = 1; k < SCRIPT_FILE_HANDLES; k++) EXPECT_EQ(ScriptFileOpen(at("a").c_str(), "a", SCRIPT_READ), k - 1);
  EXPECT_EQ(ScriptFileOpen(at("w").c_str(), "w", SCRIPT_WRITE), 15);
  EXPECT_EQ(ScriptFileOpen(at("w2").c_str(), "w2", SCRIPT_WRITE), -1);
  EXPECT_FALSE(std::filesystem::exists(at("w2")));
  EXPECT_EQ(nfs, SCRIPT_FILE_HANDLES);
  EXPECT_EQ(ScriptFileClose(15), 0);
  EXPECT_EQ(ScriptFileOpen(at("a").c_str(), "a", SCRIPT_READ), 15);
}

TEST_F(FileHandles, PackageFirstForBareNamesOnly) {
  package["both.dat"] = "PKG";
  tree.write(at("both.dat"), "DISK");
  std::filesystem::create_directory(at("sub"));
  tree.write(at("sub/both.dat"), "SUB");
  auto first = [&](const std::string& path, const char* name) {
    int h = ScriptFileOpen(path.c_str(), name, SCRIPT_READ);
    std::string s(8, 0);
    s.resize(WARPfread(s.data(), s.size(), ScriptFileHandle(h)));
    ScriptFileClose(h);
    return s;
  };
  EXPECT_EQ(first(at("both.dat"), "both.dat"), "PKG");
  EXPECT_EQ(first(at("sub/both.dat"), "sub/both.dat"), "SUB");
  int w = ScriptFileOpen(at("both.dat").c_str(), "both.dat", SCRIPT_WRITE);
  ASSERT_EQ(w, 0);
  EXPECT_EQ(ScriptFileHandle(w)->size, 0);
  ScriptFileClose(w);
  EXPECT_EQ(std::filesystem::file_size(at("both.dat")), 0u);
  EXPECT_EQ(first(at("both.dat"), "both.dat"), "PKG");
  // A package file opens without any disk path.
  EXPECT_EQ(first("", "both.dat"), "PKG");
}

TEST_F(FileHandles, TextReadersAgreeOnPackageAndDisk) {
  struct Case {
    std::string bytes;
    char* (*reader)(WARPFILE*);
    std::vector<std::string> want;
  } cases[] = {
      {"a\r\n\r\nb", readstrln, {"a", "b", ""}},
      {"ab", readstrln, {"ab", ""}},
      {"\n\nx", readstrln, {"", "x", ""}},
      {"  x y", readstrlnspace, {"", "x", "y", ""}},
      {"w1\tw2\r\nw3", readstrlnspace, {"w1", "w2", "w3", ""}},
      {std::string("one\0two\0", 8), readstrz, {"one", "two", ""}},
      {"no zero", readstrz, {"no zero", ""}},
      {std::string(600, 'L') + "\nnext", readstrln, {std::string(519, 'L'), "next"}},
      {std::string(520, 'W') + " next", readstrlnspace, {std::string(511, 'W'), "next"}},
      {std::string(70000, 'Z') + std::string("\0tail", 5), readstrz, {std::string(65535, 'Z'), "tail"}},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string name = "t" + std::to_string(k++);
    package[name] = c.bytes;
    tree.write(at(name), c.bytes);
    WARPFILE* mem = WARPfopenMem(reinterpret_cast<const uint8_t*>(package[name].data()), int32_t(c.bytes.size()));
    WARPFILE* disk = WARPfopen(at(name).c_str(), "rb");
    ASSERT_TRUE(mem && disk);
    const int n = int(c.want.size());
    EXPECT_EQ(texts(mem, c.reader, n), c.want) << name;
    EXPECT_EQ(texts(disk, c.reader, n), c.want) << name;
    EXPECT_EQ(WARPfeof(mem), 1) << name;
    WARPfclose(mem);
    WARPfclose(disk);
  }
}

TEST_F(FileHandles, ReadsAndSeeksStopAtTheEndOfAPackageFile) {
  package["p"] = "0123";
  int h = ScriptFileOpen(nullptr, "p", SCRIPT_READ);
  WARPFILE* f = ScriptFileHandle(h);
  char buf[16] = {};
  EXPECT_EQ(WARPfread(buf, 16, f), 4u);
  EXPECT_EQ(WARPfread(buf, 1, f), 0u);
  EXPECT_EQ(WARPfseek(f, 1000), 0);
  EXPECT_EQ(WARPftell(f), 4);
  EXPECT_EQ(WARPfseek(f, -1), -1);
  EXPECT_EQ(WARPfseek(f, 2), 0);
  EXPECT_EQ(WARPfread(buf, 16, f), 2u);
  EXPECT_EQ(std::string(buf, 2), "23");
}

TEST(FormatDollar, QuotesOutsideQuotesOnly) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"print($hello$);", "print(\"hello\");"},
      {"$a$", "\"a\""},
      {"s = \"cost $5\";", "s = \"cost $5\";"},
      {"c = '$'; d = $x$;", "c = '$'; d = \"x\";"},
      {"\"a\\\"$\" $b$", "\"a\\\"$\" \"b\""},
      {"'it\\'s $' $q$", "'it\\'s $' \"q\""},
      {"$", "\""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    formatdollar(s.data());
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST_F(FileHandles, IncludeFilesFromThePackageOrTheCurrentFolder) {
  std::vector<char> buf(SCRIPT_INCLUDE_BUFFER);
  package["lib.h"] = "int f() { $x$ }";
  ASSERT_TRUE(methodGetDataInclude("lib.h", buf.data(), buf.size()));
  EXPECT_STREQ(buf.data(), "\r\nint f() { \"x\" }");
  tree.write(at("disk.h"), "int g;");
  ASSERT_TRUE(methodGetDataInclude("disk.h", buf.data(), buf.size()));
  EXPECT_STREQ(buf.data(), "\r\nint g;");
  EXPECT_FALSE(methodGetDataInclude("none.h", buf.data(), buf.size()));
  EXPECT_STREQ(buf.data(), "\r\n");
  tree.write(tree.outside + "/evil.h", "x");
  EXPECT_FALSE(methodGetDataInclude("../outside/evil.h", buf.data(), buf.size()));
  // 16,381 bytes fit with the CR LF and the zero; one more does not.
  tree.write(at("fits.h"), std::string(SCRIPT_INCLUDE_BUFFER - 3, 'f'));
  tree.write(at("big.h"), std::string(SCRIPT_INCLUDE_BUFFER - 2, 'b'));
  package["bigpkg.h"] = std::string(SCRIPT_INCLUDE_BUFFER - 2, 'p');
  EXPECT_TRUE(methodGetDataInclude("fits.h", buf.data(), buf.size()));
  EXPECT_EQ(strlen(buf.data()), size_t(SCRIPT_INCLUDE_BUFFER - 1));
  EXPECT_FALSE(methodGetDataInclude("big.h", buf.data(), buf.size()));
  EXPECT_FALSE(methodGetDataInclude("bigpkg.h", buf.data(), buf.size()));
  std::string text;
  EXPECT_TRUE(ScriptIncludeFromDisk("disk.h", &text));
  EXPECT_EQ(text, "int g;");
  EXPECT_FALSE(ScriptIncludeFromDisk("../outside/evil.h", &text));
}

}  // namespace
