// Random programs of the common subset of C and the script language, run
// through the system's C compiler (cc -O0 -fwrapv) and through the script's
// three back ends (bytecode, native code, trees), each under a statement
// budget and, where that run ended inside it, once more without one (the
// native loop routines run only then): the globals each of the six runs
// prints after OPEN must be the same text. The programs of one run share
// one C file and one cc call; each runs in a child process of its own, so
// a fault or a hang of one tells only about that one.
//
// A difference is reduced to a minimal program (statements and branches
// removed while the same runs differ in the same globals and faults) and
// the test fails with its script, its C text and the outputs. The classes
// of FORM_CLASSES named in KNOWN_DIFFERENT are run and their agreement
// reported, not failed; one of them that agrees everywhere is reported so
// that it gets enabled.
//
// QOR_CC_DIFF_PROGRAMS (programs a class, default 16) and QOR_CC_DIFF_SEED
// (the first seed, default 1) make longer runs; QOR_CC_DIFF_EXAMPLES=1
// also reduces and prints one program of each known-different class.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "script/compiler/fault.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_session.h"
#include "tests/script/runtime/c_subset.h"
#include "tests/support/support.h"
#ifdef QOR_HAVE_NATIVE
#include "script/native/region.h"
#endif

namespace cc_diff {
namespace {

// Int results computed in floats are cut as the script cuts them; a value
// that leaves the range where every way of computing it agrees marks the
// program as not compared.
const char* const C_PRELUDE =
    "#include <stdio.h>\n#include <string.h>\n#include <unistd.h>\n#include <sys/wait.h>\n"
    "static int range_hit;\n"
    "static float fl(int v) { return (float)v; }\n"
    "static int qi(float f) { if (!(f > -1048576.0f && f < 1048576.0f)) { range_hit = 1; return 0; } return (int)f; }\n"
    "static int qw(long long v) { if (v <= -1048576 || v >= 1048576) { range_hit = 1; return 0; } return (int)v; }\n";

const char* const BACKENDS[] = {"bytecode", "native", "trees"};
const int BACKEND_IDS[] = {SCRIPT_BACKEND_BYTECODE, SCRIPT_BACKEND_NATIVE, SCRIPT_BACKEND_TREES};

long env_number(const char* name, long fallback) {
  const char* v = getenv(name);
  return v && *v ? strtol(v, nullptr, 10) : fallback;
}

// ------------------------------------------------------------------ C side

std::string c_batch(const std::vector<Program>& programs) {
  std::string text = C_PRELUDE;
  std::string opens, prints;
  for (size_t i = 0; i < programs.size(); i++) {
    const std::string prefix = "p" + std::to_string(i) + "_";
    text += CText(programs[i], prefix);
    opens += prefix + "OPEN, ";
    prints += prefix + "print, ";
  }
  text += "static void (*const opens[])(void) = {" + opens + "};\n";
  text += "static void (*const prints[])(void) = {" + prints + "};\n";
  text += "int main(void)\n{\n"
          "  for (unsigned i = 0; i < sizeof opens / sizeof opens[0]; i++) {\n"
          "    printf(\"=== %u\\n\", i);\n    fflush(stdout);\n"
          "    pid_t pid = fork();\n"
          "    if (pid == 0) {\n      alarm(5);\n      opens[i]();\n      prints[i]();\n"
          "      if (range_hit) printf(\"range\\n\");\n      fflush(stdout);\n      _exit(0);\n    }\n"
          "    int status = 0;\n    waitpid(pid, &status, 0);\n"
          "    if (!WIFEXITED(status)) printf(\"stopped\\n\");\n  }\n  return 0;\n}\n";
  return text;
}

// What each program prints in C, in order; empty with `error` set when the
// batch does not compile.
std::vector<std::string> run_c(const std::vector<Program>& programs, std::string& error) {
  namespace fs = std::filesystem;
  std::string folder = (fs::temp_directory_path() / "qor-cc-diff-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    error = "no temporary folder";
    return {};
  }
  const std::string source = folder + "/programs.c", binary = folder + "/programs";
  std::ofstream(source) << c_batch(programs);
  int status = 0;
  const std::string compiled = qor_test::run_output("cc -O0 -fwrapv -w -o " + binary + " " + source + " 2>&1", &status);
  std::vector<std::string> out(programs.size());
  if (status != 0) {
    error = "cc: " + compiled;
  } else {
    const std::string all = qor_test::run_output(binary);
    size_t at = all.find("=== ");
    while (at != std::string::npos) {
      const size_t line_end = all.find('\n', at);
      const size_t next = all.find("=== ", line_end);
      const size_t index = std::stoul(all.substr(at + 4, line_end - at - 4));
      if (index < out.size()) out[index] = all.substr(line_end + 1, next == std::string::npos ? std::string::npos : next - line_end - 1);
      at = next;
    }
  }
  fs::remove_all(folder);
  return out;
}

// ------------------------------------------------------------- script side

// The statement budget that tells a loop that never ends; a program that
// reaches it runs once more with the larger one, so that a program of many
// nested loops and calls (which C runs to its end) is not taken for one.
constexpr int64_t BUDGET = 2000000, LARGER_BUDGET = 40000000;

// Each back end runs a program twice: under the budget, and, where that
// run ended inside BUDGET, again without one. Only a call without a budget
// starts the native loop routines (a budget needs every statement
// counted), so the second run is the one that sees them. Its time limit
// ends a run the first one shows should have ended: many times the first
// run's time and some seconds more, for a loaded machine.
constexpr int LEGS = 6;  // back end b under the budget at 2 b, without one at 2 b + 1
constexpr double UNBUDGETED_SECONDS = 10, UNBUDGETED_TIMES = 20;

std::string leg_name(int leg) { return std::string(BACKENDS[leg / 2]) + (leg % 2 ? " without a budget" : ""); }

bool not_run(const std::string& out) { return out.rfind("not run\n", 0) == 0; }

// The globals after OPEN (and a fault), or what kept the script from
// running, with "not run" first.
std::string after_open(const std::string& out) {
  const std::string open = "after OPEN\n";
  const size_t from = out.find(open), to = out.find("after 0 frames\n");
  if (from == std::string::npos || to == std::string::npos) return "not run\n" + out;
  return out.substr(from + open.size(), to - from - open.size());
}

// The two runs of one back end, into legs[0] (budget) and legs[1].
void run_script(const std::string& text, const std::vector<std::string>& globals, int backend, std::string* legs) {
  ScriptHostOptions options;
  options.frames = 0;
  options.globals = globals;
  options.budget = BUDGET;
  options.backend = backend;
  const auto started = std::chrono::steady_clock::now();
  std::string out = ScriptHostRun(text, options).output;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const bool ended_inside = out.find(SCRIPT_FAULT_BUDGET) == std::string::npos;
  if (!ended_inside) {
    options.budget = LARGER_BUDGET;
    out = ScriptHostRun(text, options).output;
  }
  legs[0] = after_open(out);
  legs[1] = legs[0];
  if (!ended_inside || not_run(legs[0])) return;
  options.budget = -1;
  options.time_limit = UNBUDGETED_SECONDS + UNBUDGETED_TIMES * seconds;
  legs[1] = after_open(ScriptHostRun(text, options).output);
}

std::vector<std::string> names_of(const Program& p) {
  std::vector<std::string> names;
  for (const Global& g : p.printed) names.push_back(g.name);
  return names;
}

enum class Verdict { SAME, DIFFERENT, REFUSED, NOT_COMPARED };

struct Outcome {
  Verdict verdict = Verdict::NOT_COMPARED;
  std::string c;
  std::string script[LEGS];
};

// A script that does not compile is refused whatever C printed; C's
// output is compared where every way of computing it agrees.
Outcome judge(const Program& p, const std::string& c_out) {
  Outcome o;
  o.c = c_out;
  const std::string text = ScriptText(p);
  bool refused = true, same = true;
  for (int b = 0; b < 3; b++) {
    run_script(text, names_of(p), BACKEND_IDS[b], &o.script[2 * b]);
    refused = refused && not_run(o.script[2 * b]);
    same = same && o.script[2 * b] == c_out && o.script[2 * b + 1] == c_out;
  }
  const bool compared = !c_out.empty() && c_out.find("range\n") == std::string::npos &&
                        c_out.find("stopped\n") == std::string::npos;
  o.verdict = refused ? Verdict::REFUSED : !compared ? Verdict::NOT_COMPARED : same ? Verdict::SAME : Verdict::DIFFERENT;
  return o;
}

// What a difference is made of: for each leg, the globals it prints
// otherwise than C and the fault it names (without its line), sorted.
// The reducer keeps a program only while this stays the same, so that it
// ends on the difference it started from and not on another one a removal
// made (an index fault, a loop that no longer ends).
std::vector<std::set<std::string>> difference_of(const Outcome& o) {
  auto lines = [](const std::string& text) {
    std::set<std::string> out;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      out.insert(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  };
  // A global's line stands for its name; a fault's for its message.
  auto key = [](const std::string& line) {
    if (line.rfind("fault: ", 0) == 0) return line.substr(0, line.rfind(" (in "));
    return line.substr(0, line.find(' '));
  };
  const std::set<std::string> c = lines(o.c);
  std::vector<std::set<std::string>> keys(LEGS);
  for (int leg = 0; leg < LEGS; leg++) {
    const std::set<std::string> s = lines(o.script[leg]);
    for (const std::string& line : s)
      if (!c.count(line)) keys[leg].insert(key(line));
    for (const std::string& line : c)
      if (!s.count(line)) keys[leg].insert(key(line));
  }
  return keys;
}

// ---------------------------------------------------------------- reducing

struct Example {
  Program program;
  Outcome outcome;
};

// Removes statements while the program still fails as `bad` says: each
// round tries every removal in one cc call and keeps the first that fails.
template <class Bad>
Example reduce(Program p, Outcome o, Bad bad) {
  for (bool smaller = true; smaller;) {
    smaller = false;
    const std::vector<Program> candidates = Removals(p);
    std::string error;
    const std::vector<std::string> c_out = run_c(candidates, error);
    for (size_t i = 0; i < candidates.size() && error.empty(); i++) {
      const Outcome got = judge(candidates[i], c_out[i]);
      if (!bad(got)) continue;
      p = candidates[i];
      o = got;
      smaller = true;
      break;
    }
  }
  const Program trimmed = Trimmed(p);
  std::string error;
  const std::vector<std::string> c_out = run_c({trimmed}, error);
  if (error.empty()) {
    const Outcome got = judge(trimmed, c_out[0]);
    if (bad(got)) return {trimmed, got};
  }
  return {p, o};
}

std::string show(const Example& e) {
  std::string s = "script:\n" + ScriptText(e.program) + "\nC:\n" + CText(e.program, "") + "\nC prints:\n" + e.outcome.c;
  for (int leg = 0; leg < LEGS; leg++)
    if (e.outcome.script[leg] != e.outcome.c) s += "\n" + leg_name(leg) + " prints:\n" + e.outcome.script[leg];
  return s;
}

// The back-end table and switch as the process had them, put back at the
// end: the native back end installed here and the switch the trees leave
// are this test's alone, not the next test's of the same process.
struct BackendsKept {
  ScriptBackend backend = script_backend;
  int use_bytecode = SCRIPT_PROG_USE_BYTECODE;
  ~BackendsKept() {
    script_backend = backend;
    SCRIPT_PROG_USE_BYTECODE = use_bytecode;
  }
};

struct Tally {
  int same = 0, different = 0, refused = 0, not_compared = 0;
  bool has_example = false;
  Example first;
};

// Whether an outcome fails its class: a difference from C, or a refusal
// where the class wants the script computed (and the other way round).
bool fails(const FormClass& form, Verdict v) {
  if (form.expect == Expect::REFUSED) return v == Verdict::SAME || v == Verdict::DIFFERENT;
  return v == Verdict::DIFFERENT || v == Verdict::REFUSED;
}

// Every class's programs, in class order, and each one's class.
std::vector<Program> programs_of_classes(long per_class, long first_seed, std::vector<size_t>& class_of) {
  std::vector<Program> programs;
  for (size_t c = 0; c < FORM_CLASSES.size(); c++)
    for (long k = 0; k < per_class; k++) {
      programs.push_back(Generate(FORM_CLASSES[c], static_cast<uint32_t>(first_seed + k + 1000003 * static_cast<long>(c))));
      class_of.push_back(c);
    }
  return programs;
}

// A class's line, and its first failing program reduced: a failure, or
// for a known-different class a report (with examples asked for).
void report(const FormClass& form, const Tally& t, bool examples) {
  const bool known = KnownDifferent(form.name);
  printf("%-38s %3d same, %3d different, %3d refused, %3d not compared%s\n", form.name, t.same, t.different, t.refused,
         t.not_compared, known ? " (known different)" : "");
  if (known && !t.has_example) printf("  %s agrees with C everywhere now: take it off KNOWN_DIFFERENT\n", form.name);
  if (!t.has_example || (known && !examples)) return;
  // Reduced while it fails the same way: a refusal stays a refusal. A
  // program that should have been refused is shown whole.
  const Verdict kind = t.first.outcome.verdict;
  const bool compiles = kind == Verdict::SAME || kind == Verdict::DIFFERENT;
  const auto difference = difference_of(t.first.outcome);
  const Example e = form.expect == Expect::REFUSED
                        ? t.first
                        : reduce(t.first.program, t.first.outcome, [&](const Outcome& o) {
                            return o.verdict == kind && (kind != Verdict::DIFFERENT || difference_of(o) == difference);
                          });
  const char* why = form.expect == Expect::REFUSED ? ": the script compiles, the form should be refused\n"
                    : compiles                     ? ": the script does not compute what C computes\n"
                                                   : ": the script does not compile\n";
  const std::string what = std::string(form.name) + why + show(e);
  if (known) printf("%s\n", what.c_str());
  else ADD_FAILURE() << what;
}

TEST(ScriptAgainstC, ProgramsOfEveryClassComputeWhatCComputes) {
  if (!qor_test::have_tool("cc")) QOR_SKIP_OR_FAIL("no C compiler (cc)");
  const BackendsKept kept;
#ifdef QOR_HAVE_NATIVE
  ScriptNativeInstall();
#endif
  std::vector<size_t> class_of;
  const std::vector<Program> programs =
      programs_of_classes(env_number("QOR_CC_DIFF_PROGRAMS", 16), env_number("QOR_CC_DIFF_SEED", 1), class_of);
  std::string error;
  const std::vector<std::string> c_out = run_c(programs, error);
  ASSERT_TRUE(error.empty()) << error;
  std::map<size_t, Tally> tally;
  for (size_t i = 0; i < programs.size(); i++) {
    const Outcome o = judge(programs[i], c_out[i]);
    Tally& t = tally[class_of[i]];
    t.same += o.verdict == Verdict::SAME;
    t.different += o.verdict == Verdict::DIFFERENT;
    t.refused += o.verdict == Verdict::REFUSED;
    t.not_compared += o.verdict == Verdict::NOT_COMPARED;
    if (fails(FORM_CLASSES[class_of[i]], o.verdict) && !t.has_example) {
      t.has_example = true;
      t.first = {programs[i], o};
    }
  }
  const bool examples = env_number("QOR_CC_DIFF_EXAMPLES", 0) != 0;
  for (const auto& [c, t] : tally) report(FORM_CLASSES[c], t, examples);
}

}  // namespace
}  // namespace cc_diff
