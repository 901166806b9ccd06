// Per-element selection, mapping and face ordering: element sizes against
// scipy's connected components, the cylinder longitude against numpy's
// arctan2 and the face orders against numpy's argsort.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "colour_fixtures.h"
#include "foundation/matrix.h"
#include "mesh/toolbox/element_mapping.h"
#include "mesh/toolbox/face_groups.h"

namespace element_mapping_test {

using colour_test::Dispose;
using colour_test::Tri;

// Copies of a 2 x 2 patch (8 faces) side by side; copy `missing` lacks its
// last face.
CObject3D* Copies(int copies, int missing) {
  std::vector<Tri> t;
  for (int c = 0; c < copies; c++)
    for (int j = 0; j < 2; j++)
      for (int i = 0; i < 2; i++) {
        const float x0 = 10.0f * c + i, x1 = x0 + 1, z0 = float(j), z1 = z0 + 1;
        t.push_back({{x0, 0, z0}, {x1, 0, z1}, {x0, 0, z1}, {0, 0}, {0, 0}, {0, 0}, 0});
        if (c == missing && i == 1 && j == 1) continue;
        t.push_back({{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {0, 0}, {0, 0}, {0, 0}, 0});
      }
  return colour_test::Make(t);
}

std::vector<int> Ints(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> r;
  for (int v; in >> v;) r.push_back(v);
  return r;
}

TEST(ElementMappingSame, CopiesOfTheSelectedPieceWithAndWithoutTolerance) {
  for (int tolerance : {0, 1}) {
    CObject3D* o = Copies(3, 2);
    ASSERT_EQ(o->nFaces, 23);
    for (int f = 0; f < 8; f++) o->Faces[f].tag2 = 1;
    TagObjSameElements(o, tolerance);
    for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag2, (f < 16 || tolerance) ? 1 : 0) << tolerance << " " << f;
    Dispose(o);
  }
  // Nothing selected: nothing changes.
  CObject3D* o = Copies(3, -1);
  TagObjSameElements(o, 1);
  for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag2, 0);
  Dispose(o);
}

TEST(ElementMappingSame, ElementSizesEqualScipyComponents) {
  if (!colour_test::HavePeers()) QOR_SKIP_OR_FAIL("python3 with scipy");
  CObject3D* o = Copies(5, 3);
  o->Faces[0].tag2 = 1;
  TagObjSameElements(o, 0);
  std::map<int, int> size;
  for (int f = 0; f < o->nFaces; f++) size[o->Faces[f].tag]++;
  std::vector<int> sizes;
  for (const auto& [tag, n] : size) sizes.push_back(n);
  std::sort(sizes.begin(), sizes.end());
  // The selection (tag 1) is one face of the first copy: the rest of that
  // copy is an element of its own there.
  std::ostringstream g;
  g << o->nFaces << "\n";
  for (int f = 0; f < o->nFaces; f++) {
    for (int e = 0; e < 3; e++) g << face_groups::Neighbour(o, f, e) << " ";
    g << "\n";
  }
  const std::string path = testing::TempDir() + "element_mapping_sizes.txt";
  std::ofstream(path) << g.str();
  const auto want = Ints(colour_test::Peer("sizes " + path));
  // scipy sees the first copy whole; the engine splits it at the selection.
  std::vector<int> whole = sizes;
  whole.erase(std::find(whole.begin(), whole.end(), 1));
  auto seven = std::find(whole.begin(), whole.end(), 7);
  ASSERT_NE(seven, whole.end());
  // Copy 3 lacks a face (7); the first copy minus its selected face is 7
  // too: one of them joins the selected face again.
  whole.erase(seven);
  whole.push_back(8);
  std::sort(whole.begin(), whole.end());
  EXPECT_EQ(whole, want);
  Dispose(o);
}

