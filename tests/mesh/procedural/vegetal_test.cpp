// Procedural trees: the same record and seed give the same meshes, the
// shapes of the Parts' small cases, the metaball trunk cut at the ground,
// the refused records and the per-level cap.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "mesh/procedural/vegetal.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

CVegetalParams Record() {
  CVegetalParams p;
  p.levels = 3;
  p.lengthRatio = 0.6f;
  p.radiusRatio = 0.08f;
  p.branching = 0.5f;
  p.leafSize = 0.4f;
  p.sides = 8;
  p.angle = 40;
  p.branchStart = 0.3f;
  p.woodLevels = 2;
  return p;
}

bool SameMeshes(const CVegetal& a, const CVegetal& b, int levels) {
  for (int j = 0; j <= levels; j++) {
    const CObject3D *x = a.meshes[j], *y = b.meshes[j];
    if (!x || !y) {
      if (x != y) return false;
      continue;
    }
    if (x->nVertices != y->nVertices || x->nFaces != y->nFaces) return false;
    for (int i = 0; i < x->nVertices; i++)
      if (memcmp(&x->Vertices[i].Stok, &y->Vertices[i].Stok, sizeof(CVector)) != 0) return false;
  }
  return true;
}

}  // namespace

TEST(Vegetal, SameRecordAndSeedSameTree) {
  for (int trunk : {0, 1}) {
    for (int variant : {0, 1}) {
      SCOPED_TRACE(trunk * 10 + variant);
      CVegetalParams p = Record();
      CVegetal a, b;
      a.metaballTrunk = b.metaballTrunk = trunk;
      ASSERT_TRUE(a.gen(&p, 6, 9, variant));
      hazard.init(500);  // the generation reseeds
      ASSERT_TRUE(b.gen(&p, 6, 9, variant));
      EXPECT_TRUE(SameMeshes(a, b, p.levels));
      EXPECT_GT(a.faceTotal, 0);
      EXPECT_GT(a.meshes[p.levels]->nFaces, 0);  // leaves
      // Everything grows upward (-y) from the base, inside the box.
      EXPECT_LE(a.boxMax.y, trunk ? 0.5f : 0.01f);
      EXPECT_LT(a.boxMin.y, -5.0f);
      CVegetal other;
      other.metaballTrunk = trunk;
      ASSERT_TRUE(other.gen(&p, 6, 12, variant));
      EXPECT_FALSE(SameMeshes(a, other, p.levels));
    }
  }
}

TEST(Vegetal, SmallCases) {
  // L = 0: one double-sided card of half side leafSize at (0, -length/2, 0).
  CVegetalParams p = Record();
  p.levels = 0;
  CVegetal t;
  t.metaballTrunk = 0;
  ASSERT_TRUE(t.gen(&p, 4, 0, 0));
  ASSERT_NE(t.meshes[0], nullptr);
  EXPECT_EQ(t.meshes[0]->nFaces, 4);
  EXPECT_NEAR((t.boxMin.y + t.boxMax.y) / 2, -2, 1e-3);
  EXPECT_NEAR(t.boxMax.x - t.boxMin.x, 0.8f, 1e-3);
  // No leaf size: the leaf level is empty.
  p = Record();
  p.leafSize = 0;
  CVegetal bare;
  bare.metaballTrunk = 0;
  ASSERT_TRUE(bare.gen(&p, 6, 3, 0));
  EXPECT_EQ(bare.meshes[p.levels]->nFaces, 0);
  // No wood: the trunk is three double-sided cards.
  p = Record();
  p.woodLevels = 0;
  CVegetal cards;
  cards.metaballTrunk = 0;
  ASSERT_TRUE(cards.gen(&p, 6, 3, 0));
  EXPECT_EQ(cards.meshes[0]->nFaces, 12);
}

TEST(Vegetal, TheMetaballTrunkIsCutAtTheGround) {
  CVegetalParams p = Record();
  CVegetal t;
  ASSERT_TRUE(t.gen(&p, 6, 9, 1));
  const CObject3D* m = t.meshes[0];
  ASSERT_NE(m, nullptr);
  ASSERT_GT(m->nFaces, 0);
  for (int f = 0; f < m->nFaces; f++) {
    const float y0 = m->Vertices[m->Faces[f].n0].Stok.y, y1 = m->Vertices[m->Faces[f].n1].Stok.y,
                y2 = m->Vertices[m->Faces[f].n2].Stok.y;
    EXPECT_TRUE(y0 < -SMALLF2 || y1 < -SMALLF2 || y2 < -SMALLF2) << f;
  }
}

TEST(Vegetal, RefusedRecordsAndTheLevelCap) {
  struct Case {
    const char* what;
    void (*edit)(CVegetalParams&);
  } cases[] = {
      {"angle below 5", [](CVegetalParams& p) { p.angle = 4; }},
      {"levels past 9", [](CVegetalParams& p) { p.levels = 10; }},
      {"negative levels", [](CVegetalParams& p) { p.levels = -1; }},
      {"NaN ratio", [](CVegetalParams& p) { p.lengthRatio = NAN; }},
  };
  for (const Case& c : cases) {
    CVegetalParams p = Record();
    c.edit(p);
    CVegetal t;
    EXPECT_NE(VegetalParamsFault(p), nullptr) << c.what;
    EXPECT_FALSE(t.gen(&p, 6, 1, 0)) << c.what;
    EXPECT_EQ(t.meshes[0], nullptr) << c.what;
  }
  CVegetalParams p = Record();
  CVegetal t;
  EXPECT_FALSE(t.gen(&p, NAN, 1, 0));
  // A huge branching fills each level up to its cap and ends.
  p.branching = 1e6f;
  p.levels = 4;
  t.metaballTrunk = 0;
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(t.gen(&p, 6, 1, 0));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
  for (int j = 0; j <= p.levels; j++) EXPECT_LE(t.meshes[j]->nFaces, VEGETAL_LEVEL_CAP);
  // A negative seed wraps.
  CVegetal n;
  n.metaballTrunk = 0;
  ASSERT_TRUE(n.gen(&p, 6, -7, 0));
}

