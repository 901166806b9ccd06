// The differential corpus over every node kind: seeded programs read and
// stored through globals, locals, parameters, registry rows, texts, arrays
// and records of structures (their int, float and array members), with
// arithmetic, shifts, built-ins, math functions, calls of a script
// function, conditions and loops, run on the trees, on the bytecode and on
// native code. Every seed is compared on every path: word for word where
// it runs to its end, by its fault record where it faults. Comparisons are
// written so that a NaN meets only > and >= (a compiled < or <= is true on
// NaN, the trees' false, by design); everything else, ints past 2^24, text
// bytes stored from floats, literals past 2^24, NaN and infinite starting
// values included, is to agree.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "script/native/region.h"
#include "tests/script/prepare_fixture.h"

namespace {

// Registry storage, set from the seed before each run.
int32_t reg_ints[6];
float reg_floats[6];
int32_t reg_int;
float reg_float;

// A pure built-in whose calls are counted and whose first 32 argument
// pairs are kept, so a call made on one path and not on another shows.
uint32_t fold_calls;
std::vector<std::pair<int32_t, float>> fold_args;
int32_t fold(Variable* v, ...) {
  fold_calls++;
  if (fold_args.size() < 32) fold_args.emplace_back(v[0].value_int, v[1].value_float);
  return static_cast<int32_t>(static_cast<uint32_t>(v[0].value_int) - 3u);  // wraps, as script ints do
}

// The first row of the variables is the registry's header.
TranslationVars ROWS[] = {
    {TR_INT, "", nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_INT, "RS", &reg_int, nullptr, nullptr, nullptr, nullptr},
    {TR_FLOAT, "RG", nullptr, &reg_float, nullptr, nullptr, nullptr},
    {TR_INT_ARRAY, "RI", reg_ints, nullptr, nullptr, nullptr, nullptr, 6},
    {TR_FLOAT, "RF", nullptr, reg_floats, nullptr, nullptr, nullptr, 6},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_BUILTIN, "int addTwo(int a,int b)", nullptr, nullptr, prep_test::add_two, nullptr, nullptr},
    {TR_BUILTIN, "float getZoomCamera()", nullptr, nullptr, nullptr, prep_test::zoom, nullptr},
    {TR_BUILTIN, "int fold(int a,float b)", nullptr, nullptr, fold, nullptr, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char* DECLARATIONS =
    "struct rec\n{\nint a;\nfloat b;\nint t[3];\nfloat w[2];\n}\n"
    "int gi;\nint gj;\nint gk;\nfloat ga;\nfloat gb;\nfloat gc;\nint t[6];\nfloat u[6];\nchar s[8];\nstruct rec ps[3];\nstruct rec one;\n";

// The starting values of the scalars, set before OPEN runs.
struct Start {
  int32_t ints[3];
  float floats[3];
  int32_t t[6];
  float u[6];
  uint8_t s[8];
  int32_t records[3][7];  // a, b (bits), t[3], w[2] (bits)
  int32_t reg_ints[6];
  float reg_floats[6];
  int32_t reg_int;
  float reg_float;
};

enum Way { TREES, BYTECODE, NATIVE };

// An int; a float; an int argument of a call, which after a math function
// may be one apart (an int made from a sine a unit of the last place apart).
enum Kind : uint8_t { INT_WORD, FLOAT_WORD, INT_ARGUMENT };

struct Outcome {
  std::vector<uint32_t> words;
  std::vector<uint8_t> kinds;  // what each word holds (Kind)
  const char* fault = nullptr;
  std::string fault_fn;  // a copy: the record's buffer is reused
  int fault_line = 0;
  int native = 0;  // statements of OPEN and pf with native code
  std::string messages;  // the compile diagnostics
};

Outcome run(const std::string& text, const Start& st, Way way) {
  ScriptNativeInstall();
  if (way == TREES) script_backend.native_assign = nullptr, script_backend.native_condition = nullptr;
  prep_test::Prepared p(std::string(DECLARATIONS) + text + prep_test::MAINS, ROWS, way == BYTECODE);
  ScriptNativeInstall();
  Outcome o;
  o.messages = p.all();
  Fonction* open = p.fn("OPEN");
  if (!open) return o;
  for (const char* name : {"OPEN", "pf"})
    if (Fonction* fn = p.fn(name))
      for (int j = 0; fn->statements && j < fn->nstatements; j++)
        o.native += fn->statements[j].code != nullptr || fn->statements[j].code_store != nullptr;
  auto global = [&](const char* n) { return p.global(n); };
  const char* ints[] = {"gi", "gj", "gk"};
  const char* floats[] = {"ga", "gb", "gc"};
  for (int k = 0; k < 3; k++) {
    if (Variable* v = global(ints[k])) v->value_int = st.ints[k];
    if (Variable* v = global(floats[k])) v->value_float = st.floats[k];
  }
  Variable* t = global("t");
  Variable* u = global("u");
  Variable* s = global("s");
  Variable* ps = global("ps");
  if (!t || !u || !s || !ps || !t->data_int || !u->data_float || !s->text || !ps->data_int) return o;
  std::memcpy(t->data_int, st.t, sizeof st.t);
  std::memcpy(u->data_float, st.u, sizeof st.u);
  std::memcpy(s->text, st.s, sizeof st.s);
  std::memcpy(ps->data_int, st.records, sizeof st.records);
  std::memcpy(reg_ints, st.reg_ints, sizeof reg_ints);
  std::memcpy(reg_floats, st.reg_floats, sizeof reg_floats);
  reg_int = st.reg_int;
  reg_float = st.reg_float;
  fold_calls = 0;
  fold_args.clear();
  prep_test::added = 0;
  ScriptFaultReset();
  p.call("OPEN");
  o.fault = SCRIPT_RUNTIME_ERROR.load();
  if (const char* fn = SCRIPT_RUNTIME_ERROR_FN.load()) o.fault_fn = fn;
  o.fault_line = SCRIPT_RUNTIME_ERROR_LINE;
  ScriptFaultReset();
  auto word = [&](uint32_t w, uint8_t kind) {
    o.words.push_back(w);
    o.kinds.push_back(kind);
  };
  for (int k = 0; k < 3; k++) word(static_cast<uint32_t>(global(ints[k])->value_int), INT_WORD);
  for (int k = 0; k < 3; k++) word(std::bit_cast<uint32_t>(global(floats[k])->value_float), FLOAT_WORD);
  for (int k = 0; k < 6; k++) word(static_cast<uint32_t>(t->data_int[k]), INT_WORD);
  for (int k = 0; k < 6; k++) word(std::bit_cast<uint32_t>(u->data_float[k]), FLOAT_WORD);
  for (int k = 0; k < 8; k++) word(static_cast<uint8_t>(s->text[k]), INT_WORD);
  // Records: a, b, t[3], w[2].
  for (int k = 0; k < 21; k++) word(static_cast<uint32_t>(ps->data_int[k]), k % 7 == 1 || k % 7 >= 5 ? FLOAT_WORD : INT_WORD);
  Variable* one = global("one");
  for (int k = 0; one && one->data_int && k < 7; k++) word(static_cast<uint32_t>(one->data_int[k]), k == 1 || k >= 5 ? FLOAT_WORD : INT_WORD);
  for (int k = 0; k < 6; k++) word(static_cast<uint32_t>(reg_ints[k]), INT_WORD);
  for (int k = 0; k < 6; k++) word(std::bit_cast<uint32_t>(reg_floats[k]), FLOAT_WORD);
  word(static_cast<uint32_t>(reg_int), INT_WORD);
  word(std::bit_cast<uint32_t>(reg_float), FLOAT_WORD);
  word(fold_calls, INT_WORD);
  for (const auto& [i, f] : fold_args) {
    word(static_cast<uint32_t>(i), INT_ARGUMENT);
    word(std::bit_cast<uint32_t>(f), FLOAT_WORD);
  }
  word(static_cast<uint32_t>(prep_test::added), INT_WORD);
  return o;
}

// Equal words; floats also as values when both are zeros or NaN (NaN of
// either sign: the paths make it through x87, SSE or the math library),
// and, after a math function, within 1e-5 relative (the trees' sine and
// cosine round their steps in another order), an int argument then within
// one.
bool same_word(uint32_t a, uint32_t b, uint8_t kind, bool math) {
  if (a == b) return true;
  if (kind == INT_ARGUMENT) {
    const int64_t d = static_cast<int64_t>(static_cast<int32_t>(a)) - static_cast<int32_t>(b);
    return math && (d == 1 || d == -1);
  }
  if (kind != FLOAT_WORD) return false;
  const float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
  if ((x == 0 && y == 0) || (std::isnan(x) && std::isnan(y))) return true;
  if (!math || !std::isfinite(x) || !std::isfinite(y)) return false;
  return std::fabs(x - y) <= 1e-5f * std::fmax(1.0f, std::fmax(std::fabs(x), std::fabs(y)));
}

void expect_same(const Outcome& ref, const char* ref_name, const Outcome& got, const char* got_name,
                 const std::string& what, bool math) {
  auto name = [](const char* m) { return m ? m : "none"; };
  EXPECT_EQ(ref.fault, got.fault) << what << ": " << ref_name << " " << name(ref.fault) << ", " << got_name << " "
                                  << name(got.fault);
  if (ref.fault && ref.fault == got.fault) {
    EXPECT_EQ(ref.fault_fn, got.fault_fn) << what << ": the faulting function";
  }
  ASSERT_EQ(ref.words.size(), got.words.size()) << what << ": " << got_name << " did not run";
  for (size_t k = 0; k < ref.words.size(); k++)
    EXPECT_TRUE(same_word(ref.words[k], got.words[k], ref.kinds[k], math))
        << what << ": word " << k << ", " << ref_name << " " << std::hex << ref.words[k] << ", " << got_name << " "
        << got.words[k];
}

// One seed's program and starting values. A tame seed starts from ordinary
// numbers, the others also from NaN, infinities, 1e38 and 2^24 + 1; one
// seed in eight may index far past an array now and then (a fault).
struct Generator {
  std::mt19937 rng;
  bool tame;
  bool may_fault;
  bool math = false;
  bool in_pf = false;

  explicit Generator(uint32_t seed) : rng(seed), tame(seed % 2 == 0), may_fault(seed % 8 == 0) {}

  template <size_t N>
  std::string pick(const char* const (&list)[N]) {
    return list[rng() % N];
  }
  int below(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }

  // Indexes inside an array of `size` elements (a float truncated, an
  // expression, the loop counter n of 0 to 3), and, on the seeds that may
  // fault, now and then one far out.
  std::string index(int size) {
    static const char* const in[] = {"0", "1", "2", "n", "1.75", "abs(gj % 3)", "abs(gi % 3)", "n + 1", "abs(RS % 2)"};
    static const int need[] = {2, 2, 3, 4, 2, 3, 3, 5, 2};
    if (may_fault && below(40) == 0) return "gk % 2 + 9";
    for (;;) {
      const int k = below(9);
      if (need[k] > size) continue;
      const std::string i = in[k];
      if (in_pf && i[0] == 'n') return "abs(p % 2)";
      return i;
    }
  }
  std::string scalar_leaf() {
    static const char* const common[] = {"gi", "gj", "gk", "ga", "gb", "gc", "RS", "RG", "0", "-1", "7", "2.5",
                                         "0.125", "2147483647", "-2147483647 - 1", "3"};
    static const char* const opens[] = {"n", "li", "lf"};
    static const char* const pfs[] = {"p", "q"};
    if (below(12) == 0) return "16777217";
    if (below(4) == 0) return in_pf ? pick(pfs) : pick(opens);
    return pick(common);
  }
  std::string element_leaf() {
    switch (below(in_pf ? 12 : 13)) {
      case 0: return "t[" + index(6) + "]";
      case 1: return "u[" + index(6) + "]";
      case 2: return "s[" + index(8) + "]";
      case 3: return "RI[" + index(6) + "]";
      case 4: return "RF[" + index(6) + "]";
      case 5: return "ps[" + index(3) + "].a";
      case 6: return "ps[" + index(3) + "].b";
      case 7: return "ps[" + index(3) + "].t[" + index(3) + "]";
      case 8: return "ps[" + index(3) + "].w[" + std::to_string(below(2)) + "]";
      case 9: return in_pf ? "x[" + index(6) + "]" : "lt[" + index(4) + "]";
      case 10: return in_pf ? (below(2) ? "r.a" : "r.t[" + index(3) + "]") : "lu[" + index(4) + "]";
      case 11: return in_pf ? (below(2) ? "r.b" : "r.w[" + std::to_string(below(2)) + "]") : "ls[" + index(6) + "]";
      default: return below(2) ? "lp[" + index(2) + "].a" : "lp[" + index(2) + "].b";
    }
  }
  // A built-in of fixed parameters, one without, or a math function.
  std::string builtin(int depth) {
    static const char* const fns[] = {"sin", "cos", "sqrt", "abs", "abs"};
    switch (below(5)) {
      case 0: return "addTwo(" + expr(depth + 1) + ", " + expr(depth + 1) + ")";
      case 1: return "fold(" + expr(depth + 1) + ", " + expr(depth + 1) + ")";
      case 2: return "getZoomCamera()";
      default: {
        const std::string fn = pick(fns);
        if (fn != "abs") math = true;
        return fn + "(" + expr(depth + 1) + ")";
      }
    }
  }
  std::string leaf(int depth) {
    const int k = below(10);
    if (k < 3) return element_leaf();
    if (depth <= 1 && k == 3) return builtin(depth);
    if (depth <= 1 && k == 4) {
      if (!in_pf && below(3) == 0) return "pf(" + expr(depth + 1) + ", " + expr(depth + 1) + ", s, one)";
      return "(" + expr(depth + 1) + ")";
    }
    return scalar_leaf();
  }
  std::string expr(int depth = 0) {
    static const char* const ops[] = {" + ", " - ", " * ", " / ", " % "};
    std::string e = leaf(depth);
    for (int k = below(3); k > 0; k--) e += pick(ops) + leaf(depth);
    return e;
  }
  std::string target() {
    static const char* const opens[] = {"gi", "gj", "gk", "ga", "gb", "gc", "RS", "RG", "li", "lf"};
    static const char* const pfs[] = {"gi", "gk", "gc", "p", "q"};
    if (below(2)) return in_pf ? pick(pfs) : pick(opens);
    return element_leaf();
  }
  // Lines stay under the reader's 255 characters.
  std::string statement() {
    std::string st = one_statement();
    while (st.size() > 200) st = one_statement();
    return st;
  }
  std::string one_statement() {
    static const char* const ops[] = {" = ", " = ", " = ", " += ", " -= "};
    if (!in_pf && below(12) == 0) return "pf(" + expr(1) + ", " + expr(1) + ", ls, lone);\n";
    if (below(14) == 0) return "fold(" + expr(1) + ", " + expr(1) + ");\n";
    return target() + pick(ops) + expr() + ";\n";
  }
  std::string condition() {
    std::string c = one_condition();
    while (c.size() > 160) c = one_condition();
    return c;
  }
  // A comparison. With a NaN operand a compiled < or <= is true, the
  // trees' false (> and >= are false on both), and a NaN computed at run
  // time cannot be kept out of a program: b > a is written for a < b.
  std::string comparison() {
    static const char* const cmp[] = {" == ", " != ", " >= ", " <= ", " > ", " < "};
    const std::string a = expr(1), op = pick(cmp), b = expr(1);
    if (op == " <= ") return b + " >= " + a;
    if (op == " < ") return b + " > " + a;
    return a + op + b;
  }
  std::string one_condition() {
    std::string c = comparison();
    if (below(3) == 0) c = "(" + c + ")" + (below(2) ? " && " : " || ") + "(" + comparison() + ")";
    return c;
  }
  std::string block(int n) {
    std::string b;
    for (int k = 0; k < n; k++) b += statement();
    return b;
  }
  std::string construct() {
    switch (below(6)) {
      case 0: return "if (" + condition() + ")\n{\n" + block(1 + below(3)) + "}\n";
      case 1:
        return "if (" + condition() + ")\n{\n" + block(1 + below(2)) + "}\nelse\n{\n" + block(1 + below(2)) + "}\n";
      case 2: {
        std::string b = "for (n=0;n<3;n++)\n{\n" + block(1 + below(3));
        if (below(2)) b += "if (" + condition() + ")\n{\n" + block(1) + "}\n";
        return b + "}\n";
      }
      case 3:
        return "n = 0;\nwhile (" + (below(2) ? std::string("n < 3") : "(n < 3) && (" + condition() + ")") + ")\n{\n" +
               block(1 + below(2)) + "n = n + 1;\n}\n";
      default: return block(1 + below(3));
    }
  }
  std::string program() {
    in_pf = true;
    std::string text = "float pf(int p, float q, string x, struct rec r)\n{\n" + block(1 + below(2)) + "return " +
                       expr() + ";\n}\n";
    in_pf = false;
    text += "int OPEN()\n{\nint n;\nint li;\nfloat lf;\nint lt[4];\nfloat lu[4];\nchar ls[6];\nstruct rec lp[2];\nstruct rec lone;\n"
            "n = 1;\nli = gj;\nlf = gb;\nlt[1] = gi;\nlt[3] = t[2];\nlu[0] = ga;\nlu[2] = u[1];\nls[1] = 200;\n"
            "lp[1].a = gk;\nlp[0].b = gc;\nlp[1].t[2] = RS;\none.a = gi;\none.b = u[2];\none.t[1] = t[3];\nlone.b = ga;\n";
    for (int k = 0; k < 6; k++) text += construct();
    // The locals reach the compared words.
    text += "t[0] = li + lt[0] + lt[1] + lt[2] + lt[3] + ls[0] + ls[1] + ls[5] + lp[0].a + lp[1].a + lp[1].t[2];\n"
            "u[0] = lf + lu[0] + lu[1] + lu[2] + lu[3] + lp[0].b + lp[1].b + lp[0].w[1] + lone.a + lone.b;\n}\n";
    return text;
  }
  Start start() {
    static const int32_t edge_ints[] = {0, -1, std::numeric_limits<int32_t>::min(), 16777217, 3, 2, 7, 2147483647};
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float wild_floats[] = {0, -1, 16777217.0f, nan, inf, -inf, 1e38f, 2.75f, -0.5f};
    const float tame_floats[] = {0, -1, 16777216.0f, 2.75f, -0.5f, 1.5f, 0.125f, 1e6f, 3};
    auto i = [&] { return edge_ints[below(8)]; };
    auto f = [&] { return tame ? tame_floats[below(9)] : wild_floats[below(9)]; };
    Start st{};
    for (int k = 0; k < 3; k++) st.ints[k] = i(), st.floats[k] = f();
    for (int k = 0; k < 6; k++) st.t[k] = i(), st.u[k] = f(), st.reg_ints[k] = i(), st.reg_floats[k] = f();
    for (int k = 0; k < 7; k++) st.s[k] = static_cast<uint8_t>("az\xE9\x01\x7F\x80 0"[below(8)]);
    for (int r = 0; r < 3; r++)
      for (int k = 0; k < 7; k++) st.records[r][k] = k == 1 || k >= 5 ? std::bit_cast<int32_t>(f()) : i();
    st.reg_int = i();
    st.reg_float = f();
    return st;
  }
};

// The seeds of the corpus. Release runs seeds 1 to 1,000 and the 17 seeds
// of 1,001 to 2,000 that reach a line or a branch of the script libraries
// the first thousand leave untouched (the bytecode's fused multiply-add of
// literals and its int test jump, the native imul of two registers, a few
// branches of the group builder, the walker and the evaluator): together
// they run every line and branch of script/ that seeds 1 to 2,000 run, at
// about half the compiles. The sanitizer builds, ten times slower, run the
// first 200.
std::vector<uint32_t> corpus_seeds() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return prep_test::seed_list(200, {});
#else
  return prep_test::seed_list(1000, {1118, 1128, 1146, 1168, 1209, 1310, 1320, 1363, 1445, 1545, 1592, 1619, 1641,
                                     1783, 1808, 1823, 1971});
#endif
}

}  // namespace

