// The text console through its registry rows: printing and the printing
// scroll, edit mode and its view offset, the scroll window, the read-backs
// and the bounds that keep every access inside the 262,144 cells.
#include <gtest/gtest.h>

#include <string>

#include "script/runtime/console.h"
#include "script_scope.h"

namespace {

using rt_test::Args;

struct Console : rt_test::ScriptScope {
  void SetUp() override {
    ScriptScope::SetUp();
    console_reset();
  }
  void TearDown() override {
    console_reset();
    ScriptScope::TearDown();
  }
  void init(int w, int h) { icall("initConsole", Args().i(w).i(h)); }
  void print(const std::string& s) { icall("print", Args().s(s)); }
  void locate(int x, int y) { icall("locate", Args().i(x).i(y)); }
  char at(int x, int r) const { return static_cast<char>(console_chars[console_cell(x, r)]); }
  std::string row(int r, int n) const {
    std::string out;
    for (int x = 0; x < n; x++) out += at(x, r) ? at(x, r) : '_';
    return out;
  }
};

TEST_F(Console, InitCutsTheSizeAndSetsTheWindow) {
  init(600, 40);
  EXPECT_EQ(console_w, 512);
  EXPECT_EQ(console_h, 40);
  EXPECT_EQ(interval_x2, 512);
  EXPECT_EQ(interval_y2, 40);
  // Sizes below 1 become 1, so nothing divides by zero.
  init(0, -3);
  EXPECT_EQ(console_w, 1);
  EXPECT_EQ(console_h, 1);
  EXPECT_EQ(console_store_rows(), CONSOLE_CELLS);
}

TEST_F(Console, PrintingPastTheLastRowScrollsTheGrid) {
  init(4, 3);
  locate(0, 1);
  print("wxyz");
  locate(0, 2);
  print("abcd");
  EXPECT_EQ(console_x, 0);
  EXPECT_EQ(console_y, 2);
  EXPECT_EQ(row(1, 4), "abcd");
  EXPECT_EQ(row(0, 4), "wxyz");
  EXPECT_EQ(row(2, 4), "____");
  // A line feed takes a cell of its own.
  locate(0, 0);
  print("a\nb");
  EXPECT_EQ(at(1, 0), '\n');
  EXPECT_EQ(console_x, 3);
}

TEST_F(Console, PrintingInEditModeMovesTheView) {
  init(4, 3);
  icall("console", Args().i(1));
  locate(0, 2);
  print("abcd");
  EXPECT_EQ(decalage_y, 1);
  EXPECT_EQ(row(2, 4), "abcd");  // the store did not move
  print("e");
  EXPECT_EQ(at(0, 3), 'e');      // the store row after the printed line
}

TEST_F(Console, EditModeOffsetStaysInsideTheStore) {
  init(512, 40);
  icall("console", Args().i(1));
  for (int i = 0; i < 600; i++) icall("scroll", Args());
  EXPECT_EQ(decalage_y, 511);
  // Printing never raises the view past the store's last row.
  init(512, 40);
  icall("console", Args().i(1));
  for (int i = 0; i < 700; i++) {
    locate(0, 39);
    print(std::string(512, 'x'));
  }
  EXPECT_EQ(decalage_y, 512 - 40);
  icall("cls", Args());
  EXPECT_EQ(decalage_y, 0);
  icall("scrolldown", Args());
  EXPECT_EQ(decalage_y, 0);
  icall("console", Args().i(0));
  icall("fullscrolldown", Args());
  EXPECT_EQ(decalage_y, 0);  // edit mode on at 0
}

TEST_F(Console, ACursorOutsideTheGridDropsCharacters) {
  init(10, 2);
  locate(-3, 0);
  print("abcdef");
  EXPECT_EQ(row(0, 4), "def_");
  locate(0, 0);
  EXPECT_EQ(icall("charfeed", Args().i(0).i(0)), 'd');
  EXPECT_EQ(icall("charfeed", Args().i(10).i(0)), 0);
  EXPECT_EQ(icall("charfeed", Args().i(0).i(-1)), 0);
}

TEST_F(Console, BorderClipsToTheGrid) {
  init(20, 10);
  icall("border", Args().i(-5).i(-5).i(-1).i(-1));
  EXPECT_EQ(interval_x1, 0);
  EXPECT_EQ(interval_y1, 0);
  EXPECT_EQ(interval_x2, 20);
  EXPECT_EQ(interval_y2, 10);
  icall("border", Args().i(3).i(2).i(400).i(99));
  EXPECT_EQ(interval_x2, 20);
  EXPECT_EQ(interval_y2, 10);
}

TEST_F(Console, WindowScrolls) {
  init(4, 3);
  print("abcdefghijk");
  icall("border", Args().i(1).i(0).i(2).i(3));  // one column wide
  icall("scrollleft", Args());
  EXPECT_EQ(row(0, 4), "a_cd");
  EXPECT_EQ(row(1, 4), "e_gh");
  icall("border", Args().i(0).i(0).i(4).i(3));
  icall("scroll", Args());
  EXPECT_EQ(row(0, 4), "e_gh");
  EXPECT_EQ(row(2, 4), "____");
  icall("scrolldown", Args());
  EXPECT_EQ(row(0, 4), "____");
  EXPECT_EQ(row(1, 4), "e_gh");
  icall("scrollright", Args());
  EXPECT_EQ(row(1, 4), "_e_g");
  // An empty window changes nothing.
  icall("border", Args().i(2).i(0).i(2).i(3));
  icall("scroll", Args());
  EXPECT_EQ(row(1, 4), "_e_g");
}

TEST_F(Console, WordEnds) {
  init(12, 2);
  print(" ab cd");
  locate(0, 0);
  EXPECT_EQ(icall("leftspace", Args()), 1);
  locate(2, 0);
  EXPECT_EQ(icall("leftspace", Args()), 1);
  locate(4, 0);
  EXPECT_EQ(icall("rightspace", Args()), 6);
  locate(7, 0);
  EXPECT_EQ(icall("rightspace", Args()), 12);
  EXPECT_EQ(console_x, 12);
}

TEST_F(Console, ReadBacksIntoNamedTexts) {
  init(16, 3);
  Variable* t = text("t", 8);
  print("   xy z");
  EXPECT_EQ(icall("linefeed", Args().i(0).s("t")), 1);
  EXPECT_STREQ(t->text, "xy z");
  EXPECT_EQ(icall("linefeed", Args().i(1).s("t")), 0);  // a blank row
  EXPECT_EQ(icall("linefeed", Args().i(3).s("t")), 0);  // outside the grid
  locate(3, 0);
  EXPECT_EQ(icall("gettextspace", Args().s("t")), 1);
  EXPECT_STREQ(t->text, "xy");
  EXPECT_EQ(icall("gettext", Args().s("t").i(3)), 1);
  EXPECT_STREQ(t->text, "xy ");
  // Longer than the text's storage: cut at its capacity, never past it.
  EXPECT_EQ(icall("gettext", Args().s("t").i(5000)), 1);
  EXPECT_STREQ(t->text, "xy z");
  EXPECT_NE(SCRIPT_RUNTIME_ERROR.load(), nullptr);  // the cut is a fault
  ScriptFaultReset();
  EXPECT_EQ(icall("gettext", Args().s("nope").i(3)), 0);
  EXPECT_EQ(icall("gettext", Args().s("t").i(-4)), 1);
  EXPECT_STREQ(t->text, "");
}

TEST_F(Console, GettextReadsTheCursorRowWithoutTheView) {
  init(8, 2);
  icall("console", Args().i(1));
  locate(0, 0);
  print("abcdefgh");
  print("ijklmnop");  // the view moves to offset 1
  ASSERT_EQ(decalage_y, 1);
  Variable* t = text("t", 16);
  locate(0, 0);
  icall("gettext", Args().s("t").i(3));
  EXPECT_STREQ(t->text, "abc");
  icall("linefeed", Args().i(0).s("t"));
  EXPECT_STREQ(t->text, "ijklmnop");
}

TEST_F(Console, ColoursPackAndReadBack) {
  init(4, 2);
  icall("color", Args().i(10).i(20).i(30));
  icall("bgcolor", Args().i(40).i(50).i(60));
  icall("bgalpha", Args().i(70));
  print("a");
  EXPECT_EQ(console_colors[0], 10u | 20u << 8 | 30u << 16);
  EXPECT_EQ(console_backs[0], 40u | 50u << 8 | 60u << 16 | 70u << 24);
  icall("color", Args().i(0).i(0).i(0));
  locate(0, 0);
  icall("getcolor", Args());
  EXPECT_EQ(console_pack(console_color, false), 10u | 20u << 8 | 30u << 16);
  EXPECT_EQ(console_pack(console_back, true), console_backs[0]);
  // Components outside 0..255 are clamped.
  icall("color", Args().i(-5).i(300).i(255));
  EXPECT_EQ(console_pack(console_color, false), 0u | 255u << 8 | 255u << 16);
  // Every value 0..255 packs back to itself.
  for (int v = 0; v < 256; v++) {
    icall("bgalpha", Args().i(v));
    EXPECT_EQ(console_pack(console_back, true) >> 24, static_cast<uint32_t>(v));
  }
}

}  // namespace
