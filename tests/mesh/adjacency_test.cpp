#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"
#include "tests/support/support.h"

using fx::V;

static std::vector<int> Links(const CObject3D* o, int f) {
  return {o->Faces[f].nf01, o->Faces[f].nf12, o->Faces[f].nf20};
}

static int OpenEdges(const CObject3D* o) {
  int n = 0;
  for (int f = 0; f < o->nFaces; f++)
    for (int l : Links(o, f)) n += l < 0;
  return n;
}

TEST(Adjacency, SharedIndicesInEitherDirection) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)}, {0, 1, 2, 2, 1, 3});
  o->SetF012();
  EXPECT_EQ(o->F012, 1);
  EXPECT_EQ(Links(o, 0), (std::vector<int>{-1, 1, -1}));
  EXPECT_EQ(Links(o, 1), (std::vector<int>{0, -1, -1}));
  EXPECT_EQ(o->Face_12(0), 1);
  EXPECT_EQ(o->Face_01(1), 0);
  EXPECT_EQ(o->FaceClose_12(0), 1);
  EXPECT_EQ(o->Face_12QZ(0, 0, 2), 1);
  fx::Release(o);

  // Same direction on the shared edge: linked by SetF012, not by Face_12.
  o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)}, {0, 1, 2, 1, 2, 3});
  o->SetF012();
  EXPECT_EQ(o->Faces[0].nf12, 1);
  EXPECT_EQ(o->Face_12(0), -1);
  fx::Release(o);

  CObject3D empty;
  empty.SetF012();
  EXPECT_EQ(empty.F012, 0);
}

TEST(Adjacency, ThreeFacesOnOneEdgePointToTheLowest) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(0, -1, 0), V(9, 9, 9)},
                          {3, 4, 5, 0, 1, 2, 0, 1, 3, 1, 0, 4});
  o->SetF012();
  EXPECT_EQ(o->Faces[1].nf01, 2);
  EXPECT_EQ(o->Faces[2].nf01, 1);
  EXPECT_EQ(o->Faces[3].nf01, 1);
  fx::Release(o);
}

TEST(Adjacency, SplitVerticesNeedThePositionVariants) {
  // Two triangles sharing the edge (1,0,0)-(0,1,0) through split vertices.
  std::vector<CVector> p = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 1, 0), V(1, 0, 0), V(1, 1, 0)};
  CObject3D* o = fx::Make(p, {0, 1, 2, 3, 4, 5});
  o->SetF012();
  EXPECT_EQ(o->Faces[0].nf12, -1);
  o->SetF012Near();
  EXPECT_EQ(o->Faces[0].nf12, 1);
  EXPECT_EQ(o->Faces[1].nf01, 0);
  EXPECT_EQ(o->Faces[1].nL, 1);
  for (int i = 0; i < 6; i++) o->Vertices[i].Map.Init(i < 3 ? 0.0f : 0.5f, 0);
  o->SetF012MapNear();
  EXPECT_EQ(o->Faces[0].nf12, -1);
  fx::Release(o);
}

TEST(Adjacency, CullChoosesTheBestAlignedNeighbour) {
  // Face 0 and two candidates on edge 0-1, normals given directly.
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, -1, 0), V(0, 0, 1)}, {0, 1, 2, 1, 0, 3, 1, 0, 4});
  auto run = [&](float d1, float d2, float threshold) {
    o->Faces[0].Norm = V(0, 0, 1);
    o->Faces[1].Norm = V(0, std::sqrt(1 - d1 * d1), d1);
    o->Faces[2].Norm = V(0, std::sqrt(1 - d2 * d2), d2);
    o->SetF012Cull(threshold);
    return o->Faces[0].nf01;
  };
  EXPECT_EQ(run(0.95f, 0.99f, 0.9f), 2);
  EXPECT_EQ(run(0.8f, 0.85f, 0.9f), -1);
  fx::Release(o);
}

