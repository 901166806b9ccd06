// Whole scripts through the command-line host on the bytecode, native code
// and the trees: the three print the same diagnostics, globals, fault and
// line, and the values each case works out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/support.h"

namespace {

const std::string HOST_PROGRAM = std::string(QOR_BINARY_DIR) + "/tools/qorscript";
const char* const HOST_BACKENDS[] = {"", " --native", " --trees"};

// A script written to a file of the test's own for the runs below.
struct ScriptFile {
  std::string path;
  explicit ScriptFile(const std::string& text, const std::string& name) {
    path = ::testing::TempDir() + name + "_" + std::to_string(getpid()) + ".qs";
    std::ofstream(path) << text;
  }
  ~ScriptFile() { std::filesystem::remove(path); }
};

// The host's output with its exit status, on the bytecode; the native code
// and the trees must print the same.
std::string one_answer(const ScriptFile& script, const std::string& args) {
  std::string first;
  for (const char* backend : HOST_BACKENDS) {
    const std::string got = qor_test::run_output(HOST_PROGRAM + backend + " " + args + " " + script.path + "; echo status $?");
    if (first.empty()) first = got;
    else EXPECT_EQ(got, first) << "back end" << backend << ", arguments " << args;
  }
  return first;
}

// The value "name int V" prints, or a note that it is missing.
std::string int_of(const std::string& out, const std::string& name, const std::string& after) {
  const size_t from = out.find(after);
  const size_t at = out.find(name + " int ", from == std::string::npos ? 0 : from);
  if (at == std::string::npos) return "(no " + name + ")";
  const size_t start = at + name.size() + 5;
  return out.substr(start, out.find('\n', start) - start);
}

}  // namespace

// Every statement is one of the budget, also where the bytecode and native
// code run several in one group: LOOP's rounds hold a group of three
// assignments, a call of a function whose own three assignments are a
// group and its return, and the loop's end. Each budget stops all three
// back ends at the same statement, inside a group too.
TEST(Backends, EveryStatementIsOneOfTheBudget) {
  ScriptFile script(
      "int n;\nint k;\nint m;\nint p;\nint r;\nint s;\nint q;\n"
      "int step(int x)\n{\np = p + x;\nr = r + 2;\ns = p + r;\nreturn s;\n}\n"
      "int OPEN()\n{\n}\n"
      "int LOOP()\n{\nint i;\nfor (i = 0; i < 1000; i++)\n{\nn = n + 1;\nk = k + 2;\nm = n + k;\nq = step(1);\n}\n}\n"
      "int CLOSE()\n{\n}\n",
      "budget_groups");
  // The statements in the order they run: the loop's head, then rounds.
  enum { A1, A2, A3, CALL, B1, B2, B3, RET, END };
  const int round[] = {A1, A2, A3, CALL, B1, B2, B3, RET, END};
  for (int budget = 1; budget <= 60; budget++) {
    int n = 0, k = 0, m = 0, p = 0, r = 0, s = 0;
    for (int unit = 2; unit <= budget; unit++) {
      switch (round[(unit - 2) % 9]) {
        case A1: n += 1; break;
        case A2: k += 2; break;
        case A3: m = n + k; break;
        case B1: p += 1; break;
        case B2: r += 2; break;
        case B3: s = p + r; break;
        default: break;
      }
    }
    const std::string out = one_answer(script, "--frames 1 --budget " + std::to_string(budget) + " --globals n,k,m,p,r,s,q");
    const std::string after = "after 1 frames";
    EXPECT_EQ(int_of(out, "n", after), std::to_string(n)) << budget << "\n" << out;
    EXPECT_EQ(int_of(out, "k", after), std::to_string(k)) << budget;
    EXPECT_EQ(int_of(out, "m", after), std::to_string(m)) << budget;
    EXPECT_EQ(int_of(out, "p", after), std::to_string(p)) << budget;
    EXPECT_EQ(int_of(out, "r", after), std::to_string(r)) << budget;
    EXPECT_EQ(int_of(out, "s", after), std::to_string(s)) << budget;
    EXPECT_NE(out.find("fault: Statement budget exhausted. (in "), std::string::npos) << budget << "\n" << out;
  }
}
