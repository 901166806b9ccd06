// Model copies in place of face groups: axes against numpy's eigh of each
// group's corner covariance, the groups against scipy's connected
// components, the texture-direction placement, the abandon of the second
// mode, the single copy, and the copies scaled inside their group's box.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "foundation/random.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/replicate.h"
#include "peers.h"

namespace {

using toolbox_test::dispose;
using toolbox_test::numbers;
using toolbox_test::scatter_peer;

// A mesh built face by face: quads of four corners of their own.
struct Builder {
  std::vector<CVector> p;
  std::vector<CVector2> map;
  std::vector<CRGBA> colour;
  std::vector<int> faces;  // three per face
  std::vector<short> sel;

  void quad(const CVector c[4], const float v[4], short selected, CRGBA col = {1, 1, 1, 1}) {
    const int b = int(p.size());
    const float u[4] = {0, 1, 1, 0};
    for (int k = 0; k < 4; k++) p.push_back(c[k]), map.push_back({u[k], v[k]}), colour.push_back(col);
    for (int t : {b, b + 1, b + 2, b, b + 2, b + 3}) faces.push_back(t);
    sel.push_back(selected), sel.push_back(selected);
  }
  // A rectangle of sizes a (along e1) and b (along e2) centred on c, as a
  // fan of four triangles about its centre (so that its corner covariance
  // has the rectangle's own axes); v per corner, the mean at the centre.
  void fan(const CVector& c, const CVector& e1, const CVector& e2, float a, float b, short selected, const float v[4]) {
    const CVector h1 = e1 * (a / 2), h2 = e2 * (b / 2);
    const CVector q[4] = {c - h1 - h2, c + h1 - h2, c + h1 + h2, c - h1 + h2};
    const int m = int(p.size());
    p.push_back(c), map.push_back({0.5f, (v[0] + v[1] + v[2] + v[3]) / 4}), colour.push_back({1, 1, 1, 1});
    const float u[4] = {0, 1, 1, 0};
    for (int k = 0; k < 4; k++) p.push_back(q[k]), map.push_back({u[k], v[k]}), colour.push_back({1, 1, 1, 1});
    for (int k = 0; k < 4; k++) {
      for (int t : {m, m + 1 + k, m + 1 + (k + 1) % 4}) faces.push_back(t);
      sel.push_back(selected);
    }
  }
  // A rectangle of sizes a (along e1) and b (along e2) centred on c.
  void rect(const CVector& c, const CVector& e1, const CVector& e2, float a, float b, short selected,
            const float v[4], CRGBA col = {1, 1, 1, 1}) {
    const CVector h1 = e1 * (a / 2), h2 = e2 * (b / 2);
    const CVector q[4] = {c - h1 - h2, c + h1 - h2, c + h1 + h2, c - h1 + h2};
    quad(q, v, selected, col);
  }
  CObject3D* make() const {
    auto* o = new CObject3D();
    o->Init(int(p.size()), int(faces.size() / 3));
    for (size_t i = 0; i < p.size(); i++) {
      o->Vertices[i].Stok = p[i];
      o->Vertices[i].Map = map[i];
      o->Vertices[i].Diffuse = colour[i];
    }
    for (int f = 0; f < o->nFaces; f++) {
      o->Faces[f].Init(faces[size_t(3 * f)], faces[size_t(3 * f + 1)], faces[size_t(3 * f + 2)]);
      o->Faces[f].tag2 = sel[size_t(f)];
    }
    o->SetFaces();
    o->CalculateNormals(-1);
    return o;
  }
};

constexpr float kStemToTip[4] = {0, 0, 1, 1};

// The model: corners at the origin and on the three unit axes (scaled).
CObject3D* tetra(float sx = 1, float sy = 1, float sz = 1) {
  auto* o = new CObject3D();
  o->Init(4, 4);
  const CVector p[4] = {{0, 0, 0}, {sx, 0, 0}, {0, sy, 0}, {0, 0, sz}};
  for (int i = 0; i < 4; i++) o->Vertices[i].Stok = p[i], o->Vertices[i].Map = {0, i < 2 ? 0.0f : 1.0f};
  const int f[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  for (int i = 0; i < 4; i++) o->Faces[i].Init(f[i][0], f[i][1], f[i][2]);
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

// The unselected trunk: a 1 x 1 x 4 column of two quads.
void trunk(Builder& b) {
  const float v[4] = {0, 0, 1, 1};
  b.rect({0, 2, 0}, {1, 0, 0}, {0, 1, 0}, 1, 4, 0, v);
  b.rect({0, 2, 0.5f}, {1, 0, 0}, {0, 1, 0}, 1, 4, 0, v);
}

std::vector<std::vector<double>> eigenvectors_of(const std::vector<std::vector<CVector>>& groups) {
  std::ostringstream out;
  out.precision(9);
  for (const auto& g : groups) {
    for (const CVector& p : g) out << p.x << " " << p.y << " " << p.z << " ";
    out << "\n";
  }
  const std::vector<double> all = numbers<double>(scatter_peer("eigh " + toolbox_test::temp_file("groups.txt", out.str())));
  std::vector<std::vector<double>> rows;
  for (size_t i = 0; i + 9 <= all.size(); i += 9) rows.emplace_back(all.begin() + long(i), all.begin() + long(i) + 9);
  return rows;
}

// Each of the three directions is, up to sign, one of numpy's eigenvectors.
void expect_axes(const CVector axes[3], const std::vector<double>& eig, const char* what) {
  for (int a = 0; a < 3; a++) {
    CVector d = axes[a];
    d.Normalise();
    double best = 0;
    for (int k = 0; k < 3; k++)
      best = std::max(best, std::fabs(d.x * eig[size_t(3 * k)] + d.y * eig[size_t(3 * k + 1)] + d.z * eig[size_t(3 * k + 2)]));
    EXPECT_GE(best, 1 - 1e-4) << what << " axis " << a;
  }
}

// The corners of the faces of one copy (four vertices from `first`).
void copy_axes(const CObject3D* o, int first, CVector axes[3]) {
  for (int a = 0; a < 3; a++) axes[a] = o->Vertices[first + a + 1].Stok - o->Vertices[first].Stok;
}

TEST(ReplaceLeaves, OrientedBoxCopiesFollowNumpyAxesAndScipyGroups) {
  if (!toolbox_test::have_module("scipy.sparse.csgraph")) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  Builder b;
  trunk(b);
  // Three cards, tilted differently; the last two share a corner position.
  const CVector centres[3] = {{3, 1, 0}, {-3, 2, 1}, {-3 + 1.0f, 2 + 0.75f, 1}};
  const CVector e1s[3] = {{1, 0, 0}, {0.6f, 0.8f, 0}, {0.8f, 0, 0.6f}};
  const CVector e2s[3] = {{0, 0.8f, 0.6f}, {0, 0, 1}, {0, 1, 0}};
  const CRGBA cols[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  b.rect(centres[0], e1s[0], e2s[0], 1, 3, 1, kStemToTip, cols[0]);
  b.rect(centres[1], e1s[1], e2s[1], 2, 1, 1, kStemToTip, cols[1]);
  // A card with one corner on a corner of the second card.
  const CVector c1 = b.p[b.p.size() - 2];
  const CVector q[4] = {c1, c1 + CVector{1, 0, 0}, c1 + CVector{1, 2, 0.5f}, c1 + CVector{0, 2, 0.5f}};
  b.quad(q, kStemToTip, 1, cols[2]);
  CObject3D* o = b.make();
  // scipy's groups of the selected faces.
  std::ostringstream tri;
  tri.precision(9);
  for (int f = 4; f < o->nFaces; f++) {
    for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2})
      tri << o->Vertices[c].Stok.x << " " << o->Vertices[c].Stok.y << " " << o->Vertices[c].Stok.z << " ";
    tri << "\n";
  }
  const int groups = numbers<int>(scatter_peer("groups " + toolbox_test::temp_file("tri.txt", tri.str())))[0];
  EXPECT_EQ(groups, 2);
  std::vector<std::vector<CVector>> corners(2);
  for (int f = 4; f < o->nFaces; f++)
    for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) corners[f < 6 ? 0 : 1].push_back(o->Vertices[c].Stok);
  const auto eig = eigenvectors_of(corners);
  ASSERT_EQ(eig.size(), 2u);
  const std::vector<CVector> trunkPositions(b.p.begin(), b.p.begin() + 8);
  CObject3D* model = tetra();
  ReplaceLeavesByReplicate(o, model, 0);
  ASSERT_EQ(o->nVertices, 8 + groups * 4);
  ASSERT_EQ(o->nFaces, 4 + groups * 4);
  for (int i = 0; i < 8; i++) EXPECT_EQ((o->Vertices[i].Stok - trunkPositions[size_t(i)]).Norme(), 0.0f);
  for (int f = 0; f < o->nFaces; f++) {
    EXPECT_EQ(o->Faces[f].tag2, f < 4 ? 0 : 1);
    EXPECT_EQ(o->Faces[f].tag, 0);
  }
  for (int g = 0; g < groups; g++) {
    CVector axes[3];
    copy_axes(o, 8 + 4 * g, axes);
    expect_axes(axes, eig[size_t(g)], "group");
    // The model keeps its size.
    for (const CVector& a : axes) EXPECT_NEAR(a.Norme(), 1, 1e-5f);
    // The colour of the group's last face's first corner.
    EXPECT_EQ(o->Vertices[8 + 4 * g].Diffuse.b, g == 0 ? 0.0f : 1.0f);
  }
  dispose(model);
  dispose(o);
}

TEST(ReplaceLeaves, TextureDirectionStandsOnTheStem) {
  Builder b;
  trunk(b);
  b.rect({2, 1, 0}, {1, 0, 0}, {0, 1, 0}, 1, 2, 1, kStemToTip);
  CObject3D* o = b.make();
  CObject3D* model = tetra(0.3f, 0.5f, 0.2f);
  ReplaceLeavesByReplicate(o, model, 1);
  ASSERT_EQ(o->nVertices, 12);
  // The stem's midpoint is (2, 0, 0), the tip's (2, 2, 0).
  const CVector origin = o->Vertices[8].Stok;
  EXPECT_NEAR((origin - CVector{2, 0, 0}).Norme(), 0, 1e-5f);
  const CVector y = o->Vertices[10].Stok - origin;
  EXPECT_NEAR(y.x, 0, 1e-5f);
  EXPECT_NEAR(y.y, 0.5f, 1e-5f);
  EXPECT_NEAR(y.z, 0, 1e-5f);
  EXPECT_NEAR((o->Vertices[9].Stok - origin).Norme(), 0.3f, 1e-5f);
  dispose(model);
  dispose(o);
}

TEST(ReplaceLeaves, UnchangedCases) {
  CObject3D* model = tetra();
  const float middle[4] = {0.1f, 0.1f, 0.9f, 0.9f};
  struct Case {
    const char* what;
    short select;
    const float* v;
    int mode;
    CObject3D* model;
  } cases[] = {{"second mode without both ends", 1, middle, 1, model},
               {"nothing selected", 0, kStemToTip, 0, model},
               {"no model", 1, kStemToTip, 0, nullptr}};
  for (const Case& c : cases) {
    Builder b;
    trunk(b);
    b.rect({2, 1, 0}, {1, 0, 0}, {0, 1, 0}, 1, 2, 1, kStemToTip);
    b.rect({4, 1, 0}, {1, 0, 0}, {0, 1, 0}, 1, 2, c.select, c.v);
    if (!c.select)
      for (short& s : b.sel) s = 0;
    CObject3D* o = b.make();
    ReplaceLeavesByReplicate(o, c.model, c.mode);
    ASSERT_EQ(o->nVertices, int(b.p.size())) << c.what;
    ASSERT_EQ(o->nFaces, int(b.faces.size() / 3)) << c.what;
    for (size_t i = 0; i < b.p.size(); i++) EXPECT_EQ((o->Vertices[i].Stok - b.p[i]).Norme(), 0.0f) << c.what;
    dispose(o);
  }
  dispose(model);
}

TEST(ReplaceGroup, FlatAndElongatedModels) {
  const float v[4] = {0, 0, 1, 1};
  struct Case {
    const char* what;
    CVector scale;
    CVector want;  // the direction of model y, up to sign when `signed` is false
    bool signedDirection;
  } cases[] = {{"flat model along the normal, towards the origin", {2, 0.5f, 2}, {0, -1, 0}, true},
               {"elongated model along the longest side", {0.5f, 2, 0.5f}, {1, 0, 0}, false}};
  for (const Case& c : cases) {
    Builder b;
    trunk(b);
    b.fan({0, 3, 0}, {1, 0, 0}, {0, 0, 1}, 4, 2, 1, v);
    CObject3D* o = b.make();
    CObject3D* model = tetra(c.scale.x, c.scale.y, c.scale.z);
    ReplaceGroupByReplicate(o, model);
    ASSERT_EQ(o->nVertices, 12) << c.what;
    CVector y = o->Vertices[10].Stok - o->Vertices[8].Stok;
    EXPECT_NEAR(y.Norme(), c.scale.y, 1e-5f);
    y.Normalise();
    const float d = dot(y, c.want);
    EXPECT_NEAR(c.signedDirection ? d : std::fabs(d), 1, 1e-5f) << c.what;
    EXPECT_NEAR((o->Vertices[8].Stok - CVector{0, 3, 0}).Norme(), 0, 1e-5f) << c.what;
    for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag2, f < 4 ? 0 : 1);
    dispose(model);
    dispose(o);
  }
}

