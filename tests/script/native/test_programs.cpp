// Whole programs compiled at back-end switch 0 (native value code) and at
// switch 1 (bytecode) and run: every global ends the same, faults alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "script/native/region.h"
#include "tests/script/prepare_fixture.h"

namespace {

const char* GLOBALS = "int gi;\nint gj;\nint gk;\nfloat ga;\nfloat gb;\nfloat gc;\nint t[8];\nfloat u[8];\n";

// A built-in with a visible effect, for call statements: it folds every
// argument pair it is given into noted.
uint32_t noted[3];
int32_t note(Variable* v, ...) {
  noted[0]++;
  noted[1] = noted[1] * 31 + static_cast<uint32_t>(v[0].value_int);
  noted[2] = noted[2] * 31 + std::bit_cast<uint32_t>(v[1].value_float);
  return v[0].value_int;
}
// Built-ins with a variable argument list: vfold folds every record it is
// given (its type; a float's value and int; a text's bytes, which it then
// changes unless a literal; a structure's words) into vfolded; vsum adds
// the floats.
uint32_t vfolded[2];
int32_t vfold(Variable* v, ...) {
  uint32_t h = vfolded[1];
  vfolded[0]++;
  for (int k = 0; k < SCRIPT_MAX_PARAMS; k++) {
    Variable& p = v[k];
    h = h * 31 + static_cast<uint32_t>(p.type);
    if (p.type == VAR_FLOAT) {
      h = h * 31 + std::bit_cast<uint32_t>(p.value_float) + static_cast<uint32_t>(p.value_int) * 7;
    } else if (p.type == VAR_TEXT && p.text) {
      for (int i = 0; i < p.length && p.text[i]; i++) h = h * 31 + static_cast<uint8_t>(p.text[i]);
      if (p.shared_text != SCRIPT_TEXT_LITERAL && p.length > 1) p.text[0]++;
    } else if (p.type == VAR_STRUCT && p.data_int) {
      for (int i = 0; i * 4 < p.length && i < 16; i++) h = h * 31 + static_cast<uint32_t>(p.data_int[i]);
    }
  }
  vfolded[1] = h;
  return static_cast<int32_t>(h % 1000);
}
float vsum(Variable* v, ...) {
  float sum = 0;
  for (int k = 0; k < SCRIPT_MAX_PARAMS; k++)
    if (v[k].type == VAR_FLOAT) sum += v[k].value_float;
  return sum;
}

TranslationVars ROWS[] = {
    {TR_INT, "PI", &prep_test::PI_VALUE, nullptr, nullptr, nullptr, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_BUILTIN, "int addTwo(int a,int b)", nullptr, nullptr, prep_test::add_two, nullptr, nullptr},
    {TR_BUILTIN, "float getZoomCamera()", nullptr, nullptr, nullptr, prep_test::zoom, nullptr},
    {TR_BUILTIN, "int note(int a,float b)", nullptr, nullptr, note, nullptr, nullptr},
    {TR_BUILTIN, "int vfold(...)", nullptr, nullptr, vfold, nullptr, nullptr},
    {TR_BUILTIN, "float vsum(...)", nullptr, nullptr, nullptr, vsum, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
const char* NAMES[] = {"gi", "gj", "gk", "ga", "gb", "gc", "t", "u", "ps", "s", "one", "w", "vp", "vv", "vg"};

struct Outcome {
  std::vector<uint32_t> words;
  const char* fault = nullptr;
  int fault_line = 0;
  int native_statements = 0;
  int native_conditions = 0;
  int native_loops = 0;
  int native_returns = 0;  // of the functions other than OPEN
  int native_int_returns = 0;  // the same, at the int entry point
  int native_calls = 0;  // script call statements with a routine, in the functions other than OPEN
  int whole_functions = 0;  // of the recursive callees, those run as whole machine code at both entry points
  int native_vectors = 0;  // vector assignments of OPEN with a routine
};

// The ways a program runs: bytecode (switch 1), native value code (switch
// 0), switch 0 without native code (every assignment on its interpreted
// callback), and switch 0 with a native back end that declines every
// statement (each then takes the bytecode).
enum Mode { BYTECODE, NATIVE, INTERPRETED, DECLINED };

bool decline(Fonction*, int, OperationScaned*) { return false; }

// budget: statements per call (-1: none); stop_after_ms: the interrupt
// request set from another thread that long after the start.
Outcome run(const std::string& text, Mode mode, int64_t budget = -1, int stop_after_ms = -1) {
  ScriptNativeInstall();
  if (mode == INTERPRETED) script_backend.native_assign = nullptr, script_backend.native_condition = nullptr;
  if (mode == DECLINED) script_backend.native_assign = decline, script_backend.native_condition = decline;
  prep_test::Prepared p(std::string(GLOBALS) + text + prep_test::MAINS, ROWS, mode == BYTECODE);
  ScriptNativeInstall();
  Outcome o;
  Fonction* open = p.fn("OPEN");
  if (!open) return o;
  // A group's code is held by its first statement; a condition's in its
  // store code.
  for (int j = 0; j < open->nstatements; j++) {
    const OperationScaned& s = open->statements[j];
    o.native_statements += s.code != nullptr || s.code_store != nullptr || s.kind == ST_GROUP_MEMBER;
  }
  for (int j = 0; j < open->nstatements; j++) {
    const OperationScaned& s = open->statements[j];
    o.native_conditions += s.code_store != nullptr && s.kind == ST_IF_COMPILED;
    o.native_vectors += s.code != nullptr && s.struct_assign;
    o.native_loops += s.code != nullptr && (s.kind == ST_FOR_INT || s.kind == ST_FOR_CONST || s.kind == ST_FOR ||
                                            s.kind == ST_WHILE || s.kind == ST_WHILE_INT || s.kind == ST_WHILE_FLOAT);
  }
  for (const char* name : {"fib", "fib2", "mix", "both", "half", "twice", "r1", "r2"})
    if (Fonction* callee = p.fn(name))
      for (int j = 0; j < callee->nstatements; j++) {
        const OperationScaned& s = callee->statements[j];
        // A return runs natively in its routine, or in the function's
        // whole machine code.
        o.native_returns += s.kind == ST_RETURN && (s.code != nullptr || NativeWholeCode(callee, true));
        o.native_int_returns += s.kind == ST_RETURN && (s.code_store != nullptr || NativeWholeCode(callee, false));
      }
  for (const char* name : {"fib", "fib2", "down", "deep", "big", "walk", "climb"})
    if (Fonction* callee = p.fn(name)) o.whole_functions += NativeWholeCode(callee, true) && NativeWholeCode(callee, false);
  for (const char* name : {"walk", "climb", "spill", "sink", "sinkf", "nest", "grow"})
    if (Fonction* callee = p.fn(name))
      for (int j = 0; j < callee->nstatements; j++) {
        const OperationScaned& s = callee->statements[j];
        o.native_calls += s.kind == ST_GROUP && s.code != nullptr && !s.tree3 && s.tree1 && s.tree1->kind != NK_BUILTIN_CALL;
      }
  ScriptFaultReset();
  noted[0] = noted[1] = noted[2] = 0;
  vfolded[0] = vfolded[1] = 0;
  p.program->statement_budget = budget;
  // The stopper interrupts OPEN after stop_after_ms, unless OPEN ends first.
  std::thread stopper;
  std::mutex m_ended;
  std::condition_variable ended_cv;
  bool ended = false;
  if (stop_after_ms >= 0)
    stopper = std::thread([&, stop_after_ms] {
      std::unique_lock<std::mutex> lock(m_ended);
      if (!ended_cv.wait_for(lock, std::chrono::milliseconds(stop_after_ms), [&] { return ended; }))
        ScriptRequestInterrupt();
    });
  p.call("OPEN");
  {
    std::lock_guard<std::mutex> lock(m_ended);
    ended = true;
  }
  ended_cv.notify_all();
  if (stopper.joinable()) stopper.join();
  ScriptClearInterrupt();
  o.fault = SCRIPT_RUNTIME_ERROR.load();
  o.fault_line = SCRIPT_RUNTIME_ERROR_LINE;
  ScriptFaultReset();
  for (const char* n : NAMES) {
    Variable* v = p.global(n);
    if (!v) continue;
    if (v->type == VAR_INT) o.words.push_back(static_cast<uint32_t>(v->value_int));
    if (v->type == VAR_FLOAT) o.words.push_back(std::bit_cast<uint32_t>(v->value_float));
    for (int k = 0; k < 8 && v->data_int && v->type == VAR_INT_ARRAY; k++) o.words.push_back(static_cast<uint32_t>(v->data_int[k]));
    for (int k = 0; k < 8 && v->data_float && v->type == VAR_FLOAT_ARRAY; k++) o.words.push_back(std::bit_cast<uint32_t>(v->data_float[k]));
    // A fixed structure (a vector) may have only its float storage set.
    const int32_t* data = v->data_int ? v->data_int : reinterpret_cast<const int32_t*>(v->data_float);
    for (int k = 0; k < v->length / 4 && k < 64 && data && v->type == VAR_STRUCT; k++) o.words.push_back(static_cast<uint32_t>(data[k]));
    for (int k = 0; k < v->length && k < 16 && v->text && v->type == VAR_TEXT; k++) o.words.push_back(static_cast<uint8_t>(v->text[k]));
  }
  o.words.insert(o.words.end(), noted, noted + 3);
  o.words.insert(o.words.end(), vfolded, vfolded + 2);
  return o;
}

// Float words equal as values when both are zeros (the sign of a zero
// after abs differs) or both NaN.
bool same_word(uint32_t a, uint32_t b) {
  if (a == b) return true;
  float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
  return (x == 0 && y == 0) || (x != x && y != y);
}

// After a fault, element stores (interpreted at switch 0, blocks at switch
// 1) part ways: then only the fault record is compared.
void expect_same(const std::string& text, const std::string& what, Mode reference = BYTECODE, int64_t budget = -1) {
  Outcome bc = run(text, reference, budget);
  Outcome nat = run(text, NATIVE, budget);
  EXPECT_EQ(bc.fault, nat.fault) << what << ": " << (bc.fault ? bc.fault : "none") << " / "
                                 << (nat.fault ? nat.fault : "none") << " line " << nat.fault_line << "\n" << text;
  if (bc.fault) return;
  ASSERT_EQ(bc.words.size(), nat.words.size()) << what;
  for (size_t k = 0; k < bc.words.size(); k++)
    EXPECT_TRUE(same_word(bc.words[k], nat.words[k])) << what << ": word " << k << " bytecode " << std::hex << bc.words[k]
                                                      << " native " << nat.words[k] << "\n" << text;
}

}  // namespace

TEST(NativePrograms, AssignmentsAgreeWithTheBytecode) {
  const std::string open =
      "int OPEN()\n{\nint i;\nfloat x;\n"
      "gi = 7;\ngj = -3;\ngk = 2147483647;\nga = 2.5;\ngb = -0.75;\ngc = 16777217;\n"
      "i = 2;\nx = 0.5;\n"
      "t[i] = gi * gj;\nu[3] = ga / gb;\nt[0] = gi / 0;\nt[1] = gi % gj;\n"
      "gk += 1;\nga -= gb * 2;\ngb += t[i] + u[3];\nx = gc - 1 - ga;\n"
      "gi = addTwo(gi, gj) * 2;\ngc = getZoomCamera() + x;\n"
      "u[i + 1] = abs(gb) + sqrt(ga);\ngj = t[2] - t[1] + u[4];\n"
      "u[7] = sin(ga) * 0;\nt[7] = ga * 3.9;\n"
      "}\n";
  Outcome nat = run(open, NATIVE);
  EXPECT_GE(nat.native_statements, 14) << "the native back end compiled too little";
  expect_same(open, "listed");
  // An index out of range faults alike, and stops the same statements.
  expect_same("int OPEN()\n{\ngi = 3;\ngj = t[gi + 20];\ngk = 5;\n}\n", "fault");
}

// "+=" and "-=" of a computed value into a text byte: the value is
// truncated toward zero and added to or subtracted from the byte modulo
// 256, on all three paths (the native store once combined the scratch
// cell's address instead of the byte; the compiled paths once read the
// byte as a signed char, and later combined it with the value in floats:
// 200 - 7.5 gave 0xC0 where 200 - 7 is 0xC1).
TEST(NativePrograms, ComputedValuesAddIntoTextBytes) {
  const std::string text =
      "char s[8];\nint OPEN()\n{\nint n;\nchar ls[6];\nn = 1;\nt[1] = 7;\nga = 2.75;\nls[1] = 200;\ns[1] = 200;\n"
      "s[2] = 65;\nls[2] = 3;\nls[1] -= t[n] / 7;\ns[1] += t[n] + 0.5;\ns[2] -= ga * 2;\nls[2] += ga - 16;\n"
      "gi = ls[1];\ngj = ls[2];\n}\n";
  const Outcome nat = run(text, NATIVE);
  EXPECT_GE(nat.native_statements, 4);
  expect_same(text, "text bytes");
  expect_same(text, "text bytes against the trees", INTERPRETED);
  const std::string seven = "char s[8];\nint OPEN()\n{\nga = 7.5;\ns[0] = 200;\ns[1] = 200;\ns[0] += ga;\ns[1] -= ga;\n}\n";
  for (Mode mode : {BYTECODE, NATIVE, INTERPRETED}) {
    const Outcome o = run(seven, mode);
    // gi gj gk ga gb gc, t[8], u[8], then the bytes of s.
    ASSERT_GT(o.words.size(), 23u);
    EXPECT_EQ(o.words[22], 0xCFu) << "200 + 7.5, mode " << mode;
    EXPECT_EQ(o.words[23], 0xC1u) << "200 - 7.5, mode " << mode;
  }
}

// Stores into members of records of a structure array: =, += and -= into
// int and float members, the record chosen by an int, by a float
// (truncated: 2.75 is record 2), by an expression, and past the last
// record (the fault, after which nothing more is stored).
TEST(NativePrograms, MemberStoresAgree) {
  const std::string decl = "struct pair\n{\nint a;\nfloat b;\nint c;\n}\nstruct pair ps[4];\n";
  const std::string body =
      "int OPEN()\n{\nint i;\nfloat x;\ni = 1;\nx = 2.75;\nga = 16777217;\ngb = -0.5;\n"
      "ps[i].a = 7;\nps[i].b = ga * 0.5;\nps[x].a = gb * 3;\nps[x].b += 1.25;\nps[i + 2].c = 16777217;\n"
      "ps[i + 2].a -= ga;\nps[0].b -= gb;\nps[i].c += 2147483647;\nps[3].c += ps[i].a * 2;\n"
      "gi = ps[x].a + ps[i].c;\n";
  Outcome nat = run(decl + body + "}\n", NATIVE);
  EXPECT_GE(nat.native_statements, 10) << "member stores stayed interpreted";
  expect_same(decl + body + "}\n", "member stores");
  expect_same(decl + body + "ps[i + 3].a = 1;\ngk = 4;\n}\n", "member fault");
}

// A statement the native back end does not compile takes the bytecode: an
// int literal past 2^24 keeps its bits, a test of NaN that the bytecode
// compiles is true, and a built-in call statement runs as the bytecode
// stores its arguments. The trees give the same.
TEST(NativePrograms, DeclinedStatementsRunAsTheBytecode) {
  const std::string text =
      "int OPEN()\n{\nfloat gn;\ngi = 16777217;\ngj = gi;\ngk = gi * 1.0;\nga = 0;\ngn = ga / ga;\n"
      "if (gn < ga + 0)\n{\nt[1] = 1;\n}\nif (gn > ga + 0)\n{\nt[2] = 1;\n}\ngb = addTwo(gi, 16777217);\n}\n";
  Outcome bc = run(text, BYTECODE);
  EXPECT_EQ(run(text, DECLINED).words, bc.words);
  EXPECT_EQ(run(text, INTERPRETED).words, bc.words);
  EXPECT_EQ(bc.words[1], 16777217u) << "gj";
}

// Conditions of the listed edge cases: each sets one bit of gk when true.
// == and != compare the truncated values; NaN makes > and >= false and <=
// and < true, as the bytecode's tests; && and || evaluate both sides.
TEST(NativePrograms, ConditionsAgree) {
  const char* conditions[] = {
      "ga == gb",           // 2.9 and 2.1 both truncate to 2
      "gc == -gc",          // 0.5 and -0.5: both 0
      "ga + 0 > gb * 1",    "ga - 0 >= gb",   "ga - 0 <= gb", "ga - 0 < gb",
      "gi + 0 > 3",         "3 < gi + 0",     "gi > 3 + 0",   "gj - 0 != 0",
      "gn > 0 + 0",         "gn >= 0 + 0",    "gn <= 0 + 0",  "gn < 0 + 0",
      "gn == gn + 0",       "gn != gn + 0",   "gi > ga * 2",  "gi + 1 == 16777217",
      "(gi > 3) && (ga < gb + 1)", "(gi < 3) || (gc > -1 + 0)", "((gi > 3) && (gj < 0)) || (ga > gb + 0)",
      "t[2] + 0 < 1",       "u[1] * 2 >= ga",
  };
  std::string text = "int OPEN()\n{\nfloat gn;\ngi = 16777216;\ngj = -1;\nga = 2.9;\ngb = 2.1;\ngc = 0.5;\n"
                     "gn = 1e38 * 1e38;\ngn = gn - gn;\ngk = 0;\n";
  int bit = 1;
  for (const char* c : conditions) {
    text += std::string("if (") + c + ")\n{\ngk = gk + " + std::to_string(bit) + ";\n}\n";
    bit = bit * 2 % 1073741824;
  }
  text += "}\n";
  Outcome nat = run(text, NATIVE);
  EXPECT_GE(nat.native_conditions, 15) << "conditions stayed on their trees";
  expect_same(text, "conditions");
  expect_same(text, "conditions on trees", INTERPRETED);
}

// Counted loops whose bodies are native run as one routine each: the
// benchmark's float loop with its if, array fill and sum, else branches,
// a literal start against a limit the body moves (read every round), a
// negative step, and a fault in the body, which ends the loop at its back
// edge as the executor ends it.
TEST(NativePrograms, LoopRoutinesAgree) {
  const std::string programs[] = {
      "int OPEN()\n{\nint i;\nfloat x;\nx = 0.5;\nga = 0;\nfor (i=0;i<1000;i++)\n{\nx = x * 1.0001 + 0.25;\n"
      "ga = ga + x * 0.5 - x / 3.0;\nif (x > 10.0)\n{\nx = x - 10.0;\n}\n}\ngb = x;\ngi = i;\n}\n",
      "int OPEN()\n{\nint i;\nint k;\ngi = 0;\nfor (k=0;k<3;k++)\n{\nfor (i=0;i<8;i++) t[i] = i * 3 + k;\n"
      "for (i=0;i<8;i++) gi = gi + t[i];\n}\ngj = i;\ngk = k;\n}\n",
      "int OPEN()\n{\nint i;\ngk = 5;\nfor (i=0;i<gk;i++)\n{\nif (i % 2 == 0)\n{\nu[i] = i * 0.5;\n}\nelse\n{\n"
      "t[i] = i;\ngk = gk + 1;\n}\nif (gk > 7)\n{\ngk = 7;\n}\n}\ngi = i;\n}\n",
      "int OPEN()\n{\nint i;\ngk = 6;\nfor (i=0;i<gk;i++)\n{\ngk = gk + 1;\ngj = gj + 1;\nif (gj > 50)\n{\ngk = 0;\n}\n}\ngi = i;\n}\n",
      "int OPEN()\n{\nint i;\nint n;\nn = 3;\ngj = 0;\nfor (i=n;i<8;i--)\n{\ngj = gj + 1;\nif (gj > 9)\n{\ngj = 100;\ni = 20;\n}\n}\ngi = i;\n}\n",
      "int OPEN()\n{\nint i;\nfor (i=0;i<8;i++)\n{\ngj = t[i + 5];\ngk = gk + 1;\n}\ngi = 9;\n}\n",
      // "+=" and "-=" into locations; the fault ends the call
      "int OPEN()\n{\nint i;\ngk = 16777216;\nfor (i=0;i<8;i++)\n{\ngj = t[i + 5];\ngk += 3;\nga -= i * 0.5;\ngi++;\n}\n}\n",
      // while loops on quick int and float tests
      "int OPEN()\n{\nint n;\nn = 0;\nwhile (n < 5)\n{\nn = n + 1;\nga += 0.5;\ngi -= 2;\n}\ngj = n;\n}\n",
      "int OPEN()\n{\nga = 0.25;\nwhile (ga < 10.5)\n{\nga += 1.25;\ngk += 1;\nif (gk == 3)\n{\nga = ga * 2;\n}\n}\n}\n",
      "int OPEN()\n{\nga = 1;\ngb = 0;\nwhile (ga != gb)\n{\ngb += 0.375;\ngk += 1;\nif (gk > 9)\n{\ngb = 1;\n}\n}\n}\n",
      // while loops on other conditions, tested as their trees are: in
      // floats, NaN false, == and != truncated, both sides of && and ||
      // computed
      "int OPEN()\n{\nint n;\nn = 0;\nwhile ((n < 6) && (ga < 2.5))\n{\nn = n + 1;\nga += 0.75;\n}\ngj = n;\n}\n",
      "int OPEN()\n{\nint n;\nn = 0;\nwhile ((n < 3) || (gk == 2))\n{\nn = n + 1;\ngk += 1;\n}\ngj = n;\n}\n",
      "int OPEN()\n{\nint n;\nn = 1;\nwhile (n * 3 < gk + 20)\n{\nn = n + 2;\ngk -= 1;\n}\ngj = n;\n}\n",
      "int OPEN()\n{\nga = 0.5;\nwhile (ga * 2 != 7)\n{\nga += 0.5;\ngk += 1;\nif (gk > 30)\n{\nga = 3.5;\n}\n}\n}\n",
      "int OPEN()\n{\nint n;\nn = 0;\ngb = 0;\ngb = gb / gb;\nwhile ((gb + 1 > 0) || (n < 4))\n{\nn = n + 1;\ngk += 1;\n}\ngj = n;\n}\n",
      // a remainder by zero, then an element past the array: the fault
      // ends the loop
      "int OPEN()\n{\nint n;\nn = 0;\nwhile (n + gk < 9)\n{\nn = n + 1;\ngj = 5 % gk + t[n + 5];\ngk = gk + 1;\n}\ngi = n;\n}\n",
      "int OPEN()\n{\nint n;\nn = 0;\nwhile ((n < 9) && (t[n + 5] < 5))\n{\nn = n + 1;\ngk += 2;\n}\ngi = n;\n}\n",
      "int OPEN()\n{\nint n;\nn = 0;\nwhile ((n > 2) || (t[n + 5] < 5))\n{\nn = n + 1;\ngk += 2;\nif (n > 6)\n{\nn = -9;\n}\n}\ngi = n;\n}\n",
  };
  int fused = 0;
  for (const std::string& text : programs) {
    fused += run(text, NATIVE).native_loops;
    expect_same(text, "loop");
    expect_same(text, "loop on trees", INTERPRETED);
  }
  // Call statements of a built-in in the body, which bind their arguments
  // as the bytecode does (16777217 exactly).
  const std::string calls =
      "int OPEN()\n{\nint i;\nga = 0.25;\nfor (i=0;i<6;i++)\n{\nnote(i * 3, ga);\nga += 0.5;\nnote(16777217, i);\n}\n}\n";
  fused += run(calls, NATIVE).native_loops;
  expect_same(calls, "loop with call statements");
  EXPECT_GE(fused, 20) << "loops stayed with the executor";
}

// Inclusive for loops (`i <= n`) as routines: stepped and tested as their
// trees are, in ints within 2^24 of zero and in floats beyond (where a step
// of 1 stops moving at 2^24 and a value past the int range truncates to
// INT32_MIN), with the limit changed and the variable set in the body, over
// every step form; the bodies fold every value of the variable into gi and
// end the loop after 30 rounds.
TEST(NativePrograms, InclusiveLoopRoutinesAgree) {
  const char* starts[] = {"0",          "-5",          "16777210", "16777214", "16777213",
                          "-16777213",  "-16777218",   "2147483640", "-2147483642", "100"};
  const char* limits[] = {"gk + 8", "gk", "gk - 3", "16777220", "2147483647", "-2147483647"};
  const char* steps[] = {"i++", "i+=3", "i+=9", "i--", "i-=2"};
  const char* bodies[] = {
      "{\ngj = gj + 1;\ngi = gi + i;\nif (gj > 30)\n{\ngk = -100;\ni = 100;\n}\n}",
      "{\nga = ga * 0.5 + 1.25;\ngj = gj + 1;\ngi = gi + i;\nif (gj > 30)\n{\ngk = -100;\ni = 100;\n}\nelse\n{\ngk = gk + 1;\n}\n}",
  };
  int fused = 0, programs = 0;
  for (int k = 0; k < 10; k++)
    for (int l = 0; l < 6; l++)
      for (int st = 0; st < 5; st++) {
        const int b = (k + l + st) % 2;
        const std::string text = std::string("int OPEN()\n{\nint i;\ngk = ") + starts[k] + ";\ngk = " + limits[l] +
                                 ";\ngj = 0;\nfor (i=" + starts[k] + ";i<=gk;" + steps[st] + ")\n" + bodies[b] +
                                 "\ngk = i;\n}\n";
        fused += run(text, NATIVE).native_loops;
        programs++;
        expect_same(text, "inclusive loop");
        expect_same(text, "inclusive loop on trees", INTERPRETED);
      }
  EXPECT_EQ(fused, programs) << "inclusive loops stayed with the executor";
}

// An endless loop ends when another thread sets the interrupt request,
// natively as on the bytecode: the fault names the call, and nothing after
// the loop runs. With a statement budget the executor counts the loop's
// statements, so native code stops where the bytecode stops.
// A counted loop whose body stores only register trees keeps the float
// variables it assigns in registers for its whole run, storing each value
// to the variable too: values read after the loop, read by a test that
// reads memory (== and != on the x87), assigned in one branch only, grown
// to infinity and NaN, truncated into int targets, and more variables than
// registers (the loop then keeps none) agree with the bytecode and the
// trees.
TEST(NativePrograms, LoopsKeepingFloatsInRegistersAgree) {
  const std::string programs[] = {
      "int OPEN()\n{\nint i;\nfloat x;\nx = 0.5;\nga = 0;\nfor (i=0;i<300;i++)\n{\nx = x * 1.0001 + 0.25;\n"
      "ga = ga + x * 0.5 - x / 3.0;\nif (x > 10.0)\n{\nx = x - 10.0;\n}\n}\ngb = x;\ngi = i;\n}\n",
      "int OPEN()\n{\nint i;\nga = 1.5;\ngb = 0.25;\nfor (i=0;i<40;i++)\n{\nga = ga * 3 + gb;\ngb = gb - ga / 7;\n"
      "gi = ga * 0.001 + gi;\nif (ga == gb)\n{\ngk = gk + 1;\n}\nelse\n{\ngj = gj + i * 2;\n}\n}\ngc = ga - gb;\n}\n",
      "int OPEN()\n{\nint i;\nfloat x;\nx = 1;\nfor (i=0;i<60;i++)\n{\nx = x * 1e10 - x;\nga = x - x;\n"
      "if (ga < gb)\n{\ngb = gb + 1;\n}\n}\ngc = x;\ngi = x * 0;\n}\n",
      "int OPEN()\n{\nint i;\nfloat a;\nfloat b;\nfloat c;\nfloat d;\nfloat e;\nfloat g;\nfor (i=0;i<9;i++)\n{\n"
      "a = a + 1.5;\nb = a * 2 + b;\nc = b - a + c;\nd = c * 0.5 + d;\ne = d + a * i;\ng = e - d;\n"
      "ga = g + a;\ngb = ga * 0.25 + gb;\ngc = gb - a + 1;\n}\ngi = a + b + c + d + e + g;\n}\n",
      "int OPEN()\n{\nint i;\ngk = 9;\nga = 2;\nfor (i=0;i<gk;i++)\n{\nif (ga >= 3.5)\n{\nga = ga - 0.75;\n}\n"
      "ga = ga * 1.25 + i;\ngk = gk - 1;\n}\ngb = ga;\n}\n",
  };
  int fused = 0;
  for (const std::string& text : programs) {
    fused += run(text, NATIVE).native_loops;
    expect_same(text, "loop keeping floats");
    expect_same(text, "loop keeping floats, on trees", INTERPRETED);
  }
  EXPECT_EQ(fused, 5) << "loops stayed with the executor";
}

TEST(NativeThreads, LoopsStopOnTheInterruptAndTheBudget) {
  const std::string endless =
      "int OPEN()\n{\nint i;\nint z;\nz = 0;\ngk = 10;\nfor (i=z;i<gk;i++)\n{\ngk = gk + 1;\nga = ga + 0.5;\n}\ngi = 1;\n}\n";
  for (Mode m : {BYTECODE, NATIVE}) {
    Outcome o = run(endless, m, -1, 30);
    EXPECT_EQ(o.fault, SCRIPT_FAULT_INTERRUPT) << m;
    ASSERT_FALSE(o.words.empty());
    EXPECT_EQ(o.words[0], 0u) << "the statement after the loop ran";
    if (m == NATIVE) {
      EXPECT_EQ(o.native_loops, 1);
    }
  }
  for (int64_t budget : {5, 17, 100, 1001})
    expect_same(
        "int OPEN()\n{\nint i;\nfor (i=0;i<100;i++)\n{\ngi = gi + 1;\nif (gi > 3)\n{\ngj = gj + 2;\n}\n}\ngk = 1;\n}\n",
        "budget " + std::to_string(budget), BYTECODE, budget);
}

// The seeded programs draw from 2,000 fixed seeds, those with calls and
// returns from the first quarter; the sanitizer builds, ten times slower,
// from the first 300.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint32_t GENERATED_SEEDS = 300;
#else
constexpr uint32_t GENERATED_SEEDS = 2000;
#endif

// Seeds of GeneratedProgramsWithCallsAgree, chosen the same way: in
// Release seeds 1 to 250 and the 14 seeds of 251 to 500 that reach a line
// or a branch of script/ the first 250 leave untouched, together every
// line and branch seeds 1 to 500 run; the sanitizer builds run the first
// 75.
std::vector<uint32_t> call_seeds() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return prep_test::seed_list(GENERATED_SEEDS / 4, {});
#else
  return prep_test::seed_list(GENERATED_SEEDS / 8, {256, 259, 267, 291, 306, 324, 332, 333, 337, 343, 389, 420, 483, 484});
#endif
}

// Seeds of GeneratedProgramsAgree. Release runs seeds 1 to 1,000 and the
// 11 seeds of 1,001 to 2,000 that reach a line or a branch of the script
// libraries the first thousand leave untouched: together they run every
// line and branch of script/ that seeds 1 to 2,000 run, at about half the
// compiles. The sanitizer builds run the first 300.
std::vector<uint32_t> generated_seeds() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return prep_test::seed_list(GENERATED_SEEDS, {});
#else
  return prep_test::seed_list(GENERATED_SEEDS / 2, {1056, 1107, 1131, 1190, 1352, 1383, 1508, 1540, 1702, 1891, 1913});
#endif
}

