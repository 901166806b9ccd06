// Sprites, fire and ribbons, quickball lists, and the cloud, grass and
// lattice generators: the edge cases of their tables, and ribbon frames and
// the quickball order against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "effects/fire_ribbons.h"
#include "effects/generators.h"
#include "effects/particles.h"
#include "effects/quickballs.h"
#include "effects/sprites.h"
#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "tests/support/support.h"

namespace {

std::string reference(const char* kind, const std::string& input) {
  const std::string path = testing::TempDir() + "fx_" + kind + std::to_string(getpid()) + ".txt";
  std::ofstream(path) << input;
  std::string out = qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/effects/effects_reference.py " +
                                         std::string(kind) + " < " + path);
  std::remove(path.c_str());
  return out;
}

bool have_numpy() { return qor_test::have_python_modules("numpy"); }

// ---- sprites ----

TEST(Sprites, NamesKeysAndLimits) {
  nSpriteList = 0;
  EXPECT_EQ(SpriteAdd("gauge", 3, 0, 0, 0.5f, 0.25f), 0);
  EXPECT_EQ(SpriteAdd("gauge", 4, 0, 0, 1, 1), 1);  // a later duplicate is never found
  EXPECT_EQ(SpriteAdd("gaugeB", 5, 0, 0, 1, 1), 2);  // shares the first four bytes
  EXPECT_EQ(getSpriteNum("gauge"), 0);
  EXPECT_EQ(getSpriteNum("gaugeB"), 2);
  EXPECT_EQ(getSpriteNum("gaug"), -1);
  EXPECT_EQ(getSpriteNum(nullptr), -1);
  EXPECT_EQ(SpriteNameKey("ab"), 0x61620000u);
  // A name past 63 characters is cut, and found by its cut form too.
  const std::string longname(200, 'x');
  const int id = SpriteAdd(longname.c_str(), 1, 0, 0, 1, 1);
  EXPECT_EQ(std::strlen(SpriteList[id].name), size_t(SPRITE_NAME - 1));
  EXPECT_EQ(getSpriteNum(longname.c_str()), id);
  EXPECT_EQ(SpriteById(-1), nullptr);
  EXPECT_EQ(SpriteById(nSpriteList), nullptr);
  while (nSpriteList < SPRITE_MAX) SpriteAdd("fill", 0, 0, 0, 1, 1);
  EXPECT_EQ(SpriteAdd("more", 0, 0, 0, 1, 1), -1);
  nSpriteList = 0;
}

TEST(Sprites, BentArcsMirrorAndDefZeroDrawsNothing) {
  SpriteRecord s{0.0f, 0.0f, 1.0f, 1.0f, 7, "arc", 0};
  SpriteQuad a[4], b[4];
  EXPECT_EQ(SpriteBend(s, 100, 200, 0, 50, 10, 90, 0, 0, a, 4), 0);
  ASSERT_EQ(SpriteBend(s, 100, 200, 4, 50, 10, 90, 0, 0, a, 4), 4);
  ASSERT_EQ(SpriteBend(s, 100, 200, 4, 50, 10, -90, 0, 0, b, 4), 4);
  // Angle 0 at radius R is (x, y): the first segment's bottom edge centre.
  EXPECT_NEAR((a[0].x[2] + a[0].x[3]) / 2, 100.0f, 1e-3f);
  EXPECT_NEAR((a[0].y[2] + a[0].y[3]) / 2, 200.0f, 1e-3f);
  // The arc rises (smaller y) and -90 is its mirror about x = 100, the
  // corners taken so the image is not mirrored.
  EXPECT_LT(a[3].y[0], 200.0f);
  for (int q = 0; q < 4; q++) {
    EXPECT_NEAR(b[q].x[0] - 100.0f, -(a[q].x[1] - 100.0f), 1e-3f) << q;
    EXPECT_NEAR(b[q].y[0], a[q].y[1], 1e-3f) << q;
    EXPECT_FLOAT_EQ(a[q].v1, 1.0f - float(q + 1) / 4.0f);
  }
  // Rotating by 90 turns (lx, ly) into (ly, -lx) about (x, y).
  SpriteQuad r[4];
  SpriteBend(s, 100, 200, 4, 50, 10, 90, 90, 0, r, 4);
  EXPECT_NEAR(r[2].x[1] - 100.0f, a[2].y[1] - 200.0f, 1e-3f);
  EXPECT_NEAR(r[2].y[1] - 200.0f, -(a[2].x[1] - 100.0f), 1e-3f);
  // Quads are handed out from `first`.
  SpriteQuad tail[4];
  ASSERT_EQ(SpriteBend(s, 100, 200, 4, 50, 10, 90, 0, 3, tail, 4), 1);
  EXPECT_FLOAT_EQ(tail[0].x[0], a[3].x[0]);
}

