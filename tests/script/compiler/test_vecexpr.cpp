// Values of vector, matrix and pixel trees: the language's products beside
// numpy in float32, the edge cases of the operators, checked element
// access and the bounded scratch pool.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

#include "script/compiler/generictree.h"
#include "tests/support/support.h"
#include "text_fixture.h"

namespace {

struct VecMachine : TextMachine {
  OpNode* tree(const std::string& source) {
    std::string e = f->RecursCompileSymbolicExpressionStruct(source.c_str());
    return NodeGenericRecursEvalueSymbolicExpression(f, e.c_str(), 0, static_cast<int>(e.size()));
  }
  std::vector<float> value(const std::string& source, uint8_t* type = nullptr) {
    OpNode* t = tree(source);
    ScGenericReset();
    ScGeneric g = f->GenericNodeRecursEvalueSymbolicExpression(t);
    FreeOpNode(t);
    if (type) *type = g.type;
    if (g.type == SC_FLOAT) return {g.f};
    const int n = g.type == SC_MATRIX ? 16 : g.type == SC_PIXEL ? 2 : g.type == SC_VECTOR ? 3 : 0;
    return n && g.p ? std::vector<float>(g.p, g.p + n) : std::vector<float>();
  }
  // target = value, as the statement callback runs it.
  void statement(const std::string& target, const std::string& source) {
    OpNode* value = tree(source);
    std::string e = f->RecursCompileSymbolicExpressionStruct(target.c_str());
    OpNode* to = NodeGenericAffectationVecteur(f, e.c_str(), value);
    ScriptGenericStatement(f, value, to);
    FreeOpNode(value);
    FreeOpNode(to);
  }
  float* floats(const char* name) { return var(name)->data_float; }
  void set(const char* name, std::initializer_list<float> v) { std::copy(v.begin(), v.end(), floats(name)); }
};

std::string python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

}  // namespace

TEST(VecExpr, OperatorEdgeCases) {
  VecMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.set("a", {1, 0, 0});
  m.set("b", {0, 1, 0});
  m.statement("c", "a^b");
  EXPECT_EQ(std::vector<float>(m.floats("c"), m.floats("c") + 3), (std::vector<float>{0, 0, 1}));
  uint8_t type = 0;
  m.set("a", {1, 2, 3});
  m.set("b", {4, 5, 6});
  EXPECT_EQ(m.value("a|b", &type), std::vector<float>{32});
  EXPECT_EQ(type, SC_FLOAT);
  m.set("px", {7, 8});
  EXPECT_EQ(m.value("a|px"), std::vector<float>{0});  // vector . pixel
  EXPECT_EQ(m.value("a^m"), (std::vector<float>{0, 0, 0}));  // vector x matrix
  EXPECT_EQ(m.value("-a"), (std::vector<float>{-1, -2, -3}));
  EXPECT_EQ(m.value("a-b-a+b"), (std::vector<float>{0, 0, 0}));
  std::vector<float> whole = m.value("m", &type);
  EXPECT_EQ(type, SC_MATRIX);
  OpNode* t = m.tree("m");
  ScGenericReset();
  EXPECT_EQ(m.f->GenericNodeRecursEvalueSymbolicExpression(t).p, m.floats("m"));  // the variable's own floats
  FreeOpNode(t);
  // Element 2 of a vector array starts at word 2 x 3.
  for (int k = 0; k < 9; k++) m.floats("vs")[k] = static_cast<float>(k);
  EXPECT_EQ(m.value("vs[2]"), (std::vector<float>{6, 7, 8}));
  m.statement("vs[1]", "a*2");
  EXPECT_EQ(std::vector<float>(m.floats("vs") + 3, m.floats("vs") + 6), (std::vector<float>{2, 4, 6}));
  EXPECT_FALSE(ScriptFaultPending());
}