// The box of the model positions of vertices [first, first + n).
float diagonal(const CObject3D* o, int first, int n) {
  CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (int i = first; i < first + n; i++) {
    const CVector& p = o->Vertices[i].Stok;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  return (hi - lo).Norme();
}

TEST(ReplaceInside, FlatPatchCopyFillsItsBox) {
  const float v[4] = {0, 0, 1, 1};
  Builder b;
  b.fan({1, 0, 2}, {1, 0, 0}, {0, 0, 1}, 4, 2, 0, v);
  CObject3D* o = b.make();
  CObject3D* model = tetra();
  ReplaceInsideReplicate(o, model, 0, 0, 0);
  ASSERT_EQ(o->nVertices, 4);
  ASSERT_EQ(o->nFaces, 4);
  EXPECT_NEAR(diagonal(o, 0, 4), 2 * std::sqrt(5.0f), 1e-5f);
  // Model y along the patch normal, x along the short side (two axes after
  // the normal's), z along the long one; the origin on the centre.
  const CVector x = o->Vertices[1].Stok - o->Vertices[0].Stok, y = o->Vertices[2].Stok - o->Vertices[0].Stok,
                z = o->Vertices[3].Stok - o->Vertices[0].Stok;
  EXPECT_NEAR(std::fabs(y.y) / y.Norme(), 1, 1e-5f);
  EXPECT_NEAR((o->Vertices[0].Stok - CVector{1, 0, 2}).Norme(), 0, 1e-5f);
  EXPECT_NEAR(x.Norme(), z.Norme(), 1e-5f);  // a uniform scaling
  for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag2, 0);
  dispose(o);
  // The random sizes lie within 0.5 to 0.9995 of it.
  pos_RAND = 0;
  for (int run = 0; run < 20; run++) {
    CObject3D* p = b.make();
    ReplaceInsideReplicate(p, model, 1, 0, 0);
    const float ratio = diagonal(p, 0, 4) / (2 * std::sqrt(5.0f));
    EXPECT_GE(ratio, 0.5f - 1e-5f);
    EXPECT_LE(ratio, 0.9995f + 1e-5f);
    dispose(p);
  }
  dispose(model);
}

