// Text fields and file pickers in a dialog, driven by injected snapshots;
// the picker's listings against python3's os.scandir of a fixture tree in
// the private temporary folder.
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "foundation/paths.h"
#include "foundation/textbuf.h"
#include "gui_fixture.h"
#include "script/runtime/script_paths.h"

namespace {

class GuiField : public GuiTest {
 protected:
  std::unique_ptr<bwDialog> d;
  bwTextCtrl* field = nullptr;
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    d = std::make_unique<bwDialog>(10, 30, 200, 80, "Edit");
  }
  void make(const char* text, bool multi) {
    if (multi) field = new bwTextCtrl(d->content, 7, text, {4, 4}, {180, 60}, 1);
    else field = new bwTextCtrl(d->content, 7, text, {4, 4}, {180, 22});
  }
  int pass() {
    begin();
    const int r = GI.DrawDialog(d.get());
    end();
    return r;
  }
  void focus() {
    press(10 + 4 + 40, 30 + int(GI.fontH()) + 4 + 5);
    pass();
    release();
    ASSERT_EQ(GI.focusedControl, field);
  }
  void key(int code) {
    snap.keys[code] = 1;
    snap.keyDown = 1;
    snap.lastKeyDown = code;
    pass();
  }
};

TEST_F(GuiField, BackspaceAndLeftOnAB) {
  make("ab", false);
  EXPECT_EQ(field->caret, 2);
  focus();
  key(GUI_KEY_BACKSPACE);
  EXPECT_STREQ(field->editText, "a");
  EXPECT_EQ(field->caret, 1);
  key(GUI_KEY_LEFT);
  key(GUI_KEY_LEFT);
  EXPECT_EQ(field->caret, 0);
  EXPECT_EQ(snap.keys[GUI_KEY_LEFT], 0);
  key(GUI_KEY_END);
  EXPECT_EQ(field->caret, 1);
  key(GUI_KEY_HOME);
  key(GUI_KEY_DELETE);
  EXPECT_STREQ(field->editText, "");
}

TEST_F(GuiField, TypedCharactersOutsideTheSetChangeNothing) {
  make("", false);
  focus();
  const struct {
    int code;
    const char* want;
  } cases[] = {{'a', "a"}, {'~', "a"}, {'B', "aB"}, {'@', "aB"}, {'$', "aB$"}, {200, "aB$"}};
  for (const auto& c : cases) {
    key(c.code);
    EXPECT_STREQ(field->editText, c.want) << c.code;
    EXPECT_EQ(snap.keyDown, 0);
  }
}

TEST_F(GuiField, ReturnEndsASingleLineFieldAndBreaksAMultiLineOne) {
  make("one", false);
  focus();
  EXPECT_EQ(pass(), 7) << "a focused field reports its id every frame";
  key(GUI_KEY_RETURN);
  EXPECT_STREQ(field->editText, "one");
  EXPECT_EQ(snap.keys[GUI_KEY_RETURN], 0);
  d = std::make_unique<bwDialog>(10, 30, 200, 80, "Edit");
  GI.focusedControl = nullptr;
  make("one", true);
  focus();
  key(GUI_KEY_RETURN);
  key('x');
  EXPECT_STREQ(field->editText, "one\nx");
  key(GUI_KEY_UP);
  EXPECT_EQ(field->caret, 1);
  key(GUI_KEY_DOWN);
  EXPECT_EQ(field->caret, 5);
}

TEST_F(GuiField, AFullFieldRefusesInsertion) {
  const std::string full(GUI_TEXT, 'q');
  make(full.c_str(), false);
  EXPECT_EQ(strlen(field->editText), size_t(GUI_TEXT));
  focus();
  key('z');
  EXPECT_EQ(strlen(field->editText), size_t(GUI_TEXT));
  EXPECT_EQ(strchr(field->editText, 'z'), nullptr);
}

TEST_F(GuiField, MoreThan512LinesDrawAndEdit) {
  std::string text;
  for (int i = 0; i < 900; i++) text += "l\n";
  make(text.c_str(), true);
  focus();
  field->caret = int(text.size());
  key(GUI_KEY_UP);
  key(GUI_KEY_BACKSPACE);
  EXPECT_EQ(strlen(field->editText), text.size() - 1);
  field->firstLine = 100000;
  pass();
}

TEST_F(GuiField, PressOutsideDropsTheFocusAndReports) {
  make("t", false);
  focus();
  press(250, 125);
  EXPECT_EQ(pass(), 7);
  EXPECT_EQ(GI.focusedControl, nullptr);
}

// ------------------------------------------------------------ pickers