TEST(Vegetal, ClonesShareAndOutliveTheirSource) {
  CVegetalParams p = Record(), q = Record();
  EXPECT_EQ(CVegetal::isClone(&p, 6, &q, 6), 1);
  EXPECT_EQ(CVegetal::isClone(&p, 6, &q, 7), 0);
  q.arcDetail = 1;
  EXPECT_EQ(CVegetal::isClone(&p, 6, &q, 6), 0);  // a different arc is another tree
  auto source = std::make_unique<CVegetal>();
  source->metaballTrunk = 0;
  source->textures[2] = 17;
  ASSERT_TRUE(source->gen(&p, 6, 3, 0));
  CVegetal copy;
  copy.clone(&q, source.get());
  EXPECT_EQ(copy.cloneFlag, 1);
  EXPECT_EQ(copy.meshes[1], source->meshes[1]);
  EXPECT_EQ(copy.textures[2], 17);
  const int faces = copy.meshes[1]->nFaces;
  source->clean();  // the source first: the clone keeps its geometry
  source.reset();
  ASSERT_NE(copy.meshes[1], nullptr);
  EXPECT_EQ(copy.meshes[1]->nFaces, faces);
  copy.freeUnusefullStuffs();
  EXPECT_EQ(copy.meshes[1], nullptr);
  copy.clean();
  EXPECT_EQ(copy.cloneFlag, 0);
}

// Faces per level against a count of the recursion in python, and the box
// against numpy's reach bound.
TEST(Vegetal, FacesPerLevelMatchTheRecursion) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  struct Case {
    int levels;
    float branching, leaf;
    int sides, wood, variant;
  } cases[] = {{3, 0.5f, 0.4f, 8, 2, 0}, {3, 0.5f, 0.4f, 8, 2, 1}, {4, 0.7f, 0.3f, 11, 3, 0},
               {2, 0, 0.5f, 6, 1, 0},     {3, 0.5f, 0, 8, 2, 0},    {4, 1.2f, 0.3f, 9, 0, 1}};
  for (const Case& c : cases) {
    CVegetalParams p = Record();
    p.levels = c.levels;
    p.branching = c.branching;
    p.leafSize = c.leaf;
    p.sides = c.sides;
    p.woodLevels = c.wood;
    CVegetal t;
    t.metaballTrunk = 0;
    ASSERT_TRUE(t.gen(&p, 6, 5, c.variant));
    char args[160];
    snprintf(args, sizeof args, " %d %.9g %.9g %d %d %d %.9g %.9g 6", c.levels, c.branching, c.leaf, c.sides,
             c.wood, c.variant, p.lengthRatio, p.radiusRatio);
    const std::string counted = qor_peer::OutputLine(
        "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/mesh/procedural/tree_count.py" + std::string(args));
    const size_t cut = counted.find('\n');
    ASSERT_NE(cut, std::string::npos) << counted;
    // Every vertex is inside the box, and the box inside the reach numpy
    // computes from the record.
    float reach = 0;
    ASSERT_EQ(sscanf(counted.c_str() + cut + 1, "reach %f", &reach), 1) << counted;
    for (int j = 0; j <= c.levels; j++)
      for (int i = 0; t.meshes[j] && i < t.meshes[j]->nVertices; i++) {
        const CVector& q = t.meshes[j]->Vertices[i].Stok;
        EXPECT_TRUE(q.x >= t.boxMin.x && q.y >= t.boxMin.y && q.z >= t.boxMin.z && q.x <= t.boxMax.x &&
                    q.y <= t.boxMax.y && q.z <= t.boxMax.z);
      }
    for (const CVector& corner : {t.boxMin, t.boxMax})
      EXPECT_LE(std::fmax(std::fabs(corner.x), std::fmax(std::fabs(corner.y), std::fabs(corner.z))), reach);
    std::string got;
    for (int j = 0; j <= c.levels; j++) got += (j ? " " : "") + std::to_string(t.meshes[j] ? t.meshes[j]->nFaces : 0);
    EXPECT_EQ(got, counted.substr(0, cut)) << args;
  }
}

// The bounds mesh is the tree's own: clean keeps it, freeUnusefullStuffs
// and the tree's end free it (the sanitizer leg sees a leak or a double
// free).
TEST(Vegetal, TheBoundsMeshIsTheTreesOwn) {
  CVegetalParams p = Record();
  auto bounds = [] {
    CObject3D* o = new CObject3D();
    o->Cube2(1, 1, 1);
    return o;
  };
  CVegetal t;
  t.metaballTrunk = 0;
  ASSERT_TRUE(t.gen(&p, 6, 3, 0));
  t.boundsObject = bounds();
  t.clean();
  EXPECT_NE(t.boundsObject, nullptr);
  ASSERT_TRUE(t.gen(&p, 6, 3, 0));
  t.freeUnusefullStuffs();
  EXPECT_EQ(t.boundsObject, nullptr);
  EXPECT_EQ(t.meshes[0], nullptr);
  CVegetal kept;
  kept.boundsObject = bounds();
  CVegetal copy;
  copy.clone(&p, &kept);
  EXPECT_EQ(copy.boundsObject, nullptr);  // not shared with clones
}
