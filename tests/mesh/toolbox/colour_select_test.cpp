// Colour selections, vertex colours and transparency queries: the class
// rules in tables, every texel read against Pillow's getpixel on the same
// PNG, the flood against scipy's connected components, and the three-job
// test against the one-thread pass.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "colour_fixtures.h"
#include "mesh/toolbox/colour_select.h"
#include "mesh/toolbox/face_groups.h"
#include "mesh/toolbox/transparency.h"
#include "mesh/toolbox/vertex_colours.h"

namespace colour_select_test {

using colour_test::Dispose;
using colour_test::Grid;
using colour_test::Slots;

struct ClassCase {
  int r, g, b;
  int colorymetry, colori;
};

TEST(ColourSelectClasses, ColorymetryAndColoriTable) {
  const ClassCase cases[] = {
      {255, 255, 255, COLOUR_GREY, 0},  // s = 2550: grey, and bright for Colori
      {0, 0, 0, COLOUR_DARK, 7},
      {40, 0, 0, COLOUR_RED, 7},  // L = 12: red by its ratios, too dark for Colori
      {200, 0, 0, COLOUR_RED, 1},
      {0, 200, 0, COLOUR_GREEN, 2},
      {0, 0, 255, COLOUR_BLUE, 3},
      {200, 200, 0, COLOUR_YELLOW, 4},
      {200, 0, 200, COLOUR_MAGENTA, 5},
      {0, 200, 200, COLOUR_CYAN, 6},
      {100, 90, 100, COLOUR_NONE, 0},  // off grey by 6, no hue dominates
      {100, 100, 100, COLOUR_GREY, 0},
      {10, 10, 10, COLOUR_GREY, 7},  // s = 100: not dark by the sum; L = 10 is for Colori
  };
  for (const ClassCase& c : cases) {
    EXPECT_EQ(Colorymetry(c.r, c.g, c.b), c.colorymetry) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(Colori(c.r, c.g, c.b), c.colori) << c.r << " " << c.g << " " << c.b;
  }
}

// The coordinates every texel check reads: wraps, negatives, beyond 1,
// huge and not finite.
const float kCoords[] = {0.0f, 0.3f, 0.5f, 0.999f, 1.0f, 7.25f, -0.5f, -3.75f, -100.5f, -250.125f, 1e9f, -1e9f,
                         std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};

class ColourSelectPillow : public testing::Test {
 protected:
  void SetUp() override {
    if (!colour_test::HavePeers()) QOR_SKIP_OR_FAIL("python3 with Pillow, scipy and numpy");
    png_ = testing::TempDir() + "colour_select_texture.png";
    colour_test::Peer("png " + png_ + " 16 8 2");
    ASSERT_TRUE(slots_.Png(5, png_));
    ASSERT_EQ(slots_.t[5].width, 16);
    ASSERT_EQ(slots_.t[5].height, 8);
    std::ostringstream c;
    c.precision(9);
    for (float u : kCoords)
      for (float v : {0.3f, -0.5f, 1.0f}) c << u << " " << v << "\n", uv_.push_back({u, v});
    coords_ = testing::TempDir() + "colour_select_coords.txt";
    std::ofstream(coords_) << c.str();
  }
  std::vector<std::string> Lines(const std::string& rule) {
    std::istringstream in(colour_test::Peer("texels " + png_ + " " + rule + " " + coords_));
    std::vector<std::string> r;
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
  }
  Slots slots_;
  std::string png_, coords_;
  std::vector<CVector2> uv_;
};

TEST_F(ColourSelectPillow, SampleTexelsWrapAsPillowReads) {
  const auto want = Lines("wrap");
  ASSERT_EQ(want.size(), uv_.size());
  for (size_t i = 0; i < uv_.size(); i++) {
    // A face whose three corners share one coordinate samples one texel.
    const CVector2 m = uv_[i];
    CObject3D* o = colour_test::Make({{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, m, m, m, 5}});
    Col s[COLOUR_FACE_SAMPLES];
    const bool read = ColourFaceSamples(o, slots_.data(), 0, s);
    if (want[i] == "none") {
      EXPECT_FALSE(read) << m.x << " " << m.y;
    } else {
      ASSERT_TRUE(read) << m.x << " " << m.y;
      std::ostringstream got;
      const uint8_t* p = nullptr;
      int x, y;
      ASSERT_TRUE(ColourSampleTexel(m.x, 16, &x) && ColourSampleTexel(m.y, 8, &y));
      p = slots_.t[5].pixels + 4 * (x + 16 * y);
      got << s[0].r << " " << s[0].g << " " << s[0].b << " " << int(p[3]);
      EXPECT_EQ(got.str(), want[i]) << m.x << " " << m.y;
      for (const Col& c : s) EXPECT_TRUE(c.r == s[0].r && c.g == s[0].g && c.b == s[0].b);
    }
    Dispose(o);
  }
}

TEST_F(ColourSelectPillow, VertexTexelsAsPillowReads) {
  const auto want = Lines("frac");
  ASSERT_EQ(want.size(), uv_.size());
  for (size_t i = 0; i < uv_.size(); i++) {
    const CVector2 m = uv_[i];
    const CRGBA c = Couleur(slots_.data(), 5, m);
    const int32_t packed = ColorMapping(slots_.data(), 5, m);
    if (want[i] == "none") {
      EXPECT_TRUE(c.r == 1 && c.g == 1 && c.b == 1 && c.a == 1) << m.x << " " << m.y;
      EXPECT_EQ(packed, COLOUR_NO_TEXEL) << m.x << " " << m.y;
    } else {
      std::ostringstream got;
      got << std::lround(c.r * 255) << " " << std::lround(c.g * 255) << " " << std::lround(c.b * 255) << " "
          << std::lround(c.a * 255);
      EXPECT_EQ(got.str(), want[i]) << m.x << " " << m.y;
      EXPECT_EQ(packed, std::lround(c.r * 255) + 256 * std::lround(c.g * 255) + 65536 * std::lround(c.b * 255));
    }
  }
  // The array form reads the same texels.
  const CRGBA a = Couleur(slots_.t[5].pixels, 16, 8, {0.3f, 0.3f}), b = Couleur(slots_.data(), 5, {0.3f, 0.3f});
  EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a);
}

