// Statement execution over trees: scripts read by the reader, their
// statements given trees and jump targets by a small fixture standing in
// for the compile driver, then run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reader_fixture.h"

namespace {

OpNode* expr(Fonction* f, const char* text) {
  if (!text) return nullptr;
  std::string e = f->RecursCompileSymbolicExpression(text);
  OpNode* t = f->NodeRecursEvalueSymbolicExpression(e.c_str(), 0, static_cast<int>(e.size()));
  f->InitTabStrings();
  return t;
}

OpNode* cond(Fonction* f, const char* text) {
  std::string e = f->RecursCompileBooleanExpression(text);
  OpNode* t = f->CompileConditionTree(e.c_str(), 0, static_cast<int>(e.size()));
  f->InitTabStrings();
  return t;
}

// Trees and jump targets for every statement of a function.
void prepare(Fonction* f) {
  std::vector<int> open;
  for (int i = 0; i < f->nstatements; i++) {
    OperationScaned& s = f->statements[i];
    switch (s.kind) {
      case ST_ASSIGN:
        s.tree3 = expr(f, s.text1);
        s.tree1 = expr(f, s.text3);
        break;
      case ST_IF: case ST_WHILE:
        s.tree1 = cond(f, s.text2);
        open.push_back(i);
        break;
      case ST_RETURN:
        s.tree1 = expr(f, s.text3);
        break;
      case ST_CALL: {
        std::string call = s.text2;
        call = call.substr(0, call.find(';'));
        s.tree1 = expr(f, call.c_str());
        break;
      }
      case ST_FOR:
        s.tree1 = expr(f, s.text2);
        s.tree2 = expr(f, s.text3);
        s.tree3 = cond(f, s.text4);
        s.step = !strcmp(s.text1, "--") ? -1 : !strcmp(s.text1, "++") ? 1 : (s.text1[0] == '-' ? -1 : 1) * (s.text1[2] - '0');
        open.push_back(i);
        break;
      case ST_SWITCH:
        s.tree1 = expr(f, s.text2);
        open.push_back(i);
        break;
      case ST_CASE:
        s.tree1 = expr(f, s.text2);
        break;
      case ST_ELSE:
        f->statements[open.back()].jump = i + 1;
        open.back() = i;
        break;
      case ST_END_IF: case ST_END_FOR: case ST_END_WHILE: case ST_END_SWITCH:
        f->statements[open.back()].jump = i + 1;
        open.pop_back();
        break;
    }
  }
}

struct Script {
  ReadResult r;
  explicit Script(const std::string& text) {
    r = read_program(text);
    for (Fonction* f = r.program->functions; f; f = f->next) {
      f->globals = r.program->globals;
      f->nglobals = r.program->nglobals;
      prepare(f);
    }
    if (r.program->fn_loop) prepare(r.program->fn_loop);
  }
  Fonction* fn(const char* name) { return find_function(r.program.get(), name); }
  float call(const char* name, std::vector<float> args = {}) {
    Fonction* f = fn(name);
    for (size_t i = 0; i < args.size(); i++) {
      f->params[i].value_int = static_cast<int>(args[i]);
      f->params[i].value_float = args[i];
    }
    return f->floatExecute(nullptr, nullptr);
  }
};

}  // namespace

TEST(Executor, LoopsSwitchBreak) {
  Script s(
      "int sum(int n)\n{\nint i;\nint t;\nt = 0;\nfor (i=0;i<n;i++) t += i;\nreturn t;\n}\n"
      "int last(int n)\n{\nint i;\nfor (i=0;i<n;i++) t = 1;\nreturn i;\n}\n"
      "int pick(int n)\n{\nint r;\nr = 0;\nswitch (n) {\ncase 1:\nr = 10;\nbreak;\ncase 2:\nr = 20;\ncase 3:\nr = r + 30;\nbreak;\n}\nreturn r;\n}\n"
      "int firstover(int n)\n{\nint i;\nfor (i=0;i<100;i++) {\nif (i*i > n) {\nbreak;\n}\n}\nreturn i;\n}\n"
      // "break;" anywhere in a statement makes it a break: the keyword wins.
      "int early(int n)\n{\nint i;\nfor (i=0;i<100;i++) {\nif (i*i > n) break;\n}\nreturn i;\n}\n"
      "int countdown(int n)\n{\nint k;\nk = 0;\nwhile (n > 0) {\nn--;\nk++;\n}\nreturn k;\n}\n"
      "int branch(int n)\n{\nif (n > 2) return 1; else return 2;\n}\n");
  ASSERT_NE(s.fn("sum"), nullptr) << all_messages(s.r);
  EXPECT_EQ(s.call("sum", {5}), 10);
  EXPECT_EQ(s.call("last", {4}), 4);  // a generic for ends with its condition false
  EXPECT_EQ(s.call("pick", {1}), 10);
  EXPECT_EQ(s.call("pick", {2}), 50);  // a case without break falls through
  EXPECT_EQ(s.call("pick", {7}), 0);   // no default label
  EXPECT_EQ(s.call("firstover", {10}), 4);
  EXPECT_EQ(s.call("early", {10}), 0);
  EXPECT_EQ(s.call("countdown", {3}), 3);
  EXPECT_EQ(s.call("branch", {3}), 1);
  EXPECT_EQ(s.call("branch", {1}), 2);

  // The counted int form leaves its variable one short of the limit.
  Fonction* last = s.fn("last");
  OperationScaned& head = last->statements[0];
  ASSERT_EQ(head.kind, ST_FOR);
  Variable& i = last->locals[0];
  Variable& n = last->params[0];
  head.kind = ST_FOR_INT;
  head.tree1->loc_int = &i.value_int;
  head.tree3->second->loc_int = &n.value_int;
  last->statements[2].kind = ST_END_FOR_INT;
  EXPECT_EQ(s.call("last", {4}), 3);
}

TEST(Executor, ScalarLocalsResetOnEntryArraysKeep) {
  Script s("int f(int n)\n{\nint x = 5;\nint a[2];\nx = x + n;\na[0] = a[0] + 1;\nreturn x*100 + a[0];\n}\n");
  EXPECT_EQ(s.call("f", {1}), 601);
  EXPECT_EQ(s.call("f", {1}), 602);
}

TEST(Executor, MutualRecursionKeepsLocals) {
  Script s("int f(int n)\n{\nint x;\nx = n;\ng(n);\nreturn x;\n}\nint g(int n)\n{\nif (n > 0) f(n-1);\n}\n");
  ASSERT_NE(s.fn("f"), nullptr) << all_messages(s.r);
  EXPECT_EQ(s.call("f", {3}), 3);
}

TEST(Executor, CallDepthIsBounded) {
  ScriptFaultReset();
  Script s("int r(int n)\n{\nreturn r(n+1)+1;\n}\n");
  ASSERT_NE(s.fn("r"), nullptr) << all_messages(s.r);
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
  ASSERT_NE(p, nullptr) << all_messages(s.r);
  for (int i = 0; i < 5; i++) p->Run();
  s.r.program->WaitParallels();
  while (p->running.load() != 0) {}
  EXPECT_EQ(s.r.program->globals[0].value_int, 5);
}
