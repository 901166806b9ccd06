// The command-line host run on the script files of tests/script/host: each
// "NAME.qs" starts with a line "// qorscript ARGS" and its expected output,
// followed by "status N", is in "NAME.out".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "script/runtime/script_host.h"
#include "tests/support/support.h"

namespace {

const std::string CASES = std::string(QOR_SOURCE_DIR) + "/tests/script/host";
const std::string HOST = std::string(QOR_BINARY_DIR) + "/tools/qorscript";

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(CASES))
    if (e.path().extension() == ".qs") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class HostCase : public testing::TestWithParam<std::string> {};

const std::string CASE_TAG = "// qorscript";

// A case's own arguments: its first line after the tag.
std::string case_arguments(const std::string& text) {
  return text.substr(CASE_TAG.size(), text.find('\n') - CASE_TAG.size());
}

// The case run with its own arguments and the extra ones given; a loop
// that does not end is told by the timeout.
void expect_case_output(const std::string& name, const std::string& extra) {
  const std::string script = CASES + "/" + name + ".qs";
  std::string text = qor_test::read_text(script);
  ASSERT_EQ(text.compare(0, CASE_TAG.size(), CASE_TAG), 0) << script << " must start with " << CASE_TAG;
  std::string args = case_arguments(text);
  std::string got = qor_test::run_output("timeout 60 " + HOST + extra + args + " " + script + "; echo status $?");
  EXPECT_EQ(got, qor_test::read_text(CASES + "/" + name + ".out")) << extra;
}

TEST_P(HostCase, PrintsTheExpectedOutput) { expect_case_output(GetParam(), ""); }

// Native code prints what the bytecode prints, faults included.
TEST_P(HostCase, PrintsTheSameWithNativeCode) { expect_case_output(GetParam(), " --native"); }

