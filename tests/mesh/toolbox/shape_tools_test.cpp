// The twist (against scipy's rotations), the box-tree choice, the ribbons
// of face strips, the image score and the texel wrap (against Pillow).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "mesh/pob.h"
#include "mesh/toolbox/deform.h"
#include "mesh/toolbox/pob_choice.h"
#include "mesh/toolbox/ribbon.h"
#include "mesh/toolbox/texels.h"
#include "peers.h"

namespace {

using toolbox_test::dispose;

std::string shape_peer(const std::string& args) {
  return qor_peer::Output(toolbox_test::python() + " " QOR_SOURCE_DIR "/tests/mesh/toolbox/shape_peers.py " + args);
}

// Rings of `per` vertices of radius 1 at heights 0 .. rings - 1 about y
// (vertices only), or, with faces, a band of two rings.
CObject3D* column(int rings, int per) {
  CObject3D* o = new CObject3D;
  o->Init(rings * per, 0);
  for (int r = 0; r < rings; r++)
    for (int k = 0; k < per; k++) {
      const float a = 6.2831853f * float(k) / float(per);
      o->Vertices[r * per + k].Stok = CVector{std::cos(a), float(r), std::sin(a)};
    }
  return o;
}

// The engine's sense of a turn about an axis against scipy's: +1 when a
// quarter turn about z takes x to y, as from_rotvec does.
float rotation_sense() {
  CMatrix M;
  M.Id();
  M.RotationAngleVecteurDegre(CVector{0, 0, 1}, 90);
  const CVector p = CVector{1, 0, 0} * M;
  return p.y > 0.5f ? 1.0f : -1.0f;
}

struct TwistCase {
  float top, bottom;
  CVector axis;
};

TEST(ShapeTwist, VerticesAreTheBlendOfTheirTwoScipyTurns) {
  const float sense = rotation_sense();
  const float s3 = 1.0f / std::sqrt(3.0f);
  for (const TwistCase& c : {TwistCase{90, 0, {0, 1, 0}}, TwistCase{30, 30, {0, 1, 0}},
                             TwistCase{-45, 120, {s3, s3, s3}}}) {
    CObject3D* o = column(3, 8);
    std::vector<CVector> before;
    for (int i = 0; i < o->nVertices; i++) before.push_back(o->Vertices[i].Stok);
    float lo = 1e9f, hi = -1e9f;
    for (const CVector& p : before) lo = std::min(lo, dot(p, c.axis)), hi = std::max(hi, dot(p, c.axis));
    Twist(*o, c.top, c.bottom, c.axis);
    EXPECT_EQ(int(o->Modified), 1);
    std::ostringstream lines;
    lines.precision(9);
    for (const CVector& p : before)
      lines << p.x << ' ' << p.y << ' ' << p.z << ' ' << c.axis.x << ' ' << c.axis.y << ' ' << c.axis.z << ' '
            << c.top << ' ' << c.bottom << ' ' << (dot(p, c.axis) - lo) / (hi - lo) << ' ' << sense << '\n';
    const auto want = toolbox_test::numbers<double>(shape_peer("twist " + toolbox_test::temp_file("twist.txt", lines.str())));
    ASSERT_EQ(want.size(), before.size() * 3);
    for (int i = 0; i < o->nVertices; i++) {
      EXPECT_NEAR(o->Vertices[i].Stok.x, want[3 * i], 1e-5) << i;
      EXPECT_NEAR(o->Vertices[i].Stok.y, want[3 * i + 1], 1e-5) << i;
      EXPECT_NEAR(o->Vertices[i].Stok.z, want[3 * i + 2], 1e-5) << i;
    }
    dispose(o);
  }
}

TEST(ShapeTwist, RangesOfTheSelectionAndAFlatRing) {
  // (90, 0): the bottom ring stays, the top ring turns a quarter, the
  // middle ring is pulled in by the straight blend (radius cos 45).
  CObject3D* o = column(3, 8);
  Twist(*o, 90, 0, CVector{0, 1, 0});
  for (int k = 0; k < 8; k++) {
    const float a = 6.2831853f * float(k) / 8;
    EXPECT_NEAR(o->Vertices[k].Stok.x, std::cos(a), 1e-5f);
    const CVector& m = o->Vertices[8 + k].Stok;
    EXPECT_NEAR(std::hypot(m.x, m.z), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(std::hypot(o->Vertices[16 + k].Stok.x, o->Vertices[16 + k].Stok.z), 1.0f, 1e-5f);
  }
  dispose(o);

  // Only the flat top ring selected: its range has no extent, so every
  // selected vertex turns by the bottom angle; the rest stay.
  o = column(3, 8);
  for (int k = 0; k < 8; k++) o->Vertices[16 + k].Fixed = 1;
  const CVector kept = o->Vertices[3].Stok;
  TwistSel(*o, 90, 45, CVector{0, 1, 0});
  EXPECT_EQ(o->Vertices[3].Stok.x, kept.x);
  EXPECT_EQ(o->Vertices[3].Stok.z, kept.z);
  CMatrix M;
  M.Id();
  M.RotationAngleVecteurDegre(CVector{0, 1, 0}, 45);
  for (int k = 0; k < 8; k++) {
    const float a = 6.2831853f * float(k) / 8;
    const CVector want = CVector{std::cos(a), 2, std::sin(a)} * M;
    EXPECT_NEAR(o->Vertices[16 + k].Stok.x, want.x, 1e-5f);
    EXPECT_NEAR(o->Vertices[16 + k].Stok.z, want.z, 1e-5f);
  }
  dispose(o);
}

CPOB* box(float e, CPOB* l = nullptr, CPOB* r = nullptr) {
  CPOB* b = new CPOB;
  b->maxX = b->maxY = b->maxZ = e;
  b->left = l;
  b->right = r;
  return b;
}

TEST(ShapePobChoice, LevelsFallBackPastUnusableBoxes) {
  // Four usable grandchildren, the first with two usable children each
  // holding two usable leaves.
  CPOB* g0 = box(1, box(1, box(1), box(1)), box(1, box(1), box(0)));
  CPOB* root = box(4, box(2, g0, box(1)), box(2, box(1), box(1)));
  std::vector<CPOB*> plain = ChoosePOBBoxes(root, false);
  ASSERT_EQ(plain.size(), 4u);
  EXPECT_EQ(plain[0], g0);
  EXPECT_EQ(plain[3], root->right->right);
  std::vector<CPOB*> refined = ChoosePOBBoxes(root, true);
  // g0: its left child's two leaves, its right child itself (a flat leaf);
  // the other grandchildren have no children.
  ASSERT_EQ(refined.size(), 6u);
  EXPECT_EQ(refined[0], g0->left->left);
  EXPECT_EQ(refined[1], g0->left->right);
  EXPECT_EQ(refined[2], g0->right);
  FreePob(root);

  // A flat grandchild (extent below SMALLF2): the children; a flat child:
  // the root; one child only: that child when usable.
  root = box(4, box(2, box(0.0001f), box(1)), box(2, box(1), box(1)));
  EXPECT_EQ(ChoosePOBBoxes(root, true), (std::vector<CPOB*>{root->left, root->right}));
  root->left->maxY = 0;
  EXPECT_EQ(ChoosePOBBoxes(root, true), (std::vector<CPOB*>{root}));
  FreePob(root);
  root = box(4, box(2), nullptr);
  EXPECT_EQ(ChoosePOBBoxes(root, false), (std::vector<CPOB*>{root->left}));
  root->left->maxZ = -0.0001f;
  EXPECT_EQ(ChoosePOBBoxes(root, false), (std::vector<CPOB*>{root}));
  FreePob(root);
  root = box(4);
  EXPECT_EQ(ChoosePOBBoxes(root, false), (std::vector<CPOB*>{root}));
  FreePob(root);
  EXPECT_TRUE(ChoosePOBBoxes(nullptr, true).empty());
}

// A band of `quads` quads between two rings of radius 4 and height 1;
// closed around the cylinder when `closed`, else an open strip.
CObject3D* band(int quads, bool closed) {
  const int per = closed ? quads : quads + 1;
  CObject3D* o = new CObject3D;
  o->Init(2 * per, 2 * quads);
  for (int k = 0; k < per; k++) {
    const float a = 6.2831853f * float(k) / float(closed ? quads : 2 * quads);
    o->Vertices[k].Stok = CVector{4 * std::cos(a), 0, 4 * std::sin(a)};
    o->Vertices[per + k].Stok = CVector{4 * std::cos(a), -1, 4 * std::sin(a)};
    o->Vertices[k].Norm = o->Vertices[per + k].Norm = CVector{std::cos(a), 0, std::sin(a)};
  }
  for (int q = 0; q < quads; q++) {
    const int b0 = q, b1 = (q + 1) % per, t0 = per + q, t1 = per + (q + 1) % per;
    o->Faces[2 * q].Init(b0, b1, t1);
    o->Faces[2 * q + 1].Init(b0, t1, t0);
  }
  o->SetFaces();
  return o;
}

float mean_edge(const CObject3D* o) {
  double e = 0;
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& F = o->Faces[i];
    e += (F.v1->Stok - F.v0->Stok).Norme() + (F.v2->Stok - F.v1->Stok).Norme() + (F.v0->Stok - F.v2->Stok).Norme();
  }
  return float(e / (3.0 * o->nFaces));
}

TEST(ShapeRibbon, ClosedAndOpenBandsOfTheRightSizeAndWidth) {
  struct Case {
    int quads;
    bool closed;
    int vertices, faces;
  };
  for (const Case& c : {Case{16, true, 30, 30}, Case{10, false, 18, 16}}) {
    for (unsigned seed : {1u, 7u, 12345u}) {
      std::srand(seed);
      CObject3D* strip = band(c.quads, c.closed);
      const float w = mean_edge(strip) * 0.5f;
      CObject3D* r = MakeRibbon(strip, 0.5f);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->nVertices, c.vertices) << c.quads << " seed " << seed;
      EXPECT_EQ(r->nFaces, c.faces) << c.quads << " seed " << seed;
      // Even faces (2j, 2j+1, 2j+3) start with the pair across the ribbon.
      for (int f = 0; f < r->nFaces; f += 2) {
        const CFace& F = r->Faces[f];
        EXPECT_NEAR((F.v1->Stok - F.v0->Stok).Norme(), 2 * w, 1e-5f) << f;
      }
      const int N = c.vertices / 2;
      for (int j = 0; j < N; j++) EXPECT_NEAR(r->Vertices[2 * j].Map.y, float(j) / float(N), 1e-6f);
      dispose(r);

      // The adjacency overwrote the corner mappings: a fresh strip.
      dispose(strip);
      std::srand(seed);
      strip = band(c.quads, c.closed);
      int n = 0;
      CVector* line = MakeRibbonShape(strip, &n);
      // Closed: 31 points, 15 kept and the first again; open: a walk from
      // a random face (in either direction) keeps half its points, none
      // when it met the end after one point.
      if (!c.closed && !line) {
        EXPECT_EQ(n, 0);
      } else if (c.closed) {
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(n, 16);
        EXPECT_EQ(line[15].x, line[0].x);
      } else {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 9);
      }
      delete[] line;
      dispose(strip);
    }
  }
}

