// Face tagging: the fills' acceptance tests, the plane scans, the patch
// numberings and SetTag.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures.h"
#include "mesh/object3d.h"

using fx::V;

namespace {

std::vector<int> Tags(const CObject3D* o) {
  std::vector<int> t;
  for (int i = 0; i < o->nFaces; i++) t.push_back(o->Faces[i].tag);
  return t;
}

// Two triangles sharing the edge 1-2 (in opposite directions), the second
// folded about that edge by `fold` degrees.
CObject3D* Hinge(float foldDeg) {
  const float a = foldDeg * 3.14159265f / 180.0f;
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(1, std::sin(a), 1 - std::cos(a) + 0)},
                          {0, 2, 1, 1, 2, 3});
  // The folded corner turns about the hinge line from (1,0,0) to (0,0,1).
  if (foldDeg != 0) {
    const CVector p = V(1, 0, 1), base = V(0.5f, 0, 0.5f), axis = V(-0.70710678f, 0, 0.70710678f);
    const CVector r = p - base;
    const CVector up = V(0, 1, 0);
    const CVector perp = r - axis * dot(r, axis);
    const float len = perp.Norme();
    CVector dir = perp * (1.0f / len);
    o->Vertices[3].Stok = base + axis * dot(r, axis) + dir * (len * std::cos(a)) + up * (len * std::sin(a));
  }
  o->CalculateNormals(-1);
  o->CalculateFaceNormals();
  return o;
}

// A strip of quads along x, each turned by `step` degrees more about the x
// axis than the one before: consecutive faces differ by step degrees.
CObject3D* CurvedStrip(int quads, float stepDeg) {
  std::vector<CVector> p;
  std::vector<int> idx;
  float ang = 0, y = 0, z = 0;
  p.push_back(V(0, 0, 0));
  p.push_back(V(1, 0, 0));
  for (int q = 0; q < quads; q++) {
    y += std::sin(ang);
    z += std::cos(ang);
    p.push_back(V(0, y, z));
    p.push_back(V(1, y, z));
    const int b = 2 * q;
    idx.insert(idx.end(), {b, b + 2, b + 1, b + 1, b + 2, b + 3});
    ang += stepDeg * 3.14159265f / 180.0f;
  }
  CObject3D* o = fx::Make(p, idx);
  o->CalculateFaceNormals();
  return o;
}

}  // namespace

TEST(Tagging, CoplanarFillStopsAtAFold) {
  struct Case {
    float fold;
    std::vector<int> tags;
  } cases[] = {{0, {5, 5}}, {90, {5, 0}}};
  for (const Case& c : cases) {
    CObject3D* o = Hinge(c.fold);
    o->TagCoplanarFaces(0, 0, 5);
    EXPECT_EQ(Tags(o), c.tags) << "fold " << c.fold;
    fx::Release(o);
  }
}

TEST(Tagging, ZeroNormalFaceCrossedOnlyByTheLenientFills) {
  // Three faces in a row: the middle one has a zero normal.
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(1, 0, 1), V(2, 0, 0), V(2, 0, 1)},
                          {0, 2, 1, 1, 2, 3, 1, 3, 4});
  o->CalculateFaceNormals();
  o->Faces[1].Norm = V(0, 0, 0);
  o->TagCoplanarFaces(0, 0, 7);
  EXPECT_EQ(Tags(o), (std::vector<int>{7, 7, 7}));
  for (int i = 0; i < 3; i++) o->Faces[i].tag2 = 0;
  o->TagNearToNearFaces(0, 0, 7);
  EXPECT_EQ(o->Faces[0].tag2, 7);
  EXPECT_EQ(o->Faces[1].tag2, 0);
  EXPECT_EQ(o->Faces[2].tag2, 0);
  fx::Release(o);
}

TEST(Tagging, CoolFillsFollowOrStopOnACurve) {
  CObject3D* o = CurvedStrip(6, 30);
  o->SetF012();
  o->TagCoplanarFacesCool2(0, 0, 3);
  for (int i = 0; i < o->nFaces; i++) EXPECT_EQ(o->Faces[i].tag, 3) << i;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  o->TagCoplanarFacesCool(0, 0, 3);
  // The first quad (0 degrees) and the second (30) pass; 60 does not.
  EXPECT_EQ(Tags(o), (std::vector<int>{3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
  fx::Release(o);
}

TEST(Tagging, MarkedSeedAndZeroValueChangeNothing) {
  CObject3D* o = Hinge(0);
  o->Faces[0].tag = 9;
  o->TagCoplanarFaces(0, 0, 5);
  EXPECT_EQ(Tags(o), (std::vector<int>{9, 0}));
  o->Faces[0].tag = 0;
  o->TagCoplanarFaces(0, 0, 0);
  EXPECT_EQ(Tags(o), (std::vector<int>{0, 0}));
  o->TagCoplanarFaces(5, 0, 1);  // a seed out of range
  o->TagCoplanarFaces(0, -1, 1);
  EXPECT_EQ(Tags(o), (std::vector<int>{0, 0}));
  fx::Release(o);
}

TEST(Tagging, SelectedPatchNumbering) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(5, 0, 0), V(6, 0, 0), V(5, 0, 1), V(9, 0, 0),
                           V(10, 0, 0), V(9, 0, 1)},
                          {0, 2, 1, 3, 5, 4, 6, 8, 7});
  EXPECT_EQ(o->TagSelectingFacesClose(), 4);
  EXPECT_EQ(Tags(o), (std::vector<int>{1, 2, 3}));
  o->Faces[0].tag2 = o->Faces[1].tag2 = 1;
  EXPECT_EQ(o->TagSelectingFacesClose(), 3);
  EXPECT_EQ(Tags(o), (std::vector<int>{1, 2, 0}));
  fx::Release(o);
}