TEST_F(ColourSelectPillow, TransparencyAgreesWithPillowExtrema) {
  // Seed 3 leaves alphas of any value; seed 2 kept them at 250 or more.
  const std::string open = testing::TempDir() + "colour_select_alpha.png";
  colour_test::Peer("png " + open + " 16 8 3");
  ASSERT_TRUE(slots_.Png(7, open));
  EXPECT_EQ(TextureWithAlpha(slots_.data(), 5), colour_test::Peer("alpha " + png_) == "1\n");
  EXPECT_EQ(TextureWithAlpha(slots_.data(), 7), colour_test::Peer("alpha " + open) == "1\n");
  EXPECT_FALSE(TextureWithAlpha(slots_.data(), 5));
  EXPECT_TRUE(TextureWithAlpha(slots_.data(), 7));
}

TEST(ColourSelectSlots, OutOfRangeAndUnusedSlotsReadWhite) {
  Slots slots;
  slots.Solid(0, 4, 4, 10, 20, 30);
  for (int n : {-1, 448, 447, 30000, -30000}) {
    const CRGBA c = Couleur(slots.data(), n, {0.5f, 0.5f});
    EXPECT_TRUE(c.r == 1 && c.g == 1 && c.b == 1 && c.a == 1) << n;
    EXPECT_EQ(ColorMapping(slots.data(), n, {0.5f, 0.5f}), COLOUR_NO_TEXEL) << n;
    CObject3D* o = colour_test::Make({{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, n}});
    Col s[COLOUR_FACE_SAMPLES];
    EXPECT_FALSE(ColourFaceSamples(o, slots.data(), 0, s)) << n;
    Dispose(o);
  }
  slots.Solid(447, 4, 4, 1, 2, 3);
  EXPECT_EQ(ColorMapping(slots.data(), 447, {0.5f, 0.5f}), 1 + 256 * 2 + 65536 * 3);
  EXPECT_EQ(ColorMapping(TexelTable{}, 0, {0.5f, 0.5f}), COLOUR_NO_TEXEL);
  // 1.0 wraps to column 0, 0.999 is the last column.
  int x = -1;
  EXPECT_TRUE(ColourTexel(1.0f, 4, &x) && x == 0);
  EXPECT_TRUE(ColourTexel(0.999f, 4, &x) && x == 3);
  EXPECT_FALSE(ColourTexel(-0.5f, 4, &x));
}

