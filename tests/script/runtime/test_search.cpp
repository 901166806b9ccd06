// The repetition driver, the alpha-beta search (tic-tac-toe through script
// callbacks against a python3 negamax), the log lines and the variable
// number lookups.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/log.h"
#include "script/compiler/fault.h"
#include "script/runtime/hooks.h"
#include "script/runtime/script_globals.h"
#include "script/runtime/script_session.h"
#include "session_util.h"
#include "tictactoe.h"

namespace {

using rt_test::compile;
using rt_test::global;

std::vector<std::string> logged;
int log_on = 1;

struct Search : ::testing::Test {
  ScriptProgram s;
  void SetUp() override {
    logged.clear();
    qor::set_log_sink([](const char*, qor::LogLevel, const char* line) { logged.push_back(line); });
    engine_hooks.log_switch = &log_on;
  }
  void TearDown() override {
    qor::set_log_sink(nullptr);
    engine_hooks.log_switch = nullptr;
    ScriptRelease(&s);
    ScriptFaultReset();
  }
};

// The lines a command prints.
std::vector<std::string> output_lines(const std::string& command) {
  std::vector<std::string> out;
  FILE* f = popen(command.c_str(), "r");
  char line[128];
  while (f && fgets(line, sizeof line, f)) {
    std::string l = line;
    if (!l.empty() && l.back() == '\n') l.pop_back();
    out.push_back(l);
  }
  if (f) pclose(f);
  return out;
}

// Python's answers ("value best") for the positions.
std::vector<std::string> python_answers(const std::vector<std::pair<std::string, int>>& positions) {
  const std::string dir = ::testing::TempDir();
  const std::string prog = dir + "ttt_" + std::to_string(getpid()) + ".py";
  const std::string input = dir + "ttt_" + std::to_string(getpid()) + ".txt";
  std::ofstream(prog) << ttt::kPython;
  {
    std::ofstream in(input);
    for (auto& p : positions) in << p.first << " " << p.second << "\n";
  }
  std::vector<std::string> out = output_lines("python3 " + prog + " < " + input);
  std::remove(prog.c_str());
  std::remove(input.c_str());
  return out;
}

TEST_F(Search, TicTacToeAgainstPythonNegamax) {
  const std::vector<std::pair<std::string, int>> positions = {
      {".........", 0}, {"X...O....", 0}, {"XX.OO....", 0}, {"XX.O.....", 1},
      {"XOXOXO...", 0}, {"X.O.X...O", 0}, {"OX.......", 0}, {"XO.XO....", 0},
  };
  const std::vector<std::string> want = python_answers(positions);
  ASSERT_EQ(want.size(), positions.size());
  compile(s, ttt::kScript);
  ScriptStart(&s);
  ScriptRunOpen(&s);
  for (size_t k = 0; k < positions.size(); k++) {
    Variable* board = global(s, "board");
    for (int i = 0; i < 24; i++) global(s, "lines")->data_int[i] = ttt::kLines[i];
    int empty = 0;
    for (int c = 0; c < 9; c++) {
      const char ch = positions[k].first[c];
      board->data_int[c] = ch == 'X' ? 1 : ch == 'O' ? 2 : 0;
      empty += ch == '.';
    }
    global(s, "side")->value_int = positions[k].second;
    global(s, "depth")->value_int = empty;
    ScriptRunLoop(&s);
    const std::string got =
        std::to_string(global(s, "value")->value_int) + " " + std::to_string(global(s, "best")->value_int);
    EXPECT_EQ(got, want[k]) << positions[k].first;
  }
  EXPECT_EQ(LEVELEDIT_TIME_DT, 1.0f);
}

TEST_F(Search, EdgesOfTheSearch) {
  compile(s,
          "int ev;\nint nm;\nint bm;\nint r0;\nint r1;\nint r2;\nint r3;\nint r4;\n"
          "int eval()\n{\nev = ev + 1;\nreturn 7;\n}\n"
          "int moves()\n{\nreturn 0;\n}\n"
          "int two()\n{\nreturn 2;\n}\n"
          "int nomove()\n{\nnm = nm + 1;\nreturn 5;\n}\n"
          "int bestmove()\n{\nif (ALPHABETA_DEPTH == 0)\n{\nbm = bm + 1;\n}\n}\n"
          "int OPEN()\n{\nregisterAlphaBeta(\"eval\", \"moves\", \"x\", \"bestmove\", \"nomove\");\n"
          "r0 = callAlphaBeta(0, 0);\nr1 = callAlphaBeta(1, 0);\nr2 = callAlphaBeta(0, 3);\n"
          "r3 = callAlphaBeta(0, -4);\n"
          "registerAlphaBeta(\"eval\", \"two\", \"x\", \"bestmove\", \"nomove\");\n"
          "bm = 0;\nr4 = callAlphaBeta(0, 1);\n}\n"
          "int LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  ScriptStart(&s);
  ScriptRunOpen(&s);
  EXPECT_EQ(global(s, "r0")->value_int, 7);
  EXPECT_EQ(global(s, "r1")->value_int, -7);
  EXPECT_EQ(global(s, "r2")->value_int, 5);  // no move: not negated
  EXPECT_EQ(global(s, "r3")->value_int, 7);  // a negative depth searches 0 plies
  // Two moves of equal value at the root: the best move is noted once.
  EXPECT_EQ(global(s, "r4")->value_int, 7);
  EXPECT_EQ(global(s, "bm")->value_int, 1);
}

TEST_F(Search, RepetitionDriverAndLogs) {
  compile(s,
          "int runs;\nint depths[8];\nint a;\nint b;\nint c;\n"
          "int stop()\n{\nif (REC_DEPTH == 3)\n{\nreturn 1;\n}\nreturn 0;\n}\n"
          "int body()\n{\ndepths[runs] = REC_DEPTH;\nruns = runs + 1;\n}\n"
          "int OPEN()\n{\nint mine;\nregisterRecursive(\"stop\", \"body\");\ncallRecursiveFunction();\n"
          "logs(\"hello\");\nlogi(-12);\nlogi8(1, -1, 0, 0, 0, 0, 0, 1);\n"
          "a = getVariableIndex(\"mine\");\nb = getVariableIndex(\"runs\");\nc = getVariableGlobaleIndex(\"runs\");\n"
          "registerRecursive(\"nosuch\", \"body\");\ncallRecursiveFunction();\n}\n"
          "int LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  ScriptStart(&s);
  ScriptRunOpen(&s);
  EXPECT_EQ(global(s, "runs")->value_int, 3);  // no stop test: the driver returns at once
  for (int d = 0; d < 3; d++) EXPECT_EQ(global(s, "depths")->data_int[d], d);
  EXPECT_EQ(logged, (std::vector<std::string>{"hello", "(-12)", "|ox.....o|"}));
  EXPECT_EQ(global(s, "a")->value_int, 0);
  EXPECT_EQ(global(s, "b")->value_int, -1);
  EXPECT_EQ(global(s, "c")->value_int, 0);
  log_on = 0;
  logged.clear();
  ScriptStart(&s);
  ScriptRunOpen(&s);
  EXPECT_TRUE(logged.empty());
  log_on = 1;
}

// logi and logi8 lines for a table of values against python3's own "(%d)"
// formatting and a python3 picture of the eight cells.
TEST_F(Search, LogLinesAgainstPython) {
  const std::vector<int> ints = {0, -1, 7, -2147483647, 2147483647, 100000, -42};
  std::vector<std::vector<int>> cells = {{1, -1, 0, 2, -2, 1, 1, -1}, {0, 0, 0, 0, 0, 0, 0, 0}};
  uint32_t seed = 12345;
  for (int r = 0; r < 6; r++) {
    std::vector<int> row;
    for (int c = 0; c < 8; c++) {
      seed = seed * 1103515245u + 12345u;
      row.push_back(int((seed >> 16) % 5) - 2);
    }
    cells.push_back(row);
  }
  std::string body, py_ints, py_cells;
  for (int n : ints) {
    body += "logi(" + std::to_string(n) + ");\n";
    py_ints += std::to_string(n) + ",";
  }
  for (const auto& row : cells) {
    std::string args, list;
    for (int c : row) {
      args += (args.empty() ? "" : ", ") + std::to_string(c);
      list += std::to_string(c) + ",";
    }
    body += "logi8(" + args + ");\n";
    py_cells += "[" + list + "],";
  }
  compile(s, "int OPEN()\n{\n" + body + "}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  ScriptStart(&s);
  ScriptRunOpen(&s);
  const std::string py = "for n in [" + py_ints + "]: print(\"(%d)\" % n)\nfor r in [" + py_cells +
                         "]: print(\"|\" + \"\".join(\"o\" if c == 1 else \"x\" if c == -1 else \".\" for c in r) + \"|\")";
  const std::vector<std::string> want = output_lines("python3 -c '" + py + "'");
  ASSERT_EQ(want.size(), ints.size() + cells.size());
  EXPECT_EQ(logged, want);
}

TEST_F(Search, ADriverWhoseProgramIsHaltedEnds) {
  s.statement_budget = 5000;
  compile(s,
          "int n;\nint never()\n{\nreturn 0;\n}\nint body()\n{\nn = n + 1;\n}\n"
          "int OPEN()\n{\nregisterRecursive(\"never\", \"body\");\ncallRecursiveFunction();\n}\n"
          "int LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  ScriptStart(&s);
  ScriptRunOpen(&s);
  EXPECT_TRUE(s.program->halted.load());
}

}  // namespace
