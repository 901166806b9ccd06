// Box fitting: Jacobi axes, the builders' trees and tags, right-handed
// frames, and fits against numpy's eigenvectors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/quaternion.h"
#include "foundation/random.h"
#include "mesh/editing/pobfit.h"
#include "mesh/object3d.h"
#include "tests/support/peer_server.h"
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
  // Both searches, on that and on a full coupling: V M V^T diagonal.
  for (bool firstStrict : {false, true})
    for (const CMatrix& M : {Sym(2, 2, 1, 1, 0, 0), Sym(4, 3, 2, 0.5f, -0.7f, 0.3f)}) {
      SCOPED_TRACE(firstStrict);
      const CMatrix V = firstStrict ? CPOBGenerator::JacobiNew(M) : CPOBGenerator::Jacobi(M);
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
          if (i == j) continue;
          const CVector a = V.row(i), b = V.row(j);
          const CVector Mb{b.x * M.m[0] + b.y * M.m[1] + b.z * M.m[2], b.x * M.m[4] + b.y * M.m[5] + b.z * M.m[6],
                           b.x * M.m[8] + b.y * M.m[9] + b.z * M.m[10]};
          EXPECT_NEAR(a.dot(Mb), 0, 1e-4f) << i << j;
          EXPECT_NEAR(a.dot(b), 0, 1e-5f) << i << j;
        }
      if (M.m[10] == 1) {
        EXPECT_NEAR(std::fabs(V.row(0).x), 0.70710678f, 1e-5f);
      }
    }
}

TEST(BoxFit, RefinedCopyTreeLeavesTheMeshAsItWas) {
  // A 4 x 1 x 1 box: the refined tree's root encloses it, and the mesh's
  // tags and faces come back unchanged.
  CObject3D box;
  box.Cube(4, 1, 1);
  for (int f = 0; f < box.nFaces; f++) box.Faces[f].tag = 40 + f;
  const int faces = box.nFaces;
  CPOB* t = genPob.POBFrom(&box, 2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(box.nFaces, faces);
  for (int f = 0; f < box.nFaces; f++) EXPECT_EQ(box.Faces[f].tag, 40 + f);
  EXPECT_EQ(t->kind, POB_TREE);
  EXPECT_NE(t->left, nullptr);
  EXPECT_NE(t->right, nullptr);
  const float ext[3] = {2 * t->maxX, 2 * t->maxY, 2 * t->maxZ};
  float longest = 0;
  for (float e : ext) longest = std::fmax(longest, e);
  EXPECT_NEAR(longest, 4, 1e-3f);
  EXPECT_GT(cross(t->axisX, t->axisY).dot(t->axisZ), 0);
  FreePob(t);
  box.Free();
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
  FreePob(one);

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
  FreePob(tree);
  for (int f = 0; f < s.mesh.nFaces; f++) EXPECT_EQ(s.mesh.Faces[f].tag, 0) << f;

  CPOB* zero = g.POBFrom2zero(&s.mesh, 0, 1);
  ASSERT_EQ(zero->kind, POB_TREE);
  EXPECT_FALSE(reach(zero->left, 10) && reach(zero->right, 10));
  FreePob(zero);
  for (int f = 0; f < s.mesh.nFaces; f++) EXPECT_EQ(s.mesh.Faces[f].tag, 0) << f;

  // Too few faces wholly on one side: a leaf, with the depth left noted.
  Soup pair({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}});
  CPOB* leaf = g.POBFrom2(&pair.mesh, 0, 3);
  EXPECT_EQ(leaf->kind, POB_CLOSING);
  EXPECT_EQ(g.depthLeft, 3);
  FreePob(leaf);
  FreePob(nullptr);  // no tree: nothing to free

  // A flat mesh: the zero extent's axis is the other two's normal, and the
  // frame is right-handed.
  CPOB* flat = g.POBFrom2Topo(&pair.mesh, 0);
  EXPECT_NEAR(std::fabs(flat->axisZ.z) + std::fabs(flat->axisY.z) + std::fabs(flat->axisX.z), 1, 1e-5f);
  EXPECT_GT(cross(flat->axisX, flat->axisY).dot(flat->axisZ), 0.999f);
  FreePob(flat);

  // No selected face: a zero box at the origin, no leaf counted.
  CPOB* none = g.POBFrom2(&s.mesh, 7, 2);
  EXPECT_FLOAT_EQ(none->maxX + none->maxY + none->maxZ, 0);
  EXPECT_FLOAT_EQ(none->centre.NormeCarree(), 0);
  FreePob(none);

  // Faces of texture 3 left out; the box is not symmetric about the centroid.
  Soup lop({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, {9, 9, 9}, {9, 9, 8}, {8, 9, 9}});
  lop.mesh.Faces[2].nT = 3;
  lop.mesh.Faces[0].nT = lop.mesh.Faces[1].nT = 0;
  CPOB* ev = g.POBFromEvictNT(&lop.mesh, 3);
  EXPECT_NE(std::fabs(ev->maxX), std::fabs(ev->minX));
  EXPECT_LT(ev->centre.Norme(), 1);
  FreePob(ev);
}