// Faces 0..n-1 on slots picked by `nT`, every corner at the texel centre.
CObject3D* Strip(int cells, int (*nT)(int)) {
  return Grid(cells, 1, [](int) { return CVector2{0.5f, 0.5f}; }, nT);
}

TEST(ColourSelectReference, PlainWhiteAndBlackTexturesClassAsGreyAndDark) {
  Slots slots;
  slots.Solid(1, 4, 4, 255, 255, 255);
  slots.Solid(2, 4, 4, 0, 0, 0);
  slots.Solid(3, 4, 4, 220, 10, 10);
  // Cells 0-1 white, 2-3 black, 4-5 red, then again.
  auto nT = [](int f) { return 1 + (f / 4) % 3; };
  for (int seedSlot : {1, 2}) {
    CObject3D* o = Grid(12, 1, [](int) { return CVector2{0.5f, 0.5f}; }, nT);
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = f == (seedSlot - 1) * 4 ? 1 : 0;
    Colorimetrie = true;
    SelectColoured(o, slots.data(), 1, 1);
    Colorimetrie = false;
    for (int f = 0; f < o->nFaces; f++) {
      // Interior faces of a run pass with their neighbours; a run's ends
      // touch another colour and fail.
      if (nT(f) != seedSlot) {
        EXPECT_EQ(o->Faces[f].tag2, 0) << seedSlot << " " << f;
      }
    }
    int selected = 0;
    for (int f = 0; f < o->nFaces; f++) selected += o->Faces[f].tag2;
    EXPECT_GT(selected, 1) << seedSlot;
    // Every sample of the white texture is grey; of the black one dark.
    EXPECT_TRUE(FaceTheSameColor1(o, slots.data(), (seedSlot - 1) * 4, seedSlot == 1 ? COLOUR_GREY : COLOUR_DARK, 0,
                                  {0, 1, 0}));
    Dispose(o);
  }
}

TEST(ColourSelectCube, ToleranceReachesTheCellOneStepUp) {
  COLORDATA cube;
  cube.Mark({120, 60, 200});
  const Col near{105, 60, 200};  // red cell one below the marked cell
  EXPECT_NE(cube.Cell(near), cube.Cell({120, 60, 200}));
  EXPECT_FALSE(cube.Occupied(near));
  EXPECT_TRUE(cube.Confound2(&near, 1));
  CList<Col> list;
  list.Add(near);
  EXPECT_TRUE(cube.Confound2(list));
  // One step down is not a neighbour of the test.
  const Col above{140, 60, 200};
  EXPECT_FALSE(cube.Confound2(&above, 1));

  Slots slots;
  slots.Solid(1, 4, 4, 120, 60, 200);
  slots.Solid(2, 4, 4, 105, 60, 200);
  // Two long runs: the first selected; the second's interior passes only
  // with the tolerance.
  auto nT = [](int f) { return f < 12 ? 1 : 2; };
  for (int strictness : {0, 1}) {
    CObject3D* o = Grid(12, 1, [](int) { return CVector2{0.5f, 0.5f}; }, nT);
    o->Faces[0].tag2 = 1;
    SelectColoured(o, slots.data(), 1, strictness);
    EXPECT_EQ(o->Faces[18].tag2, strictness ? 1 : 0) << strictness;
    EXPECT_EQ(o->Faces[5].tag2, 1);
    Dispose(o);
  }
}

TEST(ColourSelectNeighbours, BorderFaceIsTestedWithTheNeighboursItHas) {
  Slots slots;
  slots.Solid(1, 4, 4, 0, 0, 250);
  slots.Solid(2, 4, 4, 250, 0, 0);
  // A lone face (every link -1) and a face beside a red one.
  CObject3D* o = Strip(2, [](int f) { return f == 3 ? 2 : 1; });
  o->SetF012Near();
  EXPECT_TRUE(FaceTheSameColor(o, slots.data(), 0, COLOUR_BLUE, 0, {0, 1, 0}));
  EXPECT_FALSE(FaceTheSameColor(o, slots.data(), 2, COLOUR_BLUE, 0, {0, 1, 0}));
  EXPECT_TRUE(FaceTheSameColor1(o, slots.data(), 2, COLOUR_BLUE, 0, {0, 1, 0}));
  // The normal test: faces point up.
  EXPECT_FALSE(FaceTheSameColor1(o, slots.data(), 0, COLOUR_BLUE, 1, {0, -1, 0}));
  CObject3D* lone = colour_test::Make({{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, 1}});
  lone->SetF012Near();
  EXPECT_TRUE(FaceTheSameColor(lone, slots.data(), 0, COLOUR_BLUE, 0, {0, 1, 0}));
  Dispose(lone);
  Dispose(o);
}

