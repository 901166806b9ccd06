// Quaternion, vector and matrix built-ins through their registry rows:
// products, rotations, slerp and inverses against scipy's Rotation and
// Slerp and numpy's inverse, the kind checks of the "..." rows, and the
// results that would not be finite, which leave their variable unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/builtins/builtins.h"
#include "scene/screen_metrics.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

enum { VECTOR = 0, MATRIX = 1, QUATERNION = 3 };

// An argument list whose structure arguments carry their structure type.
struct Typed {
  Args a;
  Typed& st(float* data, int structure) {
    const int floats = structure == MATRIX ? 16 : structure == QUATERNION ? 4 : 3;
    a.s(data, floats);
    a.v[a.k - 1].structure = structure;
    return *this;
  }
  Typed& q(float* d) { return st(d, QUATERNION); }
  Typed& vec(float* d) { return st(d, VECTOR); }
  Typed& m(float* d) { return st(d, MATRIX); }
  Typed& f(float x) {
    a.f(x);
    return *this;
  }
  Typed& i(int x) {
    a.i(x);
    return *this;
  }
};

int run(const char* name, Typed t) { return call(name, t.a); }
float runf(const char* name, Typed t) { return callf(name, t.a); }

void expect_near(const float* got, const std::vector<float>& want, int n, float tol, const std::string& what) {
  for (int i = 0; i < n; i++) EXPECT_NEAR(got[i], want[i], tol) << what << " element " << i;
}

// Equal as rotations: q or -q.
void expect_same_rotation(const float* got, const std::vector<float>& want, const std::string& what) {
  const float sign = got[0] * want[0] + got[1] * want[1] + got[2] * want[2] + got[3] * want[3] < 0 ? -1.0f : 1.0f;
  for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i] * sign, want[i], 1e-5f) << what << " element " << i;
}

class Maths : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
};

TEST_F(Maths, QuaternionsAndMatricesMatchScipyAndNumpy) {
  const std::string out =
      qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/scene/builtins/maths_reference.py");
  if (out.find("mul ") == std::string::npos) QOR_SKIP_OR_FAIL("python3-numpy or python3-scipy missing");
  std::istringstream lines(out);
  std::string line;
  int cases = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string tag, bar;
    in >> tag;
    std::vector<float> x, want;
    for (std::string w; in >> w && w != "|";) x.push_back(std::stof(w));
    for (float f; in >> f;) want.push_back(f);
    float r[16] = {};
    if (tag == "mul") {
      ASSERT_EQ(run("quaternionMul", Typed().q(r).q(&x[0]).q(&x[4])), 0);
      expect_same_rotation(r, want, line);
    } else if (tag == "axis") {
      ASSERT_EQ(run("quaternionFromAxisAngle", Typed().q(r).vec(&x[0]).f(x[3])), 0);
      expect_near(r, want, 4, 1e-5f, line);
    } else if (tag == "slerp") {
      ASSERT_EQ(run("quaternionSlerp", Typed().q(r).q(&x[0]).q(&x[4]).f(x[8])), 0);
      expect_same_rotation(r, want, line);
    } else if (tag == "euler") {
      float q[4], rad[3] = {x[0] / 57.295776f, x[1] / 57.295776f, x[2] / 57.295776f}, q2[4];
      ASSERT_EQ(run("quaternionFromEulersDegrees", Typed().q(q).vec(&x[0])), 0);
      ASSERT_EQ(run("matrixFromQuaternion", Typed().m(r).q(q)), 0);
      expect_near(r, want, 16, 1e-5f, line);
      // The radian form gives the same rotation.
      ASSERT_EQ(run("quaternionFromEulers", Typed().q(q2).vec(rad)), 0);
      expect_same_rotation(q2, {q[0], q[1], q[2], q[3]}, line);
    } else if (tag == "quat") {
      ASSERT_EQ(run("matrixFromQuaternion", Typed().m(r).q(&x[0])), 0);
      expect_near(r, want, 16, 1e-5f, line);
      // Back to the quaternion, and through the Euler angles of both forms.
      float q[4], e[3], deg[3], q2[4];
      ASSERT_EQ(run("quaternionFromMatrix", Typed().q(q).m(r)), 0);
      expect_same_rotation(q, {x[0], x[1], x[2], x[3]}, line);
      ASSERT_EQ(run("eulersFromQuaternion", Typed().vec(e).q(&x[0])), 0);
      ASSERT_EQ(run("eulersFromQuaternionDegrees", Typed().vec(deg).q(&x[0])), 0);
      for (int k = 0; k < 3; k++) EXPECT_NEAR(deg[k], e[k] * 57.295776f, 1e-3f);
      ASSERT_EQ(run("quaternionFromEulers", Typed().q(q2).vec(e)), 0);
      float m2[16];
      ASSERT_EQ(run("matrixFromQuaternion", Typed().m(m2).q(q2)), 0);
      expect_near(m2, want, 16, 1e-5f, line + " (through its angles)");
    } else if (tag == "inv4" || tag == "inv3") {
      for (int k = 0; k < 16; k++) r[k] = x[k];
      ASSERT_EQ(run(tag == "inv4" ? "inverseMatrix" : "inverse3x3Matrix", Typed().m(r)), 0);
      expect_near(r, want, 16, 1e-5f, line);
    } else {
      ADD_FAILURE() << "unknown case " << line;
    }
    cases++;
  }
  EXPECT_EQ(cases, 280);
}

