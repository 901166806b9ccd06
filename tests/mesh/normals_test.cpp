#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/grid.h"
#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

using fx::V;

static void ExpectVec(const CVector& a, const CVector& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Normals, OrientationDegenerateAndThinFaces) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(5, 5, 5)}, {0, 1, 2});
  o->CalculateNormals(-1);
  ExpectVec(o->Faces[0].Norm, V(0, 0, -1));
  for (int i = 0; i < 3; i++) ExpectVec(o->Vertices[i].Norm, V(0, 0, -1));
  ExpectVec(o->Vertices[3].Norm, V(0, 0, 0));  // used by no face
  fx::Release(o);

  struct Case { CVector p0, p1, p2; bool ok; CVector n; } cases[] = {
      {V(0, 0, 0), V(0, 0, 0), V(0, 1, 0), false, V(0, 0, 0)},
      {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), false, V(0, 0, 0)},
      {V(0, 0, 0), V(1000, 0, 0), V(1000, 1, 0), true, V(0, 0, -1)},
  };
  for (const Case& c : cases) {
    CObject3D* t = fx::Make({c.p0, c.p1, c.p2}, {0, 1, 2});
    EXPECT_EQ(FaceNormalePrecalc(&t->Faces[0], t), c.ok);
    ExpectVec(t->Faces[0].Norm, c.n);
    fx::Release(t);
  }
}

TEST(Normals, StatusEightyEightAndEmptyMeshesAreLeftAlone) {
  CObject3D* o = fx::SplitCube();
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Norm = V(9, 9, 9);
  o->Status = 88;
  o->CalculateNormals(-1);
  o->CalculateNormals2(-1);
  o->CalculateNormalsSmoothingGroups2();
  ExpectVec(o->Vertices[3].Norm, V(9, 9, 9));
  fx::Release(o);
  CObject3D* pts = fx::Make({V(0, 0, 0), V(1, 0, 0)}, {});
  pts->Vertices[0].Norm = V(1, 1, 1);
  pts->CalculateNormals(-1);
  ExpectVec(pts->Vertices[0].Norm, V(1, 1, 1));
  pts->CalculateNormals2(-1);
  ExpectVec(pts->Vertices[0].Norm, V(0, 0, 0));
  fx::Release(pts);
}

// Area-weighted normals computed straight from the definition.
static std::vector<CVector> ReferenceAreaNormals(const CObject3D* o) {
  std::vector<double> acc((size_t)o->nVertices * 3, 0.0);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    const CVector &a = o->Vertices[face.n0].Stok, &b = o->Vertices[face.n1].Stok, &c = o->Vertices[face.n2].Stok;
    double e1[3] = {(double)c.x - a.x, (double)c.y - a.y, (double)c.z - a.z};
    double e2[3] = {(double)b.x - a.x, (double)b.y - a.y, (double)b.z - a.z};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    for (int v : {face.n0, face.n1, face.n2})
      for (int k = 0; k < 3; k++) acc[3 * v + k] += n[k];
  }
  std::vector<CVector> out;
  for (int v = 0; v < o->nVertices; v++) {
    double l = std::sqrt(acc[3 * v] * acc[3 * v] + acc[3 * v + 1] * acc[3 * v + 1] + acc[3 * v + 2] * acc[3 * v + 2]);
    out.push_back(l > 0 ? V((float)(acc[3 * v] / l), (float)(acc[3 * v + 1] / l), (float)(acc[3 * v + 2] / l))
                        : V(0, 0, 0));
  }
  return out;
}

TEST(Normals, QuickNormalsAreAreaWeighted) {
  CObject3D* o = fx::Grid(24);
  fx::Rng rng(7);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok.y += 0.05f * rng.next();
  o->CalculateNormalsQuick();
  std::vector<CVector> ref = ReferenceAreaNormals(o);
  for (int i = 0; i < o->nVertices; i++) ExpectVec(o->Vertices[i].Norm, ref[i], 1e-4f);
  fx::Release(o);

  CObject3D* t = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2});
  t->CalculateNormalsQuick();
  EXPECT_NEAR(std::sqrt(t->Faces[0].Norm.dot(t->Faces[0].Norm)), 1.0f, 1e-6);
  fx::Release(t);
}