TEST(Tagging, MappingFillStopsAtASeam) {
  // A flat square of two faces with their own vertices, linked through
  // coincident positions; the second face's copies of the shared corners
  // carry the same texture coordinates, or other ones (a seam).
  for (bool seam : {false, true}) {
    CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(1, 0, 0), V(0, 0, 1), V(1, 0, 1)},
                            {0, 2, 1, 3, 4, 5});
    const float at[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 6; i++) o->Vertices[i].Map.Init(at[i][0], at[i][1]);
    if (seam) {
      o->Vertices[3].Map.Init(0.5f, 0);
      o->Vertices[4].Map.Init(0, 0.5f);
    }
    o->SetF012Near();
    ASSERT_EQ(o->Faces[0].nf12, 1);
    for (int i = 0; i < 2; i++) o->Faces[i].tag = 0;
    o->TagMappingCoordiantesFaces(0, 0, 4);
    EXPECT_EQ(Tags(o), (std::vector<int>{4, seam ? 0 : 4})) << "seam " << seam;
    fx::Release(o);
  }
}

TEST(Tagging, PlaneScans) {
  // Face 0 and face 1 in y = 0 (face 1 apart), face 2 in y = 0.00005.
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(5, 0, 0), V(6, 0, 0), V(5, 0, 1), V(9, 0.00005f, 0),
                           V(10, 0.00005f, 0), V(9, 0.00005f, 1)},
                          {0, 2, 1, 3, 5, 4, 6, 8, 7});
  o->CalculateFaceNormals();
  o->TagCoplanarOnlyFaces(0, 2);
  EXPECT_EQ(Tags(o), (std::vector<int>{2, 2, 2}));  // within SMALLF2
  o->Tag2CoplanarOnlyFaces(0, 2);
  EXPECT_EQ(o->Faces[1].tag2, 2);
  EXPECT_EQ(o->Faces[2].tag2, 0);  // 0.00005 is past SMALLF
  fx::Release(o);
}

TEST(Tagging, SetTagBits) {
  CObject3D* cube = fx::SplitCube();
  EXPECT_EQ(cube->SetTag(0x2000000 | 7), 0);
  for (int i = 0; i < cube->nFaces; i++) EXPECT_EQ(cube->Faces[i].tag, 7);
  EXPECT_EQ(cube->SetTag(0x8000000 | 0x10000000 | 3), 0);
  EXPECT_EQ(cube->Faces[5].tag2, 3);
  EXPECT_EQ(cube->Vertices[5].tag, 3);
  cube->CalculateFaceNormals();
  // Six flat sides, each of two triangles: 7 is returned.
  EXPECT_EQ(cube->SetTag(0x1000000), 7);
  for (int i = 0; i < cube->nFaces; i += 2) EXPECT_EQ(cube->Faces[i].tag, cube->Faces[i + 1].tag);
  EXPECT_EQ(cube->SetTag(0x20000000), 7);
  fx::Release(cube);

  // Two separate flat squares in one plane: connected regions 2, planes 1.
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(1, 0, 1), V(5, 0, 0), V(6, 0, 0), V(5, 0, 1),
                           V(6, 0, 1)},
                          {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7});
  o->CalculateFaceNormals();
  EXPECT_EQ(o->SetTag(0x1000000), 3);
  EXPECT_EQ(o->SetTag(0x20000000), 2);
  CObject3D empty;
  EXPECT_EQ(empty.SetTag(0x1000000), 1);
  fx::Release(o);
}

TEST(Tagging, PlanarMappingFillOnAFlatMeshThroughTheOrigin) {
  // A grid in y = 0 with a planar mapping (u, v) = (x, z): every corner
  // matrix is singular, yet the fill spreads across the whole mapping.
  CObject3D* g = fx::Grid(4);
  for (int i = 0; i < g->nVertices; i++) {
    g->Vertices[i].Stok.y = 0;
    g->Vertices[i].Map.Init(g->Vertices[i].Stok.x, g->Vertices[i].Stok.z);
  }
  g->CalculateFaceNormals();
  g->TagCoplanarFacesMC(0, 0, 1);
  for (int i = 0; i < g->nFaces; i++) EXPECT_EQ(g->Faces[i].tag, 1) << i;
  // A second mapping on one corner breaks the crossing into its faces.
  for (int i = 0; i < g->nFaces; i++) g->Faces[i].tag = 0;
  g->Vertices[24].Map.Init(5, 5);
  g->TagCoplanarFacesMC(0, 0, 1);
  int tagged = 0;
  for (int i = 0; i < g->nFaces; i++) tagged += g->Faces[i].tag == 1;
  EXPECT_LT(tagged, g->nFaces);
  EXPECT_GT(tagged, g->nFaces - 4);
  fx::Release(g);
}

TEST(Tagging, LargePatchNeedsNoDeepStack) {
  // 2 x 400 x 400 faces in one flat patch: a recursive fill would run out
  // of stack long before this.
  CObject3D* g = fx::Grid(400, 400);
  for (int i = 0; i < g->nVertices; i++) g->Vertices[i].Stok.y = 0;
  g->CalculateFaceNormals();
  g->SetF012();
  g->TagCoplanarFacesSet(0, 0, 1);
  int tagged = 0;
  for (int i = 0; i < g->nFaces; i++) tagged += g->Faces[i].tag == 1;
  EXPECT_EQ(tagged, g->nFaces);
  EXPECT_EQ(TagGroupCloseToCloseObjectTag(g), 2);
  fx::Release(g);
}