TEST_F(Maths, QuaternionEdgeCases) {
  const float c = std::cos(0.7853982f), s = std::sin(0.7853982f);
  float a[4] = {c, s, 0, 0}, id[4] = {1, 0, 0, 0}, q[4] = {};
  ASSERT_EQ(run("quaternionMul", Typed().q(q).q(a).q(id)), 0);
  expect_near(q, {c, s, 0, 0}, 4, 1e-7f, "a x identity");

  // A vector factor is (0, v); a number factor on either side scales.
  float v[3] = {1, 2, 3}, b[4] = {0.5f, -1, 0.25f, 2};
  ASSERT_EQ(run("quaternionMul", Typed().q(q).vec(v).q(id)), 0);
  expect_near(q, {0, 1, 2, 3}, 4, 0, "(0, v) x identity");
  ASSERT_EQ(run("quaternionMul", Typed().q(q).f(2).q(b)), 0);
  expect_near(q, {1, -2, 0.5f, 4}, 4, 0, "2 x b");
  ASSERT_EQ(run("quaternionMul", Typed().q(q).q(b).i(-1)), 0);
  expect_near(q, {-0.5f, 1, -0.25f, -2}, 4, 0, "b x -1");

  // The inverse is the conjugate over the length: (2, 0, 0, 0) gives 1.
  float two[4] = {2, 0, 0, 0};
  ASSERT_EQ(run("quaternionInverse", Typed().q(q).q(two)), 0);
  expect_near(q, {1, 0, 0, 0}, 4, 1e-6f, "inverse of (2, 0, 0, 0)");

  float axis[3] = {0, 0, 2};
  ASSERT_EQ(run("quaternionFromAxisAngle", Typed().q(q).vec(axis).f(3.14159265f)), 0);
  expect_near(q, {0, 0, 0, 1}, 4, 1e-6f, "half turn about z");

  EXPECT_FLOAT_EQ(runf("quaternionNorm", Typed().q(b)), std::sqrt(0.25f + 1 + 0.0625f + 4));
  EXPECT_FLOAT_EQ(runf("quaternionDot", Typed().q(b).q(two)), 1.0f);
  ASSERT_EQ(run("quaternionConjugate", Typed().q(q).q(b)), 0);
  expect_near(q, {0.5f, 1, -0.25f, -2}, 4, 0, "conjugate");
  ASSERT_EQ(run("quaternionAdd", Typed().q(q).q(b).q(two)), 0);
  expect_near(q, {2.5f, -1, 0.25f, 2}, 4, 0, "add");
  ASSERT_EQ(run("quaternionSub", Typed().q(q).q(b).q(two)), 0);
  expect_near(q, {-1.5f, -1, 0.25f, 2}, 4, 0, "sub");
  ASSERT_EQ(run("quaternionDiv", Typed().q(q).q(b).f(2)), 0);
  expect_near(q, {0.25f, -0.5f, 0.125f, 1}, 4, 0, "div");
  ASSERT_EQ(run("quaternionId", Typed().q(q)), 0);
  expect_near(q, {1, 0, 0, 0}, 4, 0, "id");
  ASSERT_EQ(run("quaternionNormalize", Typed().q(two)), 0);
  expect_near(two, {1, 0, 0, 0}, 4, 1e-6f, "normalised");

  // Across a negative dot product the slerp heads for -b by the shorter
  // arc; opposite quaternions turn toward a perpendicular one.
  float p[4] = {1, 0, 0, 0}, n[4] = {0, 0.6f, 0, -0.8f}, m[4] = {-1, 0, 0, 0};
  n[0] = -0.1f;
  ASSERT_EQ(run("quaternionSlerp", Typed().q(q).q(p).q(n).f(1)), 0);
  const float l = std::sqrt(0.01f + 0.36f + 0.64f);
  expect_near(q, {0.1f / l, -0.6f / l, 0, 0.8f / l}, 4, 1e-5f, "slerp to -b");
  ASSERT_EQ(run("quaternionSlerp", Typed().q(q).q(p).q(m).f(0.3f)), 0);
  expect_near(q, {0.8910f, 0, 0, -0.4540f}, 4, 1e-4f, "slerp of opposites");
}

