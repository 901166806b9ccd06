// Mesh booleans and the solid volume's inside test against CGAL: the
// union and difference assembled from two Boolean calls enclose the volume
// CGAL's corefinement gives, admesh reads the union as one closed part, and
// Inside agrees with CGAL's side-of-mesh test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>
#include <random>
#include <string>

#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/seam_stitch.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/admesh_exact.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/support.h"

namespace {


// What the stitched halves reach: every edge shared (admesh without
// repair), and the union's and the difference's faces one closed manifold
// surface for CGAL.
struct Case {
  const char* name;
  solids::Soup a, b;
};

std::vector<Case> Cases() {
  return {
      {"cubes", solids::Box({0, 0, 0}, {1, 1, 1}, 2), solids::Box({0.5f, 0.3f, 0.2f}, {1.5f, 1.4f, 1.3f}, 2)},
      // Four sides shared, facing the same way: kept once by the union, not
      // at all by the difference.
      {"coplanar cubes", solids::Box({0, 0, 0}, {1, 1, 1}), solids::Box({0.5f, 0, 0}, {1.5f, 1, 1})},
      // Slivers of the cuts near one seam point fold onto each other (fins
      // of opposite faces, faces with two corners at one place): the stitch
      // drops them.
      {"spheres", solids::Sphere({0, 0, 0}, 1, 12, 16), solids::Sphere({0.8f, 0.3f, 0.1f}, 0.9f, 10, 14)},
      {"torus and box", solids::Torus({0, 0, 0}, 2, 0.6f, 20, 12), solids::Box({1.0f, -1, -1}, {3.5f, 1, 1.2f}, 3)},
  };
}

double Vol(const CObject3D* o) { return o ? solids::Volume(o) : 0; }

// Signed volume of the surface made of the given pieces, the negative ones
// turned inside out.
double Assembled(CObject3D* plus1, CObject3D* plus2, bool secondNegative) {
  return Vol(plus1) + (secondNegative ? -Vol(plus2) : Vol(plus2));
}

// A binary STL of the parts' faces, counter-clockwise seen from outside.
void WriteStl(const std::string& path, std::initializer_list<const CObject3D*> parts) {
  std::ofstream out(path, std::ios::binary);
  char header[80] = {};
  out.write(header, 80);
  uint32_t n = 0;
  for (const CObject3D* o : parts) n += o ? (uint32_t)o->nFaces : 0;
  out.write((const char*)&n, 4);
  for (const CObject3D* o : parts)
    for (int f = 0; o && f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      float rec[12] = {};
      int k = 3;
      for (const CVertex* v : {F.v0, F.v2, F.v1}) {
        rec[k++] = v->Calc.x;
        rec[k++] = v->Calc.y;
        rec[k++] = v->Calc.z;
      }
      uint16_t attr = 0;
      out.write((const char*)rec, sizeof rec);
      out.write((const char*)&attr, 2);
    }
}

// admesh's report of a file after its own repair (edges matched within the
// tolerance, cracks at the cut seams filled): the facets still
// disconnected, and the volume.
bool Admesh(const std::string& path, int& open, double& volume) {
  std::string cmd = "admesh --tolerance=0.0005 " + path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char line[512];
  open = -1;
  volume = -1;
  while (fgets(line, sizeof line, p)) {
    int before;
    sscanf(line, "Total disconnected facets        : %d %d", &before, &open);
    const char* v = strstr(line, "Volume   :");
    if (v) sscanf(v, "Volume   : %lf", &volume);
  }
  return pclose(p) == 0 && open >= 0;
}



// A outside B for the union and for the difference, and B outside A.
// Where the surfaces share a side, A's halves decide by the way the side
// faces (out for the union, in for the difference) and B's half drops it.
struct SharedSideHalves {
  CObject3D* aOut;
  CObject3D* aOutForDifference;
  CObject3D* bOut;
};
SharedSideHalves HalvesSharingSides(CObject3D* A, CObject3D* B) {
  CBSPVolumic v;
  v.coplanarSide = 1;
  CObject3D* aOut = v.Boolean(A, B, 2, 1.0f, -1.0f, true);
  v.coplanarSide = -1;
  CObject3D* aOut2 = v.Boolean(A, B, 2, 1.0f, -1.0f, true);
  v.coplanarSide = 0;
  return {aOut, aOut2, v.Boolean(B, A, 2, 1.0f, 1.0f, true)};
}

TEST(BooleanPeers, UnionAndDifferenceVolumesMatchCorefinement) {
  const bool admesh = std::system("command -v admesh > /dev/null") == 0;
  if (!admesh) QOR_SKIP_OR_FAIL("admesh is not installed");
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    CObject3D* A = solids::ToMesh(c.a);
    CObject3D* B = solids::ToMesh(c.b);
    const cgal_peer::Soup ca = cgal_peer::FromObject(*A), cb = cgal_peer::FromObject(*B);
    const cgal_peer::Surface ma = cgal_peer::Measure(ca, cgal_peer::Kernel::Exact);
    const cgal_peer::Surface mb = cgal_peer::Measure(cb, cgal_peer::Kernel::Exact);
    ASSERT_TRUE(ma.built && mb.built && ma.closed && mb.closed);
    ASSERT_GT(ma.volume, 0);
    const cgal_peer::Boolean cu = cgal_peer::Corefine(ca, cb, cgal_peer::Operation::Union, cgal_peer::Kernel::Exact);
    ASSERT_TRUE(cu.done);
    const cgal_peer::Boolean cd =
        cgal_peer::Corefine(ca, cb, cgal_peer::Operation::Difference, cgal_peer::Kernel::Exact);
    ASSERT_TRUE(cd.done);
    const double unionVol = cu.volume, diffVol = cd.volume;

    auto [aOut, aOut2, bOut] = HalvesSharingSides(A, B);
    CBSPVolumic v;
    CObject3D* bIn = v.Boolean(B, A, 1, 1.0f, -1.0f, true);
    ASSERT_TRUE(aOut && aOut2 && bOut && bIn) << (void*)aOut << " " << (void*)bOut << " " << (void*)bIn;
    EXPECT_NEAR(Assembled(aOut, bOut, false), unionVol, 1e-4 * unionVol);
    EXPECT_NEAR(Assembled(aOut2, bIn, true), diffVol, 1e-4 * diffVol);

    const std::string stl = std::string(QOR_BINARY_DIR) + "/bool_union_" + std::to_string(c.a.p.size()) + ".stl";
    WriteStl(stl, {aOut, bOut});
    int open = 0;
    double admeshVol = 0;
    ASSERT_TRUE(Admesh(stl, open, admeshVol));
    EXPECT_EQ(open, 0);
    // admesh fills the cracks of the seams' T-junctions with its own facets.
    EXPECT_NEAR(admeshVol, unionVol, 0.02 * unionVol);
    const int rawOpen = AdmeshExactOpenFacets(stl);
    EXPECT_GT(rawOpen, 0);
    std::remove(stl.c_str());

    // Stitched, the pairs keep their volumes and close: no open edge for
    // admesh without its repair, a closed surface for CGAL.
    EXPECT_GT(StitchSeams(aOut, bOut), 0);
    EXPECT_GT(StitchSeams(aOut2, bIn), 0);
    EXPECT_NEAR(Assembled(aOut, bOut, false), unionVol, 1e-4 * unionVol);
    EXPECT_NEAR(Assembled(aOut2, bIn, true), diffVol, 1e-4 * diffVol);
    WriteStl(stl, {aOut, bOut});
    const int stitchedOpen = AdmeshExactOpenFacets(stl);
    std::remove(stl.c_str());
    EXPECT_EQ(stitchedOpen, 0);
    EXPECT_TRUE(cgal_peer::ClosedTogether({{aOut, false}, {bOut, false}}));
    EXPECT_TRUE(cgal_peer::ClosedTogether({{aOut2, false}, {bIn, true}}));
    for (CObject3D* o : {aOut, aOut2, bOut, bIn, A, B}) solids::Release(o);
  }
}

