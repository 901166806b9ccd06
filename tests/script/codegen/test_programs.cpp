// Whole functions compiled by the compile driver give the same results
// with their assignments and conditions in blocks as on trees alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/script/prepare_fixture.h"

namespace {

const char* PROGRAM =
    "int sum(int n)\n{\nint i;\nint t;\nt = 0;\nfor (i=0;i<n;i++) t += i;\nreturn t;\n}\n"
    "int mix(int n)\n{\nint a;\nint b;\nfloat x;\na = n * 3;\nb = a - n - 1;\nx = b / 2;\n"
    "a = x + a;\nif (a > 10 && b < 30) {\na = a * 2;\n}\nelse {\na = 0 - a;\n}\nreturn a;\n}\n"
    "float waves(float v)\n{\nfloat y;\nfloat z;\ny = sin(v) * 2 + cosq(v);\nz = abs(y - 3) + sqrt(v * v + 1);\n"
    "return z * 1000;\n}\n"
    "int arrays(int n)\n{\nint t[8];\nint i;\nint s;\ns = 0;\nfor (i=0;i<8;i++) {\nt[i] = i * n + 1;\n}\n"
    "for (i=1;i<7;i++) {\nt[i+1] += t[i-1];\ns = s + t[i] % 7;\n}\nreturn s * 100 + t[7];\n}\n"
    "int equal(float a)\n{\nfloat b;\nint r;\nb = a + 0.5;\nr = 0;\nif (a == b) {\nr = 1;\n}\nreturn r;\n}\n";

TEST(Programs, BlocksGiveTheTreesResults) {
  prep_test::Prepared trees(std::string(PROGRAM) + "int OPEN()\n{\n}\n" + prep_test::MAINS, prep_test::ROWS, false);
  prep_test::Prepared blocks(std::string(PROGRAM) + "int OPEN()\n{\n}\n" + prep_test::MAINS, prep_test::ROWS, true);
  ASSERT_TRUE(trees.messages.empty()) << trees.all();
  int compiled = 0, on_trees = 0;
  for (const char* fn : {"sum", "mix", "waves", "arrays", "equal"}) {
    compiled += blocks.compiled(fn);
    on_trees += trees.compiled(fn);
  }
  EXPECT_GE(compiled, 10);
  EXPECT_EQ(on_trees, 0);
  struct {
    const char* fn;
    std::vector<float> args;
  } calls[] = {{"sum", {5}},   {"sum", {0}},     {"mix", {4}},      {"mix", {9}},       {"mix", {-7}},
               {"waves", {0.5f}}, {"waves", {3}}, {"arrays", {3}},  {"arrays", {-2}},   {"equal", {0.2f}},
               {"equal", {1.7f}}};
  for (auto& c : calls) {
    float want = trees.call(c.fn, c.args);
    float got = blocks.call(c.fn, c.args);
    EXPECT_NEAR(got, want, 1e-3f * std::max(1.0f, std::fabs(want))) << c.fn << "(" << c.args[0] << ")";
  }
  // The fast float if compares a with b truncated: 2 == 2.5 holds, 0.2 == 0.7
  // (0.2 against 0) does not.
  EXPECT_EQ(blocks.call("equal", {2.0f}), 1);
  EXPECT_EQ(blocks.call("equal", {0.2f}), 0);
  EXPECT_EQ(blocks.call("equal", {1.7f}), 0);
  ScriptFaultReset();
}

// A counted loop whose body holds only compiled groups, conditions and
// else branches runs them and its end in a loop of its own (one of its
// own again for a body of one group). Each still takes one statement of
// the budget: under every budget the program stops where the statement loop
// stops it, with the same globals and the same fault record. The
// statement loop alone runs the function while a progress callback is
// set (a float run never calls it).
TEST(Programs, AOneGroupLoopStopsWhereTheStatementLoopStops) {
  const std::string text =
      "int i;\nint s;\nint n;\nint k;\nfloat x;\nint fill()\n{\ns = 0;\nn = 0;\nx = 0;\n"
      "for (i=0;i<50;i++) s = s + i * 3;\nn = 7;\nfor (k=2;k<n;k++) {\ns = s - k;\nif (k > 3) {\n"
      "x = x + 0.5;\n}\nelse {\ns = s + 1;\n}\nif (x >= 1.0) {\ns = s * 2;\n}\n}\nreturn s;\n}\n"
      "int OPEN()\n{\n}\n" + std::string(prep_test::MAINS);
  prep_test::Prepared blocks(text, prep_test::ROWS, true);
  ASSERT_TRUE(blocks.messages.empty()) << blocks.all();
  ASSERT_GE(blocks.compiled("fill"), 3);
  Fonction* fill = blocks.fn("fill");
  ASSERT_NE(fill, nullptr);
  struct Outcome {
    int32_t i, s, n, k;
    std::string fault;
    int line;
  };
  auto run = [fill](prep_test::Prepared& p, int64_t budget, bool statement_loop = false) {
    fill->progress = statement_loop ? static_cast<ProgressCallback>([](float, int) {}) : nullptr;
    ScriptFaultReset();
    p.program->halted.store(false);
    p.program->statement_budget = budget;
    for (const char* g : {"i", "s", "n", "k"}) p.global(g)->value_int = -1;
    p.call("fill");
    const char* e = SCRIPT_RUNTIME_ERROR.load();
    Outcome o{p.global("i")->value_int, p.global("s")->value_int, p.global("n")->value_int,
              p.global("k")->value_int, e ? e : "", e ? SCRIPT_RUNTIME_ERROR_LINE : 0};
    fill->progress = nullptr;
    return o;
  };
  for (int64_t budget = 1; budget <= 140; budget++) {
    const Outcome want = run(blocks, budget, true);
    const Outcome got = run(blocks, budget);
    EXPECT_EQ(got.i, want.i) << "budget " << budget;
    EXPECT_EQ(got.s, want.s) << "budget " << budget;
    EXPECT_EQ(got.n, want.n) << "budget " << budget;
    EXPECT_EQ(got.k, want.k) << "budget " << budget;
    EXPECT_EQ(got.fault, want.fault) << "budget " << budget;
    EXPECT_EQ(got.line, want.line) << "budget " << budget;
  }
  // Without a budget the loops finish: 3 * (0 + ... + 49) = 3675, then
  // k = 2, 3 add 1 and 4, 5, 6 raises x by halves to 1.5, doubling s at 5 and 6.
  EXPECT_EQ(run(blocks, -1).s, ((3675 - 2 + 1 - 3 + 1 - 4 - 5) * 2 - 6) * 2);
  EXPECT_TRUE(run(blocks, 20).fault == SCRIPT_FAULT_BUDGET);
  ScriptFaultReset();
}

}  // namespace