TEST(Normals, SplitVerticesCreaseOrShare) {
  // Two faces folded along x = 0..1 through split vertices.
  std::vector<CVector> p = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 0, 0), V(0, 0, 0), V(0, 0, 1)};
  CObject3D* o = fx::Make(p, {0, 1, 2, 3, 4, 5});
  o->CalculateNormals(-1);
  EXPECT_GT(std::fabs(o->Vertices[0].Norm.dot(o->Vertices[4].Norm) - 1), 0.1f);
  o->CalculateNormals2(-1);
  ExpectVec(o->Vertices[0].Norm, o->Vertices[4].Norm);
  ExpectVec(o->Vertices[1].Norm, o->Vertices[3].Norm);
  EXPECT_EQ(o->Vertices[0].Fixed, 1);
  EXPECT_EQ(o->Vertices[0].tag, 2);  // both faces reached it
  fx::Release(o);
}

TEST(Normals, CoincidenceNeedsAnEqualKeyAndSmallDistance) {
  // The far vertex (10, 10, 10) fixes the key grid: a step is 10 / 1024.
  struct Case { float gap; float base; bool shared; } cases[] = {
      {0.003f, 0.5f, true},
      {0.004f, 0.5f, false},
      {0.003f, 10.0f * 48 / 1024 - 0.0015f, false},  // straddles a key step
  };
  for (const Case& c : cases) {
    std::vector<CVector> p = {V(c.base, 0, 0), V(c.base, 1, 0), V(c.base, 0, 1),
                              V(c.base + c.gap, 0, 0), V(c.base + 1, 0, 0), V(c.base, 0, -1), V(10, 10, 10),
                              V(0, -5, -5)};
    CObject3D* o = fx::Make(p, {0, 1, 2, 3, 4, 5});
    o->CalculateNormals2(-1);
    // Vertex 3 takes face 0's normal as well only when it is shared.
    bool mixed = std::fabs(o->Vertices[3].Norm.x) > 0.1f;
    EXPECT_EQ(mixed, c.shared) << c.gap << " at " << c.base;
    fx::Release(o);
  }
}

TEST(Normals, SmoothingGroupsKeepHardEdges) {
  // A welded cube: each side is its own smoothing group, so every vertex
  // normal of a side equals the side's face normal.
  CObject3D* cube = fx::SplitCube();
  cube->CalculateNormalsSmoothingGroups2();
  for (int f = 0; f < cube->nFaces; f++) {
    const CFace& face = cube->Faces[f];
    for (CVertex* v : {face.v0, face.v1, face.v2}) ExpectVec(v->Norm, face.Norm);
  }
  // One group for the whole cube smooths across the edges instead: the
  // three vertices at a corner share one normal pointing out of the corner.
  for (int f = 0; f < cube->nFaces; f++) cube->Faces[f].tag = 5;
  cube->CalculateNormalsSmoothingGroups2();
  for (int i = 0; i < cube->nVertices; i++) {
    const CVertex& v = cube->Vertices[i];
    CVector out = v.Stok - V(0.5f, 0.5f, 0.5f);
    EXPECT_GT(v.Norm.x * out.x, 0.1f);
    EXPECT_GT(v.Norm.y * out.y, 0.1f);
    EXPECT_GT(v.Norm.z * out.z, 0.1f);
    for (int j = 0; j < cube->nVertices; j++)
      if ((cube->Vertices[j].Stok - v.Stok).NormeCarree() == 0) ExpectVec(cube->Vertices[j].Norm, v.Norm);
  }
  fx::Release(cube);
}