TEST(ShapeRibbon, StripsOfZeroOneAndTwoFaces) {
  CObject3D empty;
  EXPECT_EQ(MakeRibbon(&empty, 1), nullptr);
  int n = 5;
  EXPECT_EQ(MakeRibbonShape(&empty, &n), nullptr);
  EXPECT_EQ(n, 0);
  // One face: no point; two faces: one point, N = 0: no ribbon.
  for (int faces : {1, 2}) {
    CObject3D* strip = band(1, false);
    strip->nFaces = faces;
    EXPECT_EQ(MakeRibbon(strip, 1), nullptr) << faces;
    strip->nFaces = 2;
    dispose(strip);
  }
  // Three quads (6 faces, open): 5 points, N = 2: two ribbon faces.
  std::srand(3);
  CObject3D* strip = band(3, false);
  CObject3D* r = MakeRibbon(strip, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nVertices, 4);
  EXPECT_EQ(r->nFaces, 2);
  dispose(r);
  dispose(strip);
}

TEST(ShapeRibbon, EvenPassStopsAtTheLastDefinedPoint) {
  // Four points and the copied closing one: the even pass reaches point
  // 2 from points 3 and 5; 5 does not exist, so point 2 stays.
  RibbonWalk w;
  for (int i = 0; i < 4; i++) w.ribbon.push_back({CVector{float(i), float(i * i), 0}, CVector{0, 1, 0}});
  w.nribbon = 4;
  w.ribbon.push_back(w.ribbon[0]);
  SmoothRibbon(w, 1);
  EXPECT_NEAR(w.ribbon[0].position.y, 0.7f * 0 + 0.15f * (1 + 9), 1e-6f);
  EXPECT_EQ(w.ribbon[2].position.y, 4.0f);
  SmoothRibbon(w, 2);  // no such parity
  EXPECT_EQ(w.ribbon[2].position.y, 4.0f);
}