// Return values that call script functions run as blocks; each entry point
// gives what the trees give, bit for bit: int sums wrap at the int entry
// and round at the float one, int arguments of a self-call are computed
// as ints and those of other calls in floats, a global read beside a call
// that writes it stays on the trees, and the depth limit's fault is the
// same record.
namespace {

const char* CALLING =
    "int g;\n"
    "int fib(int n)\n{\nif (n < 2) {\nreturn n;\n}\nreturn fib(n - 1) + fib(n - 2);\n}\n"
    "int big(int n)\n{\nif (n < 1) {\nreturn 2147483000;\n}\nreturn big(n - 1) + n * 1000 + 7;\n}\n"
    "float half(float x)\n{\nreturn x * 0.5;\n}\n"
    "float mixf(float a, int k)\n{\nif (k < 1) {\nreturn a;\n}\nreturn half(a) + mixf(a - 0.25, k - 1) * 2;\n}\n"
    "int tw(int a)\n{\nreturn a * 2;\n}\n"
    "int twice(float x)\n{\nreturn tw(x * 3) - tw(x + 0.5) - tw(x);\n}\n"
    "int bump(int n)\n{\ng = g + n;\nreturn g;\n}\n"
    "int useg(int n)\n{\nreturn bump(n) + g;\n}\n"
    "int deep(int n)\n{\nreturn deep(n + 1) + 1;\n}\n";

struct EntryResult {
  uint32_t bits = 0;
  std::string fault;
  std::string fault_fn;
  int line = 0;
};

EntryResult run_entry(prep_test::Prepared& p, const char* name, std::vector<float> args, bool as_float) {
  EntryResult r;
  Fonction* f = p.fn(name);
  if (!f) return r;
  if (Variable* g = p.global("g")) g->value_int = 5;
  for (size_t i = 0; i < args.size(); i++) {
    f->params[i].value_int = static_cast<int32_t>(args[i]);
    f->params[i].value_float = args[i];
  }
  ScriptFaultReset();
  if (as_float) r.bits = std::bit_cast<uint32_t>(f->floatExecute(nullptr, nullptr));
  else r.bits = static_cast<uint32_t>(f->intExecute(nullptr, nullptr));
  if (const char* fault = SCRIPT_RUNTIME_ERROR.load()) r.fault = fault;
  if (const char* fn = SCRIPT_RUNTIME_ERROR_FN.load()) r.fault_fn = fn;
  r.line = SCRIPT_RUNTIME_ERROR_LINE;
  ScriptFaultReset();
  return r;
}

}  // namespace