// B stands on half of A's top, the two sides facing each other: the
// union drops both (a closed L of volume 1.5 for CGAL), the difference
// keeps A's whole top (A as it was).
TEST(BooleanPeers, TouchingSidesFacingEachOther) {
  CObject3D* A = solids::ToMesh(solids::Box({0, 0, 0}, {1, 1, 1}, 2));
  CObject3D* B = solids::ToMesh(solids::Box({0.5f, 0, 1}, {1.5f, 1, 2}, 2));
  auto [aOut, aOut2, bOut] = HalvesSharingSides(A, B);
  CBSPVolumic v;
  ASSERT_TRUE(aOut && aOut2 && bOut);
  EXPECT_EQ(v.Boolean(B, A, 1, 1.0f, -1.0f, true), nullptr);  // nothing of B inside A
  StitchSeams(aOut, bOut);
  StitchSeams(aOut2, nullptr);
  EXPECT_NEAR(Assembled(aOut, bOut, false), 2.0, 1e-5);
  EXPECT_NEAR(Vol(aOut2), 1.0, 1e-5);
  EXPECT_TRUE(cgal_peer::ClosedTogether({{aOut, false}, {bOut, false}}));
  EXPECT_TRUE(cgal_peer::ClosedTogether({{aOut2, false}}));
  for (CObject3D* o : {aOut, aOut2, bOut, A, B}) solids::Release(o);
}

TEST(BooleanPeers, InsideMatchesSideOfMesh) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    CObject3D* A = solids::ToMesh(c.a);
    const cgal_peer::Soup m = cgal_peer::FromObject(*A);
    // The tree of the face planes and the balanced trees for queries, the
    // second turned inside out (in is outside the mesh).
    CBSPVolumic v, q, inverted;
    v.Build(A, 1.0f, 1.0f);
    for (int f = 0; f < A->nFaces; f++) A->Faces[f].tag = 0;
    q.BuildForQueries(A, 1.0f, 1.0f);
    for (int f = 0; f < A->nFaces; f++) A->Faces[f].tag = 0;
    inverted.BuildForQueries(A, -1.0f, 1.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-3.5f, 3.5f);
    std::vector<CVector> points;
    std::vector<std::array<double, 3>> at;
    for (int i = 0; i < 3000; i++) {
      CVector p{u(rng), u(rng), u(rng)};
      points.push_back(p);
      at.push_back({p.x, p.y, p.z});
    }
    const std::vector<cgal_peer::Located> peer = cgal_peer::Locate(m, at);
    ASSERT_EQ(peer.size(), points.size()) << "CGAL did not take the solid";
    int compared = 0;
    for (size_t i = 0; i < points.size(); i++) {
      const CVector& p = points[i];
      // Within the tolerances of the surface (a squared distance of 1e-6).
      if (peer[i].distance < 1e-3) continue;
      const bool inside = peer[i].side == cgal_peer::Bounded::Inside;
      EXPECT_EQ(v.Inside(p), inside) << p.x << " " << p.y << " " << p.z;
      EXPECT_EQ(q.Inside(p), inside) << "balanced " << p.x << " " << p.y << " " << p.z;
      EXPECT_EQ(inverted.Inside(p), !inside) << "inverted " << p.x << " " << p.y << " " << p.z;
      compared++;
    }
    EXPECT_GT(compared, 2900);
    solids::Release(A);
  }
}

}  // namespace
