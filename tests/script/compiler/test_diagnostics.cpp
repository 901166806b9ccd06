// Compile diagnostics: formats, and every report counted in every mode.
#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <sstream>
#include <string>
#include <thread>

#include "script/compiler/diagnostics.h"

namespace {

std::string line_at(int i) {
  CElement<char*>* e = list_debug_strings[i];
  return e ? e->data : "<none>";
}

}  // namespace

TEST(Diagnostics, ListFormats) {
  ActiveDebug(DEBUG_LIST);
  CleanDebug();
  SetLineDebug(10);
  SetFnDebug("LOOP");
  AddDebug("missing semicolon...", "a=1");
  AddDebug2("unknown", "b\tc");
  AddDebug00("Missing OPEN() definition.", "OPEN");
  SetFnDebug(nullptr);
  AddDebug(nullptr, nullptr);
  ASSERT_EQ(DebugCount(), 4);
  // One form for every report: the function named inside one, whichever
  // reporter; a report about the whole program at the source's last line,
  // its first when the source is not known, and in no function.
  EXPECT_EQ(line_at(0), "In line 9, In function LOOP, \"a=1\" -> [missing semicolon...]");
  EXPECT_EQ(line_at(1), "In line 9, In function LOOP, \"b c\" -> [unknown]");
  EXPECT_EQ(line_at(2), "In line 1, \"OPEN\" -> [Missing OPEN() definition.]");
  EXPECT_EQ(line_at(3), "In line 9, \"\" -> []");
  // Each line without its prefixes and leading spaces; the last one
  // without a line feed.
  EXPECT_STREQ(ResultError(),
               "\"a=1\" -> [missing semicolon...]\n\"b c\" -> [unknown]\n"
               "\"OPEN\" -> [Missing OPEN() definition.]\n\"\" -> []");
  SetDebugFileName("ignored");  // in list mode: empties the list
  EXPECT_EQ(DebugCount(), 0);
  CleanDebug();
  EXPECT_EQ(DebugCount(), 0);
  ActiveDebug(DEBUG_OFF);
}

TEST(Diagnostics, EveryModeCountsAndKeeps) {
  std::string path = std::string(QOR_BINARY_DIR) + "/script_debug_report.txt";
  for (int mode : {DEBUG_OFF, DEBUG_FILE, DEBUG_LIST}) {
    ActiveDebug(mode);
    CleanDebug();
    SetDebugFileName(path.c_str());
    SetLineDebug(3);
    int before = DebugCount();
    AddDebug2("broken", "x");
    EXPECT_EQ(DebugCount(), before + 1) << "mode " << mode;
    EXPECT_EQ(line_at(0), "In line 2, \"x\" -> [broken]") << "mode " << mode;
  }
  ActiveDebug(DEBUG_FILE);
  SetDebugFileName(path.c_str());
  SetLineDebug(5);
  AddDebug2("m1", "d1");
  AddDebug00("m2", "d2");
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), "Starting debug result....\nIn line 4, \"d1\"\nm1\nIn line 1, \"d2\"\nm2\n");
  ActiveDebug(DEBUG_OFF);
  CleanDebug();
}

TEST(Diagnostics, LongLinesAreCut) {
  CleanDebug();
  std::string detail(2000, 'd');
  AddDebug2("m", detail.c_str());
  EXPECT_EQ(line_at(0).size(), size_t(DEBUG_LINE_MAX));
  CleanDebug();
}

// Two compiles on two threads each report the line and function they are
// at, whatever the other thread has reached meanwhile.
TEST(DiagnosticsThreads, EachThreadReportsItsOwnPosition) {
  ActiveDebug(DEBUG_LIST);
  CleanDebug();
  std::latch both_set(2), first_reported(1);
  auto compile = [&](int line, const char* fn, bool first) {
    SetLineDebug(line);
    SetFnDebug(fn);
    both_set.arrive_and_wait();
    if (!first) first_reported.wait();
    AddDebug("unknown", fn);
    if (first) first_reported.count_down();
  };
  std::thread a(compile, 10, "OPEN", true), b(compile, 50, "LOOP", false);
  a.join();
  b.join();
  ASSERT_EQ(DebugCount(), 2);
  EXPECT_EQ(line_at(0), "In line 9, In function OPEN, \"OPEN\" -> [unknown]");
  EXPECT_EQ(line_at(1), "In line 49, In function LOOP, \"LOOP\" -> [unknown]");
  CleanDebug();
}

// A column names the text where it stands in the line as written, never
// in a comment; a report about the whole program stands at the last line.
TEST(Diagnostics, ColumnsSkipCommentsAndTheProgramIsAtTheLastLine) {
  ActiveDebug(DEBUG_LIST);
  CleanDebug();
  SetSourceDebug("int x; /* a\nnosuch */ int nosuch;\n  x = /* nosuch */ nosuch + 1.0; // nosuch\nint y;\n");
  SetFnDebug("OPEN");
  SetLineDebug(3);
  AddDebug("unknown", "nosuch");
  SetLineDebug(4);
  AddDebug("unknown", "nosuch");
  AddDebug00("Missing OPEN() definition.", "OPEN()");
  SetSourceDebug(nullptr);
  SetFnDebug(nullptr);
  EXPECT_EQ(line_at(0), "In line 2, column 15, In function OPEN, \"nosuch\" -> [unknown]");
  EXPECT_EQ(line_at(1), "In line 3, column 20, In function OPEN, \"nosuch\" -> [unknown]");
  EXPECT_EQ(line_at(2), "In line 4, \"OPEN()\" -> [Missing OPEN() definition.]");
  ActiveDebug(DEBUG_OFF);
  CleanDebug();
}

// With the script's text known: a report without a text names its line as
// written, a name's column is found as a whole word of the line, a report
// at a known place keeps its column, and the sort puts the reports in the
// order of their lines, each repeated line once.
TEST(Diagnostics, PlacesOrderAndOneCopyEach) {
  ActiveDebug(DEBUG_LIST);
  CleanDebug();
  const char* source = "int n;\nint PI;\n  n = (1 + 2;\n";
  SetSourceDebug(source);
  SetFnDebug(nullptr);
  SetLineDebug(3);
  AddDebug2("redefinition", "PI");
  SetFnDebug("OPEN");
  SetLineDebug(4);
  AddDebug("stopped", "");
  AddDebugAt(3, 7, "bracket", "(1 + 2");
  SetLineDebug(2);
  AddDebug("first", "n");
  AddDebugAt(3, 7, "bracket", "(1 + 2");
  SortDebugBySourceLine();
  SetSourceDebug(nullptr);
  SetFnDebug(nullptr);
  ASSERT_EQ(DebugCount(), 4);
  EXPECT_EQ(line_at(0), "In line 1, column 5, In function OPEN, \"n\" -> [first]");
  EXPECT_EQ(line_at(1), "In line 2, column 5, \"PI\" -> [redefinition]");
  EXPECT_EQ(line_at(2), "In line 3, column 3, In function OPEN, \"n = (1 + 2;\" -> [stopped]");
  EXPECT_EQ(line_at(3), "In line 3, column 7, In function OPEN, \"(1 + 2\" -> [bracket]");
  CleanDebug();
  ActiveDebug(DEBUG_OFF);
}