// Seeded programs: assignments with =, += and -= into every scalar global,
// reading the arrays, over values 0, -1, INT_MIN, 2^24+1, NaN, inf and 1e38,
// with conditions of every comparison and combination, else branches and
// counted and while loops around runs of them.
TEST(NativePrograms, GeneratedProgramsAgree) {
  const char* targets[] = {"gi", "gj", "gk", "ga", "gb", "gc", "t[2]", "u[1]", "t[n]", "u[n + 1]", "t[gi % 9]"};
  const char* ops[] = {"=", "=", "=", "+=", "-="};
  const char* leaves[] = {"gi", "gj", "gk", "ga", "gb", "gc", "t[2]", "u[1]", "0", "-1", "2.5", "7", "16777217", "1e38"};
  const char* bin[] = {"+", "-", "*", "/", "%"};
  const char* cmp[] = {"==", "!=", ">=", "<=", ">", "<"};
  for (uint32_t seed : generated_seeds()) {
    std::mt19937 rng(seed);
    auto leaf = [&] { return std::string(leaves[rng() % 14]); };
    auto expr = [&] {
      std::string e = leaf();
      for (int k = rng() % 3; k > 0; k--) e += std::string(bin[rng() % 5]) + leaf();
      return e;
    };
    auto statement = [&] { return std::string(targets[rng() % 11]) + " " + ops[rng() % 5] + " " + expr() + ";\n"; };
    auto run_of = [&](int n) {
      std::string r;
      for (int k = 0; k < n; k++) r += statement();
      return r;
    };
    auto comparison = [&] { return expr() + " " + cmp[rng() % 6] + " " + expr(); };
    auto condition = [&] {
      std::string c = comparison();
      if (rng() % 3 == 0) c = "(" + c + ")" + (rng() % 2 ? " && " : " || ") + "(" + comparison() + ")";
      return c;
    };
    std::string text = "int OPEN()\n{\nint n;\n";
    const char* inits[] = {"0", "-1", "-2147483647 - 1", "16777217", "1e38", "3", "-0.5"};
    for (int g = 0; g < 6; g++) text += std::string(targets[g]) + " = " + inits[rng() % 7] + ";\nn = 0;\n";
    for (int s = 0; s < 6; s++) {
      switch (rng() % 5) {
        case 0:
          text += "if (" + condition() + ")\n{\n" + run_of(1 + rng() % 3) + "}\n";
          break;
        case 1:
          text += "if (" + condition() + ")\n{\n" + run_of(1 + rng() % 2) + "}\nelse\n{\n" + run_of(1 + rng() % 2) + "}\n";
          break;
        case 2:
          text += "for (n=0;n<3;n++)\n{\n" + run_of(1 + rng() % 3);
          if (rng() % 2) text += "if (" + condition() + ")\n{\n" + run_of(1) + "}\nelse\n{\n" + run_of(1) + "}\n";
          text += "}\n";
          break;
        case 3:
          // a quick test, or the count and any condition (a general one)
          text += "n = 0;\nwhile (" + (rng() % 2 ? std::string("n < 4") : "(n < 4) && (" + condition() + ")") + ")\n{\n" +
                  run_of(1 + rng() % 2) + "n = n + 1;\n}\n";
          break;
        default:
          text += run_of(1 + rng() % 3);
          break;
      }
    }
    text += "}\n";
    expect_same(text, "seed " + std::to_string(seed));
    if (HasFailure()) break;
  }
}