TEST(Normals, TaggedCalculationLeavesOtherFacesAlone) {
  CObject3D* cube = fx::SplitCube();
  cube->CalculateNormals(-1);
  CVector before = cube->Faces[5].Norm;
  cube->Faces[5].Norm = V(7, 7, 7);
  cube->Vertices[cube->Faces[5].n0].Norm = V(7, 7, 7);
  cube->CalculateNormals(1);
  ExpectVec(cube->Faces[5].Norm, V(7, 7, 7));
  ExpectVec(cube->Vertices[cube->Faces[5].n0].Norm, V(7, 7, 7));
  cube->CalculateNormals(3);
  ExpectVec(cube->Faces[5].Norm, before);
  fx::Release(cube);
}

TEST(Normals, MorphKeysGetTheirOwnNormals) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2});
  o->AllocKeys(2);
  for (int i = 0; i < 3; i++) {
    o->Keys[0][i].Stok = o->Vertices[i].Stok;
    CVector p = o->Vertices[i].Stok;
    o->Keys[1][i].Stok = V(p.x, 0, p.y);  // the same triangle laid in xz
  }
  o->CalculateNormals(-1);
  ExpectVec(o->Keys[0][0].Norm, V(0, 0, -1));
  ExpectVec(o->Keys[1][0].Norm, V(0, 1, 0));
  ExpectVec(o->Vertices[2].Calc, o->Vertices[2].Stok);
  ExpectVec(o->Vertices[2].Stok, V(0, 1, 0));
  o->CalculateNormals2(-1);
  ExpectVec(o->Vertices[2].Stok, V(0, 0, 1));  // positions of the last key
  fx::Release(o);
}

TEST(Normals, InvertTwiceAndTriangles) {
  CObject3D* cube = fx::SplitCube();
  cube->CalculateNormals(-1);
  CVector n = cube->Vertices[3].Norm;
  cube->InvertNormals();
  cube->InvertNormals();
  ExpectVec(cube->Vertices[3].Norm, n);
  cube->Faces[2].tag2 = 4;
  CObject3D* t = cube->Triangles();
  EXPECT_EQ(t->nVertices, 3 * cube->nFaces);
  EXPECT_EQ(t->nFaces, cube->nFaces);
  EXPECT_EQ(cube->Faces[2].tag, 0);
  EXPECT_EQ(cube->Faces[2].tag2, 0);
  ExpectVec(t->Vertices[7].Norm, t->Faces[2].Norm);
  fx::Release(t);
  fx::Release(cube);
}

// The literal smoothing of one face over a window and a grid cell, as a
// reference for the grouped search of CalculateNormals2a.
static void ReferenceSmoothing2a(CObject3D* o, std::vector<CVector>& norms) {
  int n = o->nVertices;
  norms.assign(n, V(0, 0, 0));
  std::vector<int> key(n);
  for (int i = 0; i < n; i++) memcpy(&key[i], &o->Vertices[i].Mass, 4);
  GridObject3D g;
  g.Affect(o, 0);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    const CVector &p0 = o->Vertices[face.n0].Stok, &p1 = o->Vertices[face.n1].Stok, &p2 = o->Vertices[face.n2].Stok;
    CVector N;
    N.cross(p2 - p0, p1 - p0);
    N.Normalise();
    float k = 0.33333334f;
    int cell = g.CellOf((p0.x + p1.x + p2.x) * k, (p0.y + p1.y + p2.y) * k, (p0.z + p1.z + p2.z) * k);
    int w = o->SortWindow;
    int lo = std::max(0, std::min({face.n0, face.n1, face.n2}) - w);
    int hi = std::min(n, std::max({face.n0, face.n1, face.n2}) + w);
    for (int e = g.Start[cell]; e < g.Start[cell + 1]; e++) {
      int j = g.Items[e];
      if (j < lo || j >= hi) continue;
      for (int c : {face.n0, face.n1, face.n2}) {
        CVector d = o->Vertices[j].Stok - o->Vertices[c].Stok;
        if (key[j] == key[c] && d.dot(d) < SMALLF) {
          norms[j].x += N.x, norms[j].y += N.y, norms[j].z += N.z;
          break;
        }
      }
    }
  }
  for (CVector& v : norms) v.Normalise();
}

