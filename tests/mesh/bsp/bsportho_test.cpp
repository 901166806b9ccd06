// The axis-aligned face BSP: its build rules and queries that return at
// least every face a brute-force scan finds in the sphere or pyramid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "mesh/bsp/bsportho.h"
#include "mesh/object3d.h"

namespace {

CObject3D* Soup(const std::vector<CVector>& corners) {
  CObject3D* o = new CObject3D;
  int nf = (int)corners.size() / 3;
  o->Init(3 * nf, nf);
  memset((void*)o->Vertices, 0, sizeof(CVertex) * (size_t)(3 * nf));
  memset((void*)o->Faces, 0, sizeof(CFace) * (size_t)nf);
  for (int i = 0; i < 3 * nf; i++) o->Vertices[i].Stok = corners[i];
  for (int f = 0; f < nf; f++) o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
  o->SetFaces();
  return o;
}

void Release(CObject3D* o) {
  o->Free();
  delete o;
}

std::set<int> AsSet(CList<int>* l) {
  std::set<int> s;
  for (CElement<int>* e = l->first; e; e = e->next) EXPECT_TRUE(s.insert(e->data).second) << "listed twice";
  return s;
}

CMatrix Identity() {
  CMatrix m;
  m.Id();
  return m;
}

TEST(BSPOrtho, BuildRules) {
  const CMatrix id = Identity();
  // One face, or depth 0: a single leaf with every face.
  CObject3D* two = Soup({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}});
  CBSPOrtho t;
  t.Build(0, two);
  EXPECT_EQ(t.root->type, 2);
  EXPECT_EQ(t.GetFaceList({0, 0, 0}, 0.1f, id)->count, 2);
  t.Build(-5, two);  // a negative depth counts as 0
  EXPECT_EQ(t.root->type, 2);
  t.Build(4, two);
  EXPECT_EQ(t.root->type, 1);
  EXPECT_EQ(AsSet(t.GetFaceList({0.2f, 0.2f, 0}, 0.1f, id)), (std::set<int>{0}));
  // A sphere exactly at its radius from the plane walks both sides.
  float planeX = -t.root->d;
  EXPECT_EQ(t.GetFaceList({planeX - 1, 0.5f, 0}, 1.0f, id)->count, 2);
  Release(two);
  // The same triangle twice straddles every plane: it never splits.
  CObject3D* twin = Soup({{0, 0, 0}, {4, 0, 0}, {0, 4, 4}, {0, 0, 0}, {4, 0, 0}, {0, 4, 4}});
  t.Build(6, twin);
  EXPECT_EQ(t.root->type, 2);
  Release(twin);
  // Faces within DIM_ORTHOBSP of their centre stay together.
  CObject3D* tight = Soup({{0, 0, 0}, {0.2f, 0, 0}, {0, 0.2f, 0}, {0.1f, 0.1f, 0}, {0.3f, 0.1f, 0}, {0.1f, 0.3f, 0}});
  t.Build(6, tight);
  EXPECT_EQ(t.root->type, 2);
  Release(tight);
  // Slots: each keeps its own list; a slot out of range is refused.
  CObject3D* m = Soup({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}});
  t.Build(4, m);
  CList<int>* s0 = t.GetFaceList({0, 0, 0}, 0.5f, id, 0);
  CList<int>* s127 = t.GetFaceList({5, 0, 0}, 0.5f, id, BSPORTHO_SLOTS - 1);
  EXPECT_EQ(AsSet(s0), (std::set<int>{0}));
  EXPECT_EQ(AsSet(s127), (std::set<int>{1}));
  EXPECT_EQ(t.GetFaceList({0, 0, 0}, 1, id, BSPORTHO_SLOTS), nullptr);
  EXPECT_EQ(t.GetFaceList({0, 0, 0}, 1, id, -1), nullptr);
  Release(m);
}

