// Queries answered while the tree for queries is built, against the
// descents of the whole tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "mesh/bsp/bspvolumic.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"

namespace {

// The descent a query takes in a whole tree: FaceInside's test of the
// centre, and for a leaning query the side its normal gives at a plane the
// point lies in.
bool BspQueriesDescend(const CBSPNode* n, const CBSPQuery& q, float x) {
  while (n && n->type == BSPV_SPLIT) {
    const float d = n->Distance(q.centre);
    bool front = d > x * SMALLF;
    if (q.leans && std::fabs(d) <= SMALLF) {
      const CVector pn{n->a, n->b, n->c};
      const float along = dot(pn, q.lean), pl = pn.Norme();
      if (std::fabs(along) >= 0.999f * pl) front = along > 0;
    }
    n = front ? n->left : n->right;
  }
  return n && n->type == BSPV_IN;
}

void BspQueriesUntag(CObject3D* m) {
  for (int f = 0; f < m->nFaces; f++) m->Faces[f].tag = 0;
}

// Points spread over the mesh's surroundings, its face centres (on its
// planes, the cases the tolerances decide), the same leaning either way,
// and centres nudged off their faces by less than the tolerance.
std::vector<CBSPQuery> BspQueriesAround(const CObject3D* m) {
  std::vector<CBSPQuery> q;
  uint32_t seed = 12345;
  auto unit = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (float)(seed >> 8) / 16777216.0f;
  };
  CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (int i = 0; i < m->nVertices; i++) {
    const CVector& p = m->Vertices[i].Calc;
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  const CVector span = hi - lo;
  for (int i = 0; i < 3000; i++) {
    CBSPQuery r;
    r.centre = {lo.x - 0.2f * span.x + 1.4f * span.x * unit(), lo.y - 0.2f * span.y + 1.4f * span.y * unit(),
                lo.z - 0.2f * span.z + 1.4f * span.z * unit()};
    q.push_back(r);
  }
  for (int f = 0; f < m->nFaces; f++) {
    const CFace& F = m->Faces[f];
    const CVector &p0 = F.v0->Calc, &p1 = F.v1->Calc, &p2 = F.v2->Calc;
    CBSPQuery c;
    c.centre = (p0 + p1 + p2) * 0.33333334f;
    q.push_back(c);
    CVector n = cross(p2 - p0, p1 - p0);
    const float len = n.Norme();
    if (!(len > 0)) continue;
    n = n * (1 / len);
    for (float side : {1.0f, -1.0f}) {
      CBSPQuery l = c;
      l.lean = n * side;
      l.leans = true;
      q.push_back(l);
      CBSPQuery off = c;
      off.centre = c.centre + n * (side * 0.5f * SMALLF);
      q.push_back(off);
    }
  }
  return q;
}

TEST(BspQueryBatch, AnswersMatchTheWholeTree) {
  struct Case {
    const char* name;
    solids::Soup soup;
    bool grouped;
  };
  solids::Soup open = solids::Sphere({0, 0, 0}, 1, 12, 16);
  open.idx.resize(open.idx.size() - 3 * 20);  // not closed: a tree of face planes alone
  const Case cases[] = {
      {"sphere", solids::Sphere({0.1f, -0.2f, 0.3f}, 1, 30, 40), true},
      {"torus", solids::Torus({0, 0, 0}, 1, 0.35f, 32, 16), true},
      {"torus, faces alone", solids::Torus({0, 0, 0}, 1, 0.35f, 24, 12), false},
      {"cube of quads", solids::Box({0, 0, 0}, {1, 2, 1}, 3), true},
      {"small cube", solids::WeldedCube(), true},
      {"open sphere", open, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CObject3D* m = solids::ToMesh(c.soup);
    const std::vector<CBSPQuery> queries = BspQueriesAround(m);
    for (float o : {1.0f, -1.0f})
      for (float x : {1.0f, -1.0f}) {
        CBSPVolumic whole;
        whole.grouped = c.grouped;
        BspQueriesUntag(m);
        whole.BuildForQueries(m, o, 1.0f);
        ASSERT_NE(whole.root, nullptr);
        CBSPVolumic batch;
        batch.grouped = c.grouped;
        BspQueriesUntag(m);
        std::vector<uint8_t> in;
        batch.AnswerQueries(m, o, 1.0f, false, queries, x, in);
        EXPECT_EQ(batch.root, nullptr);
        ASSERT_EQ(in.size(), queries.size());
        int mismatches = 0, inside = 0;
        for (size_t k = 0; k < queries.size(); k++) {
          const bool want = BspQueriesDescend(whole.root, queries[k], x);
          mismatches += (in[k] != 0) != want;
          inside += want;
        }
        EXPECT_EQ(mismatches, 0) << "orientation " << o << ", x " << x;
        // Both answers occur, so the descents were put to the test.
        EXPECT_GT(inside, 0);
        EXPECT_LT(inside, (int)queries.size());
      }
    solids::Release(m);
  }
}

TEST(BspQueryBatch, NoQueriesOrNoFaces) {
  CObject3D* m = solids::ToMesh(solids::WeldedCube());
  CBSPVolumic v;
  std::vector<uint8_t> in{7};
  v.AnswerQueries(m, 1.0f, 1.0f, false, {}, 1.0f, in);
  EXPECT_TRUE(in.empty());
  // Faces not at tag 0 make no tree: every query is out.
  for (int f = 0; f < m->nFaces; f++) m->Faces[f].tag = -1;
  CBSPQuery q;
  q.centre = {0.5f, 0.5f, 0.5f};
  v.AnswerQueries(m, 1.0f, 1.0f, false, {q, q}, 1.0f, in);
  EXPECT_EQ(in, (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(v.root, nullptr);
  solids::Release(m);
}

}  // namespace
