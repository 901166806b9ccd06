// The immediate interface's item commands (moulinette): the item record,
// the fills from folders and text files checked against python3's
// os.scandir and readlines, and the bounds of items, rows and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "paths_fixture.h"
#include "script/compiler/fault.h"
#include "script/runtime/interface_items.h"
#include "script/runtime/script_paths.h"

namespace {

struct Items : ::testing::Test {
  void SetUp() override { interface_items_reset(); }
  void TearDown() override {
    interface_items_reset();
    ScriptFaultReset();
  }
  static Variable text(std::string& storage) {
    Variable v;
    v.type = VAR_TEXT;
    v.text = storage.data();
    v.length = static_cast<int32_t>(storage.size()) + 1;
    return v;
  }
  static int cmd(int n, int value, int command, const std::string& s = "") {
    std::string copy = s;
    Variable v = text(copy);
    return moulinette(n, value, command, &v);
  }
  static std::vector<std::string> rows(int n, int from, int to) {
    std::vector<std::string> out;
    const InterfaceItem* it = interface_peek(n);
    for (int r = from; r < to; r++) out.push_back(it->entries[r] ? it->entries[r] : "<none>");
    return out;
  }
};

// Lines python3 prints, one per entry.
std::vector<std::string> python_lines(const std::string& program) {
  std::vector<std::string> out;
  std::string cmd = "python3 -c '" + program + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    std::string s = line;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    out.push_back(s);
  }
  pclose(p);
  return out;
}

TEST_F(Items, StartStateAndSet) {
  const InterfaceItem* it = interface_peek(5);
  EXPECT_EQ(it->kind, -1);
  EXPECT_EQ(it->slider, 50);
  EXPECT_EQ(it->texture, 1023);
  EXPECT_EQ(it->first, -1);
  EXPECT_EQ(cmd(5, INTERFACE_LIST, INTERFACE_SET, "10:20"), -1);
  it = interface_peek(5);
  EXPECT_EQ(it->x, 10);
  EXPECT_EQ(it->y, 20);
  EXPECT_EQ(it->width, 128);
  EXPECT_EQ(it->height, 16);
  EXPECT_EQ(it->red, 180);
  EXPECT_STREQ(it->label, "Basic");
  cmd(5, INTERFACE_BUTTON, INTERFACE_SET, "1:2:3:4:5:6:7");
  EXPECT_EQ(it->kind, INTERFACE_BUTTON);
  EXPECT_EQ(it->width, 3);
  EXPECT_EQ(it->blue, 7);
  cmd(5, 0, INTERFACE_SET, "nothing");
  EXPECT_EQ(it->x, 0);
  EXPECT_EQ(it->width, 128);
}

TEST_F(Items, ValuesAndFree) {
  cmd(3, INTERFACE_LIST, INTERFACE_SET, "1:2:300:24");
  cmd(3, 9, INTERFACE_SETINT);
  cmd(3, 1, INTERFACE_SETCHECK);
  cmd(3, 77, INTERFACE_SETSLIDER);
  cmd(3, 0, INTERFACE_FILL, "row zero");
  cmd(3, 0, INTERFACE_EDIT);
  EXPECT_EQ(cmd(3, 0, INTERFACE_GETINT), 9);
  EXPECT_EQ(cmd(3, 0, INTERFACE_GETCHECK), 1);
  EXPECT_EQ(cmd(3, 0, INTERFACE_GETSLIDER), 77);
  InterfaceItem* it = interface_item(3);
  it->position = 5;
  it->first = 2;
  EXPECT_EQ(cmd(3, 0, INTERFACE_SELECTED), 7);
  EXPECT_EQ(cmd(3, 0, INTERFACE_POSITION), 5);
  cmd(3, 0, INTERFACE_FREE);
  EXPECT_EQ(it->kind, -1);
  EXPECT_EQ(it->entries[0], nullptr);
  EXPECT_EQ(it->editable[0], 0);
  EXPECT_EQ(it->width, 300);
  EXPECT_EQ(it->value, 9);
  EXPECT_EQ(cmd(3, 0, 99), -1);
}

TEST_F(Items, BoundsAnswerMinusOne) {
  struct Case {
    int n, value, command;
  } cases[] = {
      {512, 0, INTERFACE_SETINT},   {-1, 0, INTERFACE_GETINT},   {0, 4096, INTERFACE_FILL},
      {0, -1, INTERFACE_EDIT},      {0, 3, INTERFACE_SETTEXT},   {0, 3, INTERFACE_GETTEXT},
      {0, 4096, INTERFACE_FILLTEXT},
  };
  for (const Case& c : cases) EXPECT_EQ(cmd(c.n, c.value, c.command, "x"), -1) << c.n << " " << c.command;
  EXPECT_EQ(interface_peek(512), nullptr);
  EXPECT_EQ(interface_peek(0)->entries[3], nullptr);  // SETTEXT made no row
}