class GuiPicker : public GuiTest {
 protected:
  std::string root;
  std::unique_ptr<bwDialog> d;
  bwFileCtrl* picker = nullptr;
  char saved_tmp[4096] = {};
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    root = std::string(QOR_BINARY_DIR) + "/gui_picker_" + std::to_string(getpid());
    ASSERT_TRUE(qor_test::run("rm -rf '" + root + "' && mkdir -p '" + root + "/a/b/c' '" + root + "/sub' && cd '" + root +
                              "' && touch one.PNG two.png three.jpg readme 'odd*.*' a/b/deep.png"));
    qor::str_copy(saved_tmp, TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK);
    qor::str_copy(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, (root + "/").c_str());
    d = std::make_unique<bwDialog>(0, 24, 250, 100, "Open");
    picker = new bwFileCtrl;
    picker->Attach(d->content, 12, "pick", {2, 2}, {240, 90}, GUI_FILEPICKER);
  }
  void TearDown() override {
    qor::str_copy(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, saved_tmp);
    qor_test::run("rm -rf '" + root + "'");
    GuiTest::TearDown();
  }
  static std::vector<std::string> names(char** table, int n) { return {table, table + n}; }
  // python3's listing of the folder, in its order: folders (with "..") or
  // the files whose upper-cased extension is ext.
  std::vector<std::string> scandir(const std::string& folder, const char* ext) {
    const std::string py = std::string("import os,sys\n") +
                           "f,e=sys.argv[1],sys.argv[2]\n"
                           "for d in os.scandir(f):\n"
                           "  x=d.name.rsplit('.',1)[1].upper() if '.' in d.name else d.name.upper()\n"
                           "  if e=='/' and d.is_dir(): print(d.name)\n"
                           "  elif e!='/' and not d.is_dir() and x==e: print(d.name)\n";
    std::ofstream(root + "/../gui_scandir.py") << py;
    const std::string out =
        qor_test::run_output("/usr/bin/python3 '" + root + "/../gui_scandir.py' '" + folder + "' '" + ext + "'");
    std::vector<std::string> v;
    size_t s = 0;
    for (size_t e; (e = out.find('\n', s)) != std::string::npos; s = e + 1) v.push_back(out.substr(s, e - s));
    return v;
  }
};

TEST_F(GuiPicker, ListsFoldersAndPatternMatchesInTheSystemsOrder) {
  picker->AddWildcard("*.png");
  picker->AddWildcard("*.*");
  picker->SetDirectory(root.c_str());
  std::vector<std::string> dirs = scandir(root, "/");
  dirs.insert(dirs.begin(), "..");
  EXPECT_EQ(names(picker->dirNames, picker->dirCount), dirs);
  std::vector<std::string> files = scandir(root, "PNG");
  const std::vector<std::string> star = scandir(root, "*");
  files.insert(files.end(), star.begin(), star.end());
  EXPECT_EQ(names(picker->fileNames, picker->fileCount), files);
  EXPECT_EQ(picker->fileCount, 3) << "one.PNG, two.png and the name ending in .*";
  EXPECT_STREQ(picker->editPath, root.c_str());
  EXPECT_EQ(picker->caret, int(root.size()));
}

TEST_F(GuiPicker, ParentStopsAtTheAllowedRootAndRefusedFoldersListOnlyDotDot) {
  picker->SetDirectory((root + "/a/b").c_str());
  EXPECT_EQ(picker->dirCount, 2);
  picker->OpenParent();
  EXPECT_STREQ(picker->directory, (root + "/a").c_str());
  picker->OpenParent();
  EXPECT_STREQ(picker->directory, root.c_str());
  picker->OpenParent();
  EXPECT_STREQ(picker->directory, root.c_str()) << "the root's parent is not allowed";
  for (const char* refused : {"/etc", "/", "relative/elsewhere", ""}) {
    picker->SetDirectory(refused);
    EXPECT_EQ(picker->dirCount, 1) << refused;
    EXPECT_EQ(picker->fileCount, 0) << refused;
    EXPECT_STREQ(picker->dirNames[0], "..");
  }
  picker->SetDirectory((root + "/../" + root.substr(root.rfind('/') + 1)).c_str());
  EXPECT_EQ(picker->dirCount, 1) << "a path with .. is refused";
}

TEST_F(GuiPicker, ListsTheFirst16384Names) {
  const std::string many = root + "/many";
  ASSERT_TRUE(qor_test::run("/usr/bin/python3 -c \"import os; os.mkdir('" + many +
                            "'); [open('" + many + "/f%05d.png' % i, 'w').close() for i in range(16400)]\""));
  picker->AddWildcard("*.png");
  picker->AddWildcard("*.png");
  picker->SetDirectory(many.c_str());
  EXPECT_EQ(picker->fileCount, GUI_ROWS);
  picker->SetDirectory(root.c_str());
  EXPECT_EQ(picker->fileCount, 4) << "each pattern lists its matches";
}