// ---- fire ----

TEST(Fire, FastSineAndSteps) {
  const struct {
    float x, y;
  } cases[] = {{0.5f, 1.0f}, {1.5f, -1.0f}, {1.0f, 0.0f}, {-0.5f, -1.0f}, {0.0f, 0.0f}, {2.0f, 0.0f}};
  for (auto c : cases) EXPECT_NEAR(fs(c.x), c.y, 1e-6f) << c.x;
  EXPECT_NEAR(fs(0.25f), std::sin(3.14159265f * 0.25f), 0.06f);

  // R = 0: p moves by v DT and the rise term; the size turns negative.
  CVector p{1, 0.25f, 2}, v{0.5f, 1.0f, -1.0f};
  const float R = FireCalculate(p, v, 0.0f, 0.5f, 2.0f);
  EXPECT_FLOAT_EQ(p.x, 2.0f);
  EXPECT_NEAR(p.y, 0.25f + (1.0f + 0.01f * std::fabs(fs(0.25f))) * 2.0f, 1e-6f);
  EXPECT_FLOAT_EQ(p.z, 0.0f);
  EXPECT_FLOAT_EQ(R, -0.0025f * 2.0f * 1.0f);
  // The basic step lowers v.y by 0.005 DT each time.
  CVector q{0, 0, 0}, w{0, 1, 0};
  FireCalculateBasic(q, w, 1.0f, 0.5f, 2.0f);
  FireCalculateBasic(q, w, 1.0f, 0.5f, 2.0f);
  EXPECT_NEAR(w.y, 1.0f - 2 * 0.01f, 1e-6f);
}

// ---- ribbons ----

TEST(Ribbons, CountsAreBoundedAndVerticesMatchNumpyFrames) {
  CVector P[RIBBON_POINTS + 1], N[RIBBON_POINTS + 1];
  float h[RIBBON_POINTS + 1];
  RibbonVertex out[2 * RIBBON_POINTS + 2];
  for (int i = 0; i <= RIBBON_POINTS; i++) {
    P[i] = {std::cos(0.3f * i) * 5, 0.4f * i, std::sin(0.3f * i) * 5};
    N[i] = {0, 1, 0.1f * i};
    h[i] = 0.5f + 0.01f * i;
  }
  EXPECT_FALSE(RibbonVertices(P, N, h, 0, out));
  EXPECT_FALSE(RibbonVertices(P, N, h, RIBBON_POINTS + 1, out));
  ASSERT_TRUE(RibbonVertices(P, N, h, 1, out));
  EXPECT_FLOAT_EQ(out[1].v, 0.0f);
  // A point that is not finite leaves its pair on the one before.
  CVector bad[3] = {{0, 0, 0}, {NAN, 0, 0}, {2, 0, 0}};
  ASSERT_TRUE(RibbonVertices(bad, N, h, 3, out));
  EXPECT_FLOAT_EQ(out[2].p.x, out[0].p.x);

  if (!have_numpy()) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const int nb = 40;
  ASSERT_TRUE(RibbonVertices(P, N, h, nb, out));
  std::ostringstream in;
  in.precision(9);
  in << nb << "\n";
  for (int i = 0; i < nb; i++)
    in << P[i].x << " " << P[i].y << " " << P[i].z << " " << N[i].x << " " << N[i].y << " " << N[i].z << " " << h[i]
       << "\n";
  std::istringstream ref(reference("ribbon", in.str()));
  for (int i = 0; i < 2 * nb; i++) {
    double x, y, z;
    ASSERT_TRUE(ref >> x >> y >> z) << i;
    EXPECT_NEAR(out[i].p.x, x, 1e-4) << i;
    EXPECT_NEAR(out[i].p.y, y, 1e-4) << i;
    EXPECT_NEAR(out[i].p.z, z, 1e-4) << i;
    EXPECT_FLOAT_EQ(out[i].u, float(i & 1));
    EXPECT_FLOAT_EQ(out[i].v, float(i / 2) / float(nb));
  }
}