// With nothing compiled every case prints what the bytecode prints.
class HostTreesCase : public testing::TestWithParam<std::string> {};
TEST_P(HostTreesCase, PrintsTheSameOnTheTrees) { expect_case_output(GetParam(), " --trees"); }
INSTANTIATE_TEST_SUITE_P(Scripts, HostTreesCase, testing::ValuesIn(case_names()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

// The loop forms with a statement budget, which runs counted loops through
// the executor's body loops in place of the back ends' loop routines.
TEST(Host, LoopFormsMeanTheSameUnderABudget) {
  for (const char* name : {"loops_as_c", "loop_heads_as_c"})
    for (const std::string path : {" --trees", "", " --native"}) expect_case_output(name, path + " --budget 1000000");
}

// The globals printed after OPEN and after the frames are those the
// parallel runs left at their end, on every run, never a count caught
// midway.
TEST(Host, GlobalsArePrintedAfterTheParallelRunsEnd) {
  for (int run = 0; run < 20; run++)
    for (const std::string path : {" --trees", "", " --native"}) expect_case_output("parallel_globals", path);
}

INSTANTIATE_TEST_SUITE_P(Scripts, HostCase, testing::ValuesIn(case_names()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

// Int calls keep all 32 bits where an int is wanted: as the value of a
// switch and in %d arguments of int expressions, wrapping as 32-bit ints.
// python3 computes the expected texts.
TEST(Host, IntCallsKeepAllBitsAgainstPython) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 is missing");
  const long long values[] = {16777217, 50331653, 2147483647, -2147483647, -16777219, 1073741827};
  std::string script, open, globals, py = "w = lambda v: (v + 2**31) % 2**32 - 2**31\n";
  for (size_t i = 0; i < std::size(values); i++) {
    const std::string k = std::to_string(i), v = std::to_string(values[i]);
    script += "char s" + k + "[32];\nchar t" + k + "[32];\nint m" + k + ";\nint r" + k + "()\n{\nreturn " + v + ";\n}\n";
    open += "sprintf(s" + k + ", \"%d\", r" + k + "() + 1);\nsprintf(t" + k + ", \"%d\", r" + k + "() * 3);\n";
    open += "switch (r" + k + "())\n{\ncase " + std::to_string(values[i] - 1) + ":\nm" + k + " = 2;\nbreak;\ncase " + v +
            ":\nm" + k + " = 1;\nbreak;\n}\n";
    globals += std::string(i ? "," : "") + "s" + k + ",t" + k + ",m" + k;
    py += "print('s" + k + " text %d' % w(" + v + " + 1))\nprint('t" + k + " text %d' % w(" + v + " * 3))\nprint('m" + k +
          " int 1')\n";
  }
  script += "int OPEN()\n{\n" + open + "}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
  const std::string dir = ::testing::TempDir();
  const std::string qs = dir + "int_calls_" + std::to_string(getpid()) + ".qs";
  const std::string pyfile = dir + "int_calls_" + std::to_string(getpid()) + ".py";
  std::ofstream(qs) << script;
  std::ofstream(pyfile) << py;
  const std::string expected = qor_test::run_output("python3 " + pyfile);
  const std::string got = qor_test::run_output(HOST + " --frames 0 --globals " + globals + " " + qs);
  const std::string head = "after OPEN\n";
  ASSERT_EQ(got.compare(0, head.size(), head), 0) << got;
  EXPECT_EQ(got.substr(head.size(), expected.size()), expected) << got;
  std::filesystem::remove(qs);
  std::filesystem::remove(pyfile);
}

// A host case written in the common subset of C, as a C program: the
// script's text, then a main that runs OPEN and prints the chosen globals
// as qorscript prints them (int and float globals and arrays of them, and
// texts, with or without an initialiser).
std::string c_twin(const std::string& script) {
  const std::string tag = "--globals ";
  const size_t from = script.find(tag) + tag.size();
  std::stringstream names(script.substr(from, script.find_first_of(" \n", from) - from));
  const std::regex declaration(R"(^(int|float|char) (\w+)(\[(\d+)\])?( = .*)?;$)");
  std::string main = "int main(void)\n{\n  OPEN();\n";
  for (std::string name; std::getline(names, name, ',');) {
    std::smatch m;
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line) && !(std::regex_match(line, m, declaration) && m[2] == name)) {
    }
    const std::string type = m[1], size = m[4];
    if (type == "char") {
      main += "  printf(\"" + name + " text %s\\n\", " + name + ");\n";
      continue;
    }
    const std::string format = type == "int" ? "%d" : "%.9g", cast = type == "int" ? "" : "(double)";
    if (size.empty()) {
      main += "  printf(\"" + name + " " + type + " " + format + "\\n\", " + cast + name + ");\n";
    } else {
      main += "  printf(\"" + name + " " + type + "[" + size + "]\");\n  for (int i = 0; i < " + size +
              "; i++) printf(\" " + format + "\", " + cast + name + "[i]);\n  printf(\"\\n\");\n";
    }
  }
  return "#include <stdio.h>\n#include <string.h>\n" + script + main + "  return 0;\n}\n";
}

// The host cases in C's common subset print after OPEN what the same text
// compiled by cc (-O0 -fwrapv, the files it includes beside it) prints, on
// the trees, the bytecode and native code.
TEST(Host, CasesInCommonWithCAgreeWithCc) {
  if (!qor_test::have_tool("cc")) QOR_SKIP_OR_FAIL("cc is missing");
  const std::string dir = ::testing::TempDir(), pid = std::to_string(getpid());
  for (const std::string name : {"apostrophe_literals", "c_values", "loops_as_c", "switch_as_c", "directives_in_body",
                                  "unspaced_heads", "quoted_texts", "loop_heads_as_c", "signed_defines",
                                  "text_escapes", "character_literals", "sprintf_as_c", "conditional_comments",
                                  "sizeof_elements", "character_initialisers"}) {
    const std::string script = qor_test::read_text(CASES + "/" + name + ".qs");
    const std::string c = dir + name + "_" + pid + ".c", program = dir + name + "_" + pid;
    std::ofstream(c) << c_twin(script);
    int status = 0;
    const std::string built =
        qor_test::run_output("cc -O0 -fwrapv -w -I " + CASES + " -o " + program + " " + c + " 2>&1", &status);
    ASSERT_EQ(status, 0) << built;
    const std::string expected = "after OPEN\n" + qor_test::run_output(program);
    for (const char* path : {" --trees", "", " --native"}) {
      const std::string got =
          qor_test::run_output(HOST + path + case_arguments(script) + " " + CASES + "/" + name + ".qs");
      EXPECT_EQ(got.substr(0, expected.size()), expected) << name << path;
    }
    std::filesystem::remove(c);
    std::filesystem::remove(program);
  }
}

// The rules every path shares (an int quotient by zero, the sum or product
// of two ints past 2^24, abs of -0.0 and of NaN, a float added to a text
// byte, the constant text evaluators' own quotient by zero) give on the
// trees, the bytecode and native code what numpy's int32 and float32
// arithmetic gives in rules_reference.py.
TEST(Host, RulesAgreeOnEveryPathWithNumpy) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const std::string dir = std::string(QOR_SOURCE_DIR) + "/tests/script/runtime/";
  const std::string expected = qor_test::run_output("/usr/bin/python3 " + dir + "rules_reference.py");
  ASSERT_FALSE(expected.empty());
  std::string globals;
  for (size_t at = 0; at < expected.size();) {
    const size_t end = expected.find('\n', at);
    globals += (globals.empty() ? "" : ",") + expected.substr(at, expected.find(' ', at) - at);
    at = end == std::string::npos ? expected.size() : end + 1;
  }
  const std::string head = "after OPEN\n";
  for (const char* path : {" --trees", "", " --native"}) {
    const std::string got =
        qor_test::run_output(HOST + path + " --frames 0 --globals " + globals + ",na,nb " + dir + "rules_table.qs");
    ASSERT_EQ(got.compare(0, head.size(), head), 0) << got;
    EXPECT_EQ(got.substr(head.size(), expected.size()), expected) << "path" << path;
    // abs keeps a NaN as it is, its sign too: nb prints as na does.
    const size_t na = got.find("na float "), nb = got.find("nb float ");
    ASSERT_NE(na, std::string::npos) << got;
    ASSERT_NE(nb, std::string::npos) << got;
    const std::string a = got.substr(na + 9, got.find('\n', na) - na - 9);
    const std::string b = got.substr(nb + 9, got.find('\n', nb) - nb - 9);
    EXPECT_NE(a.find("nan"), std::string::npos) << got;
    EXPECT_EQ(a, b) << "path" << path;
  }
}

