// Scripts compiled, started and run through the session sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "script/compiler/fault.h"
#include "script/runtime/script_session.h"

namespace {

Variable* global(ScriptProgram& s, const char* name) {
  int i = s.program ? s.program->QuelleVariableGlobale(name) : -1;
  return i >= 0 ? &s.program->globals[i] : nullptr;
}

TEST(Session, OpenLoopCloseRunThroughBlocks) {
  ScriptProgram s;
  bool ok = ScriptCompile(
      "int n;\nfloat x;\nint OPEN()\n{\nn = 5;\nx = 0.5;\n}\n"
      "int LOOP()\n{\nn = n + 1;\nx = x * 2;\n}\nint CLOSE()\n{\nn = 0 - n;\n}\n",
      &s);
  for (auto& d : s.diagnostics) ADD_FAILURE() << d;
  ASSERT_TRUE(ok);
  ScriptStart(&s);
  ScriptRunOpen(&s);
  EXPECT_EQ(global(s, "n")->value_int, 5);
  for (int i = 0; i < 3; i++) ScriptRunLoop(&s);
  EXPECT_EQ(global(s, "n")->value_int, 8);
  EXPECT_FLOAT_EQ(global(s, "x")->value_float, 4.0f);
  ScriptRunClose(&s);
  EXPECT_EQ(global(s, "n")->value_int, -8);
  ScriptRelease(&s);
}

// OPEN loops forever (its body a compiled block): a request from another
// thread ends the call, whenever it lands, with the fault naming OPEN; the
// halted program runs no LOOP until it is started again.
TEST(SessionThreads, AnInterruptFromAnotherThreadEndsTheCallAndHaltsTheProgram) {
  ScriptProgram s;
  ASSERT_TRUE(ScriptCompile(
      "int n;\nint k;\nint spin()\n{\nwhile (1 == 1)\n{\nn = n + 1;\n}\nreturn 0;\n}\n"
      "int OPEN()\n{\nspin();\n}\nint LOOP()\n{\nk = k + 1;\n}\nint CLOSE()\n{\n}\n",
      &s));
  ScriptStart(&s);
  std::thread watchdog([] { ScriptRequestInterrupt(); });
  ScriptRunOpen(&s);
  watchdog.join();
  ScriptClearInterrupt();
  ASSERT_NE(SCRIPT_RUNTIME_ERROR.load(), nullptr);
  EXPECT_STREQ(SCRIPT_RUNTIME_ERROR.load(), "Script call interrupted.");
  EXPECT_STREQ(SCRIPT_RUNTIME_ERROR_FN.load(), "OPEN");
  ScriptRunLoop(&s);
  EXPECT_EQ(global(s, "k")->value_int, 0);
  // Started again, with the request cleared, the program runs.
  ScriptStart(&s);
  ScriptRunLoop(&s);
  EXPECT_EQ(global(s, "k")->value_int, 1);
  ScriptRelease(&s);
  ScriptFaultReset();
}

// A service request from another thread is answered once, on the thread
// that serves its calls and from inside its running call, which then goes
// on; a thread that serves nothing never sees it.
std::thread::id served_on;
int services = 0;
void service() {
  served_on = std::this_thread::get_id();
  services++;
  ScriptRequestInterrupt();  // ends the spin once served
}

TEST(SessionThreads, AServiceRequestIsAnsweredInsideTheServedThreadsCall) {
  ScriptProgram s;
  ASSERT_TRUE(ScriptCompile(
      "int n;\nint OPEN()\n{\nwhile (1 == 1)\n{\nn = n + 1;\n}\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n", &s));
  ScriptStart(&s);
  ScriptServeCalls(service);
  std::thread other([] { ScriptRequestService(); });
  ScriptRunOpen(&s);
  other.join();
  ScriptServeCalls(nullptr);
  ScriptClearInterrupt();
  EXPECT_EQ(services, 1);
  EXPECT_EQ(served_on, std::this_thread::get_id());
  EXPECT_STREQ(SCRIPT_RUNTIME_ERROR.load(), "Script call interrupted.");
  ScriptRelease(&s);
  ScriptFaultReset();
}

}  // namespace