namespace {

// Script functions the call tests share: a self-call inside an expression
// (the callee's own routine runs again while its temporaries hold the
// first operand), a callee that changes globals the caller's expression
// reads, one that faults on an element, and an int and float pair. The
// seeded tests compile only the functions their programs call (each seed
// compiles its program twice): GeneratedReturnsAgree those of HALF_TWICE,
// GeneratedProgramsWithCallsAgree those of CALLED.
const std::string HALF_TWICE =
    "float half(float x)\n{\ngb = gb + 1;\ngj = gj - 2;\nreturn x / 2;\n}\n"
    "int twice(int a)\n{\nreturn a * 2;\n}\n";
const std::string CALLED =
    "int fib(int n)\n{\nint a;\nif (n < 2)\n{\nreturn n;\n}\na = fib(n - 1) + fib(n - 2);\nreturn a;\n}\n" + HALF_TWICE +
    "int down(int n)\n{\nint r;\nif (n < 1)\n{\nreturn 0;\n}\nr = down(n - 1) * 3 + n;\nreturn r;\n}\n"
    "int poke(int k)\n{\nt[k] = 9;\nreturn 7;\n}\n"
    // returns with and without calls, and conditions calling script functions
    "struct pair\n{\nint a;\nfloat b;\nint c;\n}\nstruct pair ps[4];\n"
    "int fib2(int n)\n{\nif (n < 2)\n{\nreturn n;\n}\nreturn fib2(n - 1) + fib2(n - 2);\n}\n"
    "float mix(float x)\n{\nreturn half(x) * 3 - twice(x) + x / 4;\n}\n"
    "int both(int a)\n{\nif ((twice(a) > 6) && (half(a) < 3))\n{\nreturn a + 100;\n}\nreturn note(a, half(a)) - a * 2.5;\n}\n"
    // call statements: self-calls (an int argument the int evaluator
    // computes: n * 1.5 - 1 is n - 1; arguments calling functions) and
    // calls without arguments
    "int walk(int n)\n{\ngk = gk + n;\nif (n > 0)\n{\nwalk(n * 1.5 - 1);\n}\nreturn gk;\n}\n"
    "int climb(int n, float x)\n{\ngc = gc + x;\nif (n > 0)\n{\nclimb(n - 1, x * 2);\nclimb(twice(n) - n - 2, half(x));\n}\n"
    "return n;\n}\n"
    "int bump()\n{\ngk = gk + 3;\nreturn gk;\n}\n";
const std::string CALLEES =
    CALLED + "int deep(int n)\n{\nint r;\nr = deep(n + 1) + 1;\nreturn r;\n}\n"
    "int big(int n, int d)\n{\ngk = n;\nif (d < 1)\n{\nreturn 0;\n}\nreturn big(n + 1, d - 1) + big(n + 3, d - 3);\n}\n"
    "int spill(int n)\n{\nbump();\nif (n > 0)\n{\nspill(n - 1);\n}\nbump();\nreturn n;\n}\n"
    // endless self-calls whose refused call must not compute its built-in
    // argument
    "int sink(int n)\n{\ngj = gj + 1;\nsink(note(n, 1) + 1);\nreturn 0;\n}\n"
    "float sinkf(float x)\n{\ngj = gj + 1;\nsinkf(note(gj, x) + 1);\nreturn 0;\n}\n"
    "int deep3(int n)\n{\nint r;\nr = deep3(n + 1) + note(n, 2);\nreturn r;\n}\n"
    // three functions calling round: the depth runs out before any frames
    "int c1(int n)\n{\nint r;\nr = c2(n + 1) + note(n, 2);\nreturn r;\n}\n"
    "int c2(int n)\n{\nint r;\nr = c3(n + 1) + 1;\nreturn r;\n}\n"
    "int c3(int n)\n{\nint r;\nr = c1(twice(n) - n + 1) + 1;\nreturn r;\n}\n";

// Every word and the fault (with lines, its line: the line the last
// statement run left): statements calling script functions run on their
// trees at switch 1, so after a fault both ways go on alike. A fused loop
// leaves its body's line where the executor leaves the loop's end, so
// generated programs compare no lines. The native run's outcome goes to
// native_out, for the callers' own checks of what was compiled.
void expect_all_same(const std::string& text, const std::string& what, bool lines = true,
                     Outcome* native_out = nullptr) {
  Outcome bc = run(text, BYTECODE);
  Outcome local;
  Outcome& nat = native_out ? *native_out : local;
  nat = run(text, NATIVE);
  EXPECT_EQ(bc.fault, nat.fault) << what << ": " << (bc.fault ? bc.fault : "none") << " line " << bc.fault_line << " / "
                                 << (nat.fault ? nat.fault : "none") << " line " << nat.fault_line << "\n" << text;
  if (bc.fault && lines) {
    EXPECT_EQ(bc.fault_line, nat.fault_line) << what << ": " << bc.fault << "\n" << text;
  }
  ASSERT_EQ(bc.words.size(), nat.words.size()) << what;
  for (size_t k = 0; k < bc.words.size(); k++)
    EXPECT_TRUE(same_word(bc.words[k], nat.words[k])) << what << ": word " << k << " bytecode " << std::hex
                                                      << bc.words[k] << " native " << nat.words[k] << "\n" << text;
}

// Where the trees run the program without a fault, native code leaves
// every word as they do.
void expect_trees_agree(const std::string& text, const Outcome& nat, const std::string& what) {
  const Outcome trees = run(text, INTERPRETED);
  if (trees.fault) return;
  EXPECT_EQ(trees.fault, nat.fault) << what;
  ASSERT_EQ(trees.words.size(), nat.words.size()) << what;
  for (size_t k = 0; k < trees.words.size(); k++)
    EXPECT_TRUE(same_word(trees.words[k], nat.words[k])) << what << ": word " << k << " trees " << std::hex
                                                         << trees.words[k] << " native " << nat.words[k];
}

}  // namespace

