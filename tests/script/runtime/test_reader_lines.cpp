// The compile diagnostics a scene author reads, through the player's own
// compile (the script wrapped as the scene loader wraps it): lines counted
// from 1 in the script's text, an operator without its operand refused
// with its line, and a function whose opening brace shares its header's
// line refused at that header, reading stopped there, as is a brace line
// that holds statements. CR LF line ends count as one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/compiler/fault.h"
#include "script/runtime/script_session.h"

namespace {

constexpr char kEnds[] = "int LOOP()\n{\n}\nint CLOSE()\n{\n}\n";

struct Compiled {
  bool ok;
  bool read_stopped;
  std::vector<std::string> diagnostics;
};

Compiled compile(const std::string& text) {
  ScriptProgram s;
  Compiled c;
  c.ok = ScriptCompile(text, &s);
  c.read_stopped = s.read_stopped;
  c.diagnostics = s.diagnostics;
  ScriptRelease(&s);
  return c;
}

std::string all(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

}  // namespace

TEST(ReaderLines, DiagnosticsNameTheLineAndColumnOfTheScriptsOwnText) {
  struct Case {
    std::string text;
    std::string first;  // the first diagnostic, whole
    bool read_stopped;
  } cases[] = {
      // A top-level line, a statement of a body, one after a blank line.
      {"int n;\nfoo bar;\nint OPEN()\n{\n}\n" + std::string(kEnds), "In line 2, column 1, \"foo bar;\" -> [definition syntax error...]",
       false},
      {"int n;\nint OPEN()\n{\n  n = 1;\n\n  y = 3;\n}\n" + std::string(kEnds),
       "In line 6, column 3, In function OPEN, \"y\" -> [unknown operand or variable not defined...]", false},
      // The column counts bytes of the line as written (a tab is one) and
      // finds a name as a whole word, not inside a longer one.
      {"int n;\nint nn;\nint OPEN()\n{\n\tn = nn + y;\n}\n" + std::string(kEnds),
       "In line 5, column 11, In function OPEN, \"y\" -> [unknown operand or variable not defined...]",
       false},
      {"int n;\nint OPEN()\n{\n  n = n + nosuch(n);\n}\n" + std::string(kEnds),
       "In line 4, column 11, In function OPEN, \"nosuch(n)\" -> [unknown use of function...]",
       false},
      // Operators without their operands.
      {"int n;\nint OPEN()\n{\n  n = 0;\n  n = 1 +* 2;\n}\n" + std::string(kEnds),
       "In line 5, column 7, In function OPEN, \"1+*2\" -> [syntax error: an operator without its operand...]", false},
      {"int n;\nint OPEN()\n{\n  n = 1 +;\n}\n" + std::string(kEnds),
       "In line 4, column 7, In function OPEN, \"1+\" -> [syntax error: an operator without its operand...]", false},
      {"int n;\nint OPEN()\n{\n  n += ;\n}\n" + std::string(kEnds),
       "In line 4, column 3, In function OPEN, \"n+=\" -> [syntax error: an operator without its operand...]", false},
      // Braces on the header line: the first such header is told, reading
      // stops there (no cascade into the functions after it).
      {"int n;\nint OPEN() {\n  n = 1;\n}\n" + std::string(kEnds),
       "In line 2, column 1, \"int OPEN() {\" -> [the opening brace of a function starts its own line]", true},
      {"int n;\nint OPEN()\n{\n}\nint LOOP() { n = 2; }\nint CLOSE()\n{\n}\n",
       "In line 5, column 1, \"int LOOP() { n = 2; }\" -> [the opening brace of a function starts its own line]", true},
      // Text after a function's own brace line would be passed over: refused
      // at that line, reading stopped; a comment there is no text.
      {"int n;\nint OPEN()\n{ n = 1;\n}\n" + std::string(kEnds),
       "In line 3, column 1, In function OPEN, \"{ n = 1;\" -> [the opening brace of a function stands alone on its "
       "line]",
       true},
      {"int n;\nint OPEN()\n{\n}\nint LOOP()\n{ n = 2; }\nint CLOSE()\n{\n}\n",
       "In line 6, column 1, In function LOOP, \"{ n = 2; }\" -> [the opening brace of a function stands alone on its "
       "line]",
       true},
      {"int n;\nint OPEN()\n{ // the body\n  n = ;\n}\n" + std::string(kEnds),
       "In line 4, column 3, In function OPEN, \"n=\" -> [syntax error: an operator without its operand...]", false},
      // A script saved with CR LF line ends counts its lines as written.
      {"int n;\r\nint OPEN()\r\n{\r\n  n = 0;\r\n\r\n  n = 1 +* 2;\r\n}\r\nint LOOP()\r\n{\r\n}\r\nint CLOSE()\r\n{\r\n}\r\n",
       "In line 6, column 7, In function OPEN, \"1+*2\" -> [syntax error: an operator without its operand...]", false},
      {"int n;\r\nint OPEN()\r\n{\r\n}\r\nint LOOP() {\r\n}\r\nint CLOSE()\r\n{\r\n}\r\n",
       "In line 5, column 1, \"int LOOP() {\" -> [the opening brace of a function starts its own line]", true},
      // A lone CR ends a line for the column as for the line; a missing
      // ';' is told where it belongs, past the statement's last character.
      {"int g;\nint OPEN()\n{\n  g = 1;\r  g = (2;\n}\n" + std::string(kEnds),
       "In line 5, column 7, In function OPEN, \"(2\" -> [syntax error: '(' without its ')'...]", false},
      {"int g;\rint OPEN()\r{\r  g = 1;\r\tg = 2 +* 3;\r}\r" + std::string(kEnds),
       "In line 5, column 6, In function OPEN, \"2+*3\" -> [syntax error: an operator without its operand...]", false},
      {"int g;\rint OPEN()\r{\r  g = 1;\r  g = nosuch;\r}\r" + std::string(kEnds),
       "In line 5, column 7, In function OPEN, \"nosuch\" -> [unknown operand or variable not defined...]", false},
      {"int g;\nint OPEN()\n{\n  g = 1;\r  strcpy(s, \"ab\")\n}\n" + std::string(kEnds),
       "In line 5, column 18, In function OPEN, \"strcpy(s, \"ab\")\" -> [missing semicolon...]", false},
  };
  for (const Case& c : cases) {
    const Compiled r = compile(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.read_stopped, c.read_stopped) << c.text;
    ASSERT_FALSE(r.diagnostics.empty()) << c.text;
    EXPECT_EQ(r.diagnostics[0], c.first) << all(r.diagnostics);
    if (c.read_stopped) {
      EXPECT_EQ(r.diagnostics.size(), 1u) << all(r.diagnostics);
    }
  }
}

// Signs and steps are no missing operands: these compile as before.
TEST(ReaderLines, SignsAndStepsAreNotMissingOperands) {
  const Compiled r = compile(
      "int n;\nint i;\nfloat x;\nint OPEN()\n{\n  n = 5 - -2;\n  x = 2.0 * -1.5;\n  n = -n;\n  i = 0;\n  i++;\n"
      "  for (i = 0; i < 3; i++)\n  {\n    n = n + (0 - i);\n  }\n}\n" +
      std::string(kEnds));
  EXPECT_TRUE(r.ok) << all(r.diagnostics);
}

// A run-time fault keeps the line of the statement it happened in.
TEST(ReaderLines, ARunTimeFaultKeepsItsLine) {
  ScriptProgram s;
  ASSERT_TRUE(ScriptCompile("int t[2];\nint n;\nint OPEN()\n{\n  n = 1;\n  if (n > 0)\n  {\n    t[n + 4] = 1;\n  }\n}\n" +
                                std::string(kEnds),
                            &s));
  ScriptStart(&s);
  ScriptRunOpen(&s);
  EXPECT_EQ(SCRIPT_RUNTIME_ERROR.load(), SCRIPT_FAULT_SEGFAULT);
  EXPECT_EQ(SCRIPT_RUNTIME_ERROR_AT_LINE.load(), 8);
  ScriptRelease(&s);
  ScriptFaultReset();
  EXPECT_EQ(SCRIPT_RUNTIME_ERROR_AT_LINE.load(), 0);
}
