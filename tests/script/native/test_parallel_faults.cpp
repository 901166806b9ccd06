// A fault inside a parallel run reaches its caller at one place only: the
// caller's next wait for the program's runs, or the end of its call. The
// caller's statements before that run in every run of the script, on the
// trees, the bytecode and native code alike, whenever the run faults.
#include <gtest/gtest.h>

#include <string>

#include "foundation/jobs.h"
#include "script/compiler/fault.h"
#include "script/native/region.h"
#include "tests/script/prepare_fixture.h"

namespace {

// "int runEnded()": holds the caller until the program's parallel function
// bad() has ended its run (its fault, if any, made), so that the caller's
// next statements come after the fault in every run.
Fonction* watched = nullptr;
int32_t run_ended(Variable*, ...) {
  Fonction* caller = function_in_execution;
  if (watched && caller && caller->program)
    caller->program->parallels.wait_until([] { return watched->running.load() == 0; });
  return 0;
}

TranslationVars ROWS[] = {
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_BUILTIN, "int runEnded()", nullptr, nullptr, run_ended, nullptr, nullptr},
    {TR_BUILTIN, "int waitAll()", nullptr, nullptr, prep_test::wait_all, nullptr, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

enum Mode { TREES, BYTECODE, NATIVE };
const char* mode_name(Mode m) { return m == TREES ? "trees" : m == BYTECODE ? "bytecode" : "native"; }

struct Outcome {
  int opened = -1, after = -1, later = -1;
  std::string fault, fn;
  bool halted = false;
};

// Runs OPEN, then the engine's wait after it (as the host and the player
// wait before the next hook), then OPEN's follow-up again(). With the
// program's group at a limit of 0, each run is made inside its start, on
// the caller's thread within its call, as a waiting caller runs a job no
// worker has taken.
Outcome run(const std::string& text, Mode mode, int64_t budget, int limit = qor::JOB_NO_LIMIT) {
  ScriptFaultReset();
  if (mode == NATIVE) ScriptNativeInstall();
  prep_test::Prepared p("int t[4];\nint opened;\nint after;\nint later;\nint k;\n" + text + prep_test::MAINS, ROWS,
                        mode != TREES);
  if (mode == NATIVE) ScriptNativeInstall();
  Outcome o;
  if (!p.messages.empty()) {
    o.fault = "not compiled: " + p.messages[0];
    return o;
  }
  watched = p.fn("bad");
  p.program->statement_budget = budget;
  p.program->parallels.set_limit(limit);
  p.call("OPEN");
  p.program->WaitParallels();
  p.call("again");
  watched = nullptr;
  o.opened = p.global("opened")->value_int;
  o.after = p.global("after")->value_int;
  o.later = p.global("later")->value_int;
  if (const char* f = SCRIPT_RUNTIME_ERROR.load()) o.fault = f;
  if (const char* f = SCRIPT_RUNTIME_ERROR_FN.load()) o.fn = f;
  o.halted = p.program->halted.load();
  ScriptFaultReset();
  return o;
}

}  // namespace

TEST(ParallelFaultThreads, TheCallerStopsAtItsNextWaitForTheRuns) {
  struct Case {
    const char* text;
    int64_t budget;
    Outcome want;
  };
  const std::string again = "void again()\n{\nlater = 1;\n}\n";
  const Case cases[] = {
      // The call ends with its statements run; the fault is told after
      // it, and the next call stops at its first statement.
      {"parallel void bad()\n{\nt[5] = 1;\nk = 9;\n}\n"
       "int OPEN()\n{\nbad();\nrunEnded();\nopened = 1;\nafter = 1;\n}\n",
       -1, {1, 1, 0, "Indices are overpassing array boundary.", "bad", false}},
      // The caller's wait brings the fault: the statements after it do
      // not run.
      {"parallel void bad()\n{\nt[5] = 1;\n}\n"
       "int OPEN()\n{\nbad();\nrunEnded();\nopened = 1;\nwaitAll();\nafter = 1;\n}\n",
       -1, {1, 0, 0, "Indices are overpassing array boundary.", "bad", false}},
      // A budget stop inside the run: the same place, and the program
      // halts with it.
      {"parallel void bad()\n{\nint i;\nfor (i = 0; i < 100000; i++) k = k + 1;\n}\n"
       "int OPEN()\n{\nbad();\nrunEnded();\nopened = 1;\nafter = 1;\n}\n",
       500, {1, 1, 0, "Statement budget exhausted.", "bad", true}},
      // A run and its caller each spend a budget of their own, whichever
      // thread makes the run: together they would pass it.
      {"parallel void bad()\n{\nint i;\nfor (i = 0; i < 100; i++) k = k + 1;\n}\n"
       "int OPEN()\n{\nint i;\nbad();\nrunEnded();\nfor (i = 0; i < 100; i++) k = k + 1;\nopened = 1;\nafter = 1;\n}\n",
       300, {1, 1, 1, "", "", false}},
      // A fault of the caller's own stops the caller where it happens.
      {"parallel void bad()\n{\nk = 1;\n}\n"
       "int OPEN()\n{\nbad();\nrunEnded();\nopened = 1;\nt[7] = 2;\nafter = 1;\n}\n",
       -1, {1, 0, 0, "Indices are overpassing array boundary.", "OPEN", false}},
  };
  for (const Case& c : cases)
    for (Mode mode : {TREES, BYTECODE, NATIVE})
      for (int limit : {qor::JOB_NO_LIMIT, 0}) {
        SCOPED_TRACE(std::string(mode_name(mode)) + " limit " + std::to_string(limit) + "\n" + c.text);
        const Outcome o = run(c.text + again, mode, c.budget, limit);
        EXPECT_EQ(o.fault, c.want.fault);
        EXPECT_EQ(o.fn, c.want.fn);
        EXPECT_EQ(o.opened, c.want.opened);
        EXPECT_EQ(o.after, c.want.after);
        EXPECT_EQ(o.later, c.want.later);
        EXPECT_EQ(o.halted, c.want.halted);
      }
}