// Word positions of the outcome: gi gj gk ga gb gc, then t[0..7], u[0..7].
TEST(NativeCalls, ScriptCallsAgreeWithTheTrees) {
  struct Case {
    const char* what;
    const char* open;
    int native_at_least;  // statements of OPEN that must be native
  } cases[] = {
      {"recursion", "gi = fib(15);\nga = fib(9) * 0.5 + gb;\ngk = 3 + fib(gi % 7) - twice(4);\n", 3},
      {"arguments and results", "gj = 16777217;\nga = 2.5;\ngi = twice(gj) + twice(-3);\ngb = twice(ga * 3) / 0;\n"
                                "gk = twice(gj) / twice(0);\ngc = half(gj) - half(ga + 1) * 3;\n", 4},
      {"the callee changes what the expression reads",
       "gj = 10;\nga = 1.5;\ngb = 4;\ngi = gj + twice(1) + gj;\ngc = gb * half(gb) - gb + gj;\nga = gj - half(3) - gj;\n", 3},
      {"built-ins beside calls", "gi = addTwo(3, 4) + down(4);\nga = sqrt(twice(8)) + getZoomCamera() * down(2);\n", 2},
      {"a fault inside the callee", "gi = poke(20) + 3;\ngj = 4;\ngk = poke(1) + fib(6);\nga = 2;\n", 1},
      {"a fault pending before the call", "t[30] = 1;\ngj = fib(7) + 1;\ngk = down(3);\ngi += twice(5);\n", 3},
      {"element targets", "gi = 2;\nt[gi] = fib(8);\nu[3] = half(5) + 1;\nt[1] += twice(gi);\nu[0] -= fib(5) * 0.5;\n"
                          "t[gi + 1] = down(2);\nt[9] = twice(1);\ngj = 5;\n", 5},
      {"the store faults after the call", "gi = 3;\nt[gi + 20] = twice(4) + fib(3);\n", 1},
      {"a callee moves the index", "gj = 1;\nt[gj] = half(2);\nt[gj + 4] += half(1);\n", 2},
      {"+= and -=", "gi = 16777216;\ngi += fib(3);\nga = 0.5;\nga -= half(gb) * 2 + fib(4);\ngk -= down(2) - gk;\n", 3},
      {"too deep recursion", "gi = deep(0) + 5;\ngj = 1;\ngk = fib(5);\n", 1},
      // the record after the value as the trees read it; 2.75 is record 2;
      // the last store faults after its call
      {"member targets", "gi = 1;\nps[gi].a = fib(6);\nps[gi + 1].b = half(3) + 1;\nps[2].c += twice(gi);\n"
                         "ps[0].b -= fib(4) * 0.5;\nga = 2.75;\nps[ga].c = down(2);\nps[gi + 5].a = twice(1);\ngj = 5;\n", 6},
      // in floats, NaN false, == and != truncated, both sides of && and ||
      // computed: every poke is made
      {"conditions", "gj = 2;\nga = 1.5;\ngb = 0;\ngb = gb / gb;\nif (fib(6) > 7)\n{\ngi = 1;\n}\n"
                     "if ((twice(gj) == 4) && (half(ga) < 1))\n{\ngk = 2;\n}\nif ((gj < 0) && (poke(3) > 3))\n{\ngc = 1;\n}\n"
                     "if ((gj > 0) || (poke(4) > 3))\n{\ngc = gc + 2;\n}\nif ((gj < 0) || (poke(5) > 3))\n{\ngc = gc + 4;\n}\n"
                     "if (half(gb) >= gb - 1)\n{\ngi = gi + 8;\n}\nif (half(gb) != twice(0))\n{\ngi = gi + 16;\n}\n"
                     "if (half(ga) == 0)\n{\ngi = gi + 32;\n}\nif (poke(20) < 9)\n{\ngj = 7;\n}\n", 9},
      {"a condition under a pending fault", "t[30] = 1;\nif (fib(5) == 5)\n{\ngi = 3;\n}\nif ((gi > 1) && (half(4) > 1))\n{\ngj = 1;\n}\n", 2},
      // the int entry point: an index, a loop's start (a float operand of
      // an int sum or quotient truncated on its own)
      {"returns", "gi = fib2(12);\nga = mix(1.5);\ngj = fib2(gi % 5) + 1;\ngk = both(2) + both(5);\ngc = mix(gb) * 0;\n"
                  "t[both(1) % 8] = 3;\ngb = mix(16777217);\nt[fib2(6) % 8] = 4;\nu[mix(2) % 8] = 5;\n"
                  "for (gi = both(3); gi < 0; gi++)\n{\ngc = gc + 1;\n}\nfor (gj = mix(16777217); gj < 0; gj++)\n{\ngc = gc + 1;\n}\n", 6},
      {"call statements", "gi = 4;\nga = 0.75;\ntwice(gi);\npoke(2);\nnote(gi, ga);\nnote(gi * 3, 2.5);\nfib2(5);\nhalf(1);\n"
                          "note(16777217, gi);\nnote(fib(5), twice(gi));\npoke(30);\ngj = 3;\n", 7},
      // a function calling itself gives an int parameter its argument's
      // int value (16777219 stays), another caller the float's (16777217
      // becomes 16777216)
      {"int arguments of a self-call", "gi = big(16777217, 3);\ngj = gk;\ngi = big(gk + 3, 2) + 1;\n", 3},
      // all arguments computed before any is stored, as floats
      {"built-in arguments", "gj = 16777217;\ngi = note(twice(3), half(gj)) + 1;\ngk = addTwo(gj, 16777217) + twice(0);\n"
                             "ga = note(fib(7), gj) * half(2);\n", 3},
      {"self-call statements", "gc = 0;\ngi = walk(9);\ngj = climb(7, 0.75);\nclimb(16777217 - 16777210, 2.5);\n", 3},
      // the executor makes a call statement's call under a pending fault
      {"calls without arguments", "gk = 1;\nbump();\nbump();\nspill(3);\nt[30] = 1;\nbump();\nwalk(3);\n", 6},
      {"call statements whose arguments call functions",
       "gi = 3;\ntwice(fib(4) + twice(gi));\npoke(fib(3) + 1);\nnote(fib(5), twice(gi));\ntwice(addTwo(gi, 16777217));\n"
       "climb(twice(2), half(gi));\nnote(half(gi), bump());\nnote(addTwo(gi, 16777217), getZoomCamera());\n", 7},
      // a call refused for its frames or its depth computes no argument; a
      // built-in beside a call refused for its depth is refused too (after
      // the first fault, statements calling functions run on their trees)
      {"a refused call computes no argument", "gi = sink(0) + 1;\ngk = deep3(0);\n", 1},
      {"a refused self-call statement", "sink(note(5, 2));\ngk = 1;\n", 1},
      {"a refused self-call statement of a float", "sinkf(0.5);\ngk = 1;\n", 1},
      {"a built-in refused for its depth", "gj = c1(0);\ngk = deep3(0);\n", 1},
  };
  for (const Case& c : cases) {
    const std::string text = CALLEES + "int OPEN()\n{\n" + c.open + "}\n";
    Outcome nat;
    expect_all_same(text, c.what, true, &nat);
    EXPECT_GE(nat.native_statements, c.native_at_least) << c.what;
  }
  // Every return of these functions runs natively, in its own routine or
  // in its function's whole machine code: fib's two, fib2's two, mix's,
  // both's two, half's and twice's.
  const Outcome compiled = run(CALLEES + "int OPEN()\n{\n}\n", NATIVE);
  EXPECT_EQ(compiled.native_returns, 9);
  // The same nine at the int entry point.
  EXPECT_EQ(compiled.native_int_returns, 9);
  // walk's self-call, climb's two, spill's three calls, sink's and
  // sinkf's self-calls.
  EXPECT_EQ(compiled.native_calls, 8);
  // fib(15) natively, checked against its value.
  Outcome nat = run(CALLEES + "int OPEN()\n{\ngi = fib(15);\n}\n", NATIVE);
  ASSERT_FALSE(nat.words.empty());
  EXPECT_EQ(nat.words[0], 610u);
}