TEST(Programs, ReturnValuesThatCallRunAsBlocksWithTheTreesResults) {
  const std::string text = std::string(CALLING) + "int OPEN()\n{\n}\n" + prep_test::MAINS;
  prep_test::Prepared trees(text, prep_test::ROWS, false);
  prep_test::Prepared blocks(text, prep_test::ROWS, true);
  ASSERT_TRUE(trees.messages.empty()) << trees.all();
  // The returns that call: all but the one reading g beside its call.
  for (const char* fn : {"fib", "big", "mixf", "twice", "deep"}) EXPECT_EQ(blocks.compiled(fn), 1) << fn;
  EXPECT_EQ(blocks.compiled("useg"), 0);
  EXPECT_EQ(trees.compiled("fib"), 0);
  struct {
    const char* fn;
    std::vector<float> args;
  } calls[] = {{"fib", {0}},     {"fib", {1}},      {"fib", {12}},    {"big", {3}},   {"big", {40}},
               {"mixf", {1.5f, 0}}, {"mixf", {1.5f, 6}}, {"twice", {2.4f}}, {"twice", {-1.75f}},
               {"useg", {3}},    {"deep", {0}}};
  for (const auto& c : calls) {
    for (bool as_float : {false, true}) {
      const EntryResult a = run_entry(trees, c.fn, c.args, as_float);
      const EntryResult b = run_entry(blocks, c.fn, c.args, as_float);
      EXPECT_EQ(a.bits, b.bits) << c.fn << " float entry " << as_float;
      EXPECT_EQ(a.fault, b.fault) << c.fn;
      EXPECT_EQ(a.fault_fn, b.fault_fn) << c.fn;
      EXPECT_EQ(a.line, b.line) << c.fn;
    }
  }
  // Against values worked out here: fib(12), and the depth fault.
  EXPECT_EQ(run_entry(blocks, "fib", {12}, false).bits, 144u);
  EXPECT_EQ(run_entry(blocks, "fib", {12}, true).bits, std::bit_cast<uint32_t>(144.0f));
  EXPECT_EQ(run_entry(blocks, "deep", {0}, false).fault, std::string(SCRIPT_FAULT_CALLS));
}