// --root makes a folder the scene folder: the file built-ins write and read
// below it, and still refuse a name that leaves it. Without it they refuse
// every name.
TEST(Host, RootConfinesTheFileBuiltins) {
  const std::filesystem::path base = std::filesystem::path(::testing::TempDir()) / ("qs_root_" + std::to_string(getpid()));
  const std::filesystem::path root = base / "scene";
  std::filesystem::create_directories(root);
  std::ofstream(base / "escape.txt") << "outside";
  const std::string script = (base / "files.qs").string();
  std::ofstream(script) << "int w;\nint r;\nint x;\nchar got[32];\nchar line[32];\nint OPEN()\n{\n"
                           "w = fileOpen(\"notes.txt\", WRITE);\nsprintf(line, \"seven\");\nfilePutS(w, \"line\");\n"
                           "fileClose(w);\nr = fileOpen(\"notes.txt\", READ);\nfileGetS(r, \"got\");\nfileClose(r);\n"
                           "x = fileExists(\"../escape.txt\");\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
  const std::string run = HOST + " --frames 0 --globals w,r,x,got ";
  EXPECT_EQ(qor_test::run_output(run + "--root " + root.string() + " " + script),
            "after OPEN\nw int 0\nr int 0\nx int -1\ngot text seven\nafter 0 frames\nw int 0\nr int 0\nx int -1\n"
            "got text seven\n");
  EXPECT_EQ(qor_test::read_text((root / "notes.txt").string()), "seven\r\n");
  std::filesystem::remove(root / "notes.txt");
  const std::string without = qor_test::run_output(run + script);
  EXPECT_NE(without.find("w int -1\nr int -1\n"), std::string::npos) << without;
  EXPECT_FALSE(std::filesystem::exists(root / "notes.txt"));
  EXPECT_EQ(qor_test::run_status(HOST + " --root " + (base / "missing").string() + " " + script + " 2>/dev/null"), 2);
  std::filesystem::remove_all(base);
}