// Text and structure parameters beside int and float ones: the words are
// computed in code, the texts and structures bound as the trees bind them
// (a copy sized from its argument, a block the callee gives a text without
// storage handed back, a self-call's text from the saved frame).
TEST(NativeCalls, TextAndStructureArgumentsAgree) {
  const std::string text = CALLEES +
      "char s[8];\nchar inner[8];\nchar outer[8];\nstring got;\nstruct pair one;\n"
      "int change(string t, int n)\n{\nstrcpy(t, \"zz\");\ngk = gk + n;\nreturn strlen(t) + n;\n}\n"
      "int give(string t)\n{\nt = malloc(6);\nstrcpy(t, \"given\");\nreturn 5;\n}\n"
      "int nest(string t, int d)\n{\nif (d == 0)\n{\nnest(\"in\", 1);\nstrcpy(outer, t);\n}\nelse\n{\nstrcpy(inner, t);\n}\n"
      "return d;\n}\n"
      "int grow(string t, int n)\n{\ngk = gk + strlen(t) * n;\nif (n > 0)\n{\ngrow(t, n * 1.5 - 1);\n}\nreturn n;\n}\n"
      "float pairsum(struct pair q, float x)\n{\nreturn q.a + q.b + x;\n}\n"
      "int OPEN()\n{\nstrcpy(s, \"keep\");\ngi = change(s, 3) + 1;\nchange(s, twice(2));\ngive(got);\nt[0] = strlen(got);\n"
      "nest(\"out\", 0);\ngrow(s, 3);\none.a = 7;\none.b = 0.5;\nga = pairsum(one, 1.25) + pairsum(one, half(2));\n"
      "gb = s[0] * 1000 + s[1];\ngc = inner[0] * 1000 + inner[1] + outer[0] * 0.001 + got[4];\n}\n";
  const Outcome nat = run(text, NATIVE);
  // change's two calls and pairsum's; nest's and grow's self-calls beside
  // the eight of the shared callees.
  EXPECT_GE(nat.native_statements, 3);
  EXPECT_EQ(nat.native_calls, 10);
  expect_all_same(text, "texts and structures");
  ASSERT_GE(nat.words.size(), 7u);
  EXPECT_EQ(nat.words[6], 5u) << "the block the callee gave was not handed back";
}

// Locals of a function that calls itself: every level gets its own int
// array, float array, scalar and structure back after the inner call
// returns, in every way the program runs. Texts are not kept in the frames:
// a text local (a block from malloc or a char array) holds what the inner
// call left in it, and the blocks the inner calls replace are freed once.
TEST(NativeCalls, SelfCallsGiveLocalsBack) {
  const std::string callee =
      "char s[8];\nstruct pair\n{\nint a;\nfloat b;\nint c;\n}\n"
      "int lev(int n)\n{\nstring ls;\nchar lc[4];\nint la[3];\nfloat lf[2];\nint k;\nstruct pair lp;\n"
      "ls = malloc(8);\nls[0] = 65 + n;\nlc[0] = 97 + n;\nla[1] = 10 + n;\nlf[0] = n * 0.5;\nk = 20 + n;\nlp.b = n + 0.25;\n"
      "if (n < 2)\n{\nlev(n + 1);\n}\n"
      "t[n] = la[1];\nu[n] = lf[0];\nt[n + 3] = k;\nu[n + 3] = lp.b;\ns[n] = ls[0];\ns[n + 4] = lc[0];\nreturn n;\n}\n"
      "int two(int n)\n{\nint la[2];\nstring ls;\nls = malloc(4);\nls[1] = 48 + n;\nla[0] = n;\n"
      "if (n > 0)\n{\ngi = two(n - 1) * 10 + n;\n}\ngj = gj * 10 + la[0];\ns[7] = ls[1];\nreturn la[0];\n}\n";
  struct Case {
    const char* what;
    const char* open;
    std::vector<std::pair<int, uint32_t>> words;  // position, value
  } cases[] = {
      // t[0..2] the arrays, t[3..5] the scalars, u likewise in floats;
      // s[0..2] the malloc'd text, s[4..6] the char array.
      {"a self-call statement", "lev(0);\n",
       {{6, 10}, {7, 11}, {8, 12}, {9, 20}, {10, 21}, {11, 22}, {14, std::bit_cast<uint32_t>(0.0f)},
        {15, std::bit_cast<uint32_t>(0.5f)}, {16, std::bit_cast<uint32_t>(1.0f)}, {17, std::bit_cast<uint32_t>(0.25f)},
        {18, std::bit_cast<uint32_t>(1.25f)}, {19, std::bit_cast<uint32_t>(2.25f)},
        {22, 'C'}, {23, 'C'}, {24, 'C'}, {26, 'c'}, {27, 'c'}, {28, 'c'}}},
      // a self-call inside an expression: la[0] back at every level
      {"a self-call in an expression", "gj = 0;\ngk = two(3);\n",
       {{0, 23}, {1, 123}, {2, 3}, {29, '0'}}},
  };
  for (const Case& c : cases) {
    const std::string text = callee + "int OPEN()\n{\n" + c.open + "}\n";
    for (Mode mode : {BYTECODE, NATIVE, INTERPRETED}) {
      const Outcome o = run(text, mode);
      EXPECT_EQ(o.fault, nullptr) << c.what << ", mode " << mode << ": " << o.fault;
      ASSERT_GT(o.words.size(), 29u) << c.what;
      for (const auto& [at, value] : c.words)
        EXPECT_EQ(o.words[static_cast<size_t>(at)], value) << c.what << ", mode " << mode << ", word " << at;
    }
    expect_all_same(text, c.what);
  }
}

// Recursive functions run as one routine of machine code, their calls of
// themselves machine calls: under every statement budget the values, the
// fault and its line are the bytecode's (a budget ending inside the
// recursion returns 0 from each open call, whose callers go on), and so are
// the frames' limit and the thread's depth refusing a call.
TEST(NativeCalls, WholeFunctionCodeKeepsBudgetsLimitsAndLines) {
  const std::string text = CALLEES +
                           "int OPEN()\n{\ngi = fib2(9);\ngj = down(4) + fib(6);\ngk = big(3, 4);\nga = fib2(gi % 5) * 0.5;\n"
                           "gc = 0;\ngb = walk(6);\n}\n";
  const Outcome whole = run(text, NATIVE);
  EXPECT_EQ(whole.whole_functions, 7);
  auto agree = [&](const std::string& program, int64_t budget, const std::string& what) {
    const Outcome bc = run(program, BYTECODE, budget);
    const Outcome nat = run(program, NATIVE, budget);
    EXPECT_EQ(bc.fault, nat.fault) << what;
    EXPECT_EQ(bc.fault_line, nat.fault_line) << what;
    ASSERT_EQ(bc.words.size(), nat.words.size()) << what;
    for (size_t k = 0; k < bc.words.size(); k++)
      EXPECT_TRUE(same_word(bc.words[k], nat.words[k]))
          << what << ": word " << k << " bytecode " << std::hex << bc.words[k] << " native " << nat.words[k];
  };
  for (int64_t budget = 1; budget <= 400 && !HasFailure(); budget += budget < 80 ? 1 : 37)
    agree(text, budget, "budget " + std::to_string(budget));
  agree(text, -1, "no budget");
  // The frames' limit (deep), the thread's depth through three functions
  // (c1), a refused self-call statement, each with and without a budget.
  const std::string limits = CALLEES + "int OPEN()\n{\ngi = deep(0) + 5;\ngj = c1(0);\ngk = fib2(7);\n}\n";
  for (int64_t budget : {-1, 3, 700, 5000}) agree(limits, budget, "limits, budget " + std::to_string(budget));
}

// Calls of built-ins with a variable argument list, whose records take
// their types from the arguments: their float words are computed in code,
// texts and structures bound by reference as the trees bind them, in call
// statements, values, conditions and returns, beside calls of script
// functions, under a pending fault and refused for the depth.
TEST(NativeCalls, VariableArgumentListsAgree) {
  const std::string callees = CALLEES +
      "char s[8];\n"
      "int vret(int a)\n{\nreturn vfold(a, a * 0.5, s) + a;\n}\n"
      "int vdeep(int n)\n{\nint r;\nr = vdeep(n + 1) + vfold(n, 2);\nreturn r;\n}\n"
      "int w1(int n)\n{\nint r;\nr = w2(n + 1) + vfold(n, 2.5, s);\nreturn r;\n}\n"
      "int w2(int n)\n{\nint r;\nr = w3(n + 1) + 1;\nreturn r;\n}\n"
      "int w3(int n)\n{\nint r;\nr = w1(twice(n) - n + 1) + vsum(n, 0.5);\nreturn r;\n}\n";
  struct Case {
    const char* what;
    const char* open;
    int native_at_least;
  } cases[] = {
      {"call statements", "strcpy(s, \"abc\");\ngi = 16777217;\nga = 2.75;\nps[1].b = -0.5;\nvfold(gi, ga, s);\n"
                          "vfold(\"lit\", gi * 2.5, 16777217);\nvfold();\nvfold(ps, ps[2], ps[1].b, s);\nvsum(gi, ga);\n", 7},
      {"values", "strcpy(s, \"xy\");\ngj = -7;\nga = 99999.5;\ngi = vfold(gj, ga) + 1;\ngb = vsum(ga, gb, 2.5) * 2;\n"
                 "gk = twice(vfold(gj, s)) + vsum(1, 2);\nt[2] = vfold(s, gj % 5);\nu[1] += vsum(gj, 0.25);\n", 7},
      {"arguments calling functions", "gi = 3;\nga = 1.5;\ngi = vfold(fib(5), half(ga), s) - 2;\nvfold(twice(gi), note(gi, ga));\n"
                                      "gc = vsum(vfold(gi), half(gi), addTwo(gi, 16777217));\n", 5},
      {"conditions and returns", "ga = 0.75;\nif (vsum(ga, gb) > 0.5)\n{\ngi = vret(4);\n}\n"
                                 "if ((vfold(gi) > 500) || (vsum(ga) < 1))\n{\ngk = vret(gi) * 2;\n}\n"
                                 "for (gj = vret(1); gj < 0; gj++)\n{\ngc = 1;\n}\n", 7},
      {"under a pending fault", "t[30] = 1;\nvfold(gi, 2.5);\ngi = vfold(gj) + 1;\nif (vsum(1, 2) > 2)\n{\ngk = 1;\n}\n", 5},
      {"refused for the frames", "gi = vdeep(0) + 1;\n", 1},
      {"refused for the depth", "gj = w1(0);\ngk = vfold(3);\n", 2},
  };
  for (const Case& c : cases) {
    const std::string text = callees + "int OPEN()\n{\n" + c.open + "}\n";
    Outcome nat;
    expect_all_same(text, c.what, true, &nat);
    EXPECT_GE(nat.native_statements, c.native_at_least) << c.what;
  }
}

// Seeded functions whose returns compute values of every form from their
// parameters, globals, literals and calls (another function, a self-call,
// built-ins), called through the float entry point (a float target) and
// the int one (a loop's start): every word and the fault agree with the
// trees.
TEST(NativeCalls, GeneratedReturnsAgree) {
  const char* leaves[] = {"p", "q", "gi", "ga", "gb", "0", "-1", "7", "2.5", "16777217", "1e38", "-2147483647 - 1",
                          "twice(p)", "half(q)", "sqrt(q)", "note(p, q)", "addTwo(p, 16777217)", "AGAIN"};
  const char* bin[] = {"+", "-", "*", "/", "%"};
  const char* inits[] = {"0", "-1", "-2147483647 - 1", "16777217", "1e38", "3", "-0.5", "2.75"};
  int int_returns = 0;
  for (uint32_t seed = 1; seed <= GENERATED_SEEDS / 4; seed++) {
    std::mt19937 rng(seed);
    auto expr = [&](const char* again) {
      // At most one self-call, so that the recursion stays a chain.
      bool called = false;
      auto leaf = [&] {
        std::string l = leaves[rng() % 18];
        if (l != "AGAIN") return l;
        if (called) return std::string("q");
        called = true;
        return std::string(again);
      };
      std::string e = leaf();
      for (int k = 1 + rng() % 3; k > 0; k--) e += std::string(" ") + bin[rng() % 5] + " " + leaf();
      if (rng() % 4 == 0) e = "(" + e + ")" + bin[rng() % 5] + leaf();
      return e;
    };
    std::string text = HALF_TWICE;
    text += "float r2(float q, int p)\n{\ngk = gk + 1;\nreturn " + expr("gi") + ";\n}\n";
    text += "int r1(int p, float q)\n{\nif (p > 40)\n{\nreturn p;\n}\nreturn " + expr("r1(p + 9, q)") + ";\n}\n";
    text += "int OPEN()\n{\n";
    for (const char* g : {"gi", "ga", "gb"}) text += std::string(g) + " = " + inits[rng() % 8] + ";\n";
    text += "gc = r1(gi, ga) + r2(gb, gi);\n";
    text += "for (gj = r1(gi, gb); gj < -2147483647 - 1; gj++)\n{\ngc = gc + 1;\n}\n";
    text += "for (gk = r2(ga, gi); gk < -2147483647 - 1; gk++)\n{\ngc = gc + 1;\n}\n";
    text += "t[3] = r1(gk, gi) % 1000;\n}\n";
    Outcome nat;
    expect_all_same(text, "seed " + std::to_string(seed), true, &nat);
    if (HasFailure()) break;
    if (seed <= 40) int_returns += nat.native_int_returns;
  }
  // half's and twice's returns have an int routine, and r1's and r2's
  // nearly always, built-ins included.
  EXPECT_GE(int_returns, 40 * 2 + 75);
}

