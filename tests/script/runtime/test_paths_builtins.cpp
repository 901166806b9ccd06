// The folder texts and path built-ins: the splitters against coreutils
// basename and dirname, the current-folder rules, folder creation, copies
// and listings inside the allowed roots and nothing outside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "paths_fixture.h"
#include "script_scope.h"
#include "tests/support/support.h"

namespace {

using rt_test::Args;

struct PathBuiltins : rt_test::ScriptScope {
  rt_test::FolderTree tree;
  int made = 0;
  // The result text of a one-argument splitter or folder query.
  std::string out1(const char* fn, const std::string& in, int cap = 256) {
    Variable* r = text(("r" + std::to_string(made++)).c_str(), cap);
    EXPECT_EQ(icall(fn, Args().s(in).var(*r)), 0) << fn << " " << in;
    return r->text;
  }
};

// The names are swapped on purpose: getDirectoryFromPath answers the file
// part (basename) and getFileFromPath the folder part (dirname). They differ
// from coreutils where the table says: no slash gives an empty folder (not
// "."), a lone first slash gives an empty folder (not "/"), and the split is
// at the very last slash, so a trailing slash gives an empty file part.
TEST_F(PathBuiltins, SplittersAgainstBasenameAndDirname) {
  if (!qor_test::have_tool("basename") || !qor_test::have_tool("dirname")) QOR_SKIP_OR_FAIL("coreutils missing");
  const char* same[] = {"levels/one.dat", "a/b/c.txt", "/usr/lib/x.so", "a.b/c", "./x", "../y/z"};
  for (const char* p : same) {
    std::string base = qor_test::run_output(std::string("basename -- '") + p + "'");
    std::string dir = qor_test::run_output(std::string("dirname -- '") + p + "'");
    base.pop_back();
    dir.pop_back();
    EXPECT_EQ(out1("getDirectoryFromPath", p), base) << p;
    EXPECT_EQ(out1("getFileFromPath", p), dir) << p;
  }
  struct Case { const char* path; const char* file; const char* folder; } own[] = {
      {"name", "name", ""}, {"a\\b", "b", "a"}, {"/abc", "abc", ""}, {"a/b/", "", "a/b"}, {"x\\y/z", "z", "x/y"},
  };
  for (const Case& c : own) {
    EXPECT_EQ(out1("getDirectoryFromPath", c.path), c.file) << c.path;
    EXPECT_EQ(out1("getFileFromPath", c.path), c.folder) << c.path;
  }
  // A result that its text cannot hold is not cut: the text is left empty.
  Variable* small = text("small", 4);
  EXPECT_EQ(icall("getDirectoryFromPath", Args().s("dir/longname").var(*small)), -1);
  EXPECT_STREQ(small->text, "");
}

TEST_F(PathBuiltins, NameRulesAndTheFirstCharacterSlash) {
  struct Case { const char* fn; const char* in; const char* arg; const char* want; } cases[] = {
      {"filenameExtension", "save", "dat", "save.dat"},
      {"filenameExtension", "save.bin", "dat", "save.bin"},
      {"filenameExtension", "my.folder/save", "dat", "my.folder/save.dat"},
      {"filenameExtension", "/save", "dat", "/save.dat"},
      {"filenameRelative", "a/b/c.txt", nullptr, "c.txt"},
      {"filenameRelative", "/abc", nullptr, "/abc"},
      {"filenameRelative", "abc", nullptr, "abc"},
  };
  for (const Case& c : cases) {
    Variable* t = text(("t" + std::to_string(made++)).c_str(), 64, c.in);
    Args a;
    a.var(*t);
    if (c.arg) a.s(c.arg);
    EXPECT_EQ(icall(c.fn, a), 0) << c.fn << " " << c.in;
    EXPECT_STREQ(t->text, c.want) << c.fn << " " << c.in;
  }
  Variable* tight = text("tight", 6, "save");
  EXPECT_EQ(icall("filenameExtension", Args().var(*tight).s("dat")), -1);
  EXPECT_STREQ(tight->text, "save");
}

TEST_F(PathBuiltins, CurrentFolderRules) {
  auto chdir_to = [&](const char* s) {
    EXPECT_EQ(icall("chdir", Args().s(s)), 0);
    return std::string(current_path);
  };
  struct Case { const char* start; const char* arg; const char* want; } cases[] = {
      {"a/b", "..", "a"}, {"a", "sub", "a/sub"}, {"a", "/x", "/x"}, {"a/b/", "..", "a/b"},
      {"abc", "..", ""}, {"/abc", "..", ""}, {"", "..", ""}, {"a\\b", "..", "a"}, {"q", ".", "q"},
  };
  for (const Case& c : cases) {
    qor::str_copy(current_path, c.start);
    EXPECT_EQ(chdir_to(c.arg), c.want) << c.start << " " << c.arg;
  }
  qor::str_copy(current_path, "keep");
  EXPECT_EQ(icall("chdir", Args().s(std::string(2000, 'x'))), -1);
  EXPECT_STREQ(current_path, "keep");

  EXPECT_EQ(icall("setCurrentPath", Args().s("data/")), 0);
  EXPECT_STREQ(current_path, "data/");
  EXPECT_STREQ(SCENE_FOLDER_PREFIX, "data/");
  Variable* dir = text("dir", 64);
  EXPECT_EQ(icall("getdir", Args().var(*dir)), 0);
  EXPECT_STREQ(dir->text, "data/");
  qor::str_copy(ExecutablePath, "/the/data");
  EXPECT_EQ(icall("getTarnwickDir", Args().var(*dir)), 0);
  EXPECT_STREQ(dir->text, "/the/data");
  Variable* dest = text("dest", 256);
  EXPECT_EQ(icall("temporaryFilename", Args().var(*dest).s("n.bin")), 0);
  EXPECT_EQ(std::string(dest->text), tree.temp + "/n.bin");
  Variable* tiny = text("tiny", 4, "old");
  EXPECT_EQ(icall("getdir", Args().var(*tiny)), -1);
  EXPECT_STREQ(tiny->text, "");
}

TEST_F(PathBuiltins, FoldersCopiesAndTestsStayInsideTheRoots) {
  const std::string before = tree.listing();
  // Hostile names: nothing is created, copied or tested outside the roots.
  for (const char* bad : {"../outside/made", "/tmp/qor_rt2_made", "a/../../x"})
    EXPECT_EQ(icall("mkdir", Args().s(bad)), -1) << bad;
  tree.write(tree.outside + "/secret", "s");
  EXPECT_EQ(icall("copyFile", Args().s(tree.outside + "/secret").s(tree.scene + "/stolen")), -1);
  EXPECT_EQ(icall("copyFile", Args().s(tree.scene + "/none").s(tree.outside + "/dropped")), -1);
  EXPECT_EQ(icall("importFile", Args().s(tree.outside + "/secret")), -1);
  EXPECT_EQ(icall("isAFile", Args().s(tree.outside + "/secret")), 0);
  EXPECT_EQ(icall("mkdir", Args().s(std::string(3000, 'm'))), -1);
  std::filesystem::remove(tree.outside + "/secret");
  EXPECT_EQ(tree.listing(), before);

  EXPECT_EQ(icall("mkdir", Args().s("saves")), 0);
  EXPECT_TRUE(std::filesystem::is_directory(tree.scene + "/saves"));
  EXPECT_EQ(std::filesystem::status(tree.scene + "/saves").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(icall("mkdir", Args().s("saves")), 0);  // an existing folder is no failure
  tree.write(tree.data + "/preset.txt", "abc\0def");
  EXPECT_EQ(icall("copyFile", Args().s(tree.data + "/preset.txt").s(tree.scene + "/saves/copy.txt")), 0);
  EXPECT_EQ(qor_test::read_text(tree.scene + "/saves/copy.txt"), qor_test::read_text(tree.data + "/preset.txt"));
  qor::str_copy(current_path, (tree.scene + "/saves").c_str());
  EXPECT_EQ(icall("importFile", Args().s(tree.data + "/preset.txt")), 0);
  EXPECT_TRUE(std::filesystem::exists(tree.scene + "/saves/preset.txt"));
  EXPECT_EQ(icall("isAFile", Args().s(tree.scene + "/saves/preset.txt")), 1);
  EXPECT_EQ(icall("isAFile", Args().s(tree.scene + "/saves")), 0);
  EXPECT_EQ(icall("isAFile", Args().s(tree.scene + "/missing")), 0);
}

TEST_F(PathBuiltins, ListingFillsCellsOfTheNamedText) {
  for (const char* n : {"a.png", "B.PNG", "c.jpg", "PNG", "toolongname.png"}) tree.write(tree.scene + "/" + n, "x");
  std::filesystem::create_directory(tree.scene + "/dir.png");
  Variable* cells = text("cells", 10 * 4);
  auto listed = [&](int count) {
    std::set<std::string> names;
    for (int k = 0; k < count; k++) names.insert(slot(cells, 10, k));
    return names;
  };
  EXPECT_EQ(icall("listdirString", Args().s("png").s("cells").i(10)), 0);
  int n = icall("listdirString", Args().s("PNG").s("cells").i(10));
  EXPECT_EQ(n, 3);  // a.png, B.PNG and the name without a dot; the 15-letter name does not fit a cell
  EXPECT_EQ(listed(n), (std::set<std::string>{"a.png", "B.PNG", "PNG"}));
  EXPECT_EQ(icall("listdirString", Args().s("PNG").s("nobody").i(10)), 0);
  EXPECT_EQ(icall("listdirString", Args().s("PNG").s("cells").i(20)), 2);  // two cells of 20 bytes
  qor::str_copy(current_path, tree.outside.c_str());
  tree.write(tree.outside + "/o.png", "x");
  EXPECT_EQ(icall("listdirString", Args().s("PNG").s("cells").i(10)), 0);
}

}  // namespace
