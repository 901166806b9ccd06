// Script threads from compiled scripts: record numbers, the full table,
// joins, and a stop while a periodic and a once-thread both run. Each
// thread function writes script variables of its own only, so the suite
// runs clean under ThreadSanitizer.
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/fault.h"
#include "script/runtime/script_session.h"
#include "session_util.h"
#include "script/runtime/script_threads.h"

namespace {

using rt_test::compile;
using rt_test::global;

bool all_free() {
  for (const ScriptThread& t : THS)
    if (t.busy.load()) return false;
  for (const std::thread& h : MultiThreadTH)
    if (h.joinable()) return false;
  return true;
}

struct Threads : ::testing::Test {
  ScriptProgram s;
  void SetUp() override { INITTHREADSQOR(); }
  void TearDown() override {
    KILLTHREADSQOR();
    ScriptRelease(&s);
    ScriptFaultReset();
  }
};

TEST_F(Threads, RecordsAreHandedOutLowestFirstAndJoined) {
  compile(s,
          "int na;\nint nb;\nint r0;\nint r1;\nint r2;\nint bad;\nint zero;\n"
          "int tick()\n{\nna = na + 1;\n}\n"
          "int once()\n{\nnb = nb + 1;\n}\n"
          "int OPEN()\n{\nr0 = createThreadMS(\"tick\", 1);\nr1 = createThread(\"once\");\n"
          "bad = createThread(\"nosuch\");\nzero = threadJoin(r1);\nr2 = createThread(\"once\");\n"
          "threadJoin(r2);\nstopThread(r1);\nthreadJoin(500);\nthreadJoin(-1);\n}\n"
          "int LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  ScriptStart(&s);
  ScriptRunOpen(&s);
  EXPECT_EQ(global(s, "r0")->value_int, 0);
  EXPECT_EQ(global(s, "r1")->value_int, 1);
  EXPECT_EQ(global(s, "bad")->value_int, -1);
  EXPECT_EQ(global(s, "zero")->value_int, 0);
  EXPECT_EQ(global(s, "r2")->value_int, 1);  // record 1 was free again
  EXPECT_EQ(global(s, "nb")->value_int, 2);
  EXPECT_TRUE(THS[0].busy.load());           // the periodic thread goes on
  KILLTHREADSQOR();
  EXPECT_TRUE(all_free());
  EXPECT_GT(MultiThreadNBTH, 0);
}

TEST_F(Threads, AFullTableAnswersMinusOne) {
  compile(s, "int OPEN()\n{\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  Fonction* idle = s.program->FunctionAt(s.program->FunctionPosition("fn_void"));
  ASSERT_NE(idle, nullptr);
  for (int i = 0; i < SCRIPT_THREADS; i++) ASSERT_EQ(ScriptThreadStart(idle, true, 1), i);
  EXPECT_EQ(ScriptThreadStart(idle, false, 0), -1);
  EXPECT_EQ(ScriptThreadStart(nullptr, false, 0), -1);
  KILLTHREADSQOR();
  EXPECT_TRUE(all_free());
  // A negative pause counts as 0.
  EXPECT_EQ(ScriptThreadStart(idle, true, -50), 0);
  EXPECT_EQ(THS[0].periodMs, 0);
}

TEST_F(Threads, AStopEndsAPeriodicThreadsPause) {
  // An hour's pause: the stop and the kill must not wait for it.
  compile(s,
          "int na;\nint r;\n"
          "int tick()\n{\nna = na + 1;\n}\n"
          "int OPEN()\n{\nr = createThreadMS(\"tick\", 3600000);\n}\n"
          "int LOOP()\n{\nstopThread(r);\nthreadJoin(r);\n}\nint CLOSE()\n{\n}\n");
  ScriptStart(&s);
  // Whether the stop finds the thread before its first run or in its
  // pause, the join must not wait for the hour.
  ScriptRunOpen(&s);
  ScriptRunLoop(&s);
  EXPECT_FALSE(THS[0].busy.load());
  Fonction* idle = s.program->FunctionAt(s.program->FunctionPosition("tick"));
  ASSERT_EQ(ScriptThreadStart(idle, true, 3600000), 0);
  KILLTHREADSQOR();
  EXPECT_TRUE(all_free());
}

TEST_F(Threads, AStopWhileBothKindsRunJoinsThemAll) {
  compile(s,
          "int na;\nint nb;\nint nl;\nint done;\n"
          "int tick()\n{\nna = na + 1;\n}\n"
          "int work()\n{\nint i;\nint k;\nk = 0;\nfor (i = 0; i < 300000; i++)\n{\nk = k + 1;\n}\n"
          "nb = k;\ndone = 1;\n}\n"
          "int OPEN()\n{\ncreateThreadMS(\"tick\", 0);\ncreateThread(\"work\");\n}\n"
          "int LOOP()\n{\nnl = nl + 1;\n}\nint CLOSE()\n{\n}\n");
  ScriptStart(&s);
  ScriptRunOpen(&s);
  for (int i = 0; i < 50; i++) ScriptRunLoop(&s);
  KILLTHREADSQOR();
  EXPECT_TRUE(all_free());
  // The once-thread was waited for: its work is complete.
  EXPECT_EQ(global(s, "done")->value_int, 1);
  EXPECT_EQ(global(s, "nb")->value_int, 300000);
  EXPECT_EQ(global(s, "nl")->value_int, 50);
  // Joined: nothing runs tick any more.
  const int na = global(s, "na")->value_int;
  for (int i = 0; i < 50; i++) ScriptRunLoop(&s);
  EXPECT_EQ(global(s, "na")->value_int, na);
}

TEST_F(Threads, ReleasingAProgramEndsItsThreads) {
  compile(s,
          "int na;\nint tick()\n{\nna = na + 1;\n}\n"
          "int OPEN()\n{\ncreateThreadMS(\"tick\", 2);\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  ScriptStart(&s);
  ScriptRunOpen(&s);
  EXPECT_TRUE(THS[0].busy.load());
  ScriptRelease(&s);
  EXPECT_TRUE(all_free());
}

}  // namespace

// A parallel run that joins a script thread waiting to start that run's
// function would wait for ever, as would the start: whichever of the two
// waits comes second is refused with its fault (the thread's start at once,
// or the join after the run's work), and the program's wait ends. A
// refused start runs nothing: p ran once, and its run, which looks at its
// own fault only, goes on past the join to its end. A refused join ends
// its run there, keeping the fault for the program's wait; the thread's
// start then takes its turn unless the wait has told the fault first (p
// ran once or twice: the thread's timing). A run that joins a thread
// starting another function, or none, waits for it.
TEST_F(Threads, AJoinThatWouldWaitOnItsOwnRunIsAFault) {
  struct Case {
    const char* thread_body;
    const char* work;
    bool refused;
  };
  const char* const spin = "for (i = 0; i < 300000; i++)\n{\nk = k + 1;\n}\n";
  const Case cases[] = {
      {"p();", "", true},
      {"p();", spin, true},
      {"q();", spin, false},
      {"h = 5;", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.thread_body) + c.work);
    ScriptFaultReset();
    compile(s, std::string("int n;\nint g;\nint h;\nint k;\nint joined;\n"
                           "void t()\n{\n") + c.thread_body + "\n}\n"
                "parallel q()\n{\nh = 7;\n}\n"
                "parallel p()\n{\nint i;\ng = g + 1;\nif (g == 1)\n{\nn = createThread(\"t\");\n" + c.work +
                "threadJoin(n);\njoined = 1;\n}\n}\n"
                "int OPEN()\n{\np();\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
    ScriptStart(&s);
    ScriptRunOpen(&s);
    s.program->WaitParallels();
    // The thread's start may still take its turn: join the thread and wait
    // for its run before the globals are read.
    KILLTHREADSQOR();
    s.program->WaitParallels();
    const char* fault = SCRIPT_RUNTIME_ERROR.load();
    if (c.refused) {
      const std::string f = fault ? fault : "";
      EXPECT_TRUE(f == SCRIPT_FAULT_JOIN_WAIT || f == SCRIPT_FAULT_PARALLEL_WAIT) << f;
      const bool join_refused = f == SCRIPT_FAULT_JOIN_WAIT;
      if (join_refused) {
        EXPECT_GE(global(s, "g")->value_int, 1);
        EXPECT_LE(global(s, "g")->value_int, 2);
      } else {
        EXPECT_EQ(global(s, "g")->value_int, 1);
      }
      EXPECT_EQ(global(s, "joined")->value_int, join_refused ? 0 : 1) << f;
    } else {
      EXPECT_EQ(fault, nullptr) << fault;
      EXPECT_EQ(global(s, "joined")->value_int, 1);
      EXPECT_NE(global(s, "h")->value_int, 0);
    }
    KILLTHREADSQOR();
  }
}

// A thread's join of itself returns at once: no wait is refused. (The
// thread is joined from here, so that the two threads never share the
// built-in's records.)
TEST_F(Threads, AThreadsJoinOfItselfReturns) {
  compile(s, "int h;\nvoid t()\n{\nthreadJoin(0);\nh = 1;\n}\n"
             "int OPEN()\n{\ncreateThread(\"t\");\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  ScriptStart(&s);
  ScriptRunOpen(&s);
  KILLTHREADSQOR();
  const char* fault = SCRIPT_RUNTIME_ERROR.load();
  EXPECT_EQ(fault, nullptr) << fault;
  EXPECT_EQ(global(s, "h")->value_int, 1);
}