// Every seed on every path: native code and the trees agree with the
// bytecode word for word and on the fault record, a fault ending the call
// where it happens on all three. A mismatch prints its seed and program.
TEST(NativeCorpus, EveryNodeKindAgreesOnTreesBytecodeAndNative) {
  int native = 0, faulted = 0, whole = 0;
  const std::vector<uint32_t> seeds = corpus_seeds();
  const int count = static_cast<int>(seeds.size());
  for (uint32_t seed : seeds) {
    Generator g(seed);
    const std::string text = g.program();
    const Start st = g.start();
    const std::string what = "seed " + std::to_string(seed) + "\n" + text;
    const Outcome bc = run(text, st, BYTECODE);
    ASSERT_EQ(bc.messages, "") << what;
    const Outcome nat = run(text, st, NATIVE);
    expect_same(bc, "bytecode", nat, "native", what, g.math);
    const Outcome trees = run(text, st, TREES);
    expect_same(bc, "bytecode", trees, "trees", what, g.math);
    EXPECT_EQ(bc.fault_line, trees.fault_line) << what;
    if (bc.fault) faulted++;
    else whole++;
    native += nat.native;
    if (HasFailure()) break;
  }
  // The corpus exercises native code and faults on some seeds: the seeds
  // that may fault reach an element far out of its array now and then.
  EXPECT_GT(native, count * 5);
  EXPECT_GT(faulted, 0);
  EXPECT_GE(whole, count * 8 / 10) << faulted << " seeds faulted";
}
