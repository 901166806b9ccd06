// Metaballs: the one-ball sphere, the sampled block round each ball, the
// refusals, normals and centring, and a comparison with skimage's
// marching cubes on the same field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/log.h"
#include "mesh/procedural/metaballs.h"
#include "tests/mesh/procedural/iso_check.h"

namespace {

CVector V(float x, float y, float z) {
  CVector v;
  v.Init(x, y, z);
  return v;
}

struct Quiet {
  qor::ScopedLogSink quiet{[](const char*, qor::LogLevel, const char*) {}};
};

// A fresh instance on the heap (the tables are large) without buffer or
// centring, K = 4.
std::unique_ptr<CMetaballs> Plain(float level, float step) {
  auto m = std::make_unique<CMetaballs>();
  m->useVB = 0;
  m->centring = 0;
  m->SetEquipotentielle(level, 0);
  m->step = step;
  return m;
}

void RadiusRange(const CObject3D& o, float& lo, float& hi, float& maxX) {
  lo = 1e9f, hi = 0, maxX = -1e9f;
  for (int i = 0; i < o.nVertices; i++) {
    const CVector& p = o.Vertices[i].Stok;
    float r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    lo = std::min(lo, r), hi = std::max(hi, r), maxX = std::max(maxX, p.x);
  }
}

TEST(Metaballs, OneBallGivesTheSphereOfRadiusSqrtSOverL) {
  auto m = Plain(1, 0.6f);
  m->AddMetaball(V(0, 0, 0), 4);
  ASSERT_GT(m->Calculate(), 0);
  EXPECT_FLOAT_EQ(m->boxMin.x, -5);
  EXPECT_FLOAT_EQ(m->boxMax.x, 5);
  EXPECT_STREQ(m->mesh.Name, "Metaballs");
  float lo, hi, maxX;
  RadiusRange(m->mesh, lo, hi, maxX);
  EXPECT_GT(lo, 1.96f);
  EXPECT_LT(hi, 2.003f);  // the search stops within SMALLF2 of the level
  // Normals point away from the centre.
  for (int i = 0; i < m->mesh.nVertices; i++) {
    const CVertex& v = m->mesh.Vertices[i];
    EXPECT_GT(v.Norm.x * v.Stok.x + v.Norm.y * v.Stok.y + v.Norm.z * v.Stok.z, 0) << "vertex " << i;
  }
}

// A small step once cut the sampled block short of the surface (x = 1.8 read
// as outside at step 0.45): the block now follows the ball's radius.
TEST(Metaballs, SmallStepsStillReachTheWholeSurface) {
  for (float step : {0.45f, 0.2f}) {
    auto m = Plain(1, step);
    m->AddMetaball(V(0, 0, 0), 4);
    ASSERT_GT(m->Calculate(), 0);
    float lo, hi, maxX;
    RadiusRange(m->mesh, lo, hi, maxX);
    EXPECT_GT(lo, 1.9f) << "step " << step;
    EXPECT_GT(maxX, 1.9f) << "step " << step;
  }
}

TEST(Metaballs, RefusedLevelsStepsAndGrids) {
  Quiet quiet;
  struct Case {
    float level, step;
  };
  for (Case c : {Case{0, 1}, Case{-1, 1}, Case{NAN, 1}, Case{INFINITY, 1}, Case{1, 0}, Case{1, -0.5f},
                 Case{1, NAN}, Case{1, INFINITY}, Case{1, 0.001f}, Case{1e-9f, 1}}) {
    auto m = Plain(c.level, c.step);
    m->AddMetaball(V(0, 0, 0), 4);
    EXPECT_EQ(m->Calculate(), -1) << c.level << " " << c.step;
    EXPECT_EQ(m->mesh.nVertices, 0);
  }
  auto m = Plain(1, 1);
  EXPECT_EQ(m->Calculate(), -1);  // neither ball nor tube
  m->AddMetaballTube(V(1e30f, 0, 0), V(0, 0, 0), 1, 1);
  EXPECT_EQ(m->Calculate(), -1);  // the box does not fit an index range
}

TEST(Metaballs, TablesRefuseThe4097thEntry) {
  auto m = Plain(1, 1);
  for (int i = 0; i < CMetaballs::MAX_BALLS; i++) ASSERT_EQ(m->AddMetaball(V((float)i, 0, 0), 1), i);
  EXPECT_EQ(m->AddMetaball(V(0, 0, 0), 1), -1);
  EXPECT_EQ(m->SubMetaball(V(0, 0, 0), 1), -1);
  for (int i = 0; i < CMetaballs::MAX_TUBES; i++) ASSERT_EQ(m->SubMetaballTube(V(0, 0, 0), V(1, 0, 0), 1, 1), i);
  EXPECT_EQ(m->AddMetaballTube(V(0, 0, 0), V(1, 0, 0), 1, 1), -1);
  EXPECT_EQ(m->nBalls, 4096);
  EXPECT_EQ(m->nTubes, 4096);
}

TEST(Metaballs, CentresOnGridPointsAndVanishingGradients) {
  auto m = Plain(1, 1);
  CVector o = V(0, 0, 0);
  EXPECT_TRUE(std::isfinite(m->Potentiel(o)));
  CVector g = m->Gradiant(o);
  EXPECT_EQ(std::make_tuple(g.x, g.y, g.z), std::make_tuple(0.0f, -1.0f, 0.0f));
  m->AddMetaball(V(0, 0, 0), 4);  // centre on a grid point
  m->AddMetaballTube(V(0, 2, 0), V(0, 4, 0), 1, 1);
  EXPECT_TRUE(std::isfinite(m->Potentiel(o)));
  ASSERT_GT(m->Calculate(), 0);
  for (int i = 0; i < m->mesh.nVertices; i++) {
    const CVertex& v = m->mesh.Vertices[i];
    ASSERT_TRUE(std::isfinite(v.Stok.x + v.Stok.y + v.Stok.z + v.Norm.x + v.Norm.y + v.Norm.z));
  }
}

TEST(Metaballs, CentringAndCalculateAfterFree) {
  auto m = Plain(1, 0.5f);
  m->centring = 1;
  m->AddMetaball(V(3, 1, -2), 4);
  m->SubMetaball(V(3, 3, -2), 0.5f);  // a dent
  int cells = m->Calculate();
  ASSERT_GT(cells, 0);
  int nv = m->mesh.nVertices, nf = m->mesh.nFaces;
  double sx = 0, sy = 0, sz = 0;
  for (int i = 0; i < nv; i++) sx += m->mesh.Vertices[i].Stok.x, sy += m->mesh.Vertices[i].Stok.y, sz += m->mesh.Vertices[i].Stok.z;
  EXPECT_NEAR(sx / nv, 0, 1e-4);
  EXPECT_NEAR(sy / nv, 0, 1e-4);
  EXPECT_NEAR(sz / nv, 0, 1e-4);
  EXPECT_NEAR(m->mesh.Coo.x, 3, 0.05f);
  m->Free();
  EXPECT_EQ(m->mesh.nVertices, 0);
  EXPECT_EQ(m->Calculate(), cells);
  EXPECT_EQ(m->mesh.nVertices, nv);
  EXPECT_EQ(m->mesh.nFaces, nf);
  // Calculate again without Free replaces the mesh.
  EXPECT_EQ(m->Calculate(), cells);
  EXPECT_EQ(m->mesh.nFaces, nf);
}

TEST(Metaballs, BufferSwitchCutsTheSearchToOneSampleForGood) {
  auto m = Plain(1, 0.5f);
  m->useVB = 1;
  m->AddMetaball(V(0, 0, 0), 4);
  ASSERT_GT(m->Calculate(), 0);
  EXPECT_EQ(m->K, 1);
  m->useVB = 0;
  m->Free();
  m->Calculate();
  EXPECT_EQ(m->K, 1);
}

// The same field meshed by skimage on the mesh's own grid points.
TEST(Metaballs, AgreesWithSkimageMarchingCubes) {
  if (!iso_check::Available()) QOR_SKIP_OR_FAIL("python3-skimage or python3-scipy not available");
  auto m = Plain(1, 0.25f);
  m->AddMetaball(V(0, 0, 0), 2);
  m->AddMetaball(V(1.3f, 0.4f, 0), 1.5f);
  m->AddMetaballTube(V(-1, -1, 0.5f), V(1, -1.5f, 1), 0.6f, 0.4f);
  ASSERT_GT(m->Calculate(), 0);
  auto field = [&](float x, float y, float z) {
    CVector p = V(x, y, z);
    return m->Potentiel(p);
  };
  iso_check::ExpectAgrees(iso_check::Compare(field, 33, -4, 0.25f, m->L, m->mesh, 0.25f));
}

// The blob's mesh has no crack: with corners matched by position, every
// edge is used as often in one direction as in the other (faces naming one
// vertex twice, which the weld may make, cancel out). The last blob puts
// grid points exactly on the level (1 / 1^2 at distance 1).
TEST(Metaballs, BlobMeshHasNoCrack) {
  struct Blob {
    float step;
    std::vector<std::tuple<float, float, float, float>> balls;
  };
  const Blob blobs[] = {
      {0.25f, {{0, 0, 0, 2}, {1.3f, 0.4f, 0, 1.5f}}},
      {0.3f, {{0, 0, 0, 1}, {0.9f, 0.2f, 0.1f, 0.8f}, {-0.4f, 0.8f, 0.3f, 0.6f}, {0.3f, -0.7f, 0.6f, 0.5f}}},
      {0.17f, {{0.05f, 0.11f, 0.02f, 1.2f}, {1.1f, 0.13f, 0.07f, 1.1f}}},
      {0.5f, {{0, 0, 0, 1}}},
  };
  for (const Blob& b : blobs) {
    auto m = Plain(1, b.step);
    for (auto [x, y, z, s] : b.balls) m->AddMetaball(V(x, y, z), s);
    ASSERT_GT(m->Calculate(), 0);
    const CObject3D& o = m->mesh;
    using P = std::tuple<float, float, float>;
    std::map<std::pair<P, P>, int> uses;
    auto key = [&](int i) {
      const CVector& p = o.Vertices[i].Stok;
      return std::make_tuple(p.x, p.y, p.z);
    };
    for (int f = 0; f < o.nFaces; f++) {
      const int c[3] = {o.Faces[f].n0, o.Faces[f].n1, o.Faces[f].n2};
      for (int k = 0; k < 3; k++) uses[{key(c[k]), key(c[(k + 1) % 3])}]++;
    }
    int unbalanced = 0;
    for (const auto& [e, n] : uses) {
      auto r = uses.find({e.second, e.first});
      unbalanced += r == uses.end() || r->second != n;
    }
    EXPECT_EQ(unbalanced, 0) << "step " << b.step << ", " << o.nFaces << " faces";
  }
}

}  // namespace
