// Lightmap coordinates: the rectangle of a flat group, texel centres,
// groups of a cube, curved groups, and a group with no area.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

using fx::V;

namespace {

// A W x H rectangle in the xy plane facing +z, as two faces.
CObject3D* Rectangle(float W, float H) {
  return fx::Make({V(0, 0, 0), V(W, 0, 0), V(W, H, 0), V(0, H, 0)}, {0, 3, 2, 0, 2, 1});
}

void ExpectMap2(const CObject3D* o, int v, float s, float t) {
  EXPECT_NEAR(o->Vertices[v].Map2.x, s, 1e-5f) << v;
  EXPECT_NEAR(o->Vertices[v].Map2.y, t, 1e-5f) << v;
}

TEST(LightmapCoordinates, RectangleStartsAtItsFirstLongSide) {
  CObject3D* r = Rectangle(4, 2);
  CVector* frames = r->CalculateLightmapCoordinates(1);
  EXPECT_EQ(r->Faces[0].tag, 1);
  EXPECT_EQ(r->Faces[1].tag, 1);
  // Base edge 3 -> 2: the origin at vertex 2, the first side to vertex 3.
  ExpectMap2(r, 2, 0, 0);
  ExpectMap2(r, 3, 1, 0);
  ExpectMap2(r, 1, 0, 1);
  ExpectMap2(r, 0, 1, 1);
  EXPECT_FLOAT_EQ(frames[6].x, 4);
  EXPECT_FLOAT_EQ(frames[6].y, 2);
  EXPECT_FLOAT_EQ(frames[7].x, 0);
  EXPECT_FLOAT_EQ(frames[9].z, 1);
  delete[] frames;
  const int old = SIZE_LIGHTMAPS;
  SetLightMapSize(16);
  frames = r->CalculateLightmapCoordinates();
  ExpectMap2(r, 2, 1.0f / 32, 1.0f / 32);
  ExpectMap2(r, 0, 31.0f / 32, 31.0f / 32);
  SetLightMapSize(old);
  delete[] frames;
  fx::Release(r);
}

TEST(LightmapCoordinates, CubeSidesAreGroupsInFaceOrder) {
  CObject3D* c = fx::SplitCube();
  for (bool curved : {false, true}) {
    CVector* frames = curved ? c->CalculateLightmapCoordinatesAvg(1) : c->CalculateLightmapCoordinates(1);
    for (int f = 0; f < c->nFaces; f++) EXPECT_EQ(c->Faces[f].tag, f / 2 + 1) << f;
    for (int v = 0; v < c->nVertices; v++) {
      EXPECT_GE(c->Vertices[v].Map2.x, -1e-5f);
      EXPECT_LE(c->Vertices[v].Map2.x, 1 + 1e-5f);
      EXPECT_GE(c->Vertices[v].Map2.y, -1e-5f);
      EXPECT_LE(c->Vertices[v].Map2.y, 1 + 1e-5f);
    }
    delete[] frames;
  }
  fx::Release(c);
}

// Every corner on one line: no rectangle, and the coordinates stay as they
// were instead of turning into NaN.
TEST(LightmapCoordinates, GroupWithoutAreaGetsNoRectangle) {
  CObject3D* line = fx::Make({V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)}, {0, 1, 2});
  for (int v = 0; v < 3; v++) line->Vertices[v].Map2 = {0.25f, 0.75f};
  CVector* frames = line->CalculateLightmapCoordinates(1);
  for (int v = 0; v < 3; v++) {
    EXPECT_FLOAT_EQ(line->Vertices[v].Map2.x, 0.25f);
    EXPECT_FLOAT_EQ(line->Vertices[v].Map2.y, 0.75f);
  }
  delete[] frames;
  fx::Release(line);
}

TEST(LightmapCoordinates, SingleTriangleBaseStartsFacingTheShortestSide) {
  // Sides: 0-1 length 3, 1-2 length 5, 2-0 length 4; vertex 2 faces the
  // shortest side 0-1, so the base edge starts at vertex 2.
  CObject3D* t = fx::Make({V(0, 0, 0), V(3, 0, 0), V(0, 4, 0)}, {0, 2, 1});
  CVector* frames = t->CalculateLightmapCoordinates(1);
  // The base edge runs 2 -> 1 (score 4 + 5): the first side goes from
  // vertex 1 to vertex 2.
  EXPECT_NEAR(t->Vertices[1].Map2.x, 0, 1e-5f);
  EXPECT_NEAR(t->Vertices[2].Map2.x, 1, 1e-5f);
  EXPECT_NEAR(t->Vertices[0].Map2.x, 9.0f / 25, 1e-5f);
  delete[] frames;
  fx::Release(t);
}

}  // namespace

