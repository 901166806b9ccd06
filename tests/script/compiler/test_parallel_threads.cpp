// Parallel functions run as jobs of their program: the start hands the
// globals the caller wrote over to the job, the program's wait hands the
// job's writes back, and releasing the program joins the jobs still running.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "script/compiler/fault.h"
#include "tests/script/prepare_fixture.h"

namespace {

struct Script : prep_test::Prepared {
  explicit Script(const std::string& text, TranslationVars* rows = prep_test::ROWS)
      : Prepared(text + "int OPEN()\n{\n}\n" + prep_test::MAINS, rows, false) {}
};

// A built-in "int arrive()" that holds each caller until `needed` have
// come, then lets every caller through: runs that meet there are all
// running when they go on.
struct Meeting {
  std::mutex mutex;
  std::condition_variable all_here;
  int arrived = 0;
  int needed = 0;
};
Meeting meeting;

int32_t arrive(Variable*, ...) {
  std::unique_lock<std::mutex> lock(meeting.mutex);
  if (++meeting.arrived >= meeting.needed) meeting.all_here.notify_all();
  meeting.all_here.wait(lock, [] { return meeting.arrived >= meeting.needed; });
  return 0;
}

TranslationVars MEETING_ROWS[] = {
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_BUILTIN, "int arrive()", nullptr, nullptr, arrive, nullptr, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

TranslationVars WAIT_ROWS[] = {
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_BUILTIN, "int waitAll()", nullptr, nullptr, prep_test::wait_all, nullptr, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Runs the script's begin() on the main side, then waits for the parallel
// runs: the fault recorded, "" when none.
std::string begin_and_wait(Script& s) {
  Fonction* begin = s.fn("begin");
  if (!begin) return "no begin()";
  begin->intExecute(nullptr, nullptr);
  s.program->WaitParallels();
  const char* fault = SCRIPT_RUNTIME_ERROR.load();
  return fault ? fault : "";
}

int global_index(Program* p, const char* name) { return p->QuelleVariableGlobale(name); }

}  // namespace

TEST(ParallelThreads, MainWritesHandOverToTheJobsAndBack) {
  // Four parallel functions double what the main side wrote into their own
  // output; the main side writes the inputs again each frame, only between
  // the program's wait and the next start, as scripts do with waitParallels.
  Script s(
      "int in0;\nint in1;\nint in2;\nint in3;\nint out0;\nint out1;\nint out2;\nint out3;\n"
      "parallel void p0()\n{\nint k;\nfor (k=0;k<50;k++) out0 = in0 * 2;\n}\n"
      "parallel void p1()\n{\nint k;\nfor (k=0;k<50;k++) out1 = in1 * 2;\n}\n"
      "parallel void p2()\n{\nint k;\nfor (k=0;k<50;k++) out2 = in2 * 2;\n}\n"
      "parallel void p3()\n{\nint k;\nfor (k=0;k<50;k++) out3 = in3 * 2;\n}\n");
  ASSERT_TRUE(s.messages.empty()) << s.all();
  Program* p = s.program.get();
  Fonction* fns[4] = {s.fn("p0"), s.fn("p1"), s.fn("p2"), s.fn("p3")};
  int in[4], out[4];
  for (int k = 0; k < 4; k++) {
    ASSERT_NE(fns[k], nullptr);
    in[k] = global_index(p, ("in" + std::to_string(k)).c_str());
    out[k] = global_index(p, ("out" + std::to_string(k)).c_str());
    ASSERT_GE(in[k], 0);
    ASSERT_GE(out[k], 0);
  }
  for (int frame = 1; frame <= 40; frame++) {
    for (int k = 0; k < 4; k++) p->globals[in[k]].value_int = frame * 10 + k;
    for (Fonction* f : fns) f->Run();
    p->WaitParallels();
    for (int k = 0; k < 4; k++) ASSERT_EQ(p->globals[out[k]].value_int, (frame * 10 + k) * 2) << frame;
  }
}

TEST(ParallelThreads, OneFunctionNeverRunsTwiceAtOnce) {
  Script s("int g;\nint h;\nparallel void p()\n{\nint k;\nfor (k=0;k<200;k++) g = g + 1;\n}\n"
           "parallel void q()\n{\nh = h + 1;\n}\n");
  ASSERT_TRUE(s.messages.empty()) << s.all();
  Fonction* p = s.fn("p");
  Fonction* q = s.fn("q");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(q, nullptr);
  // Each start of p waits for the one before: no two runs share its locals
  // or race on g, so every increment counts.
  for (int i = 0; i < 10; i++) {
    p->Run();
    q->Run();
  }
  s.program->WaitParallels();
  EXPECT_EQ(s.program->globals[s.program->QuelleVariableGlobale("g")].value_int, 2000);
  EXPECT_EQ(s.program->globals[s.program->QuelleVariableGlobale("h")].value_int, 10);
  EXPECT_EQ(s.program->parallels.pending(), 0);
}

// A parallel function that starts itself, directly or through a function
// it calls, would wait for its own run to end: the start is a fault, which
// ends the run there.
TEST(ParallelThreads, AStartInsideItsOwnRunIsAFault) {
  for (const char* body : {"p();", "q();"}) {
    SCOPED_TRACE(body);
    ScriptFaultReset();
    Script s(std::string("int g;\nparallel void p()\n{\ng = g + 1;\n") + body +
             "\ng = g + 10;\n}\nvoid q()\n{\np();\n}\n");
    ASSERT_TRUE(s.messages.empty()) << s.all();
    Fonction* p = s.fn("p");
    ASSERT_NE(p, nullptr);
    p->Run();
    s.program->WaitParallels();
    const char* fault = SCRIPT_RUNTIME_ERROR.load();
    EXPECT_STREQ(fault ? fault : "", SCRIPT_FAULT_PARALLEL_SELF);
    EXPECT_EQ(s.program->globals[s.program->QuelleVariableGlobale("g")].value_int, 1);
  }
  ScriptFaultReset();
}

// A start inside a parallel run waits for its turn as any start does: a
// second start of a busy function waits for the first run to end, so both
// runs count every round.
TEST(ParallelThreads, AStartInsideAParallelRunWaitsForItsTurn) {
  ScriptFaultReset();
  Script s("int g;\nparallel void slow()\n{\nint k;\nfor (k=0;k<3000000;k++) g = g + 1;\n}\n"
           "parallel void starter()\n{\nslow();\n}\nvoid begin()\n{\nslow();\nstarter();\n}\n");
  ASSERT_TRUE(s.messages.empty()) << s.all();
  EXPECT_EQ(begin_and_wait(s), "");
  EXPECT_EQ(s.program->globals[global_index(s.program.get(), "g")].value_int, 6000000);
  ScriptFaultReset();
}

// Starts that would wait on themselves are refused with the started
// function's name, and every other wait ends. Two runs that meet, then
// start each other: the second start to come closes the cycle. Four runs
// holding every slot that meet, then each start a fifth function: the
// last to start finds every slot held by a wait. The refused start ends
// its run, so the waits of the others end and so does the program's.
TEST(ParallelThreads, AStartThatWouldWaitOnItselfIsAFault) {
  struct Case {
    const char* text;
    int meet;
    std::vector<std::string> refused;
  };
  const Case cases[] = {
      {"int na;\nint nb;\n"
       "parallel void a()\n{\nna = na + 1;\narrive();\nif (na < 2) b();\n}\n"
       "parallel void b()\n{\nnb = nb + 1;\narrive();\nif (nb < 2) a();\n}\n"
       "void begin()\n{\na();\nb();\n}\n",
       2, {"a", "b"}},
      {"parallel void q()\n{\nint k;\nk = 1;\n}\n"
       "parallel void p0()\n{\narrive();\nq();\n}\nparallel void p1()\n{\narrive();\nq();\n}\n"
       "parallel void p2()\n{\narrive();\nq();\n}\nparallel void p3()\n{\narrive();\nq();\n}\n"
       "void begin()\n{\np0();\np1();\np2();\np3();\n}\n",
       4, {"q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScriptFaultReset();
    meeting.arrived = 0;
    meeting.needed = c.meet;
    Script s(c.text, MEETING_ROWS);
    ASSERT_TRUE(s.messages.empty()) << s.all();
    EXPECT_EQ(begin_and_wait(s), SCRIPT_FAULT_PARALLEL_WAIT);
    const char* fn = SCRIPT_RUNTIME_ERROR_FN.load();
    EXPECT_NE(std::find(c.refused.begin(), c.refused.end(), fn ? fn : ""), c.refused.end()) << (fn ? fn : "");
    EXPECT_EQ(s.program->parallels.pending(), 0);
  }
  ScriptFaultReset();
}

// The program's wait called outside its runs waits for every run; called
// inside one (directly or in a function the run calls) it would wait for
// that run too, so it is a fault that ends the run there, and the program's
// own wait still ends.
TEST(ParallelThreads, AWaitForTheRunsInsideARunIsAFault) {
  ScriptFaultReset();
  Script plain("int g;\nint seen;\nparallel void slow()\n{\nint k;\nfor (k=0;k<300000;k++) g = g + 1;\n}\n"
               "void begin()\n{\nslow();\nwaitAll();\nseen = g;\n}\n",
               WAIT_ROWS);
  ASSERT_TRUE(plain.messages.empty()) << plain.all();
  EXPECT_EQ(begin_and_wait(plain), "");
  EXPECT_EQ(plain.program->globals[global_index(plain.program.get(), "seen")].value_int, 300000);
  for (const char* body : {"waitAll();", "w();"}) {
    SCOPED_TRACE(body);
    ScriptFaultReset();
    Script s(std::string("int g;\nparallel void p()\n{\ng = 1;\n") + body +
                 "\ng = 2;\n}\nvoid w()\n{\nwaitAll();\n}\nvoid begin()\n{\np();\n}\n",
             WAIT_ROWS);
    ASSERT_TRUE(s.messages.empty()) << s.all();
    EXPECT_EQ(begin_and_wait(s), SCRIPT_FAULT_WAIT_SELF);
    EXPECT_EQ(s.program->globals[global_index(s.program.get(), "g")].value_int, 1);
    EXPECT_EQ(s.program->parallels.pending(), 0);
  }
  ScriptFaultReset();
}

TEST(ParallelThreads, ReleaseJoinsTheRunningJobs) {
  Script s("int g;\nparallel void p()\n{\nint k;\nfor (k=0;k<20000;k++) g = g + 1;\n}\n");
  ASSERT_TRUE(s.messages.empty()) << s.all();
  Fonction* p = s.fn("p");
  ASSERT_NE(p, nullptr);
  p->Run();
  p->Run();  // waits for the first run, then starts the second
  s.program->Release();  // joins the second run before anything is freed
  EXPECT_EQ(s.program->parallels.pending(), 0);
}

// Two parallel functions that start each other for ever, each start
// waiting for the other's run to end: releasing the program starts no
// further run, so the chain ends with the runs under way.
TEST(ParallelThreads, ReleaseEndsAChainOfStarts) {
  ScriptFaultReset();
  Script s("int g;\nint h;\nparallel void a()\n{\ng = g + 1;\nb();\n}\nparallel void b()\n{\nh = h + 1;\na();\n}\n");
  ASSERT_TRUE(s.messages.empty()) << s.all();
  Fonction* a = s.fn("a");
  ASSERT_NE(a, nullptr);
  a->Run();
  s.program->Release();
  EXPECT_EQ(s.program->parallels.pending(), 0);
  EXPECT_EQ(SCRIPT_RUNTIME_ERROR.load(), nullptr);
  EXPECT_FALSE(s.program->halted.load());
}
