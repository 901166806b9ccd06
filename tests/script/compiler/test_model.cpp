// The model records, the work-space lifetimes and the fault record.
#include <gtest/gtest.h>

#include <thread>

#include "script/compiler/diagnostics.h"
#include "script/compiler/program.h"

TEST(Model, FreshRecords) {
  Variable v;
  EXPECT_EQ(v.type, VAR_UNSET);
  EXPECT_EQ(v.structure, -1);
  EXPECT_EQ(v.length, -1);
  EXPECT_EQ(v.owned, 1);
  EXPECT_EQ(v.name, nullptr);
  EXPECT_EQ(v.text, nullptr);
  EXPECT_EQ(v.data_int, nullptr);
  EXPECT_EQ(v.data_float, nullptr);
  EXPECT_EQ(v.init_data, nullptr);
  OpNode n;
  EXPECT_EQ(n.kind, NK_FRESH);
  EXPECT_EQ(n.position, OPNODE_POSITION_UNSET);
}

TEST(Model, WorkSpaceOwnersAndSharers) {
  Program* p = new Program;
  EXPECT_EQ(p->sharing, 0);
  EXPECT_EQ(p->initialised, 0);
  Fonction* f = new Fonction;
  EXPECT_EQ(f->sharing, -1);
  f->CloneRSS(p);
  EXPECT_EQ(f->sharing, 1);
  EXPECT_EQ(f->buf, p->buf);
  // One table per object: the function's strings never land in the
  // program's table, so each InitTabStrings frees exactly its own.
  p->memstring();
  char* s1 = f->memstring();
  f->memstring();
  EXPECT_EQ(f->ScratchCount(), 2);
  EXPECT_EQ(p->ScratchCount(), 1);
  s1[0] = 'x';
  f->InitTabStrings();
  EXPECT_EQ(f->ScratchCount(), 0);
  EXPECT_EQ(p->ScratchCount(), 1);
  // A result written through the function is seen through the program.
  char* got = f->rs_str_return_parentheses("g(abc)");
  EXPECT_EQ(got, p->buf->bracket.data());
  // Released twice, freed once; the function is deleted first as the
  // program's own release does.
  delete f;
  p->FreeRSS();
  EXPECT_EQ(p->sharing, -1);
  p->FreeRSS();
  delete p;
}

TEST(Model, ArgumentListStack) {
  RSScript r(true);
  std::string* a = r.PushArgList();
  std::string* b = r.PushArgList();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(r.arg_depth, 2);
  r.PopArgList();
  r.PopArgList();
  EXPECT_EQ(r.arg_depth, 0);
  for (int i = 0; i < RSScript::ARG_LIST_MAX; i++) ASSERT_NE(r.PushArgList(), nullptr);
  EXPECT_EQ(r.PushArgList(), nullptr);  // refused, not overrun
}

TEST(Model, FaultRecordKeepsTheFirstMessage) {
  ScriptFaultReset();
  Fonction f;
  f.name = strdup("LOOP");
  function_in_execution = &f;
  SEGFAULT();
  PTRFAULT();
  EXPECT_STREQ(SCRIPT_RUNTIME_ERROR.load(), "Indices are overpassing array boundary.");
  EXPECT_STREQ(SCRIPT_RUNTIME_ERROR_FN.load(), "LOOP");
  EXPECT_EQ(SCRIPT_RUNTIME_ERROR_BOUNDS.load(), 1);
  function_in_execution = nullptr;
  // A fault raised on another thread is seen here.
  ScriptFaultReset();
  std::thread([] { PTRFAULT(); }).join();
  EXPECT_STREQ(SCRIPT_RUNTIME_ERROR.load(), "Pointer is invalid.");
  EXPECT_TRUE(ScriptFaultPending());
  ScriptFaultReset();
}

TEST(Model, DeletedFunctionLeavesNoDiagnosticsName) {
  // A second LOOP header replaces the first function; later reports must
  // not print the freed name.
  Fonction* f = new Fonction;
  f->InitName("LOOP");
  SetFnDebug(f->name);
  delete f;
  EXPECT_EQ(function_in_script_debug, nullptr);
}