// A function of ifs, compiled statements and returns runs in a statement
// loop of its own, and the budget is asked once per run of statements.
// Neither may move a fault: count(n) runs 3 statements a
// call above n = 0 (the if, g = g + 1, the return that calls) and 2 at
// n = 0, so under a budget of b statements g counts the assignments among
// the first b, and the fault, raised before statement b + 1 starts, names
// the line of statement b. Budgets
// from 1 to 200 cross several runs of statements; an interrupt requested
// before the call stops it at its first statement.
TEST(Programs, ASlimFunctionStopsAtTheStatementItsBudgetAllows) {
  const std::string text =
      "int g;\nint count(int n)\n{\nif (n < 1) {\nreturn 0;\n}\ng = g + 1;\nreturn count(n - 1) + 1;\n}\n"
      "int OPEN()\n{\n}\n" + std::string(prep_test::MAINS);
  prep_test::Prepared blocks(text, prep_test::ROWS, true);
  ASSERT_TRUE(blocks.messages.empty()) << blocks.all();
  Fonction* count = blocks.fn("count");
  ASSERT_NE(count, nullptr);
  ASSERT_TRUE(count->slim_run);
  // The lines of the function's statements as the fault records them.
  const int if_line = count->statements[0].line;
  int add_line = 0, return_line = 0;
  for (int j = 0; j < count->nstatements; j++) {
    if (count->statements[j].kind == ST_RETURN) return_line = count->statements[j].line;
    else if (j > 0 && count->statements[j].kind != ST_END_IF) add_line = count->statements[j].line;
  }
  ASSERT_GT(add_line, if_line);
  ASSERT_GT(return_line, add_line);
  constexpr int N = 60;  // 3 * 60 + 2 = 182 statements in all
  auto run = [&](int64_t budget) {
    ScriptFaultReset();
    blocks.program->halted.store(false);
    blocks.program->statement_budget = budget;
    blocks.global("g")->value_int = 0;
    count->params[0].value_int = N;
    const int32_t r = count->intExecute(nullptr, nullptr);
    return r;
  };
  // Served, the call meets a service request at every statement (the
  // service asks again each time), so every statement ends its run of the
  // budget early: the fault still comes at the same statement.
  static int services = 0;
  for (const bool served : {false, true}) {
    ScriptServeCalls(served ? +[] {
      services++;
      ScriptRequestService();
    }
                            : nullptr);
    for (int64_t budget = 1; budget <= 200; budget++) {
      if (served) ScriptRequestService();
      services = 0;
      const int32_t r = run(budget);
      const char* fault = SCRIPT_RUNTIME_ERROR.load();
      EXPECT_EQ(blocks.global("g")->value_int, std::min<int64_t>((budget + 1) / 3, N)) << "budget " << budget;
      // One service a statement, and one for the statement refused.
      if (served) {
        EXPECT_EQ(services, std::min<int64_t>(budget + 1, 3 * N + 2)) << "budget " << budget;
      }
      if (budget >= 3 * N + 2) {
        EXPECT_EQ(fault, nullptr) << "budget " << budget;
        EXPECT_EQ(r, N);
        continue;
      }
      ASSERT_NE(fault, nullptr) << "budget " << budget;
      EXPECT_STREQ(fault, SCRIPT_FAULT_BUDGET) << "budget " << budget;
      const int last = static_cast<int>((budget - 1) % 3);  // statement b within its call
      EXPECT_EQ(SCRIPT_RUNTIME_ERROR_LINE, last == 0 ? if_line : last == 1 ? add_line : return_line)
          << "budget " << budget << (served ? ", served" : "");
    }
  }
  // Unbounded, with a service request pending that this thread no longer
  // serves; then with the interrupt already requested: the run leaves its
  // statements before the first.
  ScriptServeCalls(nullptr);
  ScriptRequestService();
  EXPECT_EQ(run(-1), N);
  ScriptRequestInterrupt();
  run(-1);
  ScriptClearInterrupt();
  EXPECT_STREQ(SCRIPT_RUNTIME_ERROR.load(), SCRIPT_FAULT_INTERRUPT);
  EXPECT_EQ(blocks.global("g")->value_int, 0);
  ScriptFaultReset();
}

