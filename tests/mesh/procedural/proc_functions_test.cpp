// The random sequence of procedural trees, the formula functions with the
// results stored formulas rely on, the image samplers and the inside tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/procedural/proc_functions.h"
#include "mesh/procedural/random.h"
#include "tests/support/support.h"

TEST(RandomSequence, SeedsStepsAndRanges) {
  const uint32_t head[12] = {13716, 19932, 25452, 2741, 4954, 6813, 2862, 10396, 15460, 20615, 10904, 2599};
  for (int i = 0; i < 12; i++) EXPECT_EQ(FILE_random_values[i], head[i]);
  EXPECT_EQ(FILE_random_values[996], 14676u);
  EXPECT_EQ(FILE_random_values[999], 29986u);
  for (int i = 0; i < 1000; i++) EXPECT_LE(FILE_random_values[i], 32767u);
  CRandomManager r(0, 1000);
  r.init(1003);
  EXPECT_EQ(r.index, 3);
  r.init(-1);
  EXPECT_EQ(r.index, 999);  // a negative seed wraps
  EXPECT_EQ(r.getRand(), 29986u);
  for (int i = 0; i < 10; i++) EXPECT_EQ(r.getRand(), FILE_random_values[i]);
  r.init(0);
  EXPECT_EQ(r.getRand(45), -9);  // 13716 mod 90 - 45
  EXPECT_EQ(r.index, 10);
  EXPECT_EQ(r.getRand(0), 0);  // no range: no division
  EXPECT_EQ(r.index, 20);
  EXPECT_EQ(r.getRaw10(), FILE_random_values[20]);
  EXPECT_EQ(r.index, 30);
  CRandomManager big(0, 2500);
  EXPECT_EQ(big.values[1000], big.values[0]);
  EXPECT_EQ(big.values[2499], FILE_random_values[499]);
  EXPECT_EQ(hazard.count, 1000);
  // The shared sequence is made by the compiler: the same entries as a copy.
  for (int i = 0; i < 1000; i++) ASSERT_EQ(hazard.values[i], r.values[i]) << i;
}

TEST(FormulaFunctions, PinnedResults) {
  struct Case {
    const char* what;
    float got, want;
  } cases[] = {
      {"fact(5)", ProcFact(5), 24},
      {"fact(2)", ProcFact(2), 1},
      {"fact(13)", ProcFact(13), 479001600},
      {"fact(14) wraps", ProcFact(14), (float)(int32_t)1932053504},
      {"fact(-3)", ProcFact(-3), 1},
      {"floor(-1.5)", ProcFloor(-1.5f), -1},
      {"mod(2.5, 0.7)", ProcMod(2.5f, 0.7f), 0.5f},
      {"mod by 0", ProcMod(2.5f, 0), 0},
      {"modulo1(-0.25)", modulo1(-0.25f), 0.75f},
      {"modulo1(0)", modulo1(0), 1},
      {"modulo1(-2)", modulo1(-2), 1},
      {"square(0)", ProcSquare(0), 0},
      {"square(1)", ProcSquare(1), 1},
      {"square(-0.75)", ProcSquare(-0.75f), 1},
      {"triangular(0.5)", ProcTriangular(0.5f), 1},
      {"triangular(2)", ProcTriangular(2), 0},
      {"round(0.5)", ProcRound(0.5f), 1},
      {"round(-2.5)", ProcRound(-2.5f), -3},
      {"interval at an end", ProcInterval(1, 1, 2), 0},
      {"dirac", ProcDirac(1.2f, 1, 0.5f), 1},
      {"clamp", ProcClamp(5, 0, 2), 2},
      {"pow(0, 2)", ProcPow(0, 2), 0},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.got, c.want) << c.what;
  EXPECT_TRUE(std::isnan(ProcPow(-1, 2)));
  EXPECT_EQ(ProcRgb(300, 0, 0), 300 * 65536);
  EXPECT_EQ(bilinear(0, 100, 0, 100, 0.5f, 0.5f), 50);
}

TEST(FormulaFunctions, Samplers) {
  // 4 x 2 image, R = 10 x + 100 y, G = 200.
  std::vector<uint8_t> px(4 * 8);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++) {
      px[4 * (y * 4 + x)] = (uint8_t)(10 * x + 100 * y);
      px[4 * (y * 4 + x) + 1] = 200;
    }
  const RgbaImage im{px.data(), 4, 2};
  EXPECT_EQ(Sample2D(im, 0, 0, 0), 0);
  EXPECT_EQ(Sample2D(im, 0, 1, 1), 0);
  EXPECT_EQ(Sample2D(im, 0, -0.25f, 0.5f), 130);  // column 3, row 1
  EXPECT_EQ(Sample2D(im, 0, 0.125f + 0.25f, 0), 15);  // half way from column 1 to 2
  EXPECT_EQ(Sample2D(im, 0, 0.875f, 0), 15);  // half way from column 3 back to 0
  EXPECT_EQ(Sample2D(im, 1, 0.3f, 0.7f), 200);
  EXPECT_EQ(Sample2D(RgbaImage{}, 0, 0.5f, 0.5f), 0);
  EXPECT_EQ(Sample2D(im, 0, NAN, 0.5f), 0);
  // A volume of 2 slices of 2 x 2: slice k has R = 100 k + 10 x + y.
  std::vector<uint8_t> vol(4 * 8);
  for (int k = 0; k < 2; k++)
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 2; x++) vol[4 * ((k * 2 + y) * 2 + x)] = (uint8_t)(100 * k + 10 * x + y);
  const RgbaImage v{vol.data(), 2, 4};
  EXPECT_EQ(Sample3D(v, 0, 0.5f, 0.5f, 0.5f), 111);
  EXPECT_EQ(Sample3D(v, 0, 0.5f, 0.5f, 0.75f), 61);  // half way from slice 1 to slice 0
  EXPECT_EQ(Sample3D(im, 0, 0.5f, 0.5f, 0.5f), 255);  // height is not width squared
}

