// The face tree against a plain loop over every face: the same face and
// distance for seeded rays on a terrain whose rays run through its shared
// edges and corners, ties to the lower face, and a tree that follows the
// mesh when its calculated positions move, its faces are edited or it is
// rebuilt.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mesh/face_bvh.h"
#include "tests/mesh/fixtures.h"

namespace {

// Every face in index order, the lower face kept on equal ratios.
face_tree::RayHit loop_nearest(const CObject3D& o, const CVector& A, const CVector& B) {
  face_tree::RayHit best;
  best.ratio = 100000.0f;
  const CVector d = B - A;
  const float L = std::sqrt(d.dot(d));
  const CVector dir = d * (1.0f / L);
  for (int i = 0; i < o.nFaces; i++) {
    float t;
    if (!face_tree::RayFace(o.Faces[i], A, dir, t)) continue;
    if (t / L < best.ratio) {
      best.ratio = t / L;
      best.t = t;
      best.face = i;
    }
  }
  return best;
}

// An n x n grid of quads on a bumpy height field, calculated positions set.
CObject3D* terrain(int n) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= n; j++)
      p.push_back(fx::V((float)i, std::sin(i * 0.5f) * std::cos(j * 0.3f), (float)j));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const int a = i * (n + 1) + j, b = a + n + 1;
      idx.insert(idx.end(), {a, b, b + 1, a, b + 1, a + 1});
    }
  CObject3D* o = fx::Make(p, idx);
  o->Calculate();
  return o;
}

TEST(FaceTree, SameFaceAndDistanceAsEveryFaceInTurn) {
  CObject3D* o = terrain(60);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0, 60), h(-3, 3);
  int hits = 0;
  for (int k = 0; k < 4000; k++) {
    CVector A = fx::V(u(rng), 4 + h(rng), u(rng)), B = fx::V(u(rng), -2, u(rng));
    // A quarter of the rays go straight down through grid corners and edges,
    // where two to six faces tie.
    if (k % 4 == 0) {
      A = fx::V(std::floor(A.x), 5, (k % 8 == 0) ? std::floor(A.z) : A.z);
      B = fx::V(A.x, 0, A.z);
    }
    const face_tree::RayHit want = loop_nearest(*o, A, B);
    face_tree::RayHit got;
    const bool met = face_tree::FaceTreeOf(*o).Nearest(*o, A, B, 100000.0f, got);
    ASSERT_EQ(met, want.face >= 0) << k;
    if (!met) continue;
    hits++;
    ASSERT_EQ(got.face, want.face) << k;
    ASSERT_EQ(got.t, want.t) << k;
    ASSERT_EQ(got.ratio, want.ratio) << k;
  }
  EXPECT_GT(hits, 3000);
  EXPECT_EQ(o->FaceTree->Builds(), 1u);
  fx::Release(o);
}

TEST(FaceTree, RefusedRaysAndFacesNeverMet) {
  CObject3D* o = terrain(4);
  const float nan = std::nanf("");
  face_tree::RayHit h;
  h.face = 77;
  const face_tree::FaceBVH& t = face_tree::FaceTreeOf(*o);
  EXPECT_FALSE(t.Nearest(*o, fx::V(1, 5, 1), fx::V(1, 5, 1), 100000.0f, h));    // no direction
  EXPECT_FALSE(t.Nearest(*o, fx::V(1, 5, 1), fx::V(nan, 0, 1), 100000.0f, h));  // no number
  EXPECT_FALSE(t.Nearest(*o, fx::V(1, 5, 1), fx::V(1, 6, 1), 100000.0f, h));    // away from it
  // A hit farther than the ratio asked for is not taken.
  EXPECT_FALSE(t.Nearest(*o, fx::V(1.3f, 5, 1.6f), fx::V(1.3f, 4, 1.6f), 2.0f, h));
  EXPECT_EQ(h.face, 77);
  // A face with a corner that is not a number is left out of the tree.
  o->Vertices[0].Calc.y = nan;
  o->Modified = 1;
  EXPECT_EQ(face_tree::FaceTreeOf(*o).FaceCount(), (size_t)o->nFaces - 2);
  EXPECT_FALSE(face_tree::FaceTreeOf(*o).Nearest(*o, fx::V(0.2f, 5, 0.5f), fx::V(0.2f, 0, 0.5f), 100000.0f, h));
  fx::Release(o);
}