// A texture of 8 x 8 texels of a few colours and an object of cells that
// read them in blocks.
struct Patchwork {
  Slots slots;
  CObject3D* o = nullptr;
  Patchwork(int nx, int nz, int limit = -1) {
    std::vector<uint8_t> px(8 * 8 * 4);
    const uint8_t palette[4][3] = {{200, 30, 30}, {30, 30, 200}, {190, 40, 30}, {240, 240, 240}};
    for (int i = 0; i < 64; i++) {
      const uint8_t* c = palette[(i * 7 + i / 8) % 4];
      px[size_t(4 * i)] = c[0], px[size_t(4 * i + 1)] = c[1], px[size_t(4 * i + 2)] = c[2], px[size_t(4 * i + 3)] = 255;
    }
    slots.Set(4, 8, 8, px);
    // Blocks of 4 x 4 cells read one texel; neighbouring blocks differ.
    o = Grid(nx, nz, [nx](int f) {
      const int i = (f / 2) % nx, j = (f / 2) / nx;
      const int t = (i / 4 + 3 * (j / 4)) % 64;
      return CVector2{(float(t % 8) + 0.5f) / 8.0f, (float(t / 8) + 0.5f) / 8.0f};
    }, [](int) { return 4; }, limit);
  }
  ~Patchwork() { Dispose(o); }
};

TEST(ColourSelectJobs, ThreeJobsEqualTheOneThreadPass) {
  for (int faces : {1000, 1001, 3000}) {
    Patchwork p(faces / 2 + 1, 1, faces);
    ASSERT_EQ(p.o->nFaces, faces);
    p.o->SetF012Near();
    COLORDATA cube;
    cube.Mark({200, 30, 30});
    for (int mode : {0, 1})
      for (uint8_t strict : {0, 1}) {
        FaceTheSameColorStrict = strict;
        ColourJob proto;
        proto.object = p.o, proto.slots = p.slots.data(), proto.cubeMode = mode, proto.cube = &cube;
        proto.colourClass = COLOUR_RED, proto.normal = {0, 1, 0};
        ColourTestFaces(proto, false);
        std::vector<int> one(size_t(p.o->nFaces));
        for (int f = 0; f < p.o->nFaces; f++) one[size_t(f)] = p.o->Faces[f].tag;
        // The direct form samples the neighbours itself.
        ColourJob direct = proto;
        direct.firstFace = 0, direct.endFace = p.o->nFaces;
        for (int f = 0; f < p.o->nFaces; f++) p.o->Faces[f].tag = 0;
        CD_thread(&direct);
        EXPECT_EQ(direct.done, 1);
        for (int f = 0; f < p.o->nFaces; f++) EXPECT_EQ(p.o->Faces[f].tag, one[size_t(f)]) << f;
        ColourTestFaces(proto, true);
        int passed = 0;
        for (int f = 0; f < p.o->nFaces; f++) {
          EXPECT_EQ(p.o->Faces[f].tag, one[size_t(f)]) << faces << " " << mode << " " << f;
          passed += one[size_t(f)];
        }
        EXPECT_GT(passed, 0) << faces << " " << mode;
      }
    FaceTheSameColorStrict = 0;
  }
}

