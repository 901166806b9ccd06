// Cutting meshes into lit and shadowed faces, checked against Embree's
// occlusion rays at the faces' centroids, and the coplanar re-merge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/bsp/bsplight.h"
#include "tests/mesh/bsp/shadow_scene.h"

namespace {

// A flat grid of n x n quads in the plane y = h over [-s, s]^2, faces
// turned up (+y), every face tagged `tag`.
CObject3D* Ground(int n, float s, float h, int tag) {
  CObject3D* o = new CObject3D;
  o->Init((n + 1) * (n + 1), 2 * n * n);
  memset((void*)o->Vertices, 0, sizeof(CVertex) * (size_t)o->nVertices);
  memset((void*)o->Faces, 0, sizeof(CFace) * (size_t)o->nFaces);
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      CVertex& v = o->Vertices[j * (n + 1) + i];
      v.Stok = {-s + 2 * s * (float)i / (float)n, h, -s + 2 * s * (float)j / (float)n};
      v.Map = {(float)i / (float)n, (float)j / (float)n};
    }
  int f = 0;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      o->Faces[f++].Init(a, b, c);
      o->Faces[f++].Init(b, d, c);
    }
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = tag;
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

void Release(CObject3D* o) {
  o->Free();
  delete o;
}

float Area(const CObject3D* o, int f) {
  const CFace& F = o->Faces[f];
  return 0.5f * std::sqrt(cross(o->Vertices[F.n1].Stok - o->Vertices[F.n0].Stok,
                                o->Vertices[F.n2].Stok - o->Vertices[F.n0].Stok)
                              .NormeCarree());
}

double TotalArea(const CObject3D* o) {
  double a = 0;
  for (int i = 0; i < o->nFaces; i++) a += Area(o, i);
  return a;
}

CVector Centroid(const CObject3D* o, int f) {
  const CFace& F = o->Faces[f];
  return (o->Vertices[F.n0].Stok + o->Vertices[F.n1].Stok + o->Vertices[F.n2].Stok) * (1.0f / 3.0f);
}

TEST(BspApply, LitFacesMatchEmbreeAndTheAreaIsKept) {
  std::vector<shadow::Box> boxes = {{{-1, 2, -1}, {1, 3, 1}}, {{2, 1, -3}, {3.5f, 4, -2}}};
  shadow::EmbreeScene embree(boxes);
  struct Light {
    CVector v;
    bool directional;
  } lights[] = {{{0.5f, 10, 0.3f}, false}, {{0.3f, -1, 0.2f}, true}};
  for (const Light& l : lights) {
    CBSPLight bsp;
    shadow::BuildLight(bsp, boxes, l.v, l.directional);
    CObject3D* ground = Ground(8, 6, 0, 0);
    double before = TotalArea(ground);
    CVector light = l.v;
    bool failed = true;
    CObject3D* cut = l.directional ? bsp.BspDirectionnalApply(ground, 1, light, &failed)
                                   : bsp.BspApply(ground, 1, light, &failed);
    EXPECT_FALSE(failed);
    EXPECT_GT(cut->nFaces, ground->nFaces);  // the shadow outlines were cut in
    EXPECT_NEAR(TotalArea(cut), before, 1e-5 * before);
    int lit = 0, shadowed = 0;
    for (int i = 0; i < cut->nFaces; i++) {
      if (Area(cut, i) < 1e-6f) continue;
      CVector c = Centroid(cut, i);
      if (shadow::BoundaryDistance(bsp, c) < 1e-3f) continue;
      bool occluded = embree.Occluded(c, l.v, l.directional);
      EXPECT_EQ((cut->Faces[i].tag & 1) != 0, !occluded) << i << ": " << c.x << " " << c.z;
      (occluded ? shadowed : lit)++;
    }
    EXPECT_GT(lit, 0);
    EXPECT_GT(shadowed, 0);
    EXPECT_TRUE(bsp.vertices.count == 0 && bsp.facesToCut.count == 0 && bsp.keptFaces.count == 0);
    Release(cut);
    Release(ground);
  }
}