// ---- quickballs ----

TEST(Quickballs, TheListHoldsItsLimitAndItsBox) {
  QuickBallReset(0.0f, true);
  for (int i = 0; i < QUICKBALLS_MAX; i++) ASSERT_EQ(QuickBallAdd(float(i % 7), 1, 2, 1), 0);
  EXPECT_EQ(QuickBallAdd(0, 0, 0, 1), -1);  // the 65,537th
  EXPECT_EQ(nQuickBalls, QUICKBALLS_MAX);
  QuickBallReset(3.0f, false);
  EXPECT_EQ(nQuickBalls, 0);
  EXPECT_FLOAT_EQ(QB_VolumMax.x, 6.0f);  // the box still covers the earlier spheres
  EXPECT_FLOAT_EQ(CST_QUICKBALLS.z, 3.0f);
  QuickBallReset(0.0f, true);
  EXPECT_GT(QB_VolumMin.x, QB_VolumMax.x);
}

TEST(Quickballs, KeptSpheresAndTheirOrderMatchNumpy) {
  QuickBallReset(0.0f, true);
  CMatrix V;
  V.Id();
  QuickBallAdd(0, 0, 0.1f, 1);   // on the near plane: not kept
  QuickBallAdd(0, 0, NAN, 1);    // not finite: not kept
  QuickBallAdd(0, 0, 5, 0);      // radius 0: not kept
  QuickBallAdd(0, 0, 5, 1);
  EXPECT_EQ(QuickBallsKeep(V, 0.1f), 1);
  EXPECT_EQ(qbtab[0], 3);

  if (!have_numpy()) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  QuickBallReset(0.0f, true);
  pos_RAND = 7;
  for (int i = 0; i < QUICKBALLS_MAX; i++)
    QuickBallAdd(float(DudedIzov::alea() % 100), 0, float(DudedIzov::alea() % 2000) * 0.25f - 100.0f, 1);
  const int n = QuickBallsKeep(V, 0.1f);
  std::ostringstream in;
  in.precision(9);
  for (int i = 0; i < n; i++) in << qbtabz[i] << "\n";
  std::vector<int> kept(qbtab, qbtab + n);
  QZ_Sort(n);
  std::istringstream ref(reference("order", in.str()));
  for (int i = 0; i < n; i++) {
    int k;
    ASSERT_TRUE(ref >> k) << i;
    ASSERT_EQ(qbtab[i], kept[size_t(k)]) << i;
  }
  for (int i = 1; i < n; i++) ASSERT_LE(qbtabz[i - 1], qbtabz[i]);
  QuickBallReset(0.0f, true);
}

TEST(Quickballs, FalloffSprite) {
  std::vector<uint8_t> px(size_t(QUICKBALL_SPRITE_SIZE) * QUICKBALL_SPRITE_SIZE * 4);
  QuickBallFalloff(px.data());
  auto at = [&](int i, int j) { return px[(size_t(j) * QUICKBALL_SPRITE_SIZE + size_t(i)) * 4]; };
  EXPECT_EQ(at(255, 255), 255);  // the centre
  EXPECT_EQ(at(0, 0), 0);        // past distance 1
  EXPECT_EQ(px[3], 255);
  EXPECT_GT(at(255, 200), at(255, 150));
}

// ---- generators ----

struct Slot {
  std::unique_ptr<particules> s;
  explicit Slot(int n) : s(new particules(n, 1)) {}
};

TEST(Generators, CloudsKeepBrightBytesAndAlwaysEnd) {
  std::vector<uint8_t> map(CLOUD_MAP_BYTES, 231);
  Slot a(CLOUD_COUNT);
  pos_RAND = 0;
  EXPECT_EQ(CloudsGenerate(*a.s, map.data(), 10.0f, -50.0f, 3), CLOUD_COUNT);
  EXPECT_EQ(pos_RAND, 2 * CLOUD_COUNT);  // the first 4,096 draws, in order
  EXPECT_EQ(a.s->nbparts, CLOUD_COUNT);
  const int e = FILE_RAND[0] % 10000;
  EXPECT_FLOAT_EQ(a.s->parts[0].pos.x, 80.0f - float(e) * 0.0016f * 10.0f);
  EXPECT_FLOAT_EQ(a.s->parts[0].color.x, 231.0f / 256.0f);
  EXPECT_FLOAT_EQ(a.s->parts[0].pos.y, -50.0f);

  std::vector<uint8_t> dark(CLOUD_MAP_BYTES, 230);
  Slot b(CLOUD_COUNT);
  EXPECT_EQ(CloudsGenerate(*b.s, dark.data(), 10.0f, 0.0f, 3), 0);
  EXPECT_EQ(b.s->nbparts, 0);
}