// Each fault of the command line or the input is named on stderr, before
// the usage for the command line, with the exit status of its kind.
TEST(Host, EachFaultIsNamedWithTheStatusOfItsKind) {
  const std::string dir = ::testing::TempDir() + "qs_faults_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string good = dir + "/good.qs", bad = dir + "/bad.qs", faults = dir + "/faults.qs";
  std::ofstream(good) << "int OPEN()\n{\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
  std::ofstream(bad) << "int OPEN()\n{\n  n = ;\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
  std::ofstream(faults) << "int t[2];\nint OPEN()\n{\n  t[5] = 1;\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
  const std::string usage = "\nusage: qorscript";
  const struct {
    std::string args, says;
    int status;
  } cases[] = {
      {good, "", 0},
      {dir + "/nothere.txt", "qorscript: cannot read " + dir + "/nothere.txt: No such file or directory\n", 1},
      {dir, "qorscript: cannot read " + dir + ": Is a directory\n", 1},
      {bad, "not run: the script does not compile", 1},
      {faults, "fault: ", 1},
      {"--bogus " + good, "qorscript: unknown option --bogus" + usage, 2},
      {good + " " + bad, "qorscript: one script at most: " + bad + usage, 2},
      {good + " --globals", "qorscript: --globals needs a value" + usage, 2},
      {good + " --frames", "qorscript: --frames needs a value" + usage, 2},
      {"--time-limit 0 " + good, "qorscript: --time-limit needs a number of seconds above 0 and at most 86400" + usage, 2},
      {"--time-limit 1e9 " + good, "qorscript: --time-limit needs a number of seconds above 0 and at most 86400" + usage,
       2},
      {"--builtins a b", "qorscript: --builtins takes one PATTERN at most: b" + usage, 2},
      {"--net-address nowhere " + good, "qorscript: --net-address needs a dotted IPv4 address: nowhere" + usage, 2},
      {"", "qorscript: no script given" + usage, 2},
  };
  for (const auto& c : cases) {
    const std::string said = qor_test::run_output(HOST + " " + c.args + " 2>&1; echo status $?");
    const std::string status = "status " + std::to_string(c.status) + "\n";
    EXPECT_EQ(said.substr(said.size() < status.size() ? 0 : said.size() - status.size()), status)
        << c.args << "\n" << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.args << "\n" << said;
  }
  // --help explains every option on stdout, the ranges and statuses too, and is no error.
  const std::string help = qor_test::run_output(HOST + " --help 2>&1; echo status $?");
  for (const char* part : {"usage: qorscript", "--frames N", "--globals a,b,c", "--root DIR", "--help",
                           "(S above 0 and at most 86400", "Exit status: 0 when the script compiled",
                           "1 when the file cannot be read", "2 for a bad command line", "status 0\n"})
    EXPECT_NE(help.find(part), std::string::npos) << part << "\n" << help;
  std::filesystem::remove_all(dir);
}

// The whole-number options: plain digits within the range --help states,
// else the option's message, the usage and exit 2 (a run that took
// 99999999999999999999 frames would not end: the timeout tells it).
TEST(Host, NumbersOnTheCommandLineAreDigitsWithinTheirRange) {
  const std::string script = (std::filesystem::temp_directory_path() /
                              ("qorscript_numbers_" + std::to_string(getpid()) + ".qs")).string();
  std::ofstream(script) << "int OPEN()\n{\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
  const std::string frames_why = "qorscript: --frames needs a whole number from 0 to 1000000000\nusage: qorscript";
  const std::string budget_why =
      "qorscript: --budget needs a whole number from 0 to 1000000000000000\nusage: qorscript";
  const std::string silence_why = "qorscript: --net-silence needs a whole number from 200 to 600000\nusage: qorscript";
  const struct {
    std::string args, says, status;
  } cases[] = {
      {"--frames 3", "after 3 frames", "status 0"},
      {"--frames 0 --budget 1000000000000000", "after 0 frames", "status 0"},
      {"--frames 99999999999999999999", frames_why, "status 2"},
      {"--frames 4294967296", frames_why, "status 2"},
      {"--frames 1000000001", frames_why, "status 2"},
      {"--frames ''", frames_why, "status 2"},
      {"--frames ' 5'", frames_why, "status 2"},
      {"--frames +5", frames_why, "status 2"},
      {"--frames -0", frames_why, "status 2"},
      {"--budget ''", budget_why, "status 2"},
      {"--budget 1000000000000001", budget_why, "status 2"},
      {"--budget 99999999999999999999", budget_why, "status 2"},
      {"--net-silence ' 300'", silence_why, "status 2"},
      {"--net-silence 199", silence_why, "status 2"},
  };
  for (const auto& c : cases) {
    const std::string got =
        qor_test::run_output("timeout 20 " + HOST + " " + c.args + " " + script + " 2>&1; echo status $?");
    EXPECT_NE(got.find(c.says), std::string::npos) << c.args << "\n" << got;
    EXPECT_NE(got.find(c.status + "\n"), std::string::npos) << c.args << "\n" << got;
  }
  std::filesystem::remove(script);
}