// Wrong kinds write nothing (0); results that would not be finite write
// nothing (-1).
TEST_F(Maths, RefusedArgumentsLeaveTheResultUnchanged) {
  float q[4] = {9, 8, 7, 6}, b[4] = {1, 2, 3, 4}, zero[4] = {}, v[3] = {1, 2, 3};
  const std::vector<float> kept = {9, 8, 7, 6};
  struct Case {
    const char* name;
    Typed args;
    int result;
  } cases[] = {
      {"quaternionAdd", Typed().q(q).q(b).vec(v), 0},
      {"quaternionAdd", Typed().vec(q).q(b).q(b), 0},
      {"quaternionMul", Typed().q(q).vec(v).vec(v), 0},
      {"quaternionMul", Typed().q(q).f(2).f(3), 0},
      {"quaternionDiv", Typed().q(q).q(b).q(b), 0},
      {"quaternionDiv", Typed().q(q).q(b).f(0), -1},
      {"quaternionDiv", Typed().q(q).q(b).i(0), -1},
      {"quaternionInverse", Typed().q(q).q(zero), -1},
      {"quaternionFromEulers", Typed().q(q).q(b), 0},
      {"quaternionSlerp", Typed().q(q).q(b).vec(v).f(0.5f), 0},
      {"matrixFromQuaternion", Typed().q(q).q(b), 0},
  };
  for (Case& c : cases) {
    EXPECT_EQ(run(c.name, c.args), c.result) << c.name;
    expect_near(q, kept, 4, 0, c.name);
  }
  EXPECT_EQ(run("quaternionNormalize", Typed().q(zero)), -1);
  expect_near(zero, {0, 0, 0, 0}, 4, 0, "zero normalised");
  EXPECT_EQ(runf("quaternionNorm", Typed().vec(v)), 0.0f);
  EXPECT_EQ(runf("quaternionDot", Typed().q(b).vec(v)), 0.0f);

  float singular[16] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const std::vector<float> before(singular, singular + 16);
  EXPECT_EQ(run("inverseMatrix", Typed().m(singular)), -1);
  EXPECT_EQ(run("inverse3x3Matrix", Typed().m(singular)), -1);
  expect_near(singular, before, 16, 0, "singular");
}