// Dense samples of a triangle: a face with a sample in the volume touches
// it, so the query must return it.
template <class Inside>
bool Touches(const CObject3D* o, int f, Inside inside) {
  const CFace& F = o->Faces[f];
  CVector a = o->Vertices[F.n0].Stok, b = o->Vertices[F.n1].Stok, c = o->Vertices[F.n2].Stok;
  const int k = 12;
  for (int i = 0; i <= k; i++)
    for (int j = 0; i + j <= k; j++) {
      float u = (float)i / k, v = (float)j / k;
      if (inside(a + u * (b - a) + v * (c - a))) return true;
    }
  return false;
}

TEST(BSPOrtho, QueriesReturnEveryTouchedFace) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-10, 10), s(-1, 1);
  std::vector<CVector> corners;
  for (int f = 0; f < 400; f++) {
    CVector c{u(rng), u(rng), u(rng)};
    for (int k = 0; k < 3; k++) corners.push_back(c + CVector{s(rng), s(rng), s(rng)});
  }
  CObject3D* o = Soup(corners);
  // A placed mesh: the queries map world points into its frame.
  CMatrix place;
  place.Id();
  place.RotationDegre(10, 40, 0);
  place.m[12] = 3;
  place.m[13] = -2;
  int sphereHits = 0, pyramidHits = 0;
  for (int flat = 0; flat < 2; flat++) {
    BUILD_ORHOBSP_2D = flat == 1;
    CBSPOrtho t;
    t.Build(9, o);
    CMatrix inv = place.Inverse4x4();
    for (int q = 0; q < 50; q++) {
      CVector world{u(rng), u(rng), u(rng)};
      float r = 1 + 3 * (s(rng) + 1);
      std::set<int> got = AsSet(t.GetFaceList(world, r, place, q % BSPORTHO_SLOTS));
      CVector local = world * inv;
      for (int f = 0; f < o->nFaces; f++) {
        if (Touches(o, f, [&](const CVector& p) { return (p - local).NormeCarree() <= r * r; })) {
          sphereHits++;
          ASSERT_TRUE(got.count(f)) << "sphere " << q << " misses face " << f;
        }
      }
      // A pyramid: apex and four points of its corner rays.
      CVector apex{u(rng), u(rng), u(rng)}, dir{u(rng), u(rng), u(rng)};
      CVector pts[5] = {apex, apex + dir + CVector{2, 2, 0}, apex + dir + CVector{-2, 2, 0},
                        apex + dir + CVector{-2, -2, 0}, apex + dir + CVector{2, -2, 0}};
      std::set<int> inPyramid = AsSet(t.FrustumGetFaceList(pts, place));
      CVector lp[5];
      for (int i = 0; i < 5; i++) lp[i] = pts[i] * inv;
      // The convex hull of the five points: inside when no face plane of the
      // hull (every triple with the rest on one side) separates the point.
      auto inside = [&](const CVector& p) {
        for (int i = 0; i < 5; i++)
          for (int j = i + 1; j < 5; j++)
            for (int k = j + 1; k < 5; k++) {
              CVector n = cross(lp[j] - lp[i], lp[k] - lp[i]);
              if (n.NormeCarree() < 1e-8f) continue;
              int pos = 0, neg = 0;
              for (int m = 0; m < 5; m++) {
                float d = dot(n, lp[m] - lp[i]);
                pos += d > 1e-4f;
                neg += d < -1e-4f;
              }
              if (pos && neg) continue;  // not a hull face
              float d = dot(n, p - lp[i]);
              if ((pos && d < -1e-4f) || (neg && d > 1e-4f)) return false;
            }
        return true;
      };
      for (int f = 0; f < o->nFaces; f++) {
        if (Touches(o, f, inside)) {
          pyramidHits++;
          ASSERT_TRUE(inPyramid.count(f)) << "pyramid " << q << " misses " << f;
        }
      }
    }
  }
  BUILD_ORHOBSP_2D = false;
  EXPECT_GT(sphereHits, 200);
  EXPECT_GT(pyramidHits, 20);
  Release(o);
}

}  // namespace
