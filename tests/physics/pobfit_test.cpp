// Box fitting: Jacobi axes, the builders' trees and tags, right-handed
// frames, and fits against numpy's eigenvectors.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "fixture.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "physics/pobfit.h"
#include "tests/support/support.h"

namespace {

float R01() { return DudedIzov::alea() / 32767.0f; }

// A mesh of separate triangles (three vertices each), all tagged `tag`.
struct Soup {
  CObject3D mesh;
  Soup(const std::vector<CVector>& corners, int tag = 0) {
    const int nf = (int)corners.size() / 3;
    mesh.Init(3 * nf, nf);
    for (int k = 0; k < 3 * nf; k++) mesh.Vertices[k].Stok = mesh.Vertices[k].Calc = corners[k];
    for (int f = 0; f < nf; f++) {
      mesh.Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
      mesh.Faces[f].tag = tag;
      mesh.Faces[f].nT = 0;
    }
    mesh.SetFaces();
  }
  ~Soup() { mesh.Free(); }
};

CMatrix Sym(float a, float b, float c, float d, float e, float f) {
  CMatrix m;
  m.Id();
  m.m[0] = a;
  m.m[5] = b;
  m.m[10] = c;
  m.m[1] = m.m[4] = d;
  m.m[2] = m.m[8] = e;
  m.m[6] = m.m[9] = f;
  return m;
}

TEST(BoxFit, JacobiAxes) {
  // Already diagonal: the unit axes.
  const CMatrix I = CPOBGenerator::Jacobi(Sym(3, 2, 1, 0, 0, 0));
  for (int k = 0; k < 3; k++) EXPECT_NEAR(I.row(k).dot(CVector{k == 0 ? 1.0f : 0, k == 1 ? 1.0f : 0, k == 2 ? 1.0f : 0}), 1, 1e-6f);
  // Equal diagonal entries with a coupling: the rotation that clears it is
  // a quarter turn's half, and V M V^T comes out diagonal.
  const CMatrix M = Sym(2, 2, 1, 1, 0, 0);
  const CMatrix V = CPOBGenerator::Jacobi(M);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      if (i == j) continue;
      const CVector a = V.row(i), b = V.row(j);
      const CVector Mb{b.x * M.m[0] + b.y * M.m[1] + b.z * M.m[2], b.x * M.m[4] + b.y * M.m[5] + b.z * M.m[6],
                       b.x * M.m[8] + b.y * M.m[9] + b.z * M.m[10]};
      EXPECT_NEAR(a.dot(Mb), 0, 1e-5f) << i << j;
    }
  EXPECT_NEAR(std::fabs(V.row(0).x), 0.70710678f, 1e-5f);
}

TEST(BoxFit, TreesTagsAndFrames) {
  // Twenty thin triangles along x from 0 to 20, and one across the middle.
  std::vector<CVector> c;
  for (int k = 0; k < 20; k++) {
    const float x = k + 0.1f;
    c.insert(c.end(), {{x, 0, 0}, {x + 0.8f, 0.3f, 0}, {x + 0.4f, 0.6f, 0.2f}});
  }
  c.insert(c.end(), {{9.0f, 0.1f, 0}, {11.0f, 0.2f, 0}, {10.0f, 0.5f, 0.1f}});  // straddles x = 10
  Soup s(c);
  CPOBGenerator g;
  CPOB* one = g.POBFrom2(&s.mesh, 0, 0);
  EXPECT_EQ(one->kind, POB_CLOSING);
  EXPECT_EQ(one->number, 1);
  EXPECT_EQ(g.leafCount, 1);
  CPhysicBody::FreePob(one);

  CPOB* tree = g.POBFrom2(&s.mesh, 0, 1);
  ASSERT_EQ(tree->kind, POB_TREE);
  ASSERT_TRUE(tree->left && tree->right);
  EXPECT_EQ(tree->number, 2);
  // The straddling face lies in both halves: each child reaches x = 10.
  auto reach = [](const CPOB* b, float x) {
    const CVector d = CVector{x, 0.3f, 0.05f} - b->centre;
    return std::fabs(d.dot(b->axisX)) <= b->maxX + 1e-4f && std::fabs(d.dot(b->axisY)) <= b->maxY + 1e-4f;
  };
  EXPECT_TRUE(reach(tree->left, 10) && reach(tree->right, 10));
  CPhysicBody::FreePob(tree);
  for (int f = 0; f < s.mesh.nFaces; f++) EXPECT_EQ(s.mesh.Faces[f].tag, 0) << f;

  CPOB* zero = g.POBFrom2zero(&s.mesh, 0, 1);
  ASSERT_EQ(zero->kind, POB_TREE);
  EXPECT_FALSE(reach(zero->left, 10) && reach(zero->right, 10));
  CPhysicBody::FreePob(zero);
  for (int f = 0; f < s.mesh.nFaces; f++) EXPECT_EQ(s.mesh.Faces[f].tag, 0) << f;

  // Too few faces wholly on one side: a leaf, with the depth left noted.
  Soup pair({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}});
  CPOB* leaf = g.POBFrom2(&pair.mesh, 0, 3);
  EXPECT_EQ(leaf->kind, POB_CLOSING);
  EXPECT_EQ(g.depthLeft, 3);
  CPhysicBody::FreePob(leaf);

  // A flat mesh: the zero extent's axis is the other two's normal, and the
  // frame is right-handed.
  CPOB* flat = g.POBFrom2Topo(&pair.mesh, 0);
  EXPECT_NEAR(std::fabs(flat->axisZ.z) + std::fabs(flat->axisY.z) + std::fabs(flat->axisX.z), 1, 1e-5f);
  EXPECT_GT(cross(flat->axisX, flat->axisY).dot(flat->axisZ), 0.999f);
  CPhysicBody::FreePob(flat);

  // No selected face: a zero box at the origin, no leaf counted.
  CPOB* none = g.POBFrom2(&s.mesh, 7, 2);
  EXPECT_FLOAT_EQ(none->maxX + none->maxY + none->maxZ, 0);
  EXPECT_FLOAT_EQ(none->centre.NormeCarree(), 0);
  CPhysicBody::FreePob(none);

  // Faces of texture 3 left out; the box is not symmetric about the centroid.
  Soup lop({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, {9, 9, 9}, {9, 9, 8}, {8, 9, 9}});
  lop.mesh.Faces[2].nT = 3;
  lop.mesh.Faces[0].nT = lop.mesh.Faces[1].nT = 0;
  CPOB* ev = g.POBFromEvictNT(&lop.mesh, 3);
  EXPECT_NE(std::fabs(ev->maxX), std::fabs(ev->minX));
  EXPECT_LT(ev->centre.Norme(), 1);
  CPhysicBody::FreePob(ev);
}