// A vertical open cylinder about (cx, cz): `seg` sides, `rows` bands.
CObject3D* Cylinder(float cx, float cz, float r, int seg, int rows) {
  std::vector<Tri> t;
  auto at = [&](int k, int j) {
    const float a = 6.2831853f * float(k) / float(seg) + 0.1f;
    return CVector{cx + r * std::sin(a), 0.5f * float(j) - 1.0f, cz + r * std::cos(a)};
  };
  for (int j = 0; j < rows; j++)
    for (int k = 0; k < seg; k++) {
      t.push_back({at(k, j), at(k + 1, j + 1), at(k, j + 1), {0, 0}, {0, 0}, {0, 0}, 0});
      t.push_back({at(k, j), at(k + 1, j), at(k + 1, j + 1), {0, 0}, {0, 0}, {0, 0}, 0});
    }
  return colour_test::Make(t);
}

TEST(ElementMappingCylinder, LongitudeEqualsNumpyArctan2AndHeightsSpanTheElement) {
  if (!colour_test::HavePeers()) QOR_SKIP_OR_FAIL("python3 with numpy");
  CObject3D* o = Cylinder(3.0f, -2.0f, 1.5f, 12, 4);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 1;
  CMatrix M;
  M.Id();
  M.Translation(-3.0f, 0, 2.0f);
  CylindricalMapping22(o, 1, M);
  std::ostringstream pts;
  pts.precision(9);
  std::vector<CVector2> got;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const CVector2 m[3] = {F.mp0, F.mp1, F.mp2};
    const int n[3] = {F.n0, F.n1, F.n2};
    for (int c = 0; c < 3; c++) {
      const CVector p = o->Vertices[n[c]].Stok * M;
      pts << p.x << " " << p.z << "\n";
      got.push_back(m[c]);
      EXPECT_NEAR(m[c].y, (o->Vertices[n[c]].Stok.y + 1.0f) / 2.0f, 1e-6f);
    }
  }
  const std::string path = testing::TempDir() + "element_mapping_longitude.txt";
  std::ofstream(path) << pts.str();
  std::istringstream want(colour_test::Peer("longitude " + path));
  for (const CVector2& m : got) {
    double u = -1;
    want >> u;
    EXPECT_NEAR(m.x, u, 1e-6);
  }
  Dispose(o);
  // A flat element gets v of 0.
  CObject3D* flat = Copies(1, -1);
  for (int f = 0; f < flat->nFaces; f++) flat->Faces[f].tag = 4;
  CylindricalMapping22(flat, 4, M);
  for (int f = 0; f < flat->nFaces; f++) EXPECT_EQ(flat->Faces[f].mp1.y, 0.0f);
  Dispose(flat);
}

TEST(ElementMappingCylinder, EachSelectedElementMappedAroundItsOwnCentre) {
  // Two cylinders far apart, both selected: each spans u around itself and
  // v from 0 to 1.
  CObject3D* a = Cylinder(0, 0, 1, 8, 2);
  CObject3D* b = Cylinder(20, 5, 2, 8, 3);
  std::vector<Tri> t;
  for (CObject3D* o : {a, b})
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      t.push_back({o->Vertices[F.n0].Stok, o->Vertices[F.n1].Stok, o->Vertices[F.n2].Stok, {0, 0}, {0, 0}, {0, 0}, 0});
    }
  CObject3D* o = colour_test::Make(t);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = 1;
  CylindricalMappingTagSameElements(o);
  float lo = 1, hi = 0, ulo = 1, uhi = 0;
  for (int v = 0; v < o->nVertices; v++) {
    lo = std::fmin(lo, o->Vertices[v].Map.y), hi = std::fmax(hi, o->Vertices[v].Map.y);
    ulo = std::fmin(ulo, o->Vertices[v].Map.x), uhi = std::fmax(uhi, o->Vertices[v].Map.x);
  }
  EXPECT_NEAR(lo, 0, 1e-6f);
  EXPECT_NEAR(hi, 1, 1e-6f);
  EXPECT_LT(ulo, 0.15f);
  EXPECT_GT(uhi, 0.85f);
  EXPECT_LT(uhi, 1.0f);
  Dispose(o);
  Dispose(a);
  Dispose(b);
}