TEST(ReplaceInside, TiltedGroupsFollowNumpyAndKeepUnselectedFirst) {
  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const float v[4] = {0, 0, 1, 1};
  Builder b;
  b.rect({0, 5, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1, 0, v);  // unselected
  CVector e1{0.36f, 0.48f, 0.8f}, e2{0.8f, -0.6f, 0};
  e1.Normalise();
  e2 = e2 - e1 * dot(e2, e1);
  e2.Normalise();
  b.rect({3, 1, -2}, e1, e2, 3, 1.5f, 1, v);
  b.rect({-3, 0, 2}, e2, e1, 2, 0.5f, 1, v);
  CObject3D* o = b.make();
  std::vector<std::vector<CVector>> corners(2);
  for (int f = 2; f < 6; f++)
    for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) corners[f < 4 ? 0 : 1].push_back(o->Vertices[c].Stok);
  const auto eig = eigenvectors_of(corners);
  ASSERT_EQ(eig.size(), 2u);
  CObject3D* model = tetra();
  ReplaceInsideReplicate(o, model, 0, 0, 0);
  ASSERT_EQ(o->nVertices, 4 + 8);
  ASSERT_EQ(o->nFaces, 2 + 8);
  for (int i = 0; i < 4; i++) EXPECT_EQ((o->Vertices[i].Stok - b.p[size_t(i)]).Norme(), 0.0f);
  for (int g = 0; g < 2; g++) {
    CVector axes[3];
    copy_axes(o, 4 + 4 * g, axes);
    expect_axes(axes, eig[size_t(g)], "patch");
  }
  for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag2, 0);
  dispose(model);
  dispose(o);
}