TEST(ShapeImageScore, RunsOfAgreeingPixels) {
  const int W = 5, H = 3;
  std::vector<unsigned char> a(W * H * 4, 100), b(W * H * 4, 100);
  EXPECT_EQ(ComparePTex(a.data(), b.data(), W, H), 3 - 2 * W * H);
  std::vector<unsigned char> far(W * H * 4, 200);
  EXPECT_EQ(ComparePTex(a.data(), far.data(), W, H), W * H);
  // Pixel 1 empty in the second image: skipped, the run goes on across it.
  b[4] = b[5] = b[6] = 0;
  EXPECT_EQ(ComparePTex(a.data(), b.data(), W, H), W * H - (1 + 2 + 3 * (W * H - 3)));
  // A difference of 4 breaks the run; 3 does not.
  b = a;
  b[8] = 103;
  EXPECT_EQ(ComparePTex(a.data(), b.data(), W, H), 3 - 2 * W * H);
  b[8] = 104;
  EXPECT_EQ(ComparePTex(a.data(), b.data(), W, H), W * H - (1 + 2) - (1 + 2 + 3 * (W * H - 5)));
  EXPECT_EQ(ComparePTex(a.data(), b.data(), 0, H), 0);
  EXPECT_EQ(ComparePTex(a.data(), b.data(), -2, H), -2 * H);
}