// A slim function's whole code (its statements as one run of bytecode,
// calls of slim functions entered in the same loop) gives what the
// executor's statement loop gives: values through both entry points,
// globals, faults with their function and line, the frame and depth
// limits, and under every statement budget the same stopping point.
TEST(Programs, AWholeFunctionCodeGivesTheStatementLoopsResults) {
  const std::string text =
      "int g;\nfloat h;\nint t[4];\n"
      "int cmp(int a, int b)\n{\nif (a < b) {\ng = g + 1;\n}\nif (a > b) {\ng = g + 2;\n}\n"
      "if (a <= b) {\ng = g + 4;\n}\nif (a >= b) {\ng = g + 8;\n}\nif (a == b) {\ng = g + 16;\n}\n"
      "else {\ng = g + 32;\n}\nif (a != b) {\nreturn a - b;\n}\nreturn g;\n}\n"
      "float fl(float x, int k)\n{\nif (x > 1.5 && k > 0) {\nh = h + x;\n}\n"
      "if (x * 2 < k) {\nreturn fl(x + 1, k - 1) * 0.5;\n}\nreturn x + k;\n}\n"
      "int even(int n)\n{\nif (n < 1) {\nreturn 1;\n}\nreturn odd(n - 1) * 3 - 2;\n}\n"
      "int odd(int n)\n{\nif (n < 1) {\nreturn 0;\n}\nreturn even(n - 1) + n;\n}\n"
      "int deepf(int n)\n{\nif (n < 1) {\nreturn 0;\n}\nreturn deepf(n - 1) + 1;\n}\n"
      // Self-calls whose caller reads its parameters after the call: each
      // frame is given back.
      "float rf(float x)\n{\nif (x < 1) {\nreturn 0;\n}\nreturn rf(x - 1) * 2 + x;\n}\n"
      "int rm(int n, int m)\n{\nif (n < 1) {\nreturn m;\n}\nreturn rm(n - 1, m + 1) * 2 + n - m;\n}\n"
      "int live(int n)\n{\nif (n < 1) {\nreturn 1;\n}\n"
      "return n * 100 + live(n - 1) * 3 - live(n - 2) + (n - 1) * live(n - 3);\n}\n"
      "int idx(int i)\n{\nt[i] = i + 1;\nif (i > 100) {\ng = 0;\n}\ng = g + 5;\nreturn t[i] + live(i);\n}\n"
      "int ic(float x)\n{\nint k;\nk = live(x);\ng = g + k;\nreturn cmp(k, 40) + k;\n}\n"
      // Callers from a value, so each function above also runs as a callee.
      "int wcmp(int a, int b)\n{\nreturn cmp(a, b) + 1;\n}\n"
      "float wfl(float x, int k)\n{\nreturn fl(x, k) - 1;\n}\n"
      "int weven(int n)\n{\nreturn even(n) + 1;\n}\n"
      "int wdeep(int n)\n{\nreturn deepf(n) + 1;\n}\n"
      "int widx(int i)\n{\nreturn idx(i) + 1;\n}\n"
      // A return that calls, reached with a fault pending, takes the trees.
      "int fret(int i)\n{\nt[i] = 1;\nreturn i * 3 + live(1);\n}\n"
      "int wfret(int i)\n{\nreturn fret(i) + 1;\n}\n"
      // Statements after a call record their function again, as the
      // program's executing one.
      "int ex(int n)\n{\nif (live(n) > 3) {\ng = g + 1;\n}\nreturn n;\n}\n"
      // A counted loop of simple statements runs from its first back edge
      // as one code of its own; an index past t's end stops it.
      "int lp(int n)\n{\nint i;\nint s;\ns = 0;\nfor (i=0;i<n;i++) {\nif (i < 2) {\ns = s + i;\n}\n"
      "else {\ns = s * 2 - i;\n}\nif (s > 6.5) {\ns = s - 5;\n}\nt[i] = s;\ng = g + s;\n}\nreturn s + i * 100;\n}\n"
      // Quick float tests (== and != against the right side truncated).
      "float fq(float x, float y)\n{\nif (x < y) {\ng = g + 1;\n}\nif (x > y) {\ng = g + 2;\n}\n"
      "if (x <= y) {\ng = g + 4;\n}\nif (x >= y) {\ng = g + 8;\n}\nif (x == y) {\ng = g + 16;\n}\n"
      "if (x != y) {\ng = g + 32;\n}\nreturn g;\n}\n"
      "float wfq(float x, float y)\n{\nreturn fq(x, y) + 1;\n}\n"
      "float flo(float x)\n{\nint i;\nfor (i=0;i<6;i++) {\nx = x * 1.5;\nif (x > 10.0) {\nx = x - 9.25;\n}\n"
      "if (x == h) {\ng = g + i;\n}\n}\nreturn x;\n}\n"
      "int OPEN()\n{\n}\n" + std::string(prep_test::MAINS);
  prep_test::Prepared whole(text, prep_test::ROWS, true);
  prep_test::Prepared loop(text, prep_test::ROWS, true);
  ASSERT_TRUE(whole.messages.empty()) << whole.all();
  const char* names[] = {"cmp", "fl", "even", "odd", "deepf", "rf", "rm", "live", "idx", "ic", "wcmp", "wfl", "weven", "wdeep", "widx", "fret", "wfret", "ex", "lp", "fq", "wfq", "flo"};
  // The same program with its functions left to the statement loop. ic
  // assigns a call's value, which the statement loop runs: it calls the
  // others from outside. lp's and flo's loops have a code, they none.
  for (const char* name : names) {
    Fonction* f = loop.fn(name);
    ASSERT_NE(f, nullptr) << name;
    script_backend.free_function(f);
    const std::string n = name;
    const bool slim = n != "ic" && n != "lp" && n != "flo";
    EXPECT_EQ(whole.fn(name)->function_code[0] != nullptr, slim) << name;
    EXPECT_EQ(whole.fn(name)->function_code[1] != nullptr, slim) << name;
  }
  EXPECT_NE(whole.fn("lp")->loop_code, nullptr);
  EXPECT_NE(whole.fn("flo")->loop_code, nullptr);
  struct {
    const char* fn;
    std::vector<float> args;
  } calls[] = {{"cmp", {1, 2}},  {"cmp", {2, 1}},  {"cmp", {3, 3}},   {"fl", {0.25f, 5}}, {"fl", {2.5f, 9}},
               {"even", {9}},    {"odd", {12}},    {"deepf", {200}},  {"deepf", {300}},   {"deepf", {600}}, {"rf", {7.5f}}, {"rm", {5, 2}},
               {"live", {9}},    {"idx", {2}},     {"idx", {7}},      {"ic", {6.5f}},     {"ic", {-1}},
               {"wcmp", {1, 2}}, {"wcmp", {2, 1}}, {"wcmp", {3, 3}},  {"wfl", {0.25f, 5}}, {"wfl", {2.5f, 9}},
               {"weven", {9}},   {"wdeep", {200}}, {"wdeep", {300}},  {"widx", {3}},     {"widx", {5}},
               {"wfret", {2}},   {"wfret", {6}},   {"lp", {4}},       {"lp", {9}},       {"lp", {0}},
               {"wfq", {1.5f, 2.5f}}, {"wfq", {2.5f, 1.5f}}, {"wfq", {1.5f, 1.5f}}, {"wfq", {1.0f, 1.5f}},
               {"wfq", {1.25f, 1.75f}}, {"flo", {1.25f}}, {"flo", {0.5f}}};
  for (const auto& c : calls) {
    for (bool as_float : {false, true}) {
      whole.global("h")->value_float = loop.global("h")->value_float = 0.5f;
      const EntryResult a = run_entry(loop, c.fn, c.args, as_float);
      const EntryResult b = run_entry(whole, c.fn, c.args, as_float);
      const std::string what = std::string(c.fn) + "(" + std::to_string(c.args[0]) + ") float entry " +
                               std::to_string(as_float);
      EXPECT_EQ(a.bits, b.bits) << what;
      EXPECT_EQ(a.fault, b.fault) << what;
      EXPECT_EQ(a.fault_fn, b.fault_fn) << what;
      EXPECT_EQ(a.line, b.line) << what;
      EXPECT_EQ(loop.global("g")->value_int, whole.global("g")->value_int) << what;
      EXPECT_EQ(loop.global("h")->value_float, whole.global("h")->value_float) << what;
    }
  }
  // Against values worked out here: the frame limit refuses the call 256
  // frames down, self-calls give their callers' parameters back, and an
  // index past t's end faults in idx.
  EXPECT_EQ(run_entry(whole, "deepf", {200}, false).bits, 200u);
  EXPECT_EQ(run_entry(whole, "deepf", {300}, false).fault, std::string(SCRIPT_FAULT_CALLS));
  EXPECT_EQ(run_entry(whole, "rf", {7.5f}, true).bits, std::bit_cast<uint32_t>(310.5f));
  EXPECT_EQ(run_entry(whole, "rm", {5, 2}, false).bits, 121u);
  // The program's executing function is the one whose statement ran last.
  for (bool as_float : {false, true}) {
    run_entry(whole, "ex", {3}, as_float);
    EXPECT_EQ(whole.program->executing.load(), whole.fn("ex")) << as_float;
  }
  const EntryResult bad = run_entry(whole, "idx", {7}, false);
  EXPECT_EQ(bad.fault, std::string(SCRIPT_FAULT_SEGFAULT));
  EXPECT_EQ(bad.fault_fn, "idx");
  // Budgets: the same globals, fault and line at every stopping point.
  for (int64_t budget = 1; budget <= 400; budget += 3) {
    for (const char* fn : {"ic", "lp"}) {
      // A budget's fault halts the program: each run starts it again.
      for (prep_test::Prepared* p : {&loop, &whole}) {
        p->program->halted.store(false);
        p->program->statement_budget = budget;
      }
      const EntryResult a = run_entry(loop, fn, {4.5f}, false);
      const int32_t ga = loop.global("g")->value_int;
      const EntryResult b = run_entry(whole, fn, {4.5f}, false);
      EXPECT_EQ(a.bits, b.bits) << fn << " budget " << budget;
      EXPECT_EQ(a.fault, b.fault) << fn << " budget " << budget;
      EXPECT_EQ(a.line, b.line) << fn << " budget " << budget;
      EXPECT_EQ(ga, whole.global("g")->value_int) << fn << " budget " << budget;
    }
  }
  ScriptFaultReset();
}