TEST(Normals, LargeMeshSmoothingMatchesTheCellSearch) {
  // Above 32,767 faces the smoothing goes through the vertex grid.
  CObject3D* o = fx::Soup(130);
  ASSERT_GT(o->nFaces, 32767);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  o->CalculateNormalsSmoothingGroups2();
  std::vector<CVector> ref;
  ReferenceSmoothing2a(o, ref);
  int differ = 0;
  for (int i = 0; i < o->nVertices; i++) {
    CVector d = o->Vertices[i].Norm - ref[i];
    differ += d.dot(d) > 1e-10f;
  }
  EXPECT_EQ(differ, 0);
  fx::Release(o);
}

TEST(Normals, SingleFaceSmoothingAgreesWithTheWholeMeshPass) {
  CObject3D* o = fx::Soup(6);
  o->CalculateNormalsBasic(-1);
  std::vector<CVector> whole;
  for (int i = 0; i < o->nVertices; i++) whole.push_back(o->Vertices[i].Norm);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Norm = V(0, 0, 0), o->Vertices[i].tag = 0;
  for (int f = 0; f < o->nFaces; f++) FaceNormalePrecalc_allsmoothing(&o->Faces[f], o);
  for (int i = 0; i < o->nVertices; i++) {
    o->Vertices[i].Norm.Normalise();
    ExpectVec(o->Vertices[i].Norm, whole[i], 0);
  }
  fx::Release(o);
}

// Plain normals over a mesh of 1,003 faces whose first corners are now and
// then unusable (a thin tip, a repeated corner, a NaN position, a line):
// the same bits, face and vertex, as FaceNormalePrecalc face by face and
// CVector::Normalise per vertex give.
TEST(Normals, PlainNormalsEqualTheFaceByFaceSumsBitForBit) {
  std::vector<CVector> p;
  std::vector<int> idx;
  uint32_t seed = 3;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (float)((seed >> 8) % 20000) * 0.001f - 10.0f;
  };
  for (int v = 0; v < 400; v++) p.push_back(V(next(), next(), next()));
  p.push_back(V(0, 0, 0));
  p.push_back(V(1000, 0, 0));
  p.push_back(V(1000, 1, 0));
  p.push_back(V(NAN, 0, 0));
  p.push_back(V(2000, 0, 0));
  const int tip = 400, nan = 403, line = 404;
  for (int f = 0; f < 1003; f++) {
    const int a = (int)(seed % 400), b = (int)((seed >> 9) % 400), c = (int)((seed >> 18) % 400);
    next();
    switch (f % 11) {
      case 3: idx.insert(idx.end(), {tip, tip + 1, tip + 2}); break;  // the first corner too thin
      case 5: idx.insert(idx.end(), {a, a, c}); break;
      case 7: idx.insert(idx.end(), {nan, b, c}); break;
      case 9: idx.insert(idx.end(), {tip, tip + 1, line}); break;
      default: idx.insert(idx.end(), {a, b, c});
    }
  }
  CObject3D* o = fx::Make(p, idx);
  CObject3D* ref = o->Duplicate2();
  o->CalculateNormals(-1);
  for (int v = 0; v < ref->nVertices; v++) ref->Vertices[v].Norm = CVector{0, 0, 0};
  for (int f = 0; f < ref->nFaces; f++) FaceNormalePrecalc(&ref->Faces[f], ref);
  for (int v = 0; v < ref->nVertices; v++) ref->Vertices[v].Norm.Normalise();
  for (int f = 0; f < o->nFaces; f++)
    EXPECT_EQ(memcmp(&o->Faces[f].Norm, &ref->Faces[f].Norm, sizeof(CVector)), 0) << "face " << f;
  for (int v = 0; v < o->nVertices; v++)
    EXPECT_EQ(memcmp(&o->Vertices[v].Norm, &ref->Vertices[v].Norm, sizeof(CVector)), 0) << "vertex " << v;
  EXPECT_EQ(o->Faces[3].Norm.z, -1.0f);  // the tip face took its second corner
  fx::Release(o);
  fx::Release(ref);
}