// Leaf numbers of a tree, left before right.
void Leaves(const CPOB* b, std::vector<int>* out) {
  if (!b) return;
  if (b->kind == POB_CLOSING) {
    out->push_back(b->number);
    return;
  }
  Leaves(b->left, out);
  Leaves(b->right, out);
}

// A small triangle whose corners average to `c` exactly.
void Around(std::vector<CVector>* out, CVector c) {
  out->insert(out->end(), {c + CVector{0.1f, 0, 0}, c + CVector{0, 0.1f, 0}, c - CVector{0.1f, 0.1f, 0}});
}

// The corners of a box of sides sx, sy, sz as separate triangles, its six
// quads cut by the diagonal from each quad's first corner, in the order
// of a common eight-vertex box: the corners then count unevenly in the
// covariance, whose axes turn 45 degrees about z.
std::vector<CVector> LopsidedBoxSoup(float sx, float sy, float sz, const CMatrix& R) {
  const float V[8][3] = {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};
  const int quads[6][4] = {{0, 1, 2, 3}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 0, 4, 5}, {2, 1, 5, 6}, {4, 7, 6, 5}};
  std::vector<CVector> c;
  for (const auto& q : quads)
    for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]})
      c.push_back(Rotated({0.5f * sx * V[k][0], 0.5f * sy * V[k][1], 0.5f * sz * V[k][2]}, R));
  return c;
}

// A rigid body's box: the box itself for boxes of separate triangles cut
// unevenly, plain or turned (where the covariance's box is turned by 45
// degrees and 41 % too large), and the covariance's own box, bit for bit,
// where the corners count evenly.
TEST(BoxFit, BodyBoxHoldsABoxOfSeparateTrianglesTightly) {
  CQuaternion q;
  q.Init(0.9f, 0.2f, 0.3f, -0.1f);
  q.Normalise();
  CMatrix turned, plain;
  turned.Id();
  turned.OrientationQuaternion(q);
  plain.Id();
  for (const CMatrix* R : {&plain, &turned}) {
    Soup cube(LopsidedBoxSoup(1, 1, 1, *R));
    CPOB* cov = genPob.POBFrom2(&cube.mesh, 0, 0);
    if (R == &plain) {
      EXPECT_GT(8 * cov->maxX * cov->maxY * cov->maxZ, 1.4f) << "the covariance's box is turned";
    }
    FreePob(cov);
    CPOB* box = genPob.BodyBox(&cube.mesh);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, POB_CLOSING);
    for (float h : {box->maxX, box->maxY, box->maxZ}) EXPECT_NEAR(h, 0.5f, 1e-4f);
    EXPECT_NEAR(box->centre.Norme(), 0, 1e-4f);
    // Each axis lies along one of the cube's edges.
    for (const CVector& a : {box->axisX, box->axisY, box->axisZ}) {
      float along = 0;
      for (int k = 0; k < 3; k++)
        along = std::fmax(along, f_abs(a.dot(Rotated({k == 0 ? 1.0f : 0, k == 1 ? 1.0f : 0, k == 2 ? 1.0f : 0}, *R))));
      EXPECT_NEAR(along, 1, 1e-4f);
    }
    EXPECT_GT(cross(box->axisX, box->axisY).dot(box->axisZ), 0.99f) << "right-handed";
    for (int f = 0; f < cube.mesh.nFaces; f++) ASSERT_EQ(cube.mesh.Faces[f].tag, 0);
    FreePob(box);
  }
  Soup slab(LopsidedBoxSoup(4, 2, 1, turned));
  CPOB* box = genPob.BodyBox(&slab.mesh);
  EXPECT_NEAR(box->maxX, 2, 1e-4f);
  EXPECT_NEAR(box->maxY, 1, 1e-4f);
  EXPECT_NEAR(box->maxZ, 0.5f, 1e-4f);
  FreePob(box);
  // A box whose corners count evenly (a vertex set per side): the
  // covariance's box, bit for bit.
  CObject3D even;
  even.Cube2(4, 2, 1);
  for (int v = 0; v < even.nVertices; v++) even.Vertices[v].Stok = Rotated(even.Vertices[v].Stok, turned);
  for (int f = 0; f < even.nFaces; f++) even.Faces[f].tag = 0;
  CPOB* cov = genPob.POBFrom2(&even, 0, 0);
  box = genPob.BodyBox(&even);
  EXPECT_EQ(memcmp(&box->axisX, &cov->axisX, sizeof(CVector)), 0);
  EXPECT_EQ(memcmp(&box->axisZ, &cov->axisZ, sizeof(CVector)), 0);
  EXPECT_EQ(box->maxX, cov->maxX);
  EXPECT_EQ(box->maxZ, cov->maxZ);
  FreePob(cov);
  FreePob(box);
  even.Free();
}