namespace {

// An L of six faces in the plane z = 0, a tilted quad and a split cube,
// with no vertex shared between groups.
CObject3D* Mixed() {
  std::vector<CVector> p = {V(0, 0, 0), V(2, 0, 0), V(2, 1, 0), V(1, 1, 0), V(1, 3, 0), V(0, 3, 0), V(0, 1, 0),
                            V(5, 0, 0), V(7, 0, 1), V(7, 2, 1), V(5, 2, 0)};
  std::vector<int> idx = {0, 6, 3, 0, 3, 2, 0, 2, 1, 6, 5, 4, 6, 4, 3, 7, 10, 9, 7, 9, 8};
  CObject3D* cube = fx::SplitCube();
  const int base = (int)p.size();
  for (int v = 0; v < cube->nVertices; v++) p.push_back(cube->Vertices[v].Stok + V(10, 0, 0));
  for (int f = 0; f < cube->nFaces; f++)
    for (int c : {cube->Faces[f].n0, cube->Faces[f].n1, cube->Faces[f].n2}) idx.push_back(base + c);
  fx::Release(cube);
  return fx::Make(p, idx);
}

const char* Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 "; }

// Groups against scipy's components of the coplanar edge adjacency, and
// each group's layout against shapely: its faces keep their area, fit in
// the rectangle and fill it no more than it holds.
TEST(LightmapCoordinates, GroupsAndLayoutsAgreeWithScipyAndShapely) {
  if (!qor_test::have_python_modules("scipy shapely"))
    QOR_SKIP_OR_FAIL("python3-scipy or python3-shapely is not installed");
  CObject3D* o = Mixed();
  CVector* frames = o->CalculateLightmapCoordinates(1);
  // Coplanar neighbours across shared edges.
  const std::string adj = testing::TempDir() + "qor_lightmap_adj.txt";
  {
    FILE* f = fopen(adj.c_str(), "w");
    ASSERT_TRUE(f);
    fprintf(f, "%d\n", o->nFaces);
    for (int i = 0; i < o->nFaces; i++) {
      const CFace& F = o->Faces[i];
      int nb[3] = {-1, -1, -1};
      const int c[3] = {F.n0, F.n1, F.n2};
      for (int e = 0; e < 3; e++)
        for (int j = 0; j < o->nFaces; j++) {
          const CFace& G = o->Faces[j];
          const int d[3] = {G.n0, G.n1, G.n2};
          bool shares = false;
          for (int k = 0; k < 3; k++) shares |= d[k] == c[(e + 1) % 3] && d[(k + 1) % 3] == c[e];
          if (j != i && shares && dot(F.Norm, G.Norm) > 1 - SMALLF2) nb[e] = j;
        }
      fprintf(f, "%d %d %d\n", nb[0], nb[1], nb[2]);
    }
    fclose(f);
  }
  std::istringstream comps(
      qor_peer::Output(std::string(Python()) + QOR_SOURCE_DIR "/tests/mesh/editing/components.py " + adj));
  int n;
  ASSERT_TRUE(comps >> n);
  std::map<int, int> ours, theirs;
  for (int i = 0; i < o->nFaces; i++) {
    int label;
    ASSERT_TRUE(comps >> label);
    EXPECT_EQ(ours.emplace(o->Faces[i].tag, label).first->second, label) << i;
    EXPECT_EQ(theirs.emplace(label, o->Faces[i].tag).first->second, o->Faces[i].tag) << i;
  }
  // Each group's triangles in its rectangle's frame.
  const std::string lay = testing::TempDir() + "qor_lightmap_layout.txt";
  std::map<int, double> area3d, rect;
  {
    FILE* f = fopen(lay.c_str(), "w");
    ASSERT_TRUE(f);
    for (int g = 1; g <= n; g++) {
      const CVector* F = frames + g * 6;
      const double ex = (F[1] - F[0]).Norme(), ey = (F[2] - F[0]).Norme();
      rect[g] = ex * ey;
      std::vector<int> faces;
      for (int i = 0; i < o->nFaces; i++)
        if (o->Faces[i].tag == g) faces.push_back(i);
      fprintf(f, "group %d %d\n", g, (int)faces.size());
      for (int i : faces) {
        const CFace& Fc = o->Faces[i];
        area3d[g] += 0.5 * cross(Fc.v1->Stok - Fc.v0->Stok, Fc.v2->Stok - Fc.v0->Stok).Norme();
        for (const CVertex* v : {Fc.v0, Fc.v1, Fc.v2}) {
          EXPECT_GE(v->Map2.x, -1e-5f);
          EXPECT_LE(v->Map2.x, 1 + 1e-5f);
          EXPECT_GE(v->Map2.y, -1e-5f);
          EXPECT_LE(v->Map2.y, 1 + 1e-5f);
          fprintf(f, "%.7g %.7g ", v->Map2.x * ex, v->Map2.y * ey);
        }
        fprintf(f, "\n");
      }
    }
    fclose(f);
  }
  std::istringstream areas(
      qor_peer::Output(std::string(Python()) + QOR_SOURCE_DIR "/tests/mesh/editing/lightmap_check.py " + lay));
  int g;
  double unionArea, box;
  int seen = 0;
  while (areas >> g >> unionArea >> box) {
    EXPECT_NEAR(unionArea, area3d[g], 1e-4 * (1 + area3d[g])) << g;
    EXPECT_LE(unionArea, rect[g] * (1 + 1e-5)) << g;
    EXPECT_NEAR(box, rect[g], 1e-4 * (1 + rect[g])) << g;
    seen++;
  }
  EXPECT_EQ(seen, n);
  EXPECT_EQ(n, 8);
  delete[] frames;
  fx::Release(o);
}

}  // namespace
