// Potential-field grids: creation, the random filling, the wrap, refused
// numbers, and one step against numpy's broadcast sums over points and
// centres.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "effects/field_grid.h"
#include "foundation/random.h"
#include "tests/support/support.h"

namespace {

TEST(FieldGrid, StarsFillTheCubeAndRefuseBadK) {
  pos_RAND = 0;
  FieldGrid g;
  ASSERT_TRUE(g.Stars(10, 4.0f));
  EXPECT_EQ(g.K, 10);
  EXPECT_FLOAT_EQ(g.D, 4.0f);
  EXPECT_FLOAT_EQ(g.S, 60.0f);
  EXPECT_EQ(pos_RAND, 3 * 20 * 20 * 20);
  for (int i = 0; i < g.used(); i++) {
    const CVector& p = g.points[size_t(i)];
    for (float c : {p.x, p.y, p.z}) {
      EXPECT_GE(c, -60.0f);
      EXPECT_LT(c, 60.0f);
    }
  }
  for (int k : {0, -1, 65}) EXPECT_FALSE(g.Stars(k, 1.0f)) << k;
  EXPECT_EQ(g.K, 10);
  EXPECT_EQ(g.cell(19, 19, 19), 19 + 20 * 19 + 400 * 19);
  EXPECT_EQ(g.cell(20, 0, 0), -1);
  EXPECT_EQ(g.cell(0, -1, 0), -1);
}

TEST(FieldGrid, CentresAreBoundedAndTheFirstCiaCentreSitsAtHalfS) {
  FieldGrid g;
  g.CIAInit();
  ASSERT_EQ(g.count, 1);
  EXPECT_FLOAT_EQ(g.centres[0].x, 150.0f);
  EXPECT_FLOAT_EQ(g.weights[0], 500.0f);
  g.InitMeta();
  for (int i = 0; i < FIELD_METAS; i++) EXPECT_TRUE(g.AddMeta(float(i), 0, 0, 1));
  EXPECT_FALSE(g.AddMeta(0, 0, 0, 1));
  EXPECT_EQ(g.count, FIELD_METAS);
}

// No centre, a point on a centre, a point at the origin: no division by 0,
// the terms are left out. A point at y 299 moving to 309 wraps to -291.
TEST(FieldGrid, DegenerateTermsAreLeftOutAndPointsWrap) {
  FieldGrid g;
  g.SetKD(1, 20.0f);  // 2^3 points, S = 300
  g.points[0] = {0, 299, 0};
  g.points[1] = {0, 0, 0};
  g.points[2] = {5, 5, 5};
  g.CalcWith({0, 0, 10}, {0, 0, -10}, 0.0f);
  EXPECT_FLOAT_EQ(g.points[0].y, -291.0f);
  EXPECT_FLOAT_EQ(g.points[1].y, 10.0f);
  g.AddMeta(5, 15, 5, 100);  // the point (5, 5, 5) moved onto it
  g.CalcWith({0, 0, 10}, {0, 0, -10}, 1.0f);
  for (int i = 0; i < g.used(); i++) {
    const CVector& p = g.points[size_t(i)];
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
  }
  // K1 = K2 = 0 takes angle 0 for the remainder.
  g.Calc(0, 0, 0.5f);
  EXPECT_TRUE(std::isfinite(g.points[3].x));
}

TEST(FieldGrid, StepMatchesNumpyBroadcast) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  pos_RAND = 123;
  FieldGrid g;
  ASSERT_TRUE(g.Stars(4, 20.0f));  // 512 points in [-300, 300)
  for (int i = 0; i < 40; i++)
    g.AddMeta(float(DudedIzov::alea() % 600 - 300), float(DudedIzov::alea() % 600 - 300),
              float(DudedIzov::alea() % 600 - 300), float(DudedIzov::alea() % 200) - 50.0f);
  const CVector A{3, -4, 8}, B{-6, 1, 7};
  const float dt = 0.25f;
  std::ostringstream in;
  in.precision(9);
  in << g.used() << " " << g.count << " " << dt << "\n" << A.x << " " << A.y << " " << A.z << "\n"
     << B.x << " " << B.y << " " << B.z << "\n";
  for (int i = 0; i < g.count; i++)
    in << g.centres[i].x << " " << g.centres[i].y << " " << g.centres[i].z << " " << g.weights[i] << "\n";
  for (int i = 0; i < g.used(); i++) in << g.points[size_t(i)].x << " " << g.points[size_t(i)].y << " "
                                        << g.points[size_t(i)].z << "\n";
  in << g.S << "\n";
  const std::string path = testing::TempDir() + "field_" + std::to_string(getpid()) + ".txt";
  std::ofstream(path) << in.str();
  std::istringstream out(qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR
                                              "/tests/effects/effects_reference.py field < " + path));
  std::remove(path.c_str());
  std::vector<CVector> before(g.points.begin(), g.points.begin() + g.used());
  g.CalcWith(A, B, dt);
  auto near = [](double a, double b, double rel) { return std::fabs(a - b) <= rel * std::max(1.0, std::fabs(b)); };
  for (int i = 0; i < g.used(); i++) {
    double pot, n[3], m[3];
    ASSERT_TRUE(out >> pot >> n[0] >> n[1] >> n[2] >> m[0] >> m[1] >> m[2]) << i;
    EXPECT_TRUE(near(g.potentiel(before[size_t(i)]), pot, 1e-5)) << i;
    const CVector gr = g.gradiant(before[size_t(i)]);
    EXPECT_TRUE(near(gr.x, n[0], 1e-5) && near(gr.y, n[1], 1e-5) && near(gr.z, n[2], 1e-5)) << i;
    // A coordinate is a sum of terms of the cube's size: float rounding is
    // relative to S.
    const CVector& p = g.points[size_t(i)];
    const double tol = 1e-5 * g.S;
    EXPECT_TRUE(std::fabs(p.x - m[0]) < tol && std::fabs(p.y - m[1]) < tol && std::fabs(p.z - m[2]) < tol)
        << i << ": " << p.x << " " << p.y << " " << p.z << " against " << m[0] << " " << m[1] << " " << m[2];
  }
}

}  // namespace