// Without a code region every statement given native code goes back to
// its interpreted form: call statements of a group to calls, returns and
// conditions to their trees.
TEST(NativeCalls, WithoutARegionStatementsRunInterpreted) {
  const std::string text = CALLEES +
                           "int OPEN()\n{\ngi = 4;\nnote(gi, 1.5);\nnote(gi * 2, gi);\nif (twice(gi) > 7)\n{\ngj = mix(2);\n}\n"
                           "gk = fib2(9) + both(2);\ntwice(3);\n}\n";
  native_map_hooks.map = [](size_t) -> void* { return nullptr; };
  const qor::LogSink was = qor::set_log_sink([](const char*, qor::LogLevel, const char*) {});
  Outcome nat = run(text, NATIVE);
  NativeMapHooksReset();
  NativeMessageReset();
  qor::set_log_sink(was);
  EXPECT_EQ(nat.native_statements, 0);
  EXPECT_EQ(nat.native_returns, 0);
  Outcome bc = run(text, BYTECODE);
  EXPECT_EQ(nat.fault, bc.fault);
  EXPECT_EQ(nat.words, bc.words);
}

// A callee that never ends, stopped by the interrupt byte set from another
// thread: the statement that called it stores what the call gave back and
// nothing after it runs, on both back ends.
TEST(NativeThreads, AnEndlessCalleeStopsOnTheInterrupt) {
  const std::string text =
      "int spin(int n)\n{\nwhile (n > 0)\n{\ngk = gk + 1;\n}\nreturn 5;\n}\n"
      "int OPEN()\n{\ngi = spin(1) + 2;\ngj = 3;\n}\n";
  for (Mode m : {BYTECODE, NATIVE}) {
    Outcome o = run(text, m, -1, 30);
    EXPECT_EQ(o.fault, SCRIPT_FAULT_INTERRUPT) << m;
    ASSERT_GE(o.words.size(), 2u);
    EXPECT_EQ(o.words[0], 2u) << m;
    EXPECT_EQ(o.words[1], 0u) << m << ": the statement after the call ran";
    if (m == NATIVE) {
      EXPECT_GE(o.native_statements, 1);
    }
  }
}

// Seeded programs whose expressions call script functions, with and
// without side effects on the globals they read, among the generated
// statements of every operator.
TEST(NativeCalls, GeneratedProgramsWithCallsAgree) {
  const char* targets[] = {"gi", "gj", "gk", "ga", "gb", "gc", "t[2]", "u[1]", "t[gj % 9]", "u[n]", "ps[1].a", "ps[gk % 5].b"};
  const char* ops[] = {"=", "=", "=", "+=", "-="};
  // "1e38" is not a literal of the language: its diagnostic leaves the
  // arrays sized 0 on the trees, where compiled code keeps their size.
  const char* leaves[] = {"gi", "gj", "gk", "ga", "gb", "gc", "0", "-1", "2.5", "16777217", "2147483647",
                          "twice(gi)", "half(ga + gj)", "down(3)", "twice(gk - gj)", "fib(gj % 5)", "half(gb)",
                          "fib2(gj % 6)", "mix(gb)", "both(gi % 4)", "note(gk, half(gi))"};
  const char* cmp[] = {"==", "!=", ">=", "<=", ">", "<"};
  const char* calls[] = {"twice(gi - 1);\n", "poke(gk % 9);\n", "note(gi, ga * 2);\n", "fib2(4);\n", "half(gc);\n",
                         "walk(gj % 5);\n", "bump();\n", "note(fib(gi % 4), half(gb));\n", "twice(fib2(gj % 6) + gi);\n",
                         "climb(gk % 4, gb);\n"};
  const char* bin[] = {"+", "-", "*", "/", "%"};
  for (uint32_t seed : call_seeds()) {
    std::mt19937 rng(seed);
    auto leaf = [&] { return std::string(leaves[rng() % 21]); };
    auto expr = [&] {
      std::string e = leaf();
      for (int k = rng() % 3; k > 0; k--) e += std::string(bin[rng() % 5]) + leaf();
      return e;
    };
    std::string text = CALLED + "int OPEN()\n{\nint n;\n";
    const char* inits[] = {"0", "-1", "-2147483647 - 1", "16777217", "2147483647", "3", "-0.5"};
    for (int g = 0; g < 6; g++) text += std::string(targets[g]) + " = " + inits[rng() % 7] + ";\n";
    text += "n = 0;\n";
    auto statement = [&] { return std::string(targets[rng() % 12]) + " " + ops[rng() % 5] + " " + expr() + ";\n"; };
    auto comparison = [&] { return expr() + " " + cmp[rng() % 6] + " " + expr(); };
    for (int s = 0; s < 8; s++) {
      std::string st = statement();
      switch (rng() % 6) {
        case 0: st = "for (n=0;n<2;n++)\n{\n" + st + "}\n"; break;
        case 1: {
          std::string c = comparison();
          if (rng() % 3 == 0) c = "(" + c + ")" + (rng() % 2 ? " && " : " || ") + "(" + comparison() + ")";
          st = "if (" + c + ")\n{\n" + st + "}\n";
          break;
        }
        case 2: st = calls[rng() % 10]; break;
        default: break;
      }
      text += st;
    }
    text += "}\n";
    expect_all_same(text, "seed " + std::to_string(seed), false);
    if (HasFailure()) break;
  }
}

// Statements are read up to their ';' into a buffer of 255 characters: one
// that fits runs alike on the trees, the bytecode and native code; a longer
// one is refused with its line and the reading stops, and the function
// keeps no statement, so a loop read up to it never runs without its end.
TEST(NativePrograms, LongStatementsRunWholeOrAreRefused) {
  // "gi = 1+1+...;" of n characters (a blank before ';' for an even n).
  auto sum = [](int n, int* value) {
    std::string s = "gi = 1";
    *value = 1;
    while (static_cast<int>(s.size()) + 3 <= n) s += "+1", ++*value;
    while (static_cast<int>(s.size()) + 1 < n) s += ' ';
    return s + ";";
  };
  int v254 = 0, v255 = 0, v256 = 0, v330 = 0, v2000 = 0;
  const std::string s254 = sum(254, &v254), s255 = sum(255, &v255), s256 = sum(256, &v256);
  const std::string s330 = sum(330, &v330), s2000 = sum(2000, &v2000);
  ASSERT_EQ(s255.size(), 255u);
  // The variadic built-in folds the text's bytes: every path hands it the same.
  const std::string quoted = "gi = vfold(\"" + std::string(236, 'q') + "\");";  // 253 characters
  struct Case {
    const char* what;
    std::string body;
    int gi;  // -1: refused; -2: read, the value the bytecode's
  } cases[] = {
      {"254 characters", s254 + "\n", v254},
      {"255 characters", s255 + "\n", v255},
      {"256 characters", s256 + "\n", -1},
      {"330 characters", s330 + "\n", -1},
      {"2000 characters", s2000 + "\n", -1},
      {"330 in a loop", "while (gj < 3) {\ngj = gj + 1;\n" + s330 + "\n}\n", -1},
      {"330 in a for and an if", "for (gj = 0; gj < 3; gj++) {\nif (gj > 1) {\n" + s330 + "\n}\n}\n", -1},
      {"a text literal", quoted + "\n", -2},
      {"a long text literal", "gi = vfold(\"" + std::string(300, 'q') + "\");\ngj = 1;\n", -1},
      {"a long expression in a call", "gi = addTwo(" + s330.substr(5, 300) + ", 1);\n", -1},
  };
  for (const Case& c : cases) {
    const std::string text = "char s[400];\nint OPEN()\n{\n" + c.body + "}\n";
    prep_test::Prepared p(std::string(GLOBALS) + text + prep_test::MAINS, ROWS, true);
    const bool reads = c.gi != -1;
    EXPECT_EQ(p.program->read_stopped != 0, !reads) << c.what << "\n" << p.all();
    EXPECT_EQ(p.has("statement too long..."), !reads) << c.what << "\n" << p.all();
    if (!reads) {
      // Lines count from 1 in the diagnostics: the globals, the text's
      // first three lines, then the body's lines.
      int line = 8 + 3 + 1;
      for (size_t at = 0, end; (end = c.body.find('\n', at)) != std::string::npos && end - at < 256; at = end + 1) line++;
      EXPECT_TRUE(p.has("In line " + std::to_string(line) + ", In function OPEN")) << c.what << "\n" << p.all();
    }
    Outcome bc = run(text, BYTECODE), nat = run(text, NATIVE), trees = run(text, INTERPRETED);
    ASSERT_FALSE(bc.words.empty()) << c.what;
    EXPECT_EQ(bc.fault, nullptr) << c.what << ": " << bc.fault;
    if (c.gi == -2) {
      EXPECT_NE(bc.words.back(), 0u) << c.what;  // the fold ran
    } else {
      EXPECT_EQ(bc.words[0], static_cast<uint32_t>(reads ? c.gi : 0)) << c.what;
    }
    EXPECT_EQ(bc.words, nat.words) << c.what;
    EXPECT_EQ(bc.words, trees.words) << c.what;
  }
}

// Reduced from seed 104 of the all-kinds corpus: an element store indexed
// through abs() of a remainder, of a member of a structure record. The
// value, computed into float temporary 0, was overwritten by the index's
// abs(), so the index was stored (t[abs(gi % 2)] = 5 and t[gi] = ps[2].a
// agreed).
TEST(NativePrograms, AnIndexThroughAbsStoresARecordMember) {
  const std::string text =
      "struct pair\n{\nint a;\nfloat b;\n}\nstruct pair ps[3];\nint OPEN()\n{\nps[2].a = 1000000;\ngi = 1;\n"
      "t[abs(gi % 2)] = ps[2].a;\n}\n";
  expect_same(text, "an index through abs");
}

// Reduced from seed 63 of the all-kinds corpus: an element or member read
// that faults reads 0 on every path, so the faulting statement stores 0
// (native code stored what its temporary held from the statement before,
// the bytecode what its register held). The fault ends the compiled paths
// there; the trees go on, storing 0 again.
TEST(NativePrograms, AFaultedReadReadsZeroOnEveryPath) {
  const std::string decl = "struct pair\n{\nint a;\nfloat b;\n}\nstruct pair ps[3];\n";
  const char* reads[] = {"ps[gj % 3].a", "ps[gj % 3].b", "t[gj]", "u[gj + 20]", "ps[gj].a * 2 + 0", "t[gj] * gc"};
  for (const char* read : reads) {
    for (const char* target : {"gb", "gi", "u[1]"}) {
      const std::string text = decl + "int OPEN()\n{\nint n;\ngj = -1;\nga = 2.75;\ngb = 5;\ngi = 5;\nu[1] = 5;\n"
                               "gc = ga * 1.5 + ps[1].b;\nfor (n=0;n<3;n++)\n{\n" + target + " = " + read + ";\n}\n}\n";
      const std::string what = std::string(target) + " = " + read;
      for (Mode mode : {BYTECODE, NATIVE, INTERPRETED}) {
        const Outcome o = run(text, mode);
        EXPECT_NE(o.fault, nullptr) << what << " mode " << mode;
        // gi gj gk ga gb gc, then t[8] and u[8]: u[1] is word 15.
        ASSERT_GT(o.words.size(), 15u);
        const uint32_t gi = o.words[0], gb = o.words[4], u1 = o.words[15];
        const float ga = std::bit_cast<float>(o.words[3]);
        EXPECT_EQ(ga, 2.75f) << what << " mode " << mode;
        const uint32_t stored = target[1] == 'i' ? gi : target[1] == 'b' ? gb : u1;
        EXPECT_EQ(stored, 0u) << what << " mode " << mode;
      }
    }
  }
}