TEST(Adjacency, CoincidentRowsGrowPastThirtyOne) {
  // 40 vertices at one place: every row holds all 40, in ascending order.
  std::vector<CVector> p(40, V(1, 2, 3));
  p.push_back(V(5, 5, 5));
  CObject3D* o = fx::Make(p, {});
  o->CreateMCV();
  const int* row = o->MCVRow(7);
  for (int i = 0; i < 40; i++) EXPECT_EQ(row[i], i);
  EXPECT_EQ(row[40], -1);
  EXPECT_EQ(o->MCVRow(40)[0], 40);
  EXPECT_EQ(o->MCVRow(40)[1], -1);
  for (int i = 0; i < 100; i++) o->MCVSet(40, 1000 + i);
  EXPECT_EQ(o->MCVRow(40)[100], 1099);
  EXPECT_EQ(o->MCVRow(40)[101], -1);
  EXPECT_EQ(o->MCVRow(7)[39], 39);
  o->FreeMCV();
  EXPECT_EQ(o->MCV, nullptr);
  fx::Release(o);
}

TEST(Adjacency, SearchValueInTab) {
  int t[] = {4, 7, 7, 9};
  EXPECT_EQ(search_value_in_tab(t, 0, 4), -1);
  EXPECT_EQ(search_value_in_tab(t, 4, 7), 1);
  EXPECT_EQ(search_value_in_tab(t, 4, 8), -1);
}

// ---- closed meshes and a count by an independent tool ----------------------

// Disconnected edges of a binary STL as counted by admesh's exact check;
// -1 when admesh is not available.
static int AdmeshOpenEdges(const CObject3D* o) {
  char path[] = "/tmp/qor-admesh-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return -1;
  FILE* f = fdopen(fd, "wb");
  char header[80] = {};
  fwrite(header, 1, 80, f);
  uint32_t n = (uint32_t)o->nFaces;
  fwrite(&n, 4, 1, f);
  for (int i = 0; i < o->nFaces; i++) {
    float zero[3] = {0, 0, 0};
    fwrite(zero, 4, 3, f);
    for (int c : {o->Faces[i].n0, o->Faces[i].n1, o->Faces[i].n2}) fwrite(&o->Vertices[c].Stok, 4, 3, f);
    uint16_t attr = 0;
    fwrite(&attr, 2, 1, f);
  }
  fclose(f);
  std::string cmd = std::string("admesh -e ") + path + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  int total = -1;
  if (p) {
    char line[256];
    int counts[4] = {0, 0, 0, 0}, seen = 0;
    while (fgets(line, sizeof line, p)) {
      for (int k = 1; k <= 3; k++) {
        char key[64];
        snprintf(key, sizeof key, "Facets with %d disconnected edge", k);
        if (strstr(line, key)) {
          sscanf(strchr(line, ':') + 1, "%d", &counts[k]);
          seen++;
        }
      }
    }
    if (pclose(p) == 0 && seen == 3) total = counts[1] + 2 * counts[2] + 3 * counts[3];
  }
  remove(path);
  return total;
}

TEST(Adjacency, SplitCubeBordersMatchAdmesh) {
  CObject3D* cube = fx::SplitCube();
  // The same cube with its last side removed has a square hole.
  CObject3D* c = cube->Duplicate2();
  c->nFaces -= 2;
  for (CObject3D* o : {cube, c}) {
    int admesh = AdmeshOpenEdges(o);
    if (admesh < 0) QOR_SKIP_OR_FAIL("admesh not available");
    o->SetF012();
    EXPECT_EQ(OpenEdges(o), 4 * (o->nFaces / 2)) << "split sides share no index";
    o->SetF012Near();
    EXPECT_EQ(OpenEdges(o), admesh);
  }
  EXPECT_EQ(AdmeshOpenEdges(cube), 0);
  c->nFaces += 2;
  fx::Release(c);
  fx::Release(cube);
}

TEST(Adjacency, WeldedClosedMeshesShareEveryEdgeByTwoFaces) {
  CObject3D* cube = fx::SplitCube();
  for (int f = 0; f < cube->nFaces; f++) cube->Faces[f].tag = 0;
  CObject3D* w = cube->ConvertLinearFull(SMALLF, -1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->nVertices, 8);
  w->SetF012();
  EXPECT_EQ(OpenEdges(w), 0);
  for (int f = 0; f < w->nFaces; f++)
    for (int l : Links(w, f)) {
      std::vector<int> back = Links(w, l);
      EXPECT_NE(std::find(back.begin(), back.end(), f), back.end()) << "face " << f << " -> " << l;
    }
  fx::Release(w);
  fx::Release(cube);
}