TEST(BspApply, FacingAndBoxTestsDecideTheBits) {
  std::vector<shadow::Box> boxes = {{{-1, 2, -1}, {1, 3, 1}}};
  CBSPLight bsp;
  CVector light{0, 10, 0};
  shadow::BuildLight(bsp, boxes, light, false);
  struct Case {
    const char* what;
    float height;  // of the ground
    bool facingDown;
    int bit, tagBefore, tagAfter;
  } cases[] = {
      // Under the occluder but turned away: the bit is cleared everywhere.
      {"turned away, shadowed box", 0, true, 1, 0, 0},
      // No tree shadows the box (above the occluder): every face keeps the
      // bit, even turned away.
      {"turned away, no shadow", 5, true, 1, 0, 1},
      // Bit 1 sets the tag to exactly 1; bit 2 adds to the previous light's.
      {"bit 1 resets", 5, false, 1, 6, 1},
      {"bit 2 adds", 5, false, 2, 1, 3},
  };
  for (const Case& c : cases) {
    // The box of the test starts at the object's position: the grid is
    // placed there.
    CObject3D* g = Ground(2, 1, 0, c.tagBefore);
    g->Coo = {0, c.height, 0};
    if (c.facingDown) g->Status = 1;  // used inside out: faces turn down
    bool failed = true;
    CObject3D* r = bsp.BspApply(g, c.bit, light, &failed);
    EXPECT_FALSE(failed) << c.what;
    // No face is cut (the re-merge may join them).
    EXPECT_NEAR(TotalArea(r), TotalArea(g), 1e-5) << c.what;
    EXPECT_EQ(r->nVertices, g->nVertices) << c.what;
    for (int i = 0; i < r->nFaces; i++) EXPECT_EQ(r->Faces[i].tag, c.tagAfter) << c.what;
    Release(r);
    Release(g);
  }
}

TEST(RootApply, SharedEdgesShareTheirCutPoint) {
  // One plane x = 0.3 across a two-face square: the cut of the shared
  // diagonal is one vertex.
  CBSPLight bsp;
  CList<CTriangles> groups;
  CTriangles* g = shadow::NewGroup(groups, {1, 0, 0}, {0.3f, 0, 0}, 1);
  g->triangles.Add({{0.3f, 0, -5}, {0.3f, 0, 5}, {0.3f, 5, 0}});
  CVector light{0, 10, 0};
  bsp.Add(&groups, light);
  CObject3D* sq = Ground(1, 1, 0, 1);
  CObject3D* r = bsp.RootApply(bsp.trees.first->data, sq, 1, light);
  // 4 corners + 3 cut points (two borders and the diagonal).
  EXPECT_EQ(r->nVertices, 7);
  double lit = 0;
  for (int i = 0; i < r->nFaces; i++)
    if (r->Faces[i].tag & 1) lit += Area(r, i);
  EXPECT_NEAR(lit, 2.0 * 1.3, 1e-5);  // x from -1 to 0.3 over the 2-deep square
  Release(r);
  Release(sq);
}

TEST(OptimizeMeshBoolean, CoplanarFacesMergeByTag) {
  // A 4 x 4 grid, left half tag 0 and right half tag 1: two rectangles,
  // two triangles each, with the area kept.
  CObject3D* g = Ground(4, 2, 0, 0);
  for (int i = 0; i < g->nFaces; i++)
    if (Centroid(g, i).x > 0) g->Faces[i].tag = 1;
  CObject3D* m = g->OptimizeMeshBooleanTag(2, true);
  ASSERT_NE(m, nullptr);
  EXPECT_NEAR(TotalArea(m), TotalArea(g), 1e-4);
  EXPECT_LT(m->nFaces, g->nFaces);
  int tags[2] = {0, 0};
  for (int i = 0; i < m->nFaces; i++) {
    ASSERT_TRUE(m->Faces[i].tag == 0 || m->Faces[i].tag == 1);
    tags[m->Faces[i].tag]++;
    EXPECT_GT(m->Faces[i].Norm.y, 0.99f);  // the winding is kept
  }
  EXPECT_GT(tags[0], 0);
  EXPECT_GT(tags[1], 0);
  // Faces of tags outside the range stay as they were.
  CObject3D* kept = g->OptimizeMeshBooleanTag(1, true);
  ASSERT_NE(kept, nullptr);
  int right = 0;
  for (int i = 0; i < kept->nFaces; i++) right += kept->Faces[i].tag == 1;
  EXPECT_EQ(right, g->nFaces / 2);
  Release(kept);
  Release(m);
  CObject3D* all = g->OptimizeMeshBoolean();
  ASSERT_NE(all, nullptr);
  // Each half's outline has 12 points (its sides keep the vertices the other
  // half shares): 10 triangles each, and the tags still part the halves.
  EXPECT_EQ(all->nFaces, 20);
  EXPECT_NEAR(TotalArea(all), TotalArea(g), 1e-4);
  Release(all);
  Release(g);
}

}  // namespace