// An int leaf (a variable, a fixed-place member, a literal) keeps every bit
// where the compiled stores keep it: copied into an int variable, a member
// of a lone record or an int element, its low 8 bits into a text byte, and
// added into an int element or an int variable in int arithmetic. A store
// into a member of an indexed record goes through a float, and the value
// of a "+=" comes before the target it adds to (a call in it may change
// the target). The trees stored every int through a float: 16777217
// became 16777216, 2147483647 the smallest int.
TEST(NativePrograms, IntLeavesKeepEveryBitWhereTheCompiledStoresDo) {
  const std::string decl = "struct pair\n{\nint a;\nfloat b;\n}\nstruct pair ps[3];\nchar s[4];\nstruct pair one;\n"
                           "float five()\n{\ngk = 5;\nreturn 1;\n}\n";
  // gi gj gk ga gb gc, t[8], u[8], ps (3 records of 2 words), s (4 bytes),
  // one (2 words).
  enum { GJ = 1, GK = 2, T1 = 7, T2 = 8, PS1A = 24, S1 = 29, ONEA = 32 };
  struct Case {
    const char* statement;
    int word;
    uint32_t expected;
  } cases[] = {
      {"gj = gi", GJ, 16777217},
      {"one.a = gi", ONEA, 16777217},
      {"one.a = 2147483647", ONEA, 2147483647},
      {"t[1] = gi", T1, 16777217},
      {"t[1] = gk", T1, 2147483647},
      {"s[1] = gk", S1, 0xFF},
      {"t[2] += gk", T2, 0xFFFFFFFEu},
      {"t[2] -= gi", T2, 2147483647u - 16777217u},
      {"ps[1].a = gi", PS1A, 16777216},
      {"gj += gi", GJ, 16777217},
      {"gk += gk", GK, 0xFFFFFFFEu},
      {"gk -= gi", GK, 2147483647u - 16777217u},
      {"gk += five()", GK, 6},
  };
  for (const Case& c : cases) {
    const std::string text = decl + "int OPEN()\n{\ngi = 16777217;\ngk = 2147483647;\nt[2] = gk;\n" + c.statement + ";\n}\n";
    for (Mode mode : {BYTECODE, NATIVE, INTERPRETED}) {
      const Outcome o = run(text, mode);
      EXPECT_EQ(o.fault, nullptr) << c.statement << ", mode " << mode;
      ASSERT_GT(o.words.size(), static_cast<size_t>(ONEA)) << c.statement;
      EXPECT_EQ(o.words[c.word], c.expected) << c.statement << ", mode " << mode;
    }
  }
}

// A tree calling a script function stays on its trees on every path, also
// where an element read follows the call: such a read once gave the tree
// an element class again, and the compiled paths built the value without
// the call (reduced from seed 91 of the all-kinds corpus, where native
// code under a pending fault stored the skipped block's -1).
TEST(NativePrograms, AReadAfterACallKeepsTheTreeOnItsTrees) {
  const std::string decl = "struct pair\n{\nint a;\nfloat b;\n}\nstruct pair ps[3];\n"
                           "float five()\n{\ngk = 5;\nreturn 1;\n}\n";
  struct Case {
    const char* statements;
    int word;  // gi gj gk ga gb gc, then t[8]
    uint32_t expected;
  } cases[] = {
      {"gj = five() + t[1]", 1, 8},
      {"gj = five() % addTwo(gi, t[1])", 1, 1},
      {"t[2] = 2 * five() + u[0] + t[1]", 8, 9},
  };
  for (const Case& c : cases) {
    const std::string text = decl + "int OPEN()\n{\ngi = 16777217;\nt[1] = 7;\n" +
                             c.statements + ";\n}\n";
    const Outcome trees = run(text, INTERPRETED);
    ASSERT_GT(trees.words.size(), 8u) << c.statements;
    EXPECT_EQ(trees.words[static_cast<size_t>(c.word)], c.expected) << c.statements;
    for (Mode mode : {BYTECODE, NATIVE}) {
      const Outcome o = run(text, mode);
      EXPECT_EQ(o.fault, nullptr) << c.statements << ", mode " << mode;
      EXPECT_EQ(o.words, trees.words) << c.statements << ", mode " << mode;
    }
  }
}

// Math functions at their edges agree on the three paths: abs of 0 is 0
// (the trees' abs gave -0, the larger of 0 and -0, so 1 / abs(0) was -inf
// there and in a return the bytecode runs on its trees; reduced from seed
// 1114 of the all-kinds corpus).
TEST(NativePrograms, MathAtItsEdgesAgrees) {
  const std::string decl = "float zero()\n{\nreturn abs(ga) * 1;\n}\n";
  struct Case {
    const char* statement;
    int word;  // gi gj gk ga gb gc
    uint32_t expected;
  } cases[] = {
      {"gc = 1 / abs(ga)", 5, 0x7F800000},
      {"gc = 1 / zero()", 5, 0x7F800000},
  };
  for (const Case& c : cases) {
    const std::string text = decl + "int OPEN()\n{\nga = 0;\n" + c.statement + ";\n}\n";
    for (Mode mode : {BYTECODE, NATIVE, INTERPRETED}) {
      const Outcome o = run(text, mode);
      ASSERT_GT(o.words.size(), 5u) << c.statement;
      EXPECT_EQ(o.words[static_cast<size_t>(c.word)], c.expected) << c.statement << ", mode " << mode;
    }
  }
  // The approximate sines and cosines take x times 1/pi, as the bytecode
  // does, bit for bit: native code divided by pi (sin(2.75e6) was 0.556
  // where the bytecode gives 0.382), and past the int range it gave
  // infinities where the bytecode gives 0 (reduced from seed 873).
  const std::string series =
      "int OPEN()\n{\ngi = 2147483647;\ngj = 7;\nga = 2750000;\ngb = 1e10;\n"
      "u[0] = sin(ga);\nu[1] = cos(ga);\nu[2] = sinq(ga + 0.5);\nu[3] = cosq(ga * 3);\n"
      "u[4] = sin(gi * gj);\nu[5] = cos(gi * gj * 1.0);\nu[6] = sin(gb * gb);\nu[7] = sin(0.5) + cos(-2);\n}\n";
  const Outcome bc = run(series, BYTECODE), nat = run(series, NATIVE);
  ASSERT_GT(bc.words.size(), 21u);
  EXPECT_EQ(bc.words, nat.words);
  EXPECT_NEAR(std::bit_cast<float>(bc.words[14]), 0.382f, 0.01f);  // u[0]
  EXPECT_EQ(bc.words[18], 0u);  // u[4]: sin past the int range
  EXPECT_GE(nat.native_statements, 8);
}

// A fault ends the call where it happens, also inside a loop: the rounds
// before it ran whole, a call statement after it in its round is not made
// (reduced from seed 1417 of the all-kinds corpus).
// An int literal argument keeps its bits on every path (the trees bound it
// through a float: 2147483647 gave the smallest int; seed 586).
TEST(NativePrograms, AFaultInALoopEndsTheCall) {
  const std::string text = "int OPEN()\n{\nint i;\nfor (i=0;i<3;i++)\n{\ngj = t[i + 6];\n"
                           "note(2147483647, i + 7 * getZoomCamera());\ngk = gk + 1;\n}\n}\n";
  for (Mode mode : {BYTECODE, NATIVE, INTERPRETED}) {
    const Outcome o = run(text, mode);
    EXPECT_NE(o.fault, nullptr) << "mode " << mode;
    const size_t n = o.words.size();
    ASSERT_GE(n, 5u);
    EXPECT_EQ(o.words[n - 5], 2u) << "calls, mode " << mode;
    EXPECT_EQ(o.words[n - 4], 2147483647u * (31u + 1u)) << "mode " << mode;
    EXPECT_EQ(o.words[2], 2u) << "gk, mode " << mode;
  }
  const std::string plain = "int OPEN()\n{\nnote(2147483647, 7 * getZoomCamera());\nnote(16777217, 1);\n}\n";
  for (Mode mode : {BYTECODE, NATIVE, INTERPRETED}) {
    const Outcome o = run(plain, mode);
    ASSERT_GE(o.words.size(), 5u);
    EXPECT_EQ(o.words[o.words.size() - 4], 2147483647u * 31u + 16777217u) << "mode " << mode;
  }
}

// A while loop whose first test faults (the faulted read reads 0, the test
// holds) runs none of its body: the fault ends the call there, also where
// the loop is one native routine (reduced from seed 1747 of the all-kinds
// corpus).
TEST(NativePrograms, AWhileWhoseFirstTestFaultsRunsNoneOfItsBody) {
  const std::string text = "int OPEN()\n{\nint n;\ngk = 5;\nwhile ((n < 3) && (t[n + 20] < 1))\n{\n"
                           "gk += 3 / getZoomCamera();\ngi = 7;\nn = n + 1;\n}\n}\n";
  for (Mode mode : {BYTECODE, NATIVE, INTERPRETED}) {
    const Outcome o = run(text, mode);
    EXPECT_NE(o.fault, nullptr) << "mode " << mode;
    ASSERT_GT(o.words.size(), 2u);
    EXPECT_EQ(o.words[2], 5u) << "gk, mode " << mode;
    EXPECT_EQ(o.words[0], 0u) << "gi, mode " << mode;
  }
  EXPECT_GE(run(text, NATIVE).native_loops, 1) << "the loop has no routine: the check shows nothing";
}

// && and || compute both sides on every path: a second side that faults
// (an element past its array, also through a nested ||) faults where the
// first side already decides, also in an if inside a counted loop and in a
// while test, and a built-in there (note counts its calls) is called;
// every path ends with the same words, and such conditions compile.
TEST(NativePrograms, AndAndOrComputeBothSidesOnEveryPath) {
  struct Case {
    const char* what;
    const char* body;
    bool faults;
  };
  const Case cases[] = {
      {"&& past the array", "if ((gi < 0) && (t[gi + 20] > 0))\n{\ngk = 1;\n}\ngj = 9;\n", true},
      {"|| past the array", "if ((gi > 0) || (u[gi * 9] > 0))\n{\ngk = 2;\n}\ngj = 9;\n", true},
      {"a built-in called", "if ((gi < 0) && (note(gi, ga) > 0))\n{\ngk = 3;\n}\nif ((gi > 0) || (note(gj, 2) > 0))\n{\ngk = gk + 4;\n}\n", false},
      {"nested", "if ((gi > 0) && ((gj < 0) || (t[gj * 30] > 1)))\n{\ngk = 5;\n}\n", true},
      {"the right side decides", "if ((gi < 0) || (note(gi, ga) + t[1] > 0))\n{\ngk = 6;\n}\n", false},
      {"in a loop", "for (gj=0;gj<4;gj++)\n{\nif ((gj > 5) && (t[gj + 20] > 0))\n{\ngk = gk + 1;\n}\nga = ga + 0.5;\n}\n", true},
      {"a while test", "gj = 0;\nwhile ((gj > 3) && (t[gj + 8] < 1))\n{\ngj = gj + 1;\n}\n", true},
      {"quiet sides", "if ((gi < 0) && (t[gi] < 9))\n{\ngk = 8;\n}\nif ((gi > 0) || (u[gi] > 9))\n{\ngk = gk + 1;\n}\n", false},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("int OPEN()\n{\ngi = 3;\ngj = -2;\nga = 1.5;\nt[1] = 4;\n") + c.body + "}\n";
    const Outcome trees = run(text, INTERPRETED);
    EXPECT_EQ(trees.fault != nullptr, c.faults) << c.what;
    if (c.faults) {
      EXPECT_STREQ(trees.fault, "Indices are overpassing array boundary.") << c.what;
    }
    for (Mode mode : {BYTECODE, NATIVE}) {
      const Outcome o = run(text, mode);
      EXPECT_EQ(o.fault, trees.fault) << c.what << ", mode " << mode;
      if (c.faults) continue;
      ASSERT_EQ(o.words.size(), trees.words.size()) << c.what;
      for (size_t k = 0; k < o.words.size(); k++)
        EXPECT_TRUE(same_word(o.words[k], trees.words[k])) << c.what << ", mode " << mode << ": word " << k << " "
                                                           << std::hex << o.words[k] << " trees " << trees.words[k];
    }
  }
  // Both note calls are made, on every path.
  const std::string calls = std::string("int OPEN()\n{\ngi = 3;\n") + cases[2].body + "gj = note(0, 0);\n}\n";
  for (Mode mode : {INTERPRETED, BYTECODE, NATIVE}) {
    run(calls, mode);
    EXPECT_EQ(noted[0], 3u) << "mode " << mode;
  }
  const std::string guarded = std::string("int OPEN()\n{\ngi = 3;\n") + cases[0].body + "}\n";
  EXPECT_EQ(run(guarded, NATIVE).native_conditions, 1) << "a condition with a guarded read no longer compiles";
}