TEST_F(GuiPicker, ReturnOnThePathLineConfirmsFoldersAndFiles) {
  picker->SetDirectory(root.c_str());
  struct Case {
    std::string path;
    int want;
    std::string directory;
  } cases[] = {
      {root + "/a", 2, root + "/a"},
      {root + "/two.png", 1, root},
      {root + "/missing.png", 0, ""},
      {"/etc/passwd", 0, ""},
  };
  for (const Case& c : cases) {
    qor::str_copy(picker->editPath, c.path.c_str());
    qor::str_copy(picker->directory, "unchanged");
    EXPECT_EQ(picker->Confirm(), c.want) << c.path;
    EXPECT_STREQ(picker->directory, c.want ? c.directory.c_str() : "unchanged") << c.path;
  }
}

TEST_F(GuiPicker, DoubleClickOnAFolderOpensItAndOnAFileChoosesIt) {
  picker->AddWildcard("*.png");
  picker->SetDirectory(root.c_str());
  // Rows small enough for a few of them on the test surface. Entry e sits
  // in column e / R, row e % R.
  GI.lineScale = 0.4f;
  const float rh = GI.fontH() * GI.lineScale;
  const float listH = 90 - 24 - 2.6666667f * rh;
  const int R = int(listH / rh);
  ASSERT_GE(R * 2, picker->dirCount + picker->fileCount);
  const int top = int(24 + rh);
  auto entry_at = [&](int e) {
    const int j = e / R, r = e % R;
    return std::pair<int, int>{2 + int(rh) + j * int(240 / 2 - 24) + 20, top + 2 + int(float(r) * rh + rh / 2)};
  };
  auto double_click = [&](int e) {
    const auto [x, y] = entry_at(e);
    for (int i = 0; i < 3; i++) {
      if (i == 1) release();
      else press(x, y);
      begin();
      GI.DrawDialog(d.get());
      end();
    }
  };
  int file = -1;
  for (int i = 0; i < picker->fileCount; i++)
    if (strcmp(picker->fileNames[i], "two.png") == 0) file = picker->dirCount + i;
  ASSERT_GE(file, 0);
  double_click(file);
  EXPECT_EQ(GI.actionId, 222);
  EXPECT_STREQ(picker->chosenPath, (root + "/two.png").c_str());
  int sub = -1;
  for (int i = 0; i < picker->dirCount; i++)
    if (strcmp(picker->dirNames[i], "sub") == 0) sub = i;
  ASSERT_GE(sub, 0);
  GI.clickTimer = 0;
  double_click(sub);
  EXPECT_EQ(GI.actionId, 111);
  EXPECT_STREQ(picker->directory, (root + "/sub").c_str());
}

// Without a GPU, so it runs under ThreadSanitizer.
TEST(GuiListingThreads, ListingNeverChangesTheWorkingFolderWhileAnotherThreadResolves) {
  GuiWindowingHooksInstall();  // the picker resolves through the scripts' path rules
  const std::string root = std::string(QOR_BINARY_DIR) + "/gui_threads_" + std::to_string(getpid());
  ASSERT_TRUE(qor_test::run("mkdir -p '" + root + "/a/b' && touch '" + root + "/x.png' '" + root + "/a/b/y.png'"));
  char saved[4096];
  qor::str_copy(saved, TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK);
  qor::str_copy(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, (root + "/").c_str());
  auto picker = std::make_unique<bwFileCtrl>();
  char before[4096], after[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_TRUE(qor_test::run("touch '" + std::string(before) + "/gui_relative_probe'"));
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread other([&] {
    while (!stop.load()) {
      char abs[4096];
      if (!qor::path_absolute(abs, sizeof abs, "gui_relative_probe") ||
          std::string(abs) != std::string(before) + "/gui_relative_probe")
        wrong++;
      if (access("gui_relative_probe", F_OK) != 0) wrong++;
    }
  });
  picker->AddWildcard("*.png");
  for (int i = 0; i < 200; i++) picker->SetDirectory((root + (i % 2 ? "/a/b" : "")).c_str());
  stop = true;
  other.join();
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(picker->fileCount, 1);
  unlink((std::string(before) + "/gui_relative_probe").c_str());
  qor::str_copy(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, saved);
  qor_test::run("rm -rf '" + root + "'");
}

}  // namespace