// A for loop of the form `i <= n` (two int variables) runs as a counted
// loop: its body in the body loops and the loop code, its back edge
// stepping in float and testing in floats as its trees do. Written
// `n >= i` the same loop stays on the generic test; the two agree, on the
// trees and in blocks, under a budget, over random starts and limits
// (near 2^24, where a float step of 1 stops moving, and the ends of the int
// range), all step forms, bodies of one group, of several statements and
// with a break.
namespace {

std::string inclusive_loops(const char* cond) {
  std::string text = "int i;\nint n;\nint s;\nint c;\nint k;\n";
  const char* steps[] = {"i++", "i+=3", "i+=9", "i--", "i-=2"};
  for (int st = 0; st < 5; st++) {
    const std::string head = std::string("for (i=s;") + cond + ";" + steps[st] + ")";
    const std::string id = std::to_string(st);
    text += "int one" + id + "()\n{\nc = 0;\n" + head + " c = c + 1;\nreturn c;\n}\n";
    text += "int two" + id + "()\n{\nc = 0;\n" + head + " {\nc = c + 1;\nif (c > 6) {\nn = n - 1;\n}\n}\nreturn c;\n}\n";
    text += "int brk" + id + "()\n{\nc = 0;\n" + head + " {\nc = c + 1;\nif (c > k) {\nbreak;\n}\n}\nreturn c;\n}\n";
  }
  return text + "int OPEN()\n{\n}\n" + prep_test::MAINS;
}

}  // namespace