// A sum groups to the right, a + b + c being a + (b + c), and is added so
// on every path: 2^24 + 127 + 127 gives 2^24 + 254 (added from the left,
// 2^24 + 256) and 127 + 127 + 2^24 gives 2^24 + 256 (from the left,
// 2^24 + 254); 2^24 plus 36 ones, a sum longer than the trees' pieces,
// gives 2^24 + 36 (from the left, each 1 is lost).
TEST(NativePrograms, ASumGroupsToTheRightOnEveryPath) {
  std::string ones = "gc = ga";
  for (int k = 0; k < 36; k++) ones += " + gi";
  const std::string text = "int OPEN()\n{\nga = 16777216;\ngi = 1;\nt[1] = 127;\ngb = ga + t[1] + t[1];\n" + ones +
                           ";\nu[0] = t[1] + t[1] + ga;\n}\n";
  for (Mode mode : {INTERPRETED, BYTECODE, NATIVE}) {
    const Outcome o = run(text, mode);
    ASSERT_GT(o.words.size(), 14u);
    EXPECT_EQ(std::bit_cast<float>(o.words[4]), 16777470.0f) << "a + b + c, mode " << mode;
    EXPECT_EQ(std::bit_cast<float>(o.words[5]), 16777252.0f) << "37 terms, mode " << mode;
    EXPECT_EQ(std::bit_cast<float>(o.words[14]), 16777472.0f) << "b + c + a, mode " << mode;
  }
}

// Trees computed in registers: float chains that read their own target,
// int targets truncated from them (NaN, infinities and values past the int
// range included), element reads inside them in order (the second one
// faulting), and wrapping int sums and products of int leaves; against the
// bytecode and the trees.
TEST(NativePrograms, RegisterTreesAgree) {
  const std::string body =
      "ga = ga + gb * 0.5 - ga / 3.0;\ngc = 0 - ga - gb + gc;\n"
      "gi = gi + t[1] * 2;\ngj = ga * 1000000000.0 * 1000000000.0 + gb;\ngk = gi + u[2] - u[3];\n"
      "t[4] = gi * 3 + gj - 7;\nt[5] = gk * gk * gk - gi + 2147483647;\n"
      "gi = gi - t[2] - t[3] + 1;\nu[6] = u[1] * u[2] + t[3] / 4.0;\n";
  const char* starts[] = {"ga = 2.5;\ngb = -0.75;\ngc = 16777217;\n", "ga = 1000000000.0 * 1000000000.0 * 1000000000.0 * 1000000000.0 * 100.0;\ngb = ga;\ngc = 0 - ga;\n",
                          "ga = 0;\ngb = 0;\ngc = 0;\nga = ga / gb;\n", "ga = 1000000000.0 * 1000000000.0 * 1000000000.0 * 1000000000.0 * 100.0;\ngb = 0 - ga;\ngc = 3;\nga = ga * 10;\n"};
  for (const char* start : starts) {
    const std::string open = std::string("int OPEN()\n{\ngi = 2147483000;\ngk = -46341;\nt[1] = 99999;\n"
                                         "t[2] = 5;\nt[3] = -7;\nu[1] = 0.1;\nu[2] = 1000000000.0 * 1000000000.0 * 1000000000.0 * 1000000000.0 * 300.0;\nu[3] = 0 - u[2];\n") +
                             start + body + "}\n";
    expect_same(open, start);
    expect_same(open, start, INTERPRETED);
  }
  // A faulting read after a good one stops the statement alike.
  expect_same("int OPEN()\n{\ngi = 1;\nga = u[gi] + u[gi + 40] * 2;\ngk = 5;\n}\n", "second read faults");
  expect_same("int OPEN()\n{\ngi = 1;\ngj = gi + t[gi + 40] - t[gi];\ngk = 5;\n}\n", "int target read faults");
}

// Text built-in call statements and comparisons of a built-in's answer
// with a variable or a literal: native code calls them from argument lists
// split when they are compiled. Each program agrees with the bytecode word
// for word and fault for fault, and with the trees where nothing faults; a
// pending fault still runs the built-ins, as the trees run them; a call
// whose arguments run other text calls (more than the split lists kept per
// thread) keeps its own list.
TEST(NativePrograms, TextBuiltinCallsAgreeOnEveryPath) {
  const std::string decl =
      "char s[8];\nchar w[16];\n"
      "int churn(int n)\n{\nstrcpy(w, \"a\");\nstrcpy(w, \"bb\");\nstrcpy(w, \"ccc\");\nstrcpy(w, \"dd\");\n"
      "strcpy(w, \"e\");\nstrcpy(w, \"ff\");\nstrcpy(w, \"ggg\");\nstrcpy(w, \"hh\");\nstrcpy(w, \"i\");\n"
      "sprintf(w, \"%d+%d\", n, n % 3);\nreturn n + strlen(w);\n}\n";
  struct Case {
    const char* what;
    const char* open;
    int native_at_least;  // statements of OPEN with a routine
  } cases[] = {
      {"statements and comparisons in a loop",
       "for (gi=0;gi<12;gi++)\n{\nsprintf(s, \"n %d\", gi % 5);\nsprintf(w, \"n %d\", gi);\n"
       "if (strcmp(s, w) == 0)\n{\ngj = gj + strlen(w);\n}\nif (strcmp(s, w) != 0)\n{\ngk = gk + 1;\n}\n"
       "if (strlen(w) > 3)\n{\nt[0] = t[0] + 1;\n}\nif (3 < strlen(w))\n{\nt[1] = t[1] + 1;\n}\n"
       "if (strlen(w) <= gi)\n{\nt[2] = t[2] + 1;\n}\nif (ga >= strlen(s))\n{\nt[3] = t[3] + 1;\n}\n"
       "if (strchar(w, '1') < 0)\n{\nt[4] = t[4] + 1;\n}\nga = ga + 0.75;\n}\n",
       8},
      {"copies, joins and fills", "strcpy(w, \"abcdef\");\nstrncpy(s, w, 2, \"xyz\", 2);\nmemset(w, 66, 3);\n"
       "strcpyofs(s, w, 1);\nif (strcmp(w, \"BBBdef\") == 0)\n{\ngi = 7;\n}\n", 5},
      {"a text cut at its buffer faults", "gi = 1;\nsprintf(s, \"%d and more %d\", 123456, 7);\ngj = 2;\n", 1},
      {"a pending fault still runs the built-ins",
       "t[30] = 1;\nstrcpy(w, \"after\");\nsprintf(s, \"%d\", 42);\nif (strcmp(w, \"after\") == 0)\n{\ngi = 5;\n}\n"
       "strcpy(w, s);\n", 3},
      {"arguments running other text calls", "sprintf(w, \"%d/%d\", churn(4), churn(25));\nstrcpy(s, w);\n"
       "if (strlen(w) == churn(1))\n{\ngk = 1;\n}\n", 2},
  };
  for (const Case& c : cases) {
    const std::string text = decl + "int OPEN()\n{\n" + c.open + "}\n";
    Outcome nat;
    expect_all_same(text, c.what, true, &nat);
    EXPECT_GE(nat.native_statements, c.native_at_least) << c.what;
    expect_trees_agree(text, nat, c.what);
  }
  // Each built-in statement and test takes one statement of the budget, as
  // on the bytecode: the loop stops at the same statement, with the same
  // line, for every budget.
  const std::string text = decl + "int OPEN()\n{\n" + cases[0].open + "}\n";
  for (int64_t budget = 1; budget <= 120; budget += 7) {
    const Outcome bc = run(text, BYTECODE, budget);
    const Outcome nat = run(text, NATIVE, budget);
    EXPECT_EQ(bc.fault, nat.fault) << "budget " << budget;
    EXPECT_EQ(bc.fault_line, nat.fault_line) << "budget " << budget;
    EXPECT_EQ(bc.words, nat.words) << "budget " << budget;
  }
}

// Vector assignments compiled natively: sums, difference chains, products
// and quotients of vector variables, floats, ints and literals, a target
// read as an operand, a local vector, each alone and inside a counted loop
// made one routine. Each program agrees with the bytecode word for word and
// fault for fault, with its line, and with the trees where nothing faults;
// under a pending fault (an element store out of range before it, in
// straight code and inside the loop) the statement still runs, as on the
// other paths. Each vector statement takes one statement of the budget, as
// on the bytecode.
TEST(NativePrograms, VectorAssignmentsAgreeOnEveryPath) {
  const std::string decl = "vector vp;\nvector vv;\nvector vg;\n";
  const std::string start =
      "int i;\nvector lv;\nvp.x = 0;\nvp.y = 10;\nvp.z = -2.5;\nvv.x = 1;\nvv.y = 2;\nvv.z = 3;\nvg.x = 0;\nvg.y = -0.01;\nvg.z = 0.125;\n"
      "ga = 0.5;\ngi = 3;\n";
  struct Case {
    const char* what;
    const char* open;
    int vectors_at_least;  // vector statements of OPEN with a routine
    bool loop = false;     // its loop is one routine
  } cases[] = {
      {"a step of motion in a loop",
       "for (i=0;i<200;i++)\n{\nvv = vv + vg;\nvp = vp + vv * 0.01;\n"
       "gb = gb + vp.x * vv.x + vp.y * vv.y + vp.z * vv.z;\n}\n", 2, true},
      {"sums and difference chains", "vp = vv + vg + vp;\nvv = vv - vg;\nvg = vp - vv - vg + vp;\nvp = vv + ga;\n"
       "vv = vv - ga - 1;\n", 5},
      {"products and quotients", "vp = vv * vg;\nvg = 2 * vv;\nvv = vv * ga;\nvp = vp / ga;\nvg = ga / vv;\n"
       "vv = vg / vp;\nvp = vp * gi;\nvg = vg / 0;\nvv = (vv + vg) * (vp - vg) * 0.5;\n", 9},
      {"a target read as an operand, a local vector",
       "lv = vv * vv + vv;\nvv = lv - vv;\nvp = lv / 3;\nlv = lv + lv;\nvg = lv;\n", 4},
      {"a pending fault still runs them", "t[30] = 1;\nvp = vv + vg;\ngk = 4;\nvv = vv * 2;\n", 2},
      {"a fault inside a loop",
       "for (i=0;i<6;i++)\n{\nvv = vv + vg;\nt[i + 5] = i;\nvp = vp + vv;\n}\n", 2},
  };
  for (const Case& c : cases) {
    const std::string text = decl + "int OPEN()\n{\n" + start + c.open + "}\n";
    Outcome nat;
    expect_all_same(text, c.what, true, &nat);
    EXPECT_GE(nat.native_vectors, c.vectors_at_least) << c.what;
    if (c.loop) {
      EXPECT_EQ(nat.native_loops, 1) << c.what;
    }
    expect_trees_agree(text, nat, c.what);
  }
  for (int which : {0, 5}) {
    const std::string text = decl + "int OPEN()\n{\n" + start + cases[which].open + "}\n";
    for (int64_t budget = 1; budget <= 700; budget += budget < 40 ? 3 : 37) {
      const Outcome bc = run(text, BYTECODE, budget);
      const Outcome nat = run(text, NATIVE, budget);
      EXPECT_EQ(bc.fault, nat.fault) << cases[which].what << ", budget " << budget;
      EXPECT_EQ(bc.fault_line, nat.fault_line) << cases[which].what << ", budget " << budget;
      EXPECT_EQ(bc.words, nat.words) << cases[which].what << ", budget " << budget;
    }
  }
}
