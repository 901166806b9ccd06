// The text, slot, memory and list built-ins called from compiled scripts
// through the session sequence, and the linked lists emptied at every
// script start and after CLOSE.
#include <gtest/gtest.h>

#include <string>

#include "script/runtime/builtins.h"
#include "script/runtime/linked_lists.h"
#include "script/runtime/script_session.h"
#include "session_util.h"

namespace {

using rt_test::compile;
using rt_test::global;

TEST(ScriptRuns, TextBuiltinsWriteIntoScriptVariablesWithinTheirLength) {
  ScriptProgram s;
  compile(s,
          "char t[8];\nchar w[16];\nchar list[24];\nint n;\nint k;\nint slot;\n"
          "int OPEN()\n{\nstrset(t, \"abc\");\nstradd(t, 100);\nsprintfs(t, \"toolongtail\");\n"
          "n = strcompare(t, \"abcdtoo\");\nsetStrInt(w, 1234);\nk = scanInt(w);\n"
          "strset(w, \"red,green,blue\");\nslot = strSetFormattedStringChar(\"list\", \"w\", 8, 44);\n}\n"
          "int LOOP()\n{\nslot = getNum(list, \"blue\", 8, 3);\n}\nint CLOSE()\n{\n}\n");
  ScriptStart(&s);
  ScriptRunOpen(&s);
  EXPECT_STREQ(global(s, "t")->text, "abcdtoo");
  EXPECT_EQ(global(s, "n")->value_int, 0);
  EXPECT_EQ(global(s, "k")->value_int, 1234);
  EXPECT_EQ(global(s, "slot")->value_int, 3);
  ScriptRunLoop(&s);
  EXPECT_EQ(global(s, "slot")->value_int, 2);
  ScriptRunClose(&s);
  ScriptRelease(&s);
}

TEST(ScriptRuns, ListsAreEmptyAfterCloseAndAtEveryStart) {
  ScriptProgram s;
  compile(s,
          "int arr[4];\nint n;\nint len;\n"
          "int OPEN()\n{\nlen = lengthLinkedListArray(2, 1);\nallocateLinkedListArray(2, 3);\n"
          "addLinkedListArray(2, 1, 7);\naddLinkedListArray(2, 1, 9);\n"
          "n = dumpLinkedListArray(2, 1, \"arr\");\n}\n"
          "int LOOP()\n{\nlen = lengthLinkedListArray(2, 1);\n}\nint CLOSE()\n{\n}\n");
  for (int run = 0; run < 2; run++) {
    // Lists left by an earlier run (or the list-loading built-ins) are gone
    // when the script starts.
    Variable args[2];
    args[0].value_int = 2;
    args[1].value_int = 5;
    script_alloc_linked_list_array(args);
    ScriptStart(&s);
    EXPECT_EQ(LinkedLists[2].count, 0);
    ScriptRunOpen(&s);
    EXPECT_EQ(global(s, "len")->value_int, 0);
    EXPECT_EQ(global(s, "n")->value_int, 2);
    EXPECT_EQ(global(s, "arr")->data_int[1], 9);
    ScriptRunLoop(&s);
    EXPECT_EQ(global(s, "len")->value_int, 2);
    ScriptRunClose(&s);
    for (const LinkedListSlot& slot : LinkedLists) EXPECT_EQ(slot.count, 0);
  }
  ScriptRelease(&s);
}

TEST(ScriptRuns, MemoryAndHandleBuiltinsOnScriptVariables) {
  ScriptProgram s;
  compile(s,
          "char a[4];\nchar b[4];\nint v[3];\nint h;\nint r;\nint q;\n"
          "int OPEN()\n{\nmemorySet(\"a\", 200, 4);\nmemorySet(\"b\", 100, 4);\nr = memoryAdd(\"a\", \"b\", 4);\n"
          "q = memoryAdd(\"a\", \"b\", 5);\nh = getPtr(\"v\");\nsetMemoryi(h, 1, 6, 2);\n}\n"
          "int LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  ScriptStart(&s);
  ScriptRunOpen(&s);
  EXPECT_EQ(global(s, "r")->value_int, 0);
  EXPECT_EQ(global(s, "q")->value_int, -1);  // past both texts
  EXPECT_EQ(static_cast<unsigned char>(global(s, "a")->text[3]), 255);
  EXPECT_EQ(global(s, "h")->value_int, 32768 + 2);
  EXPECT_EQ(global(s, "v")->data_int[0], 0);
  EXPECT_EQ(global(s, "v")->data_int[2], 6);
  ScriptRunClose(&s);
  ScriptRelease(&s);
}

}  // namespace