// Two triangles of a 20.48 x 20.48 floor, texture 5; a third face of
// another texture.
CObject3D* floor_mesh() {
  auto* o = new CObject3D;
  o->Init(4, 3);
  const CVector c[4] = {{0, 0, 0}, {20.48f, 0, 0}, {20.48f, 0, 20.48f}, {0, 0, 20.48f}};
  for (int i = 0; i < 4; i++) o->Vertices[i].Calc = o->Vertices[i].Stok = c[i];
  const int f[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}};
  for (int i = 0; i < 3; i++) {
    o->Faces[i].Init(f[i][0], f[i][1], f[i][2]);
    o->Faces[i].nT = i < 2 ? 5 : 6;
  }
  o->XMin = o->ZMin = 0;
  o->XMax = o->ZMax = 20.48f;
  return o;
}

TEST(Generators, GrassCountsRepicksAndShade) {
  std::unique_ptr<CObject3D, void (*)(CObject3D*)> o(floor_mesh(), [](CObject3D* m) {
    m->Free();
    delete m;
  });
  EXPECT_EQ(GrassSamplesPerFace(*o), 20);
  EXPECT_EQ(GrassFaces(*o, 5), 2);
  Slot s(40);
  const CVector day{1, 0.5f, 0.25f};
  int calls = 0;
  // Every first pick is occupied, the repick is free; every point in shade.
  const int placed = GrassGenerate(
      *s.s, *o, 5, 9, 20, day, [&](const CVector&) { return (calls++ % 2) == 0; },
      [](const CVector&) { return false; });
  EXPECT_EQ(placed, 40);
  EXPECT_FLOAT_EQ(s.s->parts[0].color.x, 0.15f);
  EXPECT_FLOAT_EQ(s.s->parts[0].color.y, 0.075f);
  EXPECT_EQ(s.s->parts[0].nt, 9);
  // Always occupied: the fifth draw ends each face, nothing is emitted.
  Slot t(40);
  pos_RAND = 0;
  EXPECT_EQ(GrassGenerate(*t.s, *o, 5, 9, 20, day, [](const CVector&) { return true; },
                          [](const CVector&) { return true; }),
            0);
  EXPECT_EQ(pos_RAND, 2 * 3 * 6);  // two faces, six points of three draws
}

TEST(Generators, LatticeOfASquareFace) {
  auto* o = new CObject3D;
  o->Init(3, 1);
  o->Vertices[0].Calc2 = {0, 0, 0};
  o->Vertices[1].Calc2 = {2, 0, 0};
  o->Vertices[2].Calc2 = {0, 2, 0};
  o->Faces[0].Init(0, 1, 2);
  o->Faces[0].tag = 1;
  LatticeSettings k;
  Slot s(100);
  EXPECT_EQ(AddParticles(*s.s, *o, 2.0f, k), 16);  // n = 4: 4 x 4 points
  EXPECT_EQ(s.s->nbparts, 16);
  k.option = 4;  // no emitter
  EXPECT_EQ(AddParticles(*s.s, *o, 2.0f, k), 0);
  // A second edge shorter than one step (h = 1/0) skips the face.
  o->Vertices[2].Calc2 = {0, 0.2f, 0};
  k.option = 0;
  EXPECT_EQ(AddParticles(*s.s, *o, 2.0f, k), 0);
  // A texture without pixels gives white: colour = COLOR_PARTICLES.
  o->Vertices[2].Calc2 = {0, 2, 0};
  k.option = 1;
  k.colour = {0.5f, 0.5f, 0.5f};
  Slot t(100);
  EXPECT_EQ(AddParticles(*t.s, *o, 2.0f, k), 16);
  EXPECT_FLOAT_EQ(t.s->parts[0].color.x, 0.5f);
  o->Free();
  delete o;
}

}  // namespace