TEST(ElementMappingAdjust, SeamCornersFollowTheCornerBefore) {
  CObject3D* o = Copies(1, -1);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = f == 2 ? 3 : 0;
  CFace& F = o->Faces[2];
  F.mp0 = {0.05f, 0.5f}, F.mp1 = {0.10f, 0.5f}, F.mp2 = {0.95f, 0.5f};
  o->Faces[0].mp0 = {0.05f, 0}, o->Faces[0].mp1 = {0.10f, 0}, o->Faces[0].mp2 = {0.95f, 0};
  AdjustMapping(o, 3);
  EXPECT_NEAR(F.mp2.x, 0.125f, 1e-6f);
  EXPECT_NEAR(F.mp0.x, 0.15f, 1e-6f);
  EXPECT_NEAR(F.mp1.x, 0.10f, 1e-6f);
  EXPECT_EQ(F.mp0.y, 0.5f);  // equal v: no difference above the mean
  EXPECT_EQ(o->Faces[0].mp2.x, 0.95f);  // another element
  Dispose(o);
}

TEST(ElementMappingSort, OrdersEqualNumpyArgsortAndOtherKindsChangeNothing) {
  if (!colour_test::HavePeers()) QOR_SKIP_OR_FAIL("python3 with numpy");
  std::vector<Tri> t;
  for (int f = 0; f < 60; f++) {
    const float x = float((f * 37) % 23) - 11.0f, y = float((f * 53) % 61) * 0.37f - 7.0f, z = float(f % 7);
    t.push_back({{x, y, z}, {x + 1, y + 0.1f, z}, {x, y + 0.2f, z + 1}, {0, 0}, {0, 0}, {0, 0}, 0});
  }
  for (int kind : {0, 1, 2, 3, -1}) {
    CObject3D* o = colour_test::Make(t);
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].nL = f;  // the face's own number rides along
    std::ostringstream keys;
    keys.precision(9);
    CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (int v = 0; v < o->nVertices; v++) lo.y = std::fmin(lo.y, o->Vertices[v].Stok.y), hi.y = std::fmax(hi.y, o->Vertices[v].Stok.y);
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      const CVector c = (o->Vertices[F.n0].Stok + o->Vertices[F.n1].Stok + o->Vertices[F.n2].Stok) * (1.0f / 3.0f);
      keys << (kind == 0 ? (c.y - lo.y) / (hi.y - lo.y) : kind == 1 ? (hi.y - c.y) / (hi.y - lo.y) : c.Norme()) << "\n";
    }
    SortingFaces(o, kind);
    ASSERT_EQ(o->nFaces, 60);
    std::vector<int> order;
    for (int f = 0; f < o->nFaces; f++) {
      order.push_back(o->Faces[f].nL);
      EXPECT_EQ(o->Faces[f].v0, &o->Vertices[o->Faces[f].n0]);  // relinked
      EXPECT_EQ(o->Faces[f].n0, 3 * o->Faces[f].nL);            // whole records moved
    }
    if (kind < 0 || kind > 2) {
      for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(order[size_t(f)], f);
    } else {
      const std::string path = testing::TempDir() + "element_mapping_keys.txt";
      std::ofstream(path) << keys.str();
      EXPECT_EQ(order, Ints(colour_test::Peer("argsort " + path))) << kind;
    }
    Dispose(o);
  }
  // A flat object: keys of 0, every face kept.
  CObject3D* flat = Copies(2, -1);
  for (int f = 0; f < flat->nFaces; f++) flat->Faces[f].nL = f;
  SortingFaces(flat, 0);
  std::vector<int> seen;
  for (int f = 0; f < flat->nFaces; f++) seen.push_back(flat->Faces[f].nL);
  std::sort(seen.begin(), seen.end());
  for (int f = 0; f < flat->nFaces; f++) EXPECT_EQ(seen[size_t(f)], f);
  Dispose(flat);
}

}  // namespace element_mapping_test