TEST(PhysicPeers, BoxFitsAgainstNumpysEigenvectors) {
  pos_RAND = 0;
  std::string input;
  std::vector<std::unique_ptr<Soup>> soups;
  for (int m = 0; m < 8; m++) {
    // Corners spread 4 : 2 : 1 along turned axes, so the eigenvalues differ.
    CQuaternion q;
    q.Init(R01() * 2 - 1, R01() * 2 - 1, R01() * 2 - 1, R01() * 2 - 1);
    NormaliseOrientation(q);
    CMatrix R;
    R.Id();
    R.OrientationQuaternion(q);
    std::vector<CVector> c;
    for (int k = 0; k < 3 * 40; k++) c.push_back(Rotated({(R01() - 0.5f) * 4, (R01() - 0.5f) * 2, R01() - 0.5f}, R));
    input += std::to_string(c.size()) + "\n";
    for (const CVector& v : c) {
      char line[100];
      std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", v.x, v.y, v.z);
      input += line;
    }
    soups.push_back(std::make_unique<Soup>(c));
  }
  const std::string path = testing::TempDir() + "box_fit_input.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs(input.c_str(), f);
  std::fclose(f);
  std::istringstream out(
      qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/physics/peers/box_fit.py < " + path));
  std::vector<float> ref;
  float v;
  while (out >> v) ref.push_back(v);
  ASSERT_EQ(ref.size(), soups.size() * 12) << "the numpy reference did not run";
  CPOBGenerator g;
  for (size_t m = 0; m < soups.size(); m++) {
    CPOB* b = g.POBFrom2(&soups[m]->mesh, 0, 0);
    const CVector ax[3] = {b->axisX, b->axisY, b->axisZ};
    const float half[3] = {b->maxX, b->maxY, b->maxZ};
    EXPECT_GT(cross(b->axisX, b->axisY).dot(b->axisZ), 0.999f);
    for (int k = 0; k < 3; k++) {
      const float* r = &ref[m * 12 + k * 4];
      const CVector want{r[0], r[1], r[2]};
      int best = 0;
      for (int j = 1; j < 3; j++)
        if (std::fabs(ax[j].dot(want)) > std::fabs(ax[best].dot(want))) best = j;
      EXPECT_GE(std::fabs(ax[best].dot(want)), 1 - 1e-4f) << m << " " << k;
      // Jacobi stops at a squared off-diagonal sum of 1e-8, which leaves the
      // axes about 1e-4 of a turn off: the extents agree to 1e-4 of the
      // box's size.
      const float size = std::max(half[0], std::max(half[1], half[2]));
      EXPECT_NEAR(half[best], r[3], 1e-4f * size) << m << " " << k;
    }
    CPhysicBody::FreePob(b);
  }
}

}  // namespace