TEST(Programs, InclusiveLoopsStepAndTestAsTheirTrees) {
  const std::string fast = inclusive_loops("i<=n"), generic = inclusive_loops("n>=i");
  std::mt19937 rng(172);
  const int64_t bases[] = {0, -7, 1000, (1 << 24) - 12, (1 << 24) + 5, -(1 << 24) - 3, INT32_MAX - 20, INT32_MIN + 4};
  int inclusive_loops_built = 0;
  for (bool blocks : {false, true}) {
    prep_test::Prepared a(fast, prep_test::ROWS, blocks), b(generic, prep_test::ROWS, blocks);
    ASSERT_TRUE(a.messages.empty()) << a.all();
    ASSERT_TRUE(b.messages.empty()) << b.all();
    for (int st = 0; st < 5; st++)
      for (const char* form : {"one", "two", "brk"}) {
        const std::string name = form + std::to_string(st);
        inclusive_loops_built += a.fn(name.c_str())->loop_code != nullptr;
        EXPECT_EQ(b.fn(name.c_str())->loop_code, nullptr) << name;
      }
    for (int trial = 0; trial < 300; trial++) {
      const int64_t start = bases[rng() % 8] + static_cast<int64_t>(rng() % 21) - 10;
      const int64_t limit = start + static_cast<int64_t>(rng() % 60) - 8;
      const int32_t s = static_cast<int32_t>(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX));
      const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(limit, INT32_MIN, INT32_MAX));
      const int32_t k = static_cast<int32_t>(rng() % 12);
      const int64_t budget = rng() % 4 ? 400 : static_cast<int64_t>(rng() % 40) + 1;
      const std::string name = std::string(trial % 3 == 0 ? "one" : trial % 3 == 1 ? "two" : "brk") +
                               std::to_string(rng() % 5);
      struct Seen {
        int32_t i, n, c;
        std::string fault;
      };
      auto run = [&](prep_test::Prepared& p) {
        ScriptFaultReset();
        p.program->halted.store(false);
        p.program->statement_budget = budget;
        p.global("i")->value_int = 77;
        p.global("s")->value_int = s;
        p.global("n")->value_int = n;
        p.global("k")->value_int = k;
        p.call(name.c_str());
        const char* e = SCRIPT_RUNTIME_ERROR.load();
        Seen o{p.global("i")->value_int, p.global("n")->value_int, p.global("c")->value_int, e ? e : ""};
        ScriptFaultReset();
        return o;
      };
      const Seen want = run(b), got = run(a);
      const std::string what = name + (blocks ? " blocks" : " trees") + " s=" + std::to_string(s) +
                               " n=" + std::to_string(n) + " k=" + std::to_string(k) + " budget " + std::to_string(budget);
      EXPECT_EQ(got.i, want.i) << what;
      EXPECT_EQ(got.n, want.n) << what;
      EXPECT_EQ(got.c, want.c) << what;
      EXPECT_EQ(got.fault, want.fault) << what;
    }
  }
  // Every inclusive loop of the blocks has its loop code (the trees build
  // none).
  EXPECT_EQ(inclusive_loops_built, 10);
  ScriptFaultReset();
}