TEST(BoxFit, BoundsCentreAndAxisAlignedTrees) {
  // Ten faces near x = 0 and one at x = 20: the centre of the bounds (10)
  // parts them where the corner centroid (about 1.8) would not.
  std::vector<CVector> c;
  for (int k = 0; k < 10; k++) Around(&c, {0.5f, 0.1f * (float)k, 0});
  Around(&c, {20, 0, 0});
  Soup far(c);
  CPOBGenerator g;
  g.leafCount = 5;
  CPOB* f = g.POBFrom2F(&far.mesh, 0, 1);
  ASSERT_EQ(f->kind, POB_TREE);
  ASSERT_TRUE(f->left && f->right);
  const float ends[2] = {f->left->centre.x, f->right->centre.x};
  EXPECT_NEAR(std::min(ends[0], ends[1]), 0.5f, 0.05f);
  EXPECT_NEAR(std::max(ends[0], ends[1]), 20, 0.05f);
  // Leaves take the running number, which is not reset; the root keeps 0.
  std::vector<int> numbers;
  Leaves(f, &numbers);
  EXPECT_EQ(numbers, (std::vector<int>{5, 6}));
  EXPECT_EQ(g.leafCount, 7);
  EXPECT_EQ(g.depthLeft, 0);
  EXPECT_EQ(f->number, 0);
  FreePob(f);
  for (int k = 0; k < far.mesh.nFaces; k++) EXPECT_EQ(far.mesh.Faces[k].tag, 0) << k;

  // Face centres A, B, C above the centroid along z, D below, E on it: z
  // has the largest share (3 against 2), A..C go left, D right, E to
  // neither child. The boxes are axis-aligned and bound their corners.
  std::vector<CVector> d;
  for (CVector centre : {CVector{10, 0, 1}, CVector{0, 1, 1}, CVector{0, -1, 1}, CVector{-10, 0, -3}, CVector{0, 0, 0}})
    Around(&d, centre);
  Soup five(d, 2);
  CPOB* a = g.POBFrom1(&five.mesh, 2, 1);
  ASSERT_EQ(a->kind, POB_TREE);
  ASSERT_TRUE(a->left && a->right);
  EXPECT_FLOAT_EQ(a->axisX.x * a->axisY.y * a->axisZ.z, 1);
  EXPECT_NEAR(a->maxX, 10.1f, 1e-4f);
  EXPECT_NEAR(a->left->maxX, 5.1f, 1e-4f);
  EXPECT_NEAR(a->left->centre.x, 5, 1e-4f);
  EXPECT_NEAR(a->left->maxZ, 0, 1e-6f);  // E (z = 0) is not in the left box
  EXPECT_NEAR(a->right->centre.x, -10, 1e-4f);
  EXPECT_NEAR(a->right->maxX, 0.1f, 1e-4f);
  EXPECT_EQ(g.leafCount, 7);
  FreePob(a);
  for (int k = 0; k < five.mesh.nFaces; k++) EXPECT_EQ(five.mesh.Faces[k].tag, 2) << k;

  // A single face has nothing off its centre: it stays a leaf rather than
  // a node of two zero boxes at the origin.
  Soup lone({{1, 1, 1}, {2, 1, 1}, {1, 2, 1}});
  CPOB* l = g.POBFrom1(&lone.mesh, 0, 2);
  EXPECT_EQ(l->kind, POB_CLOSING);
  EXPECT_NEAR(l->maxX, 0.5f, 1e-6f);
  EXPECT_EQ(l->left, nullptr);
  EXPECT_EQ(l->right, nullptr);
  FreePob(l);
}