TEST(ReplaceInside, QuadsSearchTheLowEdge) {
  // v grows along +x: the low edge is the x = -1 side.
  Builder b;
  const CVector q[4] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
  const float v[4] = {0, 1, 1, 0};
  b.fan({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 2, 2, 0, v);
  CObject3D* o = b.make();
  ReplaceInsideQuads(o, 0, 0);
  ASSERT_EQ(o->nVertices, 4);
  // The square's v = 0 corners (its first two) now lie on the x < 0 side.
  const CVector low = (o->Vertices[0].Stok + o->Vertices[1].Stok) * 0.5f;
  EXPECT_LT(low.x, -0.5f);
  EXPECT_NEAR(low.z, 0, 1e-4f);
  dispose(o);
  // A patch whose v never falls below 0.25 gets no copy and vanishes.
  Builder high;
  const float v2[4] = {0.5f, 0.6f, 0.7f, 0.8f};
  high.quad(q, v2, 0);
  o = high.make();
  ReplaceInsideQuads(o, 0, 0);
  EXPECT_EQ(o->nVertices, 0);
  EXPECT_EQ(o->nFaces, 0);
  dispose(o);
}

TEST(ReplaceInside, RefusedAndEmptyCases) {
  const float v[4] = {0, 0, 1, 1};
  Builder b;
  b.rect({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 2, 2, 0, v);
  CObject3D* o = b.make();
  // A model whose box diagonal is 0 leaves the mesh as it is.
  auto* point = new CObject3D();
  point->Init(3, 1);
  point->Faces[0].Init(0, 1, 2);
  point->SetFaces();
  ReplaceInsideReplicate(o, point, 0, 0, 0);
  EXPECT_EQ(o->nVertices, 4);
  EXPECT_EQ(o->nFaces, 2);
  for (int i = 0; i < 4; i++) EXPECT_FALSE(std::isnan(o->Vertices[i].Stok.x));
  dispose(point);
  dispose(o);
  // Vertices without faces end with nothing.
  auto* bare = new CObject3D();
  bare->Init(6, 0);
  CObject3D* model = tetra();
  ReplaceInsideReplicate(bare, model, 0, 0, 0);
  EXPECT_EQ(bare->nVertices, 0);
  EXPECT_EQ(bare->nFaces, 0);
  dispose(bare);
  dispose(model);
}

}  // namespace