// Bytes of texts read and stored in blocks (their fast handlers) give what
// the trees give: values read as floats and as ints (an index), stores of int and
// float values (truncated, modulo 256), indexes inside, negative and past
// the end (the fault and its record), over random offsets.
TEST(Programs, TextBytesInBlocksAsOnTrees) {
  const std::string text =
      "char s[16];\nchar d[12];\nint n;\nint o;\nint p;\nint r;\nint q;\nfloat x;\n"
      "int bytes()\n{\nint c;\nr = 0;\nq = 0;\nx = 0;\nfor (c=0;c<n;c++) {\nd[c + o] = s[c] + 1;\nr = r + s[c + p];\nq = q + d[s[c + o] % 12];\n"
      "x = x + s[c] * 0.5;\nd[c] = x * 3.25;\n}\nreturn r;\n}\n"
      "int OPEN()\n{\n}\n" + std::string(prep_test::MAINS);
  prep_test::Prepared trees(text, prep_test::ROWS, false), blocks(text, prep_test::ROWS, true);
  ASSERT_TRUE(blocks.messages.empty()) << blocks.all();
  ASSERT_GE(blocks.compiled("bytes"), 1);
  std::mt19937 rng(1720);
  for (int trial = 0; trial < 200; trial++) {
    const int32_t n = static_cast<int32_t>(rng() % 14), o = static_cast<int32_t>(rng() % 9) - 2,
                  p = static_cast<int32_t>(rng() % 9) - 2;
    uint8_t source[16];
    for (uint8_t& b : source) b = static_cast<uint8_t>(rng());
    struct Seen {
      std::vector<uint8_t> d;
      int32_t r, q;
      uint32_t x;
      std::string fault;
    };
    auto run = [&](prep_test::Prepared& q) {
      ScriptFaultReset();
      std::memcpy(q.global("s")->text, source, sizeof source);
      std::memset(q.global("d")->text, 7, 12);
      q.global("n")->value_int = n;
      q.global("o")->value_int = o;
      q.global("p")->value_int = p;
      q.call("bytes");
      const char* e = SCRIPT_RUNTIME_ERROR.load();
      Seen seen{std::vector<uint8_t>(q.global("d")->text, q.global("d")->text + 12), q.global("r")->value_int,
                q.global("q")->value_int, std::bit_cast<uint32_t>(q.global("x")->value_float), e ? e : ""};
      ScriptFaultReset();
      return seen;
    };
    const Seen want = run(trees), got = run(blocks);
    const std::string what = "n=" + std::to_string(n) + " o=" + std::to_string(o) + " p=" + std::to_string(p);
    EXPECT_EQ(got.fault, want.fault) << what;
    EXPECT_EQ(got.d, want.d) << what;
    EXPECT_EQ(got.r, want.r) << what;
    EXPECT_EQ(got.q, want.q) << what;
    EXPECT_EQ(got.x, want.x) << what;
  }
}