TEST(ColourSelectJobs, SelectionAboveTheSplitEqualsTheOneFaceTests) {
  // 1001 faces go to the jobs: each face's result is its own FaceTheSameColorCD.
  Patchwork p(501, 1, 1001);
  for (int f = 0; f < p.o->nFaces; f += 97) p.o->Faces[f].tag2 = 1;
  Patchwork q(501, 1, 1001);
  for (int f = 0; f < q.o->nFaces; f += 97) q.o->Faces[f].tag2 = 1;
  SelectColoured(p.o, p.slots.data(), 1, 1);
  // The same cube by hand.
  COLORDATA cube;
  for (int f = 0; f < q.o->nFaces; f++) {
    Col s[COLOUR_FACE_SAMPLES];
    if (q.o->Faces[f].tag2 && ColourFaceSamples(q.o, q.slots.data(), f, s))
      for (const Col& c : s) cube.Mark(c);
  }
  q.o->SetF012Near();
  FaceTheSameColorStrict = 0;
  for (int f = 0; f < q.o->nFaces; f++) {
    const bool want = q.o->Faces[f].tag2 || FaceTheSameColorCD(q.o, q.slots.data(), f, &cube, 0, {0, 1, 0});
    EXPECT_EQ(p.o->Faces[f].tag2 != 0, want) << f;
  }
}

TEST(ColourSelectFlood, FloodEqualsScipyComponentsFromTheSelection) {
  if (!colour_test::HavePeers()) QOR_SKIP_OR_FAIL("python3 with scipy");
  for (int strictness : {0, 1}) {
    Patchwork p(20, 20);
    for (int f : {3, 170, 611}) p.o->Faces[f].tag2 = 1;
    std::vector<int> seeds;
    for (int f = 0; f < p.o->nFaces; f++) seeds.push_back(p.o->Faces[f].tag2);
    COLORDATA cube;
    for (int f = 0; f < p.o->nFaces; f++) {
      Col s[COLOUR_FACE_SAMPLES];
      if (seeds[size_t(f)] && ColourFaceSamples(p.o, p.slots.data(), f, s))
        for (const Col& c : s) cube.Mark(c);
    }
    SelectColoured(p.o, p.slots.data(), 0, strictness);
    std::ostringstream g;
    g << p.o->nFaces << "\n";
    for (int f = 0; f < p.o->nFaces; f++) {
      g << (FaceTheSameColorCD(p.o, p.slots.data(), f, &cube, 0, {0, 1, 0}) ? 1 : 0) << " " << seeds[size_t(f)];
      for (int e = 0; e < 3; e++) g << " " << face_groups::Neighbour(p.o, f, e);
      g << "\n";
    }
    const std::string path = testing::TempDir() + "colour_select_flood.txt";
    std::ofstream(path) << g.str();
    std::ostringstream got;
    bool first = true;
    int count = 0;
    for (int f = 0; f < p.o->nFaces; f++)
      if (p.o->Faces[f].tag2) got << (first ? "" : " ") << f, first = false, count++;
    EXPECT_EQ(got.str() + "\n", colour_test::Peer("flood " + path)) << strictness;
    EXPECT_GT(count, 3) << strictness;
  }
}

TEST(VertexColoursClasses, ColorieTiesGoToTheHigherClassAndUnusedSlotsAreWhite) {
  Slots slots;
  slots.Solid(1, 2, 2, 250, 0, 0);
  slots.Solid(2, 2, 2, 0, 0, 250);
  // One red face and one blue face: three vertices each.
  CObject3D* o = Strip(1, [](int f) { return f == 0 ? 1 : 2; });
  EXPECT_EQ(Colorie(o, slots.data()), 3);
  for (int v = 0; v < 3; v++) EXPECT_EQ(o->Vertices[v].mark, 1);
  for (int v = 3; v < 6; v++) EXPECT_EQ(o->Vertices[v].mark, 3);
  // An unused slot colours white: class 0, and the brightest band.
  CObject3D* w = Strip(1, [](int) { return 100; });
  EXPECT_EQ(Colorie(w, slots.data()), 0);
  const CRGBA d = w->Vertices[0].Diffuse;
  EXPECT_NEAR(d.r, 1.0f, 1e-6f);
  Intensity(w, slots.data());
  EXPECT_EQ(w->Vertices[0].mark, 3);
  Intensity(o, slots.data());
  EXPECT_EQ(o->Vertices[0].mark, (3 * int(255 * (250 / 255.0f * 3 * 0.33333334f))) / 640);
  Colories(o, slots.data());
  EXPECT_NEAR(o->Vertices[4].Diffuse.b, 250 / 255.0f, 1e-6f);
  EXPECT_NEAR(o->Vertices[4].Diffuse.r, 0.0f, 1e-6f);
  CObject3D empty;
  EXPECT_EQ(Colorie(&empty, slots.data()), 0);
  Dispose(w);
  Dispose(o);
}