// The tree is rebuilt when the mesh changed and only then: a vertex moved
// by Calculate, a face edit marked through Modified, new arrays after
// Free and Init; an object placed again where it was keeps its tree.
TEST(FaceTree, RebuiltWhenTheMeshChanges) {
  CObject3D* o = terrain(10);
  const CVector A = fx::V(3.3f, 6, 4.6f), B = fx::V(3.3f, 0, 4.6f);
  face_tree::RayHit h;
  ASSERT_TRUE(face_tree::FaceTreeOf(*o).Nearest(*o, A, B, 100000.0f, h));
  const int face = h.face;
  EXPECT_EQ(o->FaceTree->Builds(), 1u);

  o->Calculate();  // the same place: nothing moved
  face_tree::FaceTreeOf(*o);
  EXPECT_EQ(o->FaceTree->Builds(), 1u);

  // Moved 20 up by its placement: the ray meets it higher, once the tree
  // follows.
  o->Coo = fx::V(0, 20, 0);
  o->Calculate();
  ASSERT_TRUE(face_tree::FaceTreeOf(*o).Nearest(*o, fx::V(3.3f, 40, 4.6f), B, 100000.0f, h));
  EXPECT_EQ(o->FaceTree->Builds(), 2u);
  EXPECT_EQ(h.face, face);
  EXPECT_GT(40 - h.t, 19.0f);
  o->Coo = fx::V(0, 0, 0);
  o->Calculate();

  // A vertex written in place, the mesh marked as the editors do.
  for (int v : {o->Faces[face].n0, o->Faces[face].n1, o->Faces[face].n2}) o->Vertices[v].Calc.y = -50;
  o->Modified = 1;
  ASSERT_TRUE(face_tree::FaceTreeOf(*o).Nearest(*o, A, B, 100000.0f, h));
  EXPECT_GT(h.t, 55.0f);  // the face now lies 50 below the plain
  EXPECT_EQ(o->FaceTree->Builds(), 3u);
  EXPECT_EQ(h.face, loop_nearest(*o, A, B).face);

  // Faces turned over by an edit that relinks them.
  for (int f = 0; f < o->nFaces; f++) std::swap(o->Faces[f].n1, o->Faces[f].n2);
  o->SetFaces();
  ASSERT_TRUE(face_tree::FaceTreeOf(*o).Nearest(*o, A, B, 100000.0f, h));
  EXPECT_EQ(h.face, loop_nearest(*o, A, B).face);
  EXPECT_EQ(o->FaceTree->Builds(), 4u);

  // Freed and made again: a new tree over the new faces.
  o->Free();
  EXPECT_EQ(o->FaceTree, nullptr);
  fx::Release(o);
  o = terrain(3);
  ASSERT_TRUE(face_tree::FaceTreeOf(*o).Nearest(*o, fx::V(1.5f, 5, 1.5f), fx::V(1.5f, 0, 1.5f), 100000.0f, h));
  EXPECT_EQ(h.face, loop_nearest(*o, fx::V(1.5f, 5, 1.5f), fx::V(1.5f, 0, 1.5f)).face);
  fx::Release(o);
}

TEST(FaceTree, MovedMeshTakesItsTree) {
  CObject3D* o = terrain(5);
  face_tree::FaceTreeOf(*o);
  CObject3D moved(std::move(*o));
  EXPECT_EQ(o->FaceTree, nullptr);
  ASSERT_NE(moved.FaceTree, nullptr);
  EXPECT_TRUE(moved.FaceTree->Fresh(moved));
  moved.Free();
  delete o;
}

}  // namespace