TEST(ShapeTexels, WrappedCoordinatesAgreeWithPillow) {
  const int W = 64, H = 32;
  EXPECT_EQ(TexelIndex(W, H, 0.5f, 0.25f), 32 + W * 8);
  EXPECT_EQ(TexelIndex(W, H, -0.25f, 0), 48);
  EXPECT_EQ(TexelIndex(W, H, 1.0f, 0), 0);
  // Below -16: a true remainder, inside the image.
  EXPECT_EQ(TexelIndex(W, H, -16.5f, 0), 32);
  EXPECT_EQ(TexelIndex(W, H, -1e9f, -1e9f) >= 0, true);
  EXPECT_EQ(TexelIndex(W, H, NAN, 0), -1);
  EXPECT_EQ(TexelIndex(W, H, 0, INFINITY), -1);
  EXPECT_EQ(TexelIndex(0, H, 0, 0), -1);

  std::mt19937 rng(5);
  std::vector<unsigned char> img(W * H * 4);
  for (auto& c : img) c = static_cast<unsigned char>(rng() & 255);
  std::string raw(img.begin(), img.end());
  const std::string path = toolbox_test::temp_file("texels.rgba", raw);
  std::ostringstream at;
  std::vector<int64_t> idx;
  for (float u : {0.5f, -0.25f, 1.0f, -16.5f, 3.3f, -40.1f})
    for (float v : {0.25f, -0.8f, 17.9f}) {
      const int64_t i = TexelIndex(W, H, u, v);
      idx.push_back(i);
      at << i % W << ' ' << i / W << '\n';
    }
  const auto want = toolbox_test::numbers<int>(shape_peer("pixel " + path + " 64 32 " + toolbox_test::temp_file("at.txt", at.str())));
  ASSERT_EQ(want.size(), idx.size() * 4);
  for (size_t k = 0; k < idx.size(); k++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(img[size_t(idx[k] * 4 + c)], want[k * 4 + c]) << k;
}

}  // namespace