// A program's diagnostics are the same whatever was compiled before it in
// the process: an error ahead of every function names no function, even
// after a program whose reading ended in its main code.
TEST(Host, DiagnosticsDoNotDependOnTheProgramReadBefore) {
  ScriptHostOptions options;
  options.frames = 0;
  options.include_folder = "/nonexistent-include-folder";
  const std::string bad = "  for (i=0; 0;\nint LOOP()\n{\n}\n";
  for (int backend : {1, 0}) {
    options.backend = backend;
    const std::string first = ScriptHostRun(bad, options).output;
    EXPECT_EQ(first.find("In function"), std::string::npos) << first;
    ScriptHostRun("int f()\n{\nreturn 1;\n}\nint OPEN()\n{\n}\n", options);
    EXPECT_EQ(ScriptHostRun(bad, options).output, first) << "backend " << backend;
  }
}

// A '+' or '-' right after another operator is the sign of the operand
// after it (5 * -2 is -10, 5 - -2 is 7, the latter no decrement of the
// target), while '/' and '*' keep taking the whole rest (12 / 2 * -3 is
// 12 / (2 * -3)). Each case is checked on the trees, the bytecode and
// native code, in a condition, in a formatted text (the direct text walk)
// in evalIntString (the constant walk) and on vectors; python3 computes
// the values.
TEST(Host, SignsAfterAnOperatorOnEveryPath) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 is missing");
  struct Case {
    const char* script;
    const char* python;  // where the language's grouping is not C's
  } cases[] = {
      {"5 * -2", nullptr},         {"a * -b", nullptr},         {"-a * b", nullptr},
      {"a - -b", nullptr},         {"5 - -2", nullptr},         {"a + -b", nullptr},
      {"a * -b + 1", nullptr},     {"1 - a * -b", nullptr},     {"a - -b - 1", nullptr},
      {"a - b * -2 + 3", nullptr}, {"-a - -b", nullptr},        {"a * -(b + 1)", nullptr},
      {"a * +b", nullptr},         {"a * - -b", nullptr},       {"2 * -3 * -a", nullptr},
      {"a - b + 1 - 2", nullptr},  {"a / -b", "int(a / -b)"},   {"12 / 2 * -3", "int(12 / (2 * -3))"},
  };
  std::string decl = "int a;\nint b;\nint ok;\nfloat x;\nfloat f0;\nfloat f1;\nvector w;\nvector v;\n";
  std::string open = "a = 5;\nb = 2;\nx = 2;\nok = 0;\nw.x = 1;\nw.y = 2;\nw.z = 3;\nv = w * -2 - -w;\n";
  std::string globals = "ok,f0,f1,v", py = "a, b = 5, 2\n";
  int n = 0;
  for (const Case& c : cases) {
    const std::string k = std::to_string(n++), e = c.script;
    std::string literal = e;  // the same case with the values written in
    for (char& ch : literal) ch = ch == 'a' ? '5' : ch == 'b' ? '2' : ch;
    decl += "int r" + k + ";\nint e" + k + ";\nchar s" + k + "[16];\n";
    open += "r" + k + " = " + e + ";\nsprintf(s" + k + ", \"%d\", " + e + ");\ne" + k + " = evalIntString(\"" + literal +
            "\");\nif (" + e + " == r" + k + ")\n{\nok = ok + 1;\n}\n";
    globals += ",r" + k + ",s" + k + ",e" + k;
    const std::string v = c.python ? c.python : e;
    py += "v = " + v + "\nprint('r" + k + " int %d' % v)\nprint('s" + k + " text %d' % v)\nprint('e" + k + " int %d' % v)\n";
  }
  open += "f0 = x * -2.5;\nf1 = x - -0.5 * x;\n";
  const std::string script = decl + "int OPEN()\n{\n" + open + "}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
  const std::string expected = "ok int " + std::to_string(n) + "\nf0 float -5\nf1 float 3\nv struct vector -1 -2 -3\n";
  const std::string dir = ::testing::TempDir();
  const std::string qs = dir + "signs_" + std::to_string(getpid()) + ".qs";
  const std::string pyfile = dir + "signs_" + std::to_string(getpid()) + ".py";
  std::ofstream(qs) << script;
  std::ofstream(pyfile) << py;
  const std::string values = qor_test::run_output("python3 " + pyfile);
  ASSERT_FALSE(values.empty());
  const std::string head = "after OPEN\n";
  for (const char* path : {" --trees", "", " --native"}) {
    const std::string got = qor_test::run_output(HOST + path + " --frames 0 --globals " + globals + " " + qs);
    ASSERT_EQ(got.compare(0, head.size(), head), 0) << got;
    EXPECT_EQ(got.substr(head.size(), expected.size() + values.size()), expected + values) << "path" << path;
  }
  std::filesystem::remove(qs);
  std::filesystem::remove(pyfile);
}

