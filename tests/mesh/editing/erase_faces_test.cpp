// Duplicate-face removal by directed edges: the listed cases, and a mesh
// with injected repeats checked by numpy (no two faces share a vertex set)
// and by admesh (no duplicate facets).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mesh/editing/erase_faces.h"
#include "mesh/object3d.h"
#include "tests/support/support.h"

namespace {

CObject3D* faces_of(const std::vector<std::array<int, 3>>& f, int nv = 6) {
  auto* o = new CObject3D();
  o->Init(nv, int(f.size()));
  for (int v = 0; v < nv; v++) o->Vertices[v].Stok = CVector{float(v), float(v * v % 5), float(v % 3)};
  for (size_t i = 0; i < f.size(); i++) {
    o->Faces[i].Init(f[i][0], f[i][1], f[i][2]);
    o->Faces[i].tag2 = 1;
  }
  o->SetFaces();
  return o;
}

void release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

TEST(EraseBuggyFacesObject, RepeatsAndSameDirectionEdges) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 3>> faces;
    int kept;
  };
  const Case cases[] = {
      {"rotation repeat", {{0, 1, 2}, {1, 2, 0}}, 1},
      {"opposite winding stays", {{0, 1, 2}, {0, 2, 1}}, 2},
      {"shared edge, same direction", {{0, 1, 2}, {0, 1, 5}}, 1},
      {"shared edge, opposite direction", {{0, 1, 2}, {1, 0, 5}}, 2},
      {"a removed face still counts", {{0, 1, 2}, {1, 2, 4}, {2, 4, 5}}, 1},
      {"nothing removed", {{0, 1, 2}, {2, 1, 3}, {3, 4, 5}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CObject3D* o = faces_of(c.faces);
    CObject3D* r = EraseBuggyFacesObject(o);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nFaces, c.kept);
    EXPECT_EQ(o->Faces[0].tag, 1);
    for (int f = 0; f < r->nFaces; f++) {
      EXPECT_EQ(r->Faces[f].tag, 0);
      EXPECT_EQ(r->Faces[f].tag2, 0);
    }
    release(r);
    release(o);
  }
  EXPECT_EQ(EraseBuggyFacesObject(nullptr), nullptr);
  CObject3D* bad = faces_of({{0, 1, 9}});
  EXPECT_EQ(EraseBuggyFacesObject(bad), nullptr);
  release(bad);
}

TEST(EraseBuggyFacesObject, Connected) {
  CObject3D* o = faces_of({{0, 1, 2}, {3, 4, 5}, {0, 4, 5}});
  EXPECT_TRUE(connected(o, 0, 0));  // face 2 uses vertex 0
  EXPECT_TRUE(connected(o, 0, 1));  // face 1 itself uses its first vertex
  EXPECT_FALSE(connected(o, 1, 1));  // vertex 3 is face 1's alone

  CObject3D* lone = faces_of({{0, 1, 2}, {3, 4, 5}});
  EXPECT_FALSE(connected(lone, 0, 0));  // only face 0 uses vertex 0
  EXPECT_TRUE(connected(lone, 1, 0));
  EXPECT_FALSE(connected(lone, 0, 7));  // no face 7
  release(o);
  release(lone);
}