TEST(TransparencyQueries, AlphaThresholdAndIgnoredSlots) {
  Slots slots;
  slots.Solid(1, 3, 3, 10, 10, 10, 250);
  EXPECT_FALSE(TextureWithAlpha(slots.data(), 1));
  slots.Pixels(1)[4 * 7 + 3] = 249;
  EXPECT_TRUE(TextureWithAlpha(slots.data(), 1));
  EXPECT_FALSE(TextureWithAlpha(slots.data(), -1));
  EXPECT_FALSE(TextureWithAlpha(slots.data(), 448));
  EXPECT_FALSE(TextureWithAlpha(slots.data(), 2));  // unused
  CObject3D* o = Strip(1, [](int f) { return f == 0 ? 500 : 3; });
  slots.Solid(3, 2, 2, 0, 0, 0, 255);
  EXPECT_FALSE(ObjectWithAlpha(o, slots.data()));
  o->Faces[1].nT = 1;
  EXPECT_TRUE(ObjectWithAlpha(o, slots.data()));
  Dispose(o);
}

TEST(TransparencyDrawFlat, ToggleAddsAndRemovesTheMarkerLine) {
  CObject3D o;
  ToggleDrawFlat(&o);
  ASSERT_NE(o.AnimString, nullptr);
  EXPECT_STREQ(o.AnimString, "DRAWFLAT\n");
  ToggleDrawFlat(&o);
  EXPECT_STREQ(o.AnimString, "");
  free(o.AnimString);
  o.AnimString = strdup("SPEED 3\nDRAWFLAT\n");
  ToggleDrawFlat(&o);
  EXPECT_STREQ(o.AnimString, "SPEED 3\n");
  ToggleDrawFlat(&o);
  EXPECT_STREQ(o.AnimString, "SPEED 3\nDRAWFLAT\n");
  free(o.AnimString);
  o.AnimString = strdup("DRAW");  // shorter than the marker
  ToggleDrawFlat(&o);
  EXPECT_STREQ(o.AnimString, "DRAWDRAWFLAT\n");
  // A text far beyond any working copy, with and without the marker.
  std::string longText(3000, 'x');
  free(o.AnimString);
  o.AnimString = strdup(longText.c_str());
  ToggleDrawFlat(&o);
  EXPECT_EQ(std::string(o.AnimString), longText + "DRAWFLAT\n");
  ToggleDrawFlat(&o);
  EXPECT_EQ(std::string(o.AnimString), longText);
  free(o.AnimString);
  o.AnimString = nullptr;
}

TEST(TransparencyAttribs, CopiesPlacementAndAttributesWithABoundedName) {
  CObject3D a, b;
  memset(b.Name, 'n', sizeof(b.Name));  // no NUL anywhere
  b.Coo = {1, 2, 3}, b.Rot = {4, 5, 6}, b.nPlanes = 2, b.Planes[1].Init(0, 1, 0, -2);
  for (int k = 0; k < 16; k++) b.Params[k] = k + 1;
  b.Status = 3, b.Attribut = 7, b.Attribut2 = 8, b.Attribut3 = 9, b.Env = 1, b.Group = 2, b.nGroup = 5;
  a.Params[16] = 77;
  Attribs(&a, &b);
  EXPECT_EQ(strlen(a.Name), size_t(MESH_NAME_SIZE - 1));
  EXPECT_EQ(a.Coo.y, 2);
  EXPECT_EQ(a.Rot.z, 6);
  EXPECT_EQ(a.nPlanes, 2);
  EXPECT_EQ(a.Planes[1].d, -2);
  EXPECT_EQ(a.Params[15], 16);
  EXPECT_EQ(a.Params[16], 77);
  EXPECT_EQ(a.Status, 3);
  EXPECT_EQ(a.Attribut3, 9);
  EXPECT_EQ(a.Env, 1);
  EXPECT_EQ(a.Group, 2);
  EXPECT_EQ(a.nGroup, 5);
}

}  // namespace colour_select_test