// A for loop steps by what its step clause says (any constant, a variable,
// an assignment of the variable, no step at all) and tests what its test
// says every round, on the trees, the bytecode and native code, with the
// back ends' loop routines and (under a budget) without: its rounds and
// the value its variable ends at are C's, which cc compiles from the same
// loops.
TEST(Host, ForStepsMakeCsRounds) {
  if (!qor_test::have_tool("cc")) QOR_SKIP_OR_FAIL("cc is missing");
  struct Case {
    const char* head;
    const char* body;  // besides counting the round
    const char* var;
  } cases[] = {
      {"i = 0; i < 100; i += 12", "", "i"},      {"i = 0; i < 100; i = i + 12", "", "i"},
      {"i = 0; i < 100; i += k", "", "i"},       {"i = 0; i < 100; i = i + k", "", "i"},
      {"i = 0; i < n; i += 12", "", "i"},        {"i = 0; i < 100; i = 12 + i", "", "i"},
      {"i = 0; i < 100; i += k * 2", "", "i"},   {"i = 0; i < 100; i += -2 + 14", "", "i"},
      {"i = -5; i < 5; i += 3", "", "i"},        {"i = 0; i < 1000000; i += 250000", "", "i"},
      {"i = 1; i < 1000; i *= 3", "", "i"},      {"i = 0; i < 10;", "i += 3;", "i"},
      {"i = 100; i > 0; i -= 3", "", "i"},       {"i = 100; i > 0; i = i - 3", "", "i"},
      {"i = 100; i > 0; i -= k", "", "i"},       {"i = 0; i <= 100; i += 12", "", "i"},
      {"i = 0; i <= n; i += 12", "", "i"},       {"i = 0; i <= n; i += k", "", "i"},
      {"i = 0; i < 10; i++", "", "i"},           {"i = 0; i < 10; ++i", "", "i"},
      {"i = 10; i > 0; i--", "", "i"},           {"i = 0; i < 10; i += 2", "", "i"},
      {"i = 9; i >= 0; i -= 3", "", "i"},        {"x = 0; x < 1; x += 0.25", "", "x"},
      {"x = 0; x < 2; x = x + 0.5", "", "x"},    {"x = 10; x > 0; x -= 2.5", "", "x"},
      {"i = 20; 3 < i; i -= 3", "", "i"},        {"i = 0; 1 < 1; i++", "", "i"},
      {"i = 0; k < 3; i++", "", "i"},            {"i = 0; i < n + 1; i++", "", "i"},
      {"x = 0.5; x < 3.0; x += 1.0", "", "x"},   {"x = 0.5; x < 100; x *= 2", "", "x"},
      {"i = 0; i < 10; i++", "if (i > 3) break;", "i"}, {"i = 0; ; i++", "if (i > 5) break;", "i"},
      {"i = 0; i < n; i++", "n = 50;", "i"},     {"i = k; i < n; i++", "n = 60;", "i"},
  };
  std::string decl = "int i;\nint k;\nint n;\nfloat x;\n", open = "k = 12;\nn = 100;\n", globals;
  std::string c = "#include <stdio.h>\nint main(void) {\n  int i, k = 12, n = 100; float x;\n";
  int m = 0;
  for (const Case& t : cases) {
    const std::string id = std::to_string(m++), r = "r" + id, v = "v" + id;
    const bool is_float = std::string(t.var) == "x";
    const std::string type = is_float ? "float" : "int";
    decl += "int " + r + ";\n" + type + " " + v + ";\n";
    const std::string loop =
        "for (" + std::string(t.head) + ") { " + r + "++; " + t.body + " }\n" + v + " = " + t.var + ";\n";
    open += loop;
    c += "  { int " + r + " = 0; " + type + " " + v + ";\n  " + loop + "  printf(\"" + r + " int %d\\n" +
         v + (is_float ? " float %.9g\\n\", " + r + ", (double)" + v : " int %d\\n\", " + r + ", " + v) + "); }\n";
    globals += (globals.empty() ? "" : ",") + r + "," + v;
  }
  c += "  return 0;\n}\n";
  const std::string dir = ::testing::TempDir(), stem = dir + "for_steps_" + std::to_string(getpid());
  std::ofstream(stem + ".qs") << decl << "int OPEN()\n{\n" << open << "}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
  std::ofstream(stem + ".c") << c;
  ASSERT_TRUE(qor_test::run("cc -o " + stem + " " + stem + ".c")) << c;
  const std::string expected = "after OPEN\n" + qor_test::run_output(stem);
  for (const char* budget : {"", " --budget 1000000"})
    for (const char* path : {" --trees", "", " --native"}) {
      const std::string got = qor_test::run_output("timeout 20 " + HOST + path + budget + " --frames 0 --globals " +
                                                   globals + " " + stem + ".qs");
      EXPECT_EQ(got.substr(0, expected.size()), expected) << "path" << path << budget;
    }
  for (const char* ext : {".qs", ".c", ""}) std::filesystem::remove(stem + ext);
}

}  // namespace