// Eight meshes of 40 faces whose corners spread 4 : 2 : 1 along turned
// axes, so the eigenvalues differ; with `weighted` each face gets a normal
// whose y decides its weight. Fits of `build` against numpy's eigenvectors
// of the (weighted) corner covariance: axes within 1e-4, extents within
// 1e-4 of the box's size.
void CheckFitsAgainstNumpy(bool weighted, CPOB* (*build)(CPOBGenerator&, CObject3D*)) {
  pos_RAND = 0;
  std::string input;
  std::vector<std::unique_ptr<Soup>> soups;
  for (int m = 0; m < 8; m++) {
    CQuaternion q;
    q.Init(R01() * 2 - 1, R01() * 2 - 1, R01() * 2 - 1, R01() * 2 - 1);
    q.Normalise();
    CMatrix R;
    R.Id();
    R.OrientationQuaternion(q);
    std::vector<CVector> c;
    for (int k = 0; k < 3 * 40; k++) c.push_back(Rotated({(R01() - 0.5f) * 4, (R01() - 0.5f) * 2, R01() - 0.5f}, R));
    input += std::to_string(c.size()) + "\n";
    char line[100];
    for (const CVector& v : c) {
      std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", v.x, v.y, v.z);
      input += line;
    }
    soups.push_back(std::make_unique<Soup>(c));
    if (!weighted) continue;
    for (int f = 0; f < soups.back()->mesh.nFaces; f++) {
      const float ny = R01() * 2 - 1;
      soups.back()->mesh.Faces[f].InitNorm(0, ny, 0);
      std::snprintf(line, sizeof line, "%.9g\n", 0.5f + 0.5f * ny);
      input += line;
    }
  }
  const std::string path = testing::TempDir() + "box_fit_input.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs(input.c_str(), f);
  std::fclose(f);
  std::istringstream out(
      qor_peer::Run(QOR_SOURCE_DIR "/tests/mesh/editing/box_fit.py", weighted ? "weighted" : "", path).out);
  std::vector<float> ref;
  float v;
  while (out >> v) ref.push_back(v);
  ASSERT_EQ(ref.size(), soups.size() * 12) << "the numpy reference did not run";
  CPOBGenerator g;
  for (size_t m = 0; m < soups.size(); m++) {
    CPOB* b = build(g, &soups[m]->mesh);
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
      // box's size. The weighted covariance is divided by the weights' sum
      // as well (about 20), so the same stop leaves its axes about 50 times
      // further off, and the extents follow.
      const float size = std::max(half[0], std::max(half[1], half[2]));
      EXPECT_NEAR(half[best], r[3], (weighted ? 5e-3f : 1e-4f) * size) << m << " " << k;
    }
    FreePob(b);
  }
}

TEST(BoxFitPeers, BoxFitsAgainstNumpysEigenvectors) {
  CheckFitsAgainstNumpy(false, [](CPOBGenerator& g, CObject3D* o) { return g.POBFrom2(o, 0, 0); });
  CheckFitsAgainstNumpy(true, [](CPOBGenerator& g, CObject3D* o) { return g.POBFromPoints(o, 0); });
}

}  // namespace