TEST(VecExpr, CheckedIndexesAndBoundedPool) {
  VecMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.var("x")->value_float = NAN;
  for (const char* bad : {"vs[3]", "vs[x]", "vs[0-1]"}) {
    ScriptFaultReset();
    EXPECT_EQ(m.value(bad), (std::vector<float>{0, 0, 0})) << bad;
    EXPECT_TRUE(ScriptFaultPending()) << bad;
  }
  ScriptFaultReset();
  // A target element out of range stores nothing.
  m.set("a", {1, 1, 1});
  std::vector<float> before(m.floats("vs"), m.floats("vs") + 9);
  m.var("i")->value_int = 3;
  m.statement("vs[i]", "a");
  EXPECT_TRUE(ScriptFaultPending());
  EXPECT_EQ(std::vector<float>(m.floats("vs"), m.floats("vs") + 9), before);
  ScriptFaultReset();
  // 70 matrix products need more than the pool's 1,024 floats: the
  // statement records a fault and stores nothing.
  for (int k = 0; k < 16; k++) m.floats("m")[k] = m.floats("n")[k] = k % 5 == 0 ? 1.0f : 0.0f;
  std::string chain = "m";
  for (int k = 0; k < 70; k++) chain += "*m";
  m.floats("n")[1] = 42;
  m.statement("n", chain);
  EXPECT_TRUE(ScriptFaultPending());
  EXPECT_EQ(m.floats("n")[1], 42);
  ScriptFaultReset();
  m.statement("n", "m*m");
  EXPECT_FALSE(ScriptFaultPending());
  EXPECT_EQ(m.floats("n")[0], 1);
}

// Products, cross and dot products, transforms and matrix products beside
// numpy in float32; a script matrix holds a_ij at 4 (j - 1) + (i - 1).
TEST(VecExpr, AgreesWithNumpy) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("numpy is not installed");
  VecMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  std::mt19937 rng(27);
  std::uniform_real_distribution<float> d(-4, 4);
  const char* exprs[] = {"a*m", "m*a", "m*n", "a^b", "a|b", "a*b", "a+b*2", "(a-b)/2", "a*m*n", "a^b^a"};
  std::ostringstream data;
  std::vector<std::vector<float>> ours;
  for (int round = 0; round < 20; round++) {
    for (const char* v : {"a", "b"})
      for (int k = 0; k < 3; k++) m.floats(v)[k] = d(rng);
    for (const char* v : {"m", "n"})
      for (int k = 0; k < 16; k++) m.floats(v)[k] = d(rng);
    for (const char* v : {"a", "b", "m", "n"}) {
      const int n = v[0] == 'm' || v[0] == 'n' ? 16 : 3;
      for (int k = 0; k < n; k++) data << m.floats(v)[k] << (k + 1 < n ? "," : "\n");
    }
    for (const char* e : exprs) ours.push_back(m.value(e));
  }
  const std::string in = testing::TempDir() + "vecexpr_in.txt";
  const std::string script = testing::TempDir() + "vecexpr.py";
  std::ofstream(in) << data.str();
  std::ofstream(script) << R"(import sys, numpy as np
f = np.float32
rows = [np.array([float(x) for x in l.split(',')], dtype=f) for l in open(sys.argv[1])]
def mat(s): return s.reshape(4, 4).T
def store(A): return A.T.reshape(16)
def tr(v, A): return (np.append(v, f(1)) @ A)[:3]
out = []
for r in range(0, len(rows), 4):
    a, b, M, N = rows[r], rows[r + 1], mat(rows[r + 2]), mat(rows[r + 3])
    res = [tr(a, M), tr(a, M), store(M @ N), np.cross(a, b), [np.dot(a, b)], a * b, a + b * f(2),
           (a - b) * (f(1) / f(2)), tr(a, M @ N), np.cross(a, np.cross(b, a))]
    for x in res: out.append(','.join('%.9g' % v for v in np.asarray(x, dtype=f)))
print('\n'.join(out))
)";
  std::istringstream want(qor_test::run_output(python() + " " + script + " " + in));
  std::string line;
  size_t k = 0;
  for (; std::getline(want, line) && k < ours.size(); k++) {
    std::vector<float> ref;
    std::stringstream ls(line);
    for (std::string x; std::getline(ls, x, ',');) ref.push_back(std::stof(x));
    ASSERT_EQ(ref.size(), ours[k].size()) << exprs[k % 10];
    for (size_t j = 0; j < ref.size(); j++)
      EXPECT_NEAR(ours[k][j], ref[j], 1e-4f * (1 + std::fabs(ref[j]))) << exprs[k % 10] << " round " << k / 10;
  }
  EXPECT_EQ(k, ours.size());
}
