// Statement execution: scripts compiled by the compile driver, run on
// their trees (blocks off) unless a test asks for blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/script/prepare_fixture.h"

namespace {

using prep_test::kinds;

struct Script : prep_test::Prepared {
  explicit Script(const std::string& text, bool blocks = false)
      : Prepared(text + "int OPEN()\n{\n}\n" + prep_test::MAINS, prep_test::ROWS, blocks) {}
};

}  // namespace

TEST(Executor, LoopsSwitchBreak) {
  Script s(
      "int sum(int n)\n{\nint i;\nint t;\nt = 0;\nfor (i=0;i<n;i++) t += i;\nreturn t;\n}\n"
      "int last(int n)\n{\nint i;\nint t;\nfor (i=0;i<n;i++) t = 1;\nreturn i;\n}\n"
      "int lastle(int n)\n{\nint i;\nint t;\nfor (i=0;i<=n-1;i++) t = 1;\nreturn i;\n}\n"
      "int once(int n)\n{\nint i;\nint k;\nk = 0;\nfor (i=0;i<n;i++) {\nn = 2;\nk++;\n}\nreturn k;\n}\n"
      "int live(int n)\n{\nint i;\nint k;\nint z;\nk = 0;\nz = 0;\nfor (i=z;i<n;i++) {\nn = 2;\nk++;\n}\nreturn k;\n}\n"
      "int pick(int n)\n{\nint r;\nr = 0;\nswitch (n) {\ncase 1:\nr = 10;\nbreak;\ncase 2:\nr = 20;\ncase 3:\nr = r + 30;\nbreak;\n}\nreturn r;\n}\n"
      "int firstover(int n)\n{\nint i;\nfor (i=0;i<100;i++) {\nif (i*i > n) {\nbreak;\n}\n}\nreturn i;\n}\n"
      // A break as an if's braceless body leaves when the test holds.
      "int early(int n)\n{\nint i;\nfor (i=0;i<100;i++) {\nif (i*i > n) break;\n}\nreturn i;\n}\n"
      "int countdown(int n)\n{\nint k;\nk = 0;\nwhile (n > 0) {\nn--;\nk++;\n}\nreturn k;\n}\n"
      "int branch(int n)\n{\nif (n > 2) return 1; else return 2;\n}\n");
  ASSERT_TRUE(s.messages.empty()) << s.all();
  EXPECT_EQ(s.call("sum", {5}), 10);
  // A counted int loop, as a generic one, ends with its condition false.
  EXPECT_EQ(s.call("last", {4}), 4);
  EXPECT_EQ(s.call("lastle", {4}), 4);
  EXPECT_EQ(kinds(s.fn("last")).substr(0, 3), std::to_string(ST_FOR_CONST) + ",");
  // The limit is read every turn, whatever the start.
  EXPECT_EQ(s.call("once", {5}), 2);
  EXPECT_EQ(s.call("live", {5}), 2);
  EXPECT_EQ(s.call("pick", {1}), 10);
  EXPECT_EQ(s.call("pick", {2}), 50);  // a case without break falls through
  EXPECT_EQ(s.call("pick", {7}), 0);   // no default label
  EXPECT_EQ(s.call("firstover", {10}), 4);
  EXPECT_EQ(s.call("early", {10}), 4);
  EXPECT_EQ(s.call("countdown", {3}), 3);
  EXPECT_EQ(s.call("branch", {3}), 1);
  EXPECT_EQ(s.call("branch", {1}), 2);
}

// The operands of '*' and of an int quotient are computed left first, so a
// call in the left one that changes what the right one reads is seen there.
TEST(Executor, OperandsAreComputedLeftFirst) {
  Script s("int g;\n"
           "int setg(int v)\n{\ng = v;\nreturn v;\n}\n"
           "int rd()\n{\nreturn g;\n}\n"
           "int iprod(int n)\n{\ng = 1;\nreturn setg(n) * rd();\n}\n"
           "int fprod(int n)\n{\nfloat x;\ng = 1;\nx = setg(n) * rd();\nreturn x;\n}\n"
           "int quot(int n)\n{\nfloat x;\ng = 1;\nx = setg(n) / rd();\nreturn x;\n}\n");
  ASSERT_TRUE(s.messages.empty()) << s.all();
  EXPECT_EQ(s.call("iprod", {3}), 9);
  EXPECT_EQ(s.call("fprod", {3}), 9);
  EXPECT_EQ(s.call("quot", {12}), 1);
}

TEST(Executor, ScalarLocalsResetOnEntryArraysKeep) {
  Script s("int f(int n)\n{\nint x = 5;\nint a[2];\nx = x + n;\na[0] = a[0] + 1;\nreturn x*100 + a[0];\n}\n");
  EXPECT_EQ(s.call("f", {1}), 601);
  EXPECT_EQ(s.call("f", {1}), 602);
}

TEST(Executor, MutualRecursionKeepsLocals) {
  Script s("int f(int n)\n{\nint x;\nx = n;\ng(n);\nreturn x;\n}\nint g(int n)\n{\nif (n > 0) f(n-1);\n}\n");
  ASSERT_NE(s.fn("f"), nullptr) << s.all();
  EXPECT_EQ(s.call("f", {3}), 3);
}

TEST(Executor, CallDepthIsBounded) {
  ScriptFaultReset();
  Script s("int r(int n)\n{\nreturn r(n+1)+1;\n}\n");
  ASSERT_NE(s.fn("r"), nullptr) << s.all();
  s.call("r", {0});
  EXPECT_TRUE(ScriptFaultPending());
  ScriptFaultReset();
}

TEST(Executor, LoopsStopWhileAFaultIsPending) {
  ScriptFaultReset();
  Script s("int spin(int n)\n{\nint k;\nk = 0;\nwhile (n > 0) {\nk++;\n}\nreturn k;\n}\n");
  SEGFAULT();
  EXPECT_EQ(s.call("spin", {1}), 0);
  ScriptFaultReset();
}

TEST(Executor, ParallelFunctionsRunOneAtATime) {
  Script s("int g;\nparallel void p()\n{\ng = g + 1;\n}\n");
  Fonction* p = s.fn("p");
  ASSERT_NE(p, nullptr) << s.all();
  for (int i = 0; i < 5; i++) p->Run();
  s.program->WaitParallels();
  while (p->running.load() != 0) {}
  EXPECT_EQ(s.program->globals[0].value_int, 5);
}