namespace {

void Calculated(CObject3D& o) {
  o.M.Id();
  o.MR.Id();
  o.Calculate();
}

}  // namespace

TEST(InsideTests, BoxesQuadsAndSmallObjects) {
  CObject3D box;
  box.Cube(2, 2, 2);
  Calculated(box);
  EXPECT_EQ(Interior(&box, {0.2f, 0.3f, -0.4f}, false), 1);
  EXPECT_EQ(Interior(&box, {1.5f, 0, 0}, false), 0);
  EXPECT_EQ(Interior(&box, {0.5f, 3, 0.5f}, false), 0);
  CObject3D quad;
  quad.Plane(2);
  Calculated(quad);
  for (CVector p : {CVector{0, 0.1f, 0}, CVector{0, -0.1f, 0}, CVector{0.5f, 0, 0.5f}})
    EXPECT_EQ(Interior(&quad, p, false), 0);
  // A box of side 0.05: a point just outside a corner is outside (an
  // absolute 0.1 tolerance would take every face as crossed).
  CObject3D small;
  small.Cube(0.05f, 0.05f, 0.05f);
  Calculated(small);
  EXPECT_EQ(Interior(&small, {0, 0, 0}, false), 1);
  EXPECT_EQ(Interior(&small, {0.04f, 0.04f, 0.04f}, false), 0);
  EXPECT_EQ(Interior(&small, {0.03f, 0, 0.03f}, false), 0);
  CObject3D empty;
  EXPECT_EQ(Interior(&empty, {0, 0, 0}, false), 0);

  CObject3D* table[3] = {&quad, &box, nullptr};
  EXPECT_EQ(InteriorOf(table, 3, -1, {0.2f, 0.2f, 0.2f}, false), 1);
  EXPECT_EQ(InteriorOf(table, 3, 0, {0.2f, 0.2f, 0.2f}, false), 0);
  EXPECT_EQ(InteriorOf(table, 3, 2, {0.2f, 0.2f, 0.2f}, false), 0);
  EXPECT_EQ(InteriorOf(table, 3, 7, {0.2f, 0.2f, 0.2f}, false), 0);  // outside the table
  quad.Free();
  box.Free();
  small.Free();
}

// The inside test against VTK's on closed meshes, a convex box and sphere
// and a torus with its hole, at points away from the surfaces.
TEST(InsideTests, AgreeWithVtkOnClosedMeshes) {
  if (!qor_test::have_python_modules("vtk")) QOR_SKIP_OR_FAIL("python3-vtk9 is not installed");
  CObject3D box, sphere, torus;
  box.Cube(2, 3, 2);
  sphere.Sphere(1.5f, 12);
  torus.Tore(2, 0.7f, 16);
  struct Case {
    const char* what;
    CObject3D* mesh;
  } cases[] = {{"box", &box}, {"sphere", &sphere}, {"torus", &torus}};
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (float)(seed >> 8) / 16777216.0f * 6 - 3;  // -3 .. 3
  };
  // The three meshes' files, answered by one run of the peer: a line each.
  std::vector<std::vector<CVector>> probes;
  std::string cmd = "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/mesh/procedural/enclosed_points.py";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Calculated(*c.mesh);
    const std::string path = testing::TempDir() + "enclosed_" + c.what + ".txt";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "V %d\n", c.mesh->nVertices);
    for (int i = 0; i < c.mesh->nVertices; i++) {
      const CVector& p = c.mesh->Vertices[i].Calc;
      fprintf(f, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
    }
    fprintf(f, "F %d\n", c.mesh->nFaces);
    for (int i = 0; i < c.mesh->nFaces; i++)
      fprintf(f, "%d %d %d\n", c.mesh->Faces[i].n0, c.mesh->Faces[i].n1, c.mesh->Faces[i].n2);
    std::vector<CVector> points(400);
    for (CVector& p : points) p.Init(next(), next(), next());
    fprintf(f, "P %zu\n", points.size());
    for (const CVector& p : points) fprintf(f, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
    fclose(f);
    cmd += " '" + path + "'";
    probes.push_back(std::move(points));
  }
  std::istringstream answers(qor_test::run_output(cmd));
  for (size_t n = 0; n < std::size(cases); n++) {
    const Case& c = cases[n];
    const std::vector<CVector>& points = probes[n];
    SCOPED_TRACE(c.what);
    std::string line;
    ASSERT_TRUE(std::getline(answers, line)) << "VTK gave no line";
    std::istringstream want(line);
    int compared = 0, inside = 0;
    for (size_t i = 0; i < points.size(); i++) {
      int flag = -2;
      want >> flag;
      ASSERT_NE(flag, -2) << "VTK gave too few answers";
      if (flag < 0) continue;
      compared++;
      inside += flag;
      EXPECT_EQ(Interior(c.mesh, points[i], false), (float)flag) << points[i].x << " " << points[i].y << " " << points[i].z;
    }
    EXPECT_GT(compared, 300);
    EXPECT_GT(inside, 10);
    c.mesh->Free();
  }
}