TEST_F(Maths, VectorRows) {
  float a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {3, 4, 0};
  EXPECT_FLOAT_EQ(callf("dot", Args().s(a, 3).s(b, 3)), 32.0f);
  EXPECT_NEAR(callf("norme", Args().s(c, 3)), 5.0f, 1e-6f);
  EXPECT_NEAR(callf("norm", Args().s(c, 3)), 5.0f, 1e-6f);
  float d[3] = {0, 3, 4};
  EXPECT_NEAR(callf("valuenormalize", Args().s(d, 3)), 5.0f, 1e-5f);
  expect_near(d, {0, 0.6f, 0.8f}, 3, 1e-6f, "valuenormalize");
  EXPECT_EQ(call("normalize", Args().s(c, 3)), 0);
  expect_near(c, {0.6f, 0.8f, 0}, 3, 1e-6f, "normalize");
  // The zero vector stays as it is.
  float z[3] = {};
  EXPECT_EQ(call("normalise", Args().s(z, 3)), -1);
  EXPECT_EQ(callf("valuenormalize", Args().s(z, 3)), 0.0f);
  expect_near(z, {0, 0, 0}, 3, 0, "zero vector");

  // Two unit vectors perpendicular to v and to each other, v unchanged,
  // also for vertical v.
  for (std::vector<float> dir : {std::vector<float>{1, 2, 3}, {0, 5, 0}, {0, -1, 0}, {0.3f, -0.2f, 7}}) {
    float v[3] = {dir[0], dir[1], dir[2]}, u[3], w[3];
    ASSERT_EQ(call("base1", Args().s(v, 3).s(u, 3)), 0);
    ASSERT_EQ(call("base2", Args().s(v, 3).s(w, 3)), 0);
    expect_near(v, dir, 3, 0, "v unchanged");
    const float lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    auto dotp = [](const float* p, const float* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
    EXPECT_NEAR(dotp(u, u), 1.0f, 1e-6f);
    EXPECT_NEAR(dotp(w, w), 1.0f, 1e-6f);
    EXPECT_NEAR(dotp(u, w), 0.0f, 1e-6f);
    EXPECT_NEAR(dotp(u, v) / lv, 0.0f, 1e-6f);
    EXPECT_NEAR(dotp(w, v) / lv, 0.0f, 1e-6f);
  }
}

TEST_F(Maths, MatrixRowsAndTheCloneFrame) {
  float m[16], t[16];
  for (int i = 0; i < 16; i++) m[i] = t[i] = (float)(i * 7 % 11) - 3;
  ASSERT_EQ(call("tranposeMatrix", Args().s(t, 16)), 0);
  EXPECT_EQ(t[1], m[4]);
  ASSERT_EQ(call("tranposeMatrix", Args().s(t, 16)), 0);
  expect_near(t, std::vector<float>(m, m + 16), 16, 0, "transposed twice");

  // The 3x3 inverse of a matrix with a translation has none.
  float r[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 5, 6, 7, 1};
  ASSERT_EQ(call("inverse3x3Matrix", Args().s(r, 16)), 0);
  expect_near(r, {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1}, 16, 1e-7f, "3x3 inverse");

  float p[3] = {1, 1, 1}, rot[3] = {1, 1, 1}, id[16];
  ASSERT_EQ(call("getPosition", Args().s(p, 3)), 0);
  ASSERT_EQ(call("getRotation", Args().s(rot, 3)), 0);
  ASSERT_EQ(call("getMatrix", Args().s(id, 16)), 0);
  expect_near(p, {0, 0, 0}, 3, 0, "clone position");
  expect_near(rot, {0, 0, 0}, 3, 0, "clone rotation");
  expect_near(id, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 16, 0, "clone matrix");
}

TEST_F(Maths, AddedObjectsGiveTheirPlacedPosition) {
  auto scene = std::make_unique<QOR>();
  CObject3D obj;
  obj.Coo.Init(1, 2, 3);
  obj.Rot.Init(10, 20, 30);
  obj.M.Id();
  obj.M.Translation(7, 8, 9);
  scene->AddedObjects[0] = &obj;
  scene->nbAddedObjects = 1;
  QOR* saved = ActualScene;
  ActualScene = scene.get();
  float p[3] = {}, r[3] = {};
  EXPECT_EQ(call("getPositionAnimAdded", Args().i(0).s(p, 3)), 0);
  expect_near(p, {1, 2, 3}, 3, 0, "stored position");
  obj.Placed = MATRIX_MODE_STORED;
  EXPECT_EQ(call("getPositionAnimAdded", Args().i(0).s(p, 3)), 0);
  expect_near(p, {7, 8, 9}, 3, 0, "matrix position");
  EXPECT_EQ(call("getRotationAnimAdded", Args().i(0).s(r, 3)), 0);
  expect_near(r, {10, 20, 30}, 3, 0, "rotation");
  float untouched[3] = {4, 4, 4};
  EXPECT_EQ(call("getPositionAnimAdded", Args().i(1).s(untouched, 3)), -1);
  EXPECT_EQ(call("getRotationAnimAdded", Args().i(-1).s(untouched, 3)), -1);
  expect_near(untouched, {4, 4, 4}, 3, 0, "bad object");
  scene->AddedObjects[0] = nullptr;
  scene->nbAddedObjects = 0;
  ActualScene = saved;
}

TEST_F(Maths, RenderMatricesAndSurface) {
  auto scene = std::make_unique<QOR>();
  QOR* saved = ActualScene;
  ActualScene = scene.get();
  C3DAPIBASE* api = scene->RenderApi;
  const CMatrix view = api->ViewMatrix;
  api->ViewMatrix.Id();
  api->ViewMatrix.Translation(1, 2, 3);
  float m[16];
  ASSERT_EQ(call("getView", Args().s(m, 16)), 0);
  // The script matrix is the transpose: the translation in its last column.
  EXPECT_EQ(m[3], 1.0f);
  EXPECT_EQ(m[7], 2.0f);
  EXPECT_EQ(m[11], 3.0f);
  api->ViewMatrix = view;
  ASSERT_EQ(call("getProjection", Args().s(m, 16)), 0);
  ASSERT_EQ(call("getViewport", Args().s(m, 16)), 0);
  EXPECT_EQ(call("getScreenWidth", Args()), api->GetWidth());
  EXPECT_EQ(call("getScreenY", Args()), api->GetHeight());

  // The frame's placement rebuilds a visible world object's matrix from
  // its position.
  CObject3D obj;
  obj.Coo.Init(4, 5, 6);
  obj.M.Id();
  obj.MR.Id();
  scene->WorldObjects[0] = &obj;
  scene->nbWorldObjects = 1;
  scene->WorldVisible[0] = 1;
  EXPECT_EQ(call("SetFrame", Args()), 0);
  EXPECT_EQ(scene->VisibilityMark[0], 1);
  EXPECT_EQ(obj.M.m[12], 4.0f);
  scene->WorldObjects[0] = nullptr;
  scene->nbWorldObjects = 0;
  ActualScene = saved;
}

}  // namespace