TEST_F(Items, TextsAreCutToTheRowsAndTheScriptText) {
  const std::string long_text(3000, 'q');
  cmd(1, 0, INTERFACE_FILL, long_text);
  EXPECT_EQ(std::string(interface_peek(1)->entries[0]), std::string(1023, 'q'));
  cmd(1, 0, INTERFACE_SETTEXT, long_text + "z");
  EXPECT_EQ(std::string(interface_peek(1)->entries[0]).size(), 1023u);
  cmd(1, 0, INTERFACE_SETNAME, long_text);
  EXPECT_EQ(std::string(interface_peek(1)->label).size(), 1023u);
  std::string small(9, ' ');
  Variable v = text(small);
  EXPECT_EQ(moulinette(1, 0, INTERFACE_GETTEXT, &v), -1);
  EXPECT_STREQ(v.text, "qqqqqqqqq");
  EXPECT_NE(SCRIPT_RUNTIME_ERROR.load(), nullptr);
  // The three-argument form passes no text: read as "".
  EXPECT_EQ(moulinette(1, 0, INTERFACE_SETTEXT, nullptr), -1);
  EXPECT_STREQ(interface_peek(1)->entries[0], "");
}

TEST_F(Items, FillsAgainstPython) {
  rt_test::FolderTree tree;
  const std::string& dir = tree.scene;
  for (const char* name : {"a.png", "B.PNG", "png", "c.jpg", "d.png.txt"}) tree.write(dir + "/" + name, "x");
  std::filesystem::create_directories(dir + "/sub");
  tree.write(dir + "/lines.txt", "one\ntwo\n" + std::string(1500, 'w') + "\nlast");

  cmd(0, 2, INTERFACE_FILLFILES, "png");
  std::vector<std::string> want = python_lines(
      "import os\nfor e in os.scandir(\"" + dir +
      "\"):\n  n=e.name\n  x=(n.rsplit(\".\",1)[1] if \".\" in n else n).upper()\n"
      "  print(n) if not e.is_dir() and x==\"PNG\" else None");
  ASSERT_EQ(want.size(), 3u);
  EXPECT_EQ(rows(0, 2, 2 + 3), want);  // in the directory's order
  EXPECT_EQ(interface_peek(0)->entries[5], nullptr);

  cmd(4, 0, INTERFACE_FILLDIR);
  want = python_lines("import os\nfor e in os.scandir(\"" + dir + "\"):\n  print(\"[\"+e.name+\"]\") if e.is_dir() else None");
  std::vector<std::string> got;
  for (int r = 0; r < 3 && interface_peek(4)->entries[r]; r++) got.push_back(interface_peek(4)->entries[r]);
  // os.scandir leaves out "." and "..", which the listing gives.
  got.erase(std::remove_if(got.begin(), got.end(), [](const std::string& s) { return s == "[.]" || s == "[..]"; }),
            got.end());
  EXPECT_EQ(got, want);

  // Lines of at most 1,023 characters with their line breaks, as readline
  // with a 1,023-character limit gives them.
  EXPECT_EQ(cmd(7, 10, INTERFACE_FILLTEXT, dir + "/lines.txt"), 10 + 5);
  want = python_lines("f=open(\"" + dir + "/lines.txt\")\nwhile True:\n  l=f.readline(1023)\n  if not l: break\n"
                      "  print(repr(l))");
  ASSERT_EQ(want.size(), 5u);
  for (int r = 0; r < 5; r++) {
    const std::string row = interface_peek(7)->entries[10 + r];
    std::string repr = "'";
    for (char c : row) repr += c == '\n' ? std::string("\\n") : std::string(1, c);
    EXPECT_EQ(repr + "'", want[r]) << r;
  }
  // Names that leave the roots are refused.
  EXPECT_EQ(cmd(7, 0, INTERFACE_FILLTEXT, "/etc/passwd"), -1);
  EXPECT_EQ(cmd(7, 0, INTERFACE_FILLTEXT, "../outside/x"), -1);
  EXPECT_EQ(cmd(7, 0, INTERFACE_FILLTEXT, dir + "/missing.txt"), -1);
  // A fill stops at the last row.
  EXPECT_EQ(cmd(8, 4094, INTERFACE_FILLTEXT, dir + "/lines.txt"), 4096);
}

TEST_F(Items, ZoneIncludesItsBorders) {
  EXPECT_TRUE(zone_at(30, 20, 10, 10, 20, 10));
  EXPECT_TRUE(zone_at(10, 10, 10, 10, 20, 10));
  EXPECT_FALSE(zone_at(30.5f, 20, 10, 10, 20, 10));
  EXPECT_FALSE(zone_at(9, 15, 10, 10, 20, 10));
  EXPECT_EQ(count("1:2::3"), 3);
}

}  // namespace