// A text built-in that writes into a text variable without a buffer (never
// given one, or freed) faults with its function and line on every path,
// where the write used to vanish (malloc(s, 16), which only replaces a
// block, too); once s = malloc(16) has given it one it is written.
TEST(Host, TextWritersFaultOnATextWithoutABuffer) {
  const char* const writers[] = {
      "strcpy(s, \"abc\");",          "strncpy(s, \"ab\", 2, \"cd\", 2);", "strconcat(s, \"abc\", 2);",
      "sprintf(s, \"%d\", n);",       "strcpyofs(s, \"abc\", 1);",         "memset(s, 65, 2);",
      "memcpy(s, \"abc\", 3);",       "strcrochets(s, \"[ab]\");",         "sscanf(src, \"%s\", s);",
  };
  const std::string qs = ::testing::TempDir() + "no_buffer_" + std::to_string(getpid()) + ".qs";
  const struct {
    const char* give;  // the body of a function OPEN calls first
    const char* says;
  } cases[] = {
      {"", "fault: A text without a buffer is written: give it one first (s = malloc(16);). (in OPEN, line 12)\n"},
      {"  s = malloc(16);\n", "n int 2\ns text "},
      {"  malloc(s, 16);\n", "fault: A text without a buffer is written: give it one first (s = malloc(16);). "
                             "(in give, line 6)\n"},
      {"  s = malloc(16);\n  free(s);\n", "fault: A text without a buffer is written: give it one first "
                                         "(s = malloc(16);). (in OPEN, line 14)\n"},
  };
  for (const char* call : writers) {
    for (const auto& c : cases) {
      std::ofstream(qs) << "string s;\nchar src[8];\nint n;\nint give()\n{\n" << c.give
                        << "}\nint OPEN()\n{\n  give();\n  strcpy(src, \"xy\");\n  n = 1;\n  " << call
                        << "\n  n = 2;\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
      for (const char* path : {" --trees", "", " --native"}) {
        const std::string got = qor_test::run_output(HOST + path + " --frames 0 --globals n,s " + qs + " 2>&1");
        EXPECT_NE(got.find(c.says), std::string::npos) << call << path << "\n" << got;
      }
    }
  }
  std::filesystem::remove(qs);
}
