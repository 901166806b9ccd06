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

// A run-time fault ends the call at the statement that faulted, on every
// back end: in a run of statements the bytecode and native code make one
// group, after an if, inside a called function (its caller's statement
// completes with the call's 0, the next one does not run), and the later
// frames run nothing.
TEST(Backends, AFaultEndsTheCallWhereItHappens) {
  struct Case {
    const char* name;
    const char* open;
    const char* loop;
    const char* expected;  // the globals n, k, g after the frames
  } cases[] = {
      {"group", "n = 1;\nt[n + 8] = 2;\nk = 4;\n", "", "n int 1\nk int 0\ng int 0\n"},
      {"after_if", "t[9] = 1;\nif (k == 0)\n{\nk = 3;\n}\nn = 5;\n", "", "n int 0\nk int 0\ng int 0\n"},
      {"callee", "n = f(9) + 1;\nk = 2;\n", "", "n int 1\nk int 0\ng int 0\n"},
      {"frames", "", "n = n + 1;\nt[n + 2] = 1;\nk = k + 1;\n", "n int 2\nk int 1\ng int 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptFile script(std::string("int t[4];\nint n;\nint k;\nint g;\nint f(int a)\n{\nt[a] = 1;\ng = 7;\nreturn 3;\n}\n") +
                          "int OPEN()\n{\n" + c.open + "}\nint LOOP()\n{\n" + c.loop + "}\nint CLOSE()\n{\n}\n",
                      std::string("fault_") + c.name);
    const std::string out = one_answer(script, "--frames 3 --globals n,k,g");
    const std::string after = "after 3 frames\n";
    const size_t at = out.find(after);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at + after.size(), std::string(c.expected).size()), c.expected) << out;
    EXPECT_NE(out.find("fault: Indices are overpassing array boundary."), std::string::npos) << out;
  }
}