// A closed grid sphere whose faces are repeated (rotated) and doubled along
// edges at random; after the removal numpy finds no two faces on one vertex
// set and admesh no duplicate facet.
TEST(EraseBuggyFacesObject, PeersFindNoDuplicates) {
  const int rings = 8, seg = 12;
  std::vector<CVector> p;
  p.push_back({0, -1, 0});
  for (int i = 1; i < rings; i++)
    for (int j = 0; j < seg; j++) {
      const float th = float(M_PI) * float(i) / rings - float(M_PI) / 2, ph = 2 * float(M_PI) * float(j) / seg;
      p.push_back({std::cos(th) * std::cos(ph), std::sin(th), std::cos(th) * std::sin(ph)});
    }
  p.push_back({0, 1, 0});
  const int top = int(p.size()) - 1;
  auto at = [&](int r, int j) { return 1 + (r - 1) * seg + (j % seg); };
  std::vector<std::array<int, 3>> f;
  for (int j = 0; j < seg; j++) {
    f.push_back({0, at(1, j + 1), at(1, j)});
    f.push_back({top, at(rings - 1, j), at(rings - 1, j + 1)});
  }
  for (int i = 1; i + 1 < rings; i++)
    for (int j = 0; j < seg; j++) {
      f.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
      f.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
    }
  const size_t clean = f.size();
  std::mt19937 rng(145);
  for (int k = 0; k < 60; k++) {
    const auto& g = f[rng() % clean];
    f.push_back(k % 2 ? std::array<int, 3>{g[1], g[2], g[0]} : std::array<int, 3>{g[2], g[0], g[1]});
  }
  std::shuffle(f.begin() + 1, f.end(), rng);
  auto* o = new CObject3D();
  o->Init(int(p.size()), int(f.size()));
  for (size_t v = 0; v < p.size(); v++) o->Vertices[v].Stok = p[v];
  for (size_t i = 0; i < f.size(); i++) o->Faces[i].Init(f[i][0], f[i][1], f[i][2]);
  o->SetFaces();
  CObject3D* r = EraseBuggyFacesObject(o);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(size_t(r->nFaces), clean);

  const std::string faces = testing::TempDir() + "qor_erase_faces.txt";
  const std::string stl = testing::TempDir() + "qor_erase_faces.stl";
  {
    std::ofstream t(faces);
    std::ofstream s(stl, std::ios::binary);
    char header[80] = {};
    s.write(header, 80);
    const uint32_t n = uint32_t(r->nFaces);
    s.write(reinterpret_cast<const char*>(&n), 4);
    for (int i = 0; i < r->nFaces; i++) {
      const CFace& F = r->Faces[i];
      t << F.n0 << " " << F.n1 << " " << F.n2 << "\n";
      float rec[12] = {};
      int k = 3;
      for (const CVertex* v : {F.v0, F.v2, F.v1}) rec[k++] = v->Stok.x, rec[k++] = v->Stok.y, rec[k++] = v->Stok.z;
      const uint16_t attr = 0;
      s.write(reinterpret_cast<const char*>(rec), sizeof rec);
      s.write(reinterpret_cast<const char*>(&attr), 2);
    }
  }
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 ";
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const std::string unique = qor_test::run_output_line(
      std::string(python) + "-c \"import numpy as n; f=n.sort(n.loadtxt('" + faces +
      "', dtype=int, ndmin=2), axis=1); print(len(n.unique(f, axis=0)), len(f))\"");
  EXPECT_EQ(unique, std::to_string(clean) + " " + std::to_string(clean));
  if (std::system("command -v admesh > /dev/null") != 0) QOR_SKIP_OR_FAIL("admesh is not installed");
  // admesh pairs facet edges: a repeated facet leaves edges it cannot
  // pair (disconnected facets, removed in its repair), a clean closed
  // surface none.
  const auto admesh = [](const std::string& path, int& disconnected, int& removed) {
    const std::string report = qor_test::run_output("admesh " + path + " 2>&1");
    disconnected = removed = -1;
    const size_t d = report.find("Total disconnected facets");
    const size_t r = report.find("Facets removed");
    if (d == std::string::npos || r == std::string::npos) return false;
    int before = 0;
    std::sscanf(report.c_str() + report.find(':', d) + 1, "%d %d", &before, &disconnected);
    disconnected = std::max(disconnected, before);
    std::sscanf(report.c_str() + report.find(':', r) + 1, "%d", &removed);
    return true;
  };
  int disconnected = 0, removed = 0;
  ASSERT_TRUE(admesh(stl, disconnected, removed));
  EXPECT_EQ(disconnected, 0);
  EXPECT_EQ(removed, 0);
  std::remove(faces.c_str());
  std::remove(stl.c_str());
  release(r);
  release(o);
}

}  // namespace