// The screen metrics come through the window owner's reader: the start-up
// values without one, the measured ones with it.
TEST_F(Maths, ScreenMetricsAndSurfaceSizes) {
  EXPECT_FLOAT_EQ(callf("getScreenInches", Args()), 15.6f);
  EXPECT_FLOAT_EQ(callf("getScreenDPI", Args()), 1.0f);
  EXPECT_FLOAT_EQ(callf("getDesktopScale", Args()), 1.0f);
  EXPECT_FLOAT_EQ(callf("getScreenScale", Args()), 15.6f * 0.00049407117f * std::sqrt(2.0f));
  SceneScreenMetrics = [] { return ScreenMetrics{23.8f, 96.0f, 94.0f, 2560.0f / 1920.0f}; };
  EXPECT_FLOAT_EQ(callf("getScreenInches", Args()), 23.8f);
  EXPECT_FLOAT_EQ(callf("getScreenDPI", Args()), 96.0f);
  EXPECT_FLOAT_EQ(callf("getDesktopScale", Args()), 2560.0f / 1920.0f);
  // 23.8 / 2024 x |(96, 94)|
  EXPECT_NEAR(callf("getScreenScale", Args()), 23.8 / 2024.0 * std::sqrt(96.0 * 96 + 94 * 94), 1e-5);
  SceneScreenMetrics = nullptr;

  auto scene = std::make_unique<QOR>();
  QOR* saved = ActualScene;
  ActualScene = scene.get();
  C3DAPIBASE* api = scene->RenderApi;
  for (int k = 0; k < 24; k++) api->SecondaryWidth[k] = 64 << (k % 4);
  struct Case {
    int surf, size;
  } cases[] = {{50038, 64}, {50039, 128}, {50054, 64 << (16 % 4)}, {50055, 0}, {50037, 0}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(call("getSurfaceSize", Args().i(c.surf)), c.size) << c.surf;
  ActualScene = saved;
}

// The general registry's formula functions answer as the formula table
// does, with its historic results (fact(5) = 24, floor truncates, modf
// truncates the product again) and round's halves away from zero.
TEST_F(Maths, FormulaFunctionsOfTheGeneralRegistry) {
  struct Case {
    const char* name;
    std::vector<float> args;
    float want;
  };
  const Case cases[] = {
      {"sup", {2, 1}, 1},          {"sup", {1, 1}, 0},         {"inf", {0, 1}, 1},
      {"interval", {1, 1, 2}, 0},  {"interval", {1.5f, 1, 2}, 1}, {"tanh", {0}, 0},
      {"sinh", {1}, std::sinh(1.0f)}, {"cosh", {1}, std::cosh(1.0f)}, {"modf", {2.5f, 0.7f}, 0.5f},
      {"fact", {5}, 24},           {"fact", {2}, 1},           {"exp", {1}, std::exp(1.0f)},
      {"log", {1}, 0},             {"floor", {-1.5f}, -1},     {"round", {0.5f}, 1},
      {"round", {-2.5f}, -3},      {"fract", {-0.25f}, 0.75f}, {"fract", {0}, 1},
      {"pow", {2, 3}, 8},          {"pow", {0, 2}, 0},         {"inv", {4}, 0.25f},
      {"square", {0}, 0},          {"square", {1}, 1},         {"square", {0.25f}, 1},
      {"triangular", {0.25f}, 0.5f}, {"triangular", {0.5f}, 1}, {"dirac", {1.2f, 1, 1}, 1},
      {"dirac", {2, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    Args a;
    for (float x : c.args) a.f(x);
    EXPECT_NEAR(callf(c.name, a), c.want, 1e-5f) << c.name;
  }
  // A negative base has no real power.
  EXPECT_TRUE(std::isnan(callf("pow", Args().f(-2).f(0.5f))));
}
