// Texture tools on the primary scene: alpha tests and cutting, the slot
// clipboard and seam blend, shape-group mappings, world mapping, atlas
// pasting, relief and bump maps. Runs on the bare scene, no GL context,
// but for the one bump upload at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/box_overlay.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/normalmaps.h"
#include "scene/preview_buffers.h"
#include "scene/texture_tools.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/gl_scene.h"
#include "tests/scene/scene_peer.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

using fx::V;

namespace {

using Texel = std::function<void(int x, int y, uint8_t* rgba)>;

// The primary scene's slots and tables as the tools find them; everything
// a test puts there is released at its end.
class PrimaryScene : public testing::Test {
 protected:
  void TearDown() override {
    for (int i = 0; i < QOR_TEXTURE_SLOTS; i++)
      if (Scene.Textures[i].used || Scene.BumpTextures[i].used || Scene.Textures[i].pixels) Free(i);
    for (int i = 0; i < Scene.nbWorldObjects; i++) fx::Release(Scene.WorldObjects[i]), Scene.WorldObjects[i] = nullptr;
    for (int i = 0; i < Scene.nbAddedObjects; i++) fx::Release(Scene.AddedObjects[i]), Scene.AddedObjects[i] = nullptr;
    Scene.nbWorldObjects = Scene.nbAddedObjects = 0;
    ClearTextureClipboard();
    ClearCurrentObject();
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  }
  static void Free(int n) {
    Scene.Textures[n].used = 1;
    Scene.FreeTexture(n);
    free(Scene.Textures[n].pixels);
    Scene.Textures[n] = InfoTexture{};
    free(Scene.BumpTextures[n].pixels);
    Scene.BumpTextures[n] = InfoTexture{};
  }
  static void SetSlot(int n, int w, int h, const Texel& fn) {
    InfoTexture& t = Scene.Textures[n];
    free(t.pixels);
    t = InfoTexture{};
    t.used = 1;
    t.width = w;
    t.height = h;
    t.pixels = (uint8_t*)malloc((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) fn(x, y, t.pixels + ((size_t)y * w + x) * 4);
  }
  static void SetBump(int n, int w, int h, const std::function<uint8_t(int, int)>& fn) {
    InfoTexture& b = Scene.BumpTextures[n];
    free(b.pixels);
    b = InfoTexture{};
    b.used = 1;
    b.width = w;
    b.height = h;
    b.pixels = (uint8_t*)malloc((size_t)w * h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) b.pixels[(size_t)y * w + x] = fn(x, y);
  }
  static Texel Alpha(uint8_t a) {
    return [a](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 200, p[3] = a; };
  }
  static std::vector<uint8_t> Pixels(int n, int channels = 4) {
    const InfoTexture& t = channels == 4 ? Scene.Textures[n] : Scene.BumpTextures[n];
    return std::vector<uint8_t>(t.pixels, t.pixels + (size_t)t.width * t.height * channels);
  }
  int AddWorld(CObject3D* o) {
    Scene.WorldObjects[Scene.nbWorldObjects] = o;
    return Scene.nbWorldObjects++;
  }
};

const char* Py() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 "; }
std::string Ref(const std::string& script) { return std::string(Py()) + QOR_SOURCE_DIR "/tests/scene/" + script + " "; }
// slot_tools_reference.py's answer, through the process's one session of it:
// the slot suites ask it fifteen times, numpy imported once.
qor_peer::Result SlotRef(const std::string& args) {
  return qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/slot_tools_reference.py", args);
}

CVector2 M(float u, float v) { return {u, v}; }

// A flat quad (two faces) of the given texture coordinates at its four
// corners, in the plane y = 0 with upward normals.
CObject3D* Quad(float size, CVector2 m00, CVector2 m10, CVector2 m11, CVector2 m01, short slot) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(size, 0, 0), V(size, 0, size), V(0, 0, size)}, {0, 1, 2, 0, 2, 3});
  o->Vertices[0].Map = m00, o->Vertices[1].Map = m10, o->Vertices[2].Map = m11, o->Vertices[3].Map = m01;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = slot;
  o->CalculateNormals(-1);
  return o;
}

// ---- small functions ----

TEST(TextureToolFunctions, WrapsAndPicks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float unmod[][2] = {{0, 1}, {1, 0}, {2.5f, 0.5f}, {-0.25f, 0.75f}, {-1, 1}, {nan, 0}};
  for (const auto& c : unmod) EXPECT_FLOAT_EQ(UNMOD(c[0]), c[1]) << c[0];
  const float one[][2] = {{1, 1}, {0, 0}, {1.5f, 0.5f}, {-0.25f, 0.75f}, {-1, 1}, {nan, 0}};
  for (const auto& c : one) EXPECT_FLOAT_EQ(modulone(c[0]), c[1]) << c[0];
  const CVector2 w = modUN({-0.25f, 2.5f});
  EXPECT_FLOAT_EQ(w.x, 0.75f);
  EXPECT_FLOAT_EQ(w.y, 0.5f);
  EXPECT_EQ(compose(-5, -2, -9, -1), 0);
  EXPECT_EQ(compose(1, 7, 3, 2), 7);
  const int pairs[] = {3, 0, 7, 1, 7, 2};
  EXPECT_EQ(getnRT(7, pairs, 3), 1);
  EXPECT_EQ(getnRT(4, pairs, 3), -1);
  EXPECT_EQ(getnRT(3, pairs, 0), -1);
}

// ---- alpha tests ----

class AlphaTests : public PrimaryScene {};

TEST_F(AlphaTests, EdgeCases) {
  SetSlot(0, 10, 10, Alpha(0));
  // One texture row: nothing covered, each test's empty answer.
  EXPECT_FALSE(AlphaTest(0, M(0.1f, 0.35f), M(0.6f, 0.35f), M(0.9f, 0.35f)));
  EXPECT_FALSE(AlphaTest(0, M(0.1f, 0.35f), M(0.6f, 0.35f), M(0.9f, 0.35f), 0.0f));
  EXPECT_TRUE(AlphaFullTest(0, M(0.1f, 0.35f), M(0.6f, 0.35f), M(0.9f, 0.35f)));
  // Rows 1..5 of the (1,1) (6,1) (1,6) triangle: only texel (1, 5) transparent
  // on row 5 decides; the other orders scan the same texels.
  SetSlot(1, 10, 10, [](int x, int y, uint8_t* p) { p[3] = (x == 1 && y == 5) ? 0 : 255; });
  const CVector2 a = M(0.1f, 0.1f), b = M(0.6f, 0.1f), c = M(0.1f, 0.6f);
  for (auto t : {std::array<CVector2, 3>{a, b, c}, {c, b, a}, {b, c, a}, {c, a, b}})
    EXPECT_TRUE(AlphaTest(1, t[0], t[1], t[2]));
  SetSlot(1, 10, 10, [](int x, int y, uint8_t* p) { p[3] = (x == 2 && y == 5) || y == 6 ? 0 : 255; });
  EXPECT_FALSE(AlphaTest(1, a, b, c));  // (2, 5) is past the row's span, row 6 not visited
  // Alpha exactly 16: opaque for AlphaTest, transparent for AlphaFullTest.
  SetSlot(2, 10, 10, Alpha(16));
  EXPECT_FALSE(AlphaTest(2, a, b, c));
  EXPECT_TRUE(AlphaFullTest(2, a, b, c));
  // Ratio 0.5 over the 10 texels of a 1-row, 10-texel span: 5 clear is not
  // above half, 6 is.
  const CVector2 r0 = M(0.05f, 0.15f), r1 = M(0.55f, 0.15f), r2 = M(0.05f, 0.2f);
  for (int clear : {5, 6}) {
    SetSlot(3, 20, 20, [clear](int x, int, uint8_t* p) { p[3] = x >= 1 && x <= clear ? 0 : 255; });
    EXPECT_EQ(AlphaTest(3, r0, r1, r2, 0.5f), clear == 6);
  }
  // Empty, out-of-range and NaN cases answer, never read out of bounds.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int slot : {-1, 5, 448, 70000}) {
    EXPECT_FALSE(AlphaTest(slot, a, b, c)) << slot;
    EXPECT_TRUE(AlphaFullTest(slot, a, b, c)) << slot;
  }
  EXPECT_FALSE(AlphaTest(0, M(nan, nan), M(nan, 0.5f), M(1e30f, -1e30f)));
  EXPECT_TRUE(AlphaTest(0, M(std::numeric_limits<float>::infinity(), 0.2f), M(0.5f, 0.9f), M(0.3f, 0.1f), 0.5f));
}

// 10,000 random triangles over a random alpha image against the numpy
// rasterisation of their covered texels.
TEST_F(AlphaTests, AnswersEqualNumpyRasterisation) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const int W = 37, H = 23;
  uint32_t s = 11;
  auto rnd = [&s] { return s = s * 1664525u + 1013904223u; };
  std::vector<uint8_t> alpha((size_t)W * H);
  for (auto& a : alpha) a = (rnd() >> 24) < 20 ? 16 : (uint8_t)(rnd() >> 24);
  SetSlot(7, W, H, [&alpha](int x, int y, uint8_t* p) { p[0] = 9, p[3] = alpha[(size_t)y * W + x]; });
  const std::string dir = speer::scratch("alpha_scan");
  speer::save(dir + "/alpha.raw", alpha);
  FILE* f = fopen((dir + "/cases.txt").c_str(), "w");
  ASSERT_TRUE(f);
  for (int i = 0; i < 10000; i++) {
    float c[6];
    for (float& v : c) v = (float)(rnd() >> 8) / (float)(1 << 24) * 4.0f - 1.5f;
    if (i % 97 == 0) c[i % 6] = std::numeric_limits<float>::quiet_NaN();
    const float ratio = (float)(rnd() >> 24) / 255.0f;
    const CVector2 a = M(c[0], c[1]), b = M(c[2], c[3]), d = M(c[4], c[5]);
    fprintf(f, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %d %d %d\n", c[0], c[1], c[2], c[3], c[4], c[5], ratio,
            (int)AlphaTest(7, a, b, d), (int)AlphaTest(7, a, b, d, ratio), (int)AlphaFullTest(7, a, b, d));
  }
  fclose(f);
  const std::string out = qor_test::run_output(Ref("alpha_scan_reference.py") + dir + "/alpha.raw 37 23 " + dir + "/cases.txt");
  EXPECT_EQ(out.substr(0, out.find('\n')), "0") << out;
}

// ---- alpha cutting ----

TEST_F(AlphaTests, CuttingKeepsOrDropsSelectedFaces) {
  SetSlot(0, 8, 8, Alpha(0));
  // Nothing selected: null.
  CObject3D* q = Quad(10, M(0, 0), M(1, 0), M(1, 1), M(0, 1), 0);
  EXPECT_EQ(AlphaTess(q), nullptr);
  // One selected face, no unselected one: subdivided, not cut.
  CObject3D* one = fx::Make({V(0, 0, 0), V(10, 0, 0), V(0, 0, 10)}, {0, 2, 1});
  one->Faces[0].tag2 = 1;
  one->Vertices[1].Map = M(1, 0), one->Vertices[2].Map = M(0, 1);
  one->CalculateNormals(-1);
  for (auto [cut, faces] : {std::pair{&AlphaTess, 64}, {&AlphaTess2, 256}}) {
    CObject3D* r = cut(one);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nFaces, faces);
    fx::Release(r);
  }
  fx::Release(one);
  // A selected face on a slot without an image counts as opaque: the quad
  // keeps its whole area; the transparent slot's selected face goes.
  q->Faces[0].tag2 = 1;
  q->Faces[0].nT = 40;
  q->Faces[1].tag2 = 0;
  CObject3D* kept = AlphaTess(q);
  ASSERT_TRUE(kept);
  double area = 0;
  for (int i = 0; i < kept->nFaces; i++) {
    const CFace& F = kept->Faces[i];
    area += 0.5 * cross(kept->Vertices[F.n1].Stok - kept->Vertices[F.n0].Stok, kept->Vertices[F.n2].Stok - kept->Vertices[F.n0].Stok).Norme();
    EXPECT_EQ(F.tag, 0);
    EXPECT_EQ(F.tag2, 0);
  }
  EXPECT_NEAR(area, 100.0, 1e-3);
  fx::Release(kept);
  // The left half of the texture opaque: of the selected face's 64 pieces
  // the 16 over it stay, and the 15 that touch u = 1, whose corner sample
  // wraps to texel column 0; the unselected face stays whole.
  SetSlot(0, 8, 8, [](int x, int, uint8_t* p) { p[3] = x < 4 ? 255 : 0; });
  q->Faces[0].nT = 0;
  q->Faces[0].tag2 = 1;
  CObject3D* cut = AlphaTess(q);
  ASSERT_TRUE(cut);
  area = 0;
  for (int i = 0; i < cut->nFaces; i++) {
    const CFace& F = cut->Faces[i];
    area += 0.5 * cross(cut->Vertices[F.n1].Stok - cut->Vertices[F.n0].Stok, cut->Vertices[F.n2].Stok - cut->Vertices[F.n0].Stok).Norme();
  }
  EXPECT_NEAR(area, 50.0 + 50.0 * 31 / 64, 1e-3);
  fx::Release(cut);
  // Coordinates below -100 and NaN are wrapped, not read off the image.
  q->Vertices[0].Map = M(-1e9f, std::numeric_limits<float>::quiet_NaN());
  q->Vertices[2].Map = M(1e9f, -250.5f);
  CObject3D* wild = AlphaTess2(q);
  ASSERT_TRUE(wild);
  fx::Release(wild);
  fx::Release(q);
}

// The kept selected faces' texture-space area against shapely's area of
// the opaque texels: a disc on a 16 x 16 texture cut at sixteenths.
TEST_F(AlphaTests, CutAreaMatchesTheOpaquePolygons) {
  if (!qor_test::have_python_modules("shapely numpy")) QOR_SKIP_OR_FAIL("python3-shapely is not installed");
  const int S = 16;
  std::vector<uint8_t> alpha((size_t)S * S);
  for (int y = 0; y < S; y++)
    for (int x = 0; x < S; x++) {
      const float dx = (x + 0.5f) / S - 0.5f, dy = (y + 0.5f) / S - 0.45f;
      alpha[(size_t)y * S + x] = dx * dx + dy * dy < 0.09f ? 255 : 0;
    }
  SetSlot(2, S, S, [&alpha](int x, int y, uint8_t* p) { p[3] = alpha[(size_t)y * S + x]; });
  // The selected quad spans the texture once; a far unselected face keeps
  // the cut from returning the subdivided mesh whole.
  CObject3D* o = fx::Make({V(0, 0, 0), V(16, 0, 0), V(16, 0, 16), V(0, 0, 16), V(100, 0, 0), V(101, 0, 0), V(100, 0, 1)},
                          {0, 2, 1, 0, 3, 2, 4, 6, 5});
  const CVector2 maps[] = {M(0, 0), M(1, 0), M(1, 1), M(0, 1), M(0, 0), M(0, 0), M(0, 0)};
  for (int v = 0; v < 7; v++) o->Vertices[v].Map = maps[v];
  for (int f = 0; f < 3; f++) o->Faces[f].nT = 2, o->Faces[f].tag2 = f < 2;
  o->CalculateNormals(-1);
  CObject3D* r = AlphaTess2(o);
  ASSERT_TRUE(r);
  const std::string dir = speer::scratch("alpha_cut");
  speer::save(dir + "/alpha.raw", alpha);
  FILE* f = fopen((dir + "/kept.txt").c_str(), "w");
  ASSERT_TRUE(f);
  for (int i = 0; i < r->nFaces; i++) {
    const CFace& F = r->Faces[i];
    if (r->Vertices[F.n0].Stok.x >= 99) continue;  // the unselected face
    for (int c : {F.n0, F.n1, F.n2}) fprintf(f, "%.9g %.9g ", r->Vertices[c].Stok.x / 16, r->Vertices[c].Stok.z / 16);
    fprintf(f, "\n");
  }
  fclose(f);
  double kept = 0, opaque = 0, tolerance = 0;
  const std::string out = qor_test::run_output(Ref("alpha_cut_reference.py") + dir + "/alpha.raw 16 16 " + dir + "/kept.txt");
  ASSERT_EQ(sscanf(out.c_str(), "%lf %lf %lf", &kept, &opaque, &tolerance), 3) << out;
  EXPECT_GT(opaque, 0.2);
  EXPECT_NEAR(kept, opaque, tolerance);
  fx::Release(r);
  fx::Release(o);
}

TEST(MappingcooTesselate, EveryFaceStandsAlonePastTheDefaultPools) {
  // 800 faces with edges of 16: three length-2 passes give 51,200 faces,
  // past the 50,000 of a default accumulator.
  std::vector<CVector> p;
  std::vector<int> idx;
  const int n = 20;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) p.push_back(V(16.0f * i, 0, 16.0f * j));
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      for (int k : {a, c, d, a, d, b}) idx.push_back(k);
    }
  CObject3D* o = fx::Make(p, idx);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Map = {o->Vertices[v].Stok.x / 32.0f, o->Vertices[v].Stok.z / 32.0f};
  o->CalculateNormals(-1);
  o->Coo = V(1, 2, 3);
  CObject3D* r = mappingcoo_tesselate(o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nFaces, 800 * 64);
  EXPECT_EQ(r->nVertices, 3 * r->nFaces);
  EXPECT_FLOAT_EQ(r->Coo.z, 3);
  std::vector<int> uses((size_t)r->nVertices, 0);
  for (int i = 0; i < r->nFaces; i++) {
    const CFace& F = r->Faces[i];
    for (int c : {F.n0, F.n1, F.n2}) ASSERT_EQ(++uses[(size_t)c], 1) << "vertex " << c << " shared";
    const float umin = std::fmin(r->Vertices[F.n0].Map.x, std::fmin(r->Vertices[F.n1].Map.x, r->Vertices[F.n2].Map.x));
    ASSERT_GE(umin, -1.0f);
    ASSERT_LT(umin, 0.0f);
  }
  fx::Release(r);
  fx::Release(o);
}

// ---- slot tools ----

class SlotTools : public PrimaryScene {};

TEST_F(SlotTools, ClipboardCopiesAndPastes) {
  EXPECT_EQ(PasteTexture(3), -1);  // empty clipboard
  SetSlot(0, 4, 3, [](int x, int y, uint8_t* p) { p[0] = (uint8_t)x, p[1] = (uint8_t)y, p[2] = 7, p[3] = 255; });
  CopyTexture(0);
  const int n = PasteTexture(-1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(Pixels(1), Pixels(0));
  EXPECT_EQ(Scene.Textures[1].opacity, 100);
  EXPECT_EQ(Scene.BumpTextures[1].used, 0);
  EXPECT_EQ(Scene.BumpTextures[1].pixels, nullptr);
  EXPECT_TRUE(CmpTex(0, 1));
  // Onto a slot holding another image and bump map: both replaced.
  SetSlot(5, 2, 2, Alpha(3));
  SetBump(5, 2, 2, [](int, int) { return (uint8_t)9; });
  Scene.Textures[5].png = (uint8_t*)malloc(10);
  EXPECT_EQ(PasteTexture(5), 5);
  EXPECT_EQ(Scene.Textures[5].width, 4);
  EXPECT_EQ(Scene.Textures[5].png, nullptr);
  EXPECT_EQ(Scene.BumpTextures[5].used, 0);
  EXPECT_EQ(PasteTexture(448), -1);
  CopyTexture(-3);  // no slot: the clipboard empties
  EXPECT_EQ(PasteTexture(-1), -1);
}

TEST_F(SlotTools, AlphaFromBrightness) {
  SetSlot(0, 2, 2, [](int x, int, uint8_t* p) { p[0] = 255, p[1] = p[2] = x ? 0 : 255, p[3] = 255; });
  CopyTexture(0);
  SetSlot(4, 4, 4, Alpha(1));
  EXPECT_EQ(PasteTextureAlpha(4), 4);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(Scene.Textures[4].pixels[i * 4 + 3], 255);  // every texel reads clipboard (0, 0), white
    EXPECT_EQ(Scene.Textures[4].pixels[i * 4], 200);
  }
  SetSlot(0, 2, 2, [](int, int, uint8_t* p) { p[0] = 255, p[1] = p[2] = 0, p[3] = 255; });
  CopyTexture(0);
  EXPECT_EQ(PasteTextureAlpha(4), 4);
  EXPECT_EQ(Scene.Textures[4].pixels[3], 76);
  // Into a slot without an image: an image of the clipboard's size.
  const int free_slot = PasteTextureAlpha(-1);
  EXPECT_EQ(free_slot, 1);
  ASSERT_TRUE(Scene.Textures[1].pixels);
  EXPECT_EQ(Scene.Textures[1].width, 2);
  EXPECT_EQ(Scene.Textures[1].pixels[3], 76);
  // Every slot used: no slot for a negative number.
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++)
    if (!Scene.Textures[i].used) SetSlot(i, 1, 1, Alpha(0));
  EXPECT_EQ(PasteTextureAlpha(-1), -1);
  EXPECT_EQ(PasteTexture(-1), -1);
}

void Save(const std::string& path, const InfoTexture& t, int channels) {
  speer::save(path, std::vector<uint8_t>(t.pixels, t.pixels + (size_t)t.width * t.height * channels));
}

TEST_F(SlotTools, SeamBlendEqualsNumpyWeights) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const std::string dir = speer::scratch("raccord");
  // 256: bands of 44; 8 and 11: bands of one texel (weight one half); 5: none.
  for (int side : {256, 8, 11, 5}) {
    const std::vector<uint8_t> pat = speer::pattern(side, side - 1, 4);
    SetSlot(0, side, side - 1, [&pat, side](int x, int y, uint8_t* p) { memcpy(p, &pat[((size_t)y * side + x) * 4], 4); });
    SetBump(0, side, side - 1, [&pat, side](int x, int y) { return pat[((size_t)y * side + x) * 4 + 1]; });
    Save(dir + "/t.raw", Scene.Textures[0], 4);
    Save(dir + "/b.raw", Scene.BumpTextures[0], 1);
    const uint8_t* before = Scene.Textures[0].pixels;
    RaccordTexture(0);
    EXPECT_NE(Scene.Textures[0].pixels, before);
    const std::string dims = " " + std::to_string(side) + " " + std::to_string(side - 1) + " ";
    // The texture and the bump map blended by one peer run.
    ASSERT_EQ(SlotRef("raccord " + dir + "/t.raw" + dims + "4 " + dir + "/t2.raw " + dir + "/b.raw" + dims + "1 " + dir +
                      "/b2.raw")
                  .status,
              0);
    EXPECT_EQ(Pixels(0), speer::load(dir + "/t2.raw")) << side;
    EXPECT_EQ(Pixels(0, 1), speer::load(dir + "/b2.raw")) << side;
    if (side == 5) {
      EXPECT_EQ(Pixels(0), speer::load(dir + "/t.raw"));
    }
  }
  // 256: texel (0, 0) takes what (255, 254) held; (100, 100) is unchanged.
  const std::vector<uint8_t> pat = speer::pattern(256, 256, 4);
  SetSlot(1, 256, 256, [&pat](int x, int y, uint8_t* p) { memcpy(p, &pat[((size_t)y * 256 + x) * 4], 4); });
  RaccordTexture(1);
  EXPECT_EQ(0, memcmp(Scene.Textures[1].pixels, &pat[((size_t)255 * 256 + 255) * 4], 4));
  EXPECT_EQ(0, memcmp(Scene.Textures[1].pixels + (100 * 256 + 100) * 4, &pat[(100 * 256 + 100) * 4], 4));
  RaccordTexture(9);    // no image: nothing
  RaccordTexture(-4);   // no slot: nothing
}

TEST_F(SlotTools, CompareEqualsNumpyArrayEqual) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const std::string dir = speer::scratch("cmptex");
  SetSlot(0, 6, 5, [](int x, int y, uint8_t* p) { p[0] = (uint8_t)(x * y), p[1] = p[2] = p[3] = 1; });
  SetSlot(1, 6, 5, [](int x, int y, uint8_t* p) { p[0] = (uint8_t)(x * y), p[1] = p[2] = p[3] = 1; });
  SetSlot(2, 6, 5, [](int x, int y, uint8_t* p) { p[0] = (uint8_t)(x * y), p[1] = p[2] = 1, p[3] = x == 5 && y == 4; });
  // Every pair compared by one peer run, a line each.
  std::string cmd = "equal";
  for (int a = 0; a < 3; a++) Save(dir + "/" + std::to_string(a) + ".raw", Scene.Textures[a], 4);
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++) cmd += " " + dir + "/" + std::to_string(a) + ".raw " + dir + "/" + std::to_string(b) + ".raw";
  std::istringstream lines(SlotRef(cmd).out);
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++) {
      std::string same;
      ASSERT_TRUE(std::getline(lines, same)) << a << " " << b;
      EXPECT_EQ(CmpTex(a, b) ? "1" : "0", same) << a << " " << b;
    }
  EXPECT_FALSE(CmpTex(10, 11));
  EXPECT_FALSE(CmpTex(0, 500));
}

TEST_F(SlotTools, ReleaseByUse) {
  for (int s : {2, 3, 6}) SetSlot(s, 2, 2, Alpha(255));
  CObject3D* a = Quad(1, M(0, 0), M(1, 0), M(1, 1), M(0, 1), 3);
  CObject3D* b = Quad(1, M(0, 0), M(1, 0), M(1, 1), M(0, 1), 3);
  a->Faces[1].nT = 6;
  b->Faces[1].nT = -1;  // names no slot
  AddWorld(a);
  AddWorld(b);
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = 1;
  ClearTextureSelection();
  EXPECT_TRUE(Scene.Textures[3].used);  // shared with the unselected object
  EXPECT_FALSE(Scene.Textures[6].used);
  TOGGLE_SELECTION = 0;
  ClearTexturesObject(b);
  EXPECT_FALSE(Scene.Textures[3].used);
  EXPECT_TRUE(Scene.Textures[2].used);
  int flags[448] = {};
  NTSTexturesObject(a, flags);
  EXPECT_EQ(flags[3] + flags[6], 2);
  unNTSTexturesObject(b, flags);
  EXPECT_EQ(flags[3], 0);
}

TEST_F(SlotTools, RemodelizeGroupsFacesByTexture) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(1, 0, 1), V(0, 0, 1), V(2, 0, 0), V(2, 0, 1)},
                          {0, 2, 1, 0, 3, 2, 1, 2, 5, 1, 5, 4});
  const short tex[] = {5, 2, 5, 2};
  for (int f = 0; f < 4; f++) o->Faces[f].nT = tex[f], o->Faces[f].nL = f;
  const int n = AddWorld(o);
  RemodelizeTex(n, 0);
  ASSERT_EQ(o->nFaces, 4);
  const int order[] = {1, 3, 0, 2};
  for (int f = 0; f < 4; f++) {
    EXPECT_EQ(o->Faces[f].nL, order[f]);
    EXPECT_EQ(o->Faces[f].tag, 1);
    EXPECT_EQ(o->Faces[f].v0, &o->Vertices[o->Faces[f].n0]);
  }
  EXPECT_EQ(o->nVertices, 10);  // texture 2 uses six vertices, texture 5 four of them again
  RemodelizeTex(7, 0);
  RemodelizeTex(-1, 1);
}

TEST_F(SlotTools, CoplanarWalkStopsAtTaggedFaces) {
  // A strip of 6 faces, face 2 already tagged.
  std::vector<CVector> p;
  for (int i = 0; i <= 3; i++) p.push_back(V((float)i, 0, 0)), p.push_back(V((float)i, 0, 1));
  std::vector<int> idx;
  for (int i = 0; i < 3; i++) {
    const int a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
    for (int k : {a, b, d, a, d, c}) idx.push_back(k);
  }
  CObject3D* o = fx::Make(p, idx);
  o->CalculateNormals(-1);
  o->SetF012();
  for (int f = 0; f < 6; f++) o->Faces[f].tag = f == 2 ? 9 : 0;
  TagyCoplanarFaces(o, 0, 0, 4);
  int tagged = 0;
  for (int f = 0; f < 6; f++) tagged += o->Faces[f].tag == 4;
  EXPECT_EQ(tagged, 2);
  for (int f = 0; f < 6; f++) o->Faces[f].tag = 0;
  TagyCoplanarFaces(o, 0, 0, 4);
  for (int f = 0; f < 6; f++) EXPECT_EQ(o->Faces[f].tag, 4);
  TagyCoplanarFaces(o, 0, 0, 0);  // a zero value ends at once
  TagyCoplanarFaces(o, 0, 99, 1);
  fx::Release(o);
}

// ---- shape-group mapping and clamp ----

class ShapeMapping : public PrimaryScene {};

TEST_F(ShapeMapping, ClampToTheOpaqueColumns) {
  SetSlot(0, 64, 64, [](int x, int, uint8_t* p) { p[3] = x >= 16 && x <= 47 ? 255 : 0; });
  SetSlot(1, 8, 8, Alpha(0));
  CObject3D* o = Quad(1, M(0, 0), M(1, 0), M(1, 1), M(0, 1), 0);
  CObject3D* e = Quad(1, M(0, 0), M(1, 0), M(1, 1), M(0, 1), 1);
  AdaptToClamp(o);
  AdaptToClamp(e);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.x, 14.5f / 64);
  EXPECT_FLOAT_EQ(o->Vertices[1].Map.x, 48.5f / 64);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.y, 0);
  EXPECT_FLOAT_EQ(o->Vertices[2].Map.y, 1);
  EXPECT_FLOAT_EQ(e->Vertices[1].Map.x, 1);  // no content: left as it was
  fx::Release(o);
  fx::Release(e);
}

// An open cylinder along z of radius 1 and length 3, n sides.
CObject3D* Cylinder(int n, float length) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int i = 0; i < n; i++) {
    const float a = 6.2831853f * i / n;
    p.push_back(V(std::cos(a), std::sin(a), 0));
    p.push_back(V(std::cos(a), std::sin(a), length));
  }
  for (int i = 0; i < n; i++) {
    const int a = 2 * i, b = a + 1, c = 2 * ((i + 1) % n), d = c + 1;
    for (int k : {a, c, d, a, d, b}) idx.push_back(k);
  }
  CObject3D* o = fx::Make(p, idx);
  o->CalculateNormals(-1);
  return o;
}

TEST_F(ShapeMapping, CylinderWrapsOnceAroundItsAxis) {
  CObject3D* o = Cylinder(16, 5);
  OrientedCyl(o, false);
  float umin = 10, umax = -10, vmin = 10, vmax = -10;
  for (int v = 0; v < o->nVertices; v++) {
    const CVector2& m = o->Vertices[v].Map;
    umin = std::fmin(umin, m.x), umax = std::fmax(umax, m.x), vmin = std::fmin(vmin, m.y), vmax = std::fmax(vmax, m.y);
    // v follows z along the axis.
    EXPECT_NEAR(m.y, o->Vertices[v].Stok.z / 5, 1e-4) << v;
  }
  EXPECT_NEAR(umin, 0, 1e-5);
  EXPECT_NEAR(umax, 1, 1e-5);
  // No face spans more than one side's share of the turn after the seam fix.
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const float a = o->Vertices[F.n0].Map.x, b = o->Vertices[F.n1].Map.x, c = o->Vertices[F.n2].Map.x;
    EXPECT_LT(std::fmax(a, std::fmax(b, c)) - std::fmin(a, std::fmin(b, c)), 0.1f) << f;
  }
  EXPECT_GT(o->nVertices, 32);  // the seam's corners got vertices of their own
  fx::Release(o);
}

TEST_F(ShapeMapping, BoxAxisIsTheLongestExtent) {
  CObject3D* o = fx::SplitCube();
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Stok.x *= 4;
  o->CalculateNormals(-1);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = 1;
  OrientedBox(o);
  for (int v = 0; v < o->nVertices; v++) EXPECT_NEAR(o->Vertices[v].Map.y, o->Vertices[v].Stok.x / 4, 1e-5);
  // A flat selection: zero ranges map to 0, nothing divides by zero.
  CObject3D* flat = Quad(1, M(0, 0), M(1, 0), M(1, 1), M(0, 1), 0);
  for (int v = 0; v < flat->nVertices; v++) flat->Vertices[v].Stok = V(0, 0, 0);
  OrientedBox(flat);
  OrientedCyl(flat, true);
  for (int v = 0; v < flat->nVertices; v++) EXPECT_FALSE(std::isnan(flat->Vertices[v].Map.x) || std::isnan(flat->Vertices[v].Map.y));
  fx::Release(flat);
  fx::Release(o);
}

TEST_F(ShapeMapping, SameFormsMapsThePatchesOfTheSelectionsSize) {
  // Three disjoint cylinders of 32 faces and one of 48; the first selected.
  CObject3D* o = new CObject3D;
  for (int k = 0; k < 4; k++) {
    CObject3D* c = Cylinder(k == 3 ? 24 : 16, 2);
    for (int v = 0; v < c->nVertices; v++) c->Vertices[v].Stok.x += 5.0f * k;
    o->Add(c);
    fx::Release(c);
  }
  for (int f = 0; f < 32; f++) o->Faces[f].tag2 = 1;
  static int overlays = 0;
  OrientedBoxOverlayHook = [](int, CObject3D*, CPOB*) { overlays++; };
  EXPECT_EQ(MappingGroupSameForms(o, 1), o->nFaces);
  OrientedBoxOverlayHook = nullptr;
  EXPECT_EQ(overlays, 3);
  // The last mapped patch is selected; the big one kept its coordinates.
  for (int f = 0; f < o->nFaces; f++) {
    EXPECT_EQ(o->Faces[f].tag2, f >= 64 && f < 96 ? 1 : 0) << f;
    // Tags as they stood when the last patch was mapped: the big patch's 0.
    EXPECT_EQ(o->Faces[f].nL, f < 96 ? f / 32 + 1 : 0) << f;
  }
  // Fewer than 20 selected faces: no patch is mapped.
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = f < 10;
  overlays = 0;
  OrientedBoxOverlayHook = [](int, CObject3D*, CPOB*) { overlays++; };
  MappingGroupSameForms(o, 1);
  OrientedBoxOverlayHook = nullptr;
  EXPECT_EQ(overlays, 0);
  fx::Release(o);
}

// ---- world mapping ----

// The mapping as the direction loop states it: every direction in turn,
// every vertex and normal turned and viewed, every face compared.
void ReferenceMapping(CObject3D* o, float scale, int e0, int e1, int an, float h, bool twoSided) {
  CMatrix R;
  R.Id();
  R.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
  for (int e = e0; e <= e1; e++)
    for (int a = 0; a < an; a++) {
      const float ea = (float)(2 * e) * h, aa = (float)(2 * a) * h;
      const CVector d{std::sin(aa) * std::cos(ea), std::sin(ea), std::cos(aa) * std::cos(ea)};
      CMatrix Vw;
      Vw.View(d, CVector{-d.x, -d.y, -d.z}, 0.0f);
      CVector N{-d.x, -d.y, -d.z};
      N.Normalise();
      auto mul = [](const CVector& p, const CMatrix& m) {
        return CVector{p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8], p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9],
                       p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10]};
      };
      for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Calc = mul(mul(o->Vertices[v].Stok, R), Vw);
      for (int f = 0; f < o->nFaces; f++) {
        CFace& F = o->Faces[f];
        F.NormCalc = mul(F.Norm, R);
        const float q = dot(N, F.NormCalc);
        float k = -q;
        if (twoSided) {
          if (!(f_abs(k) > 0.7f && f_abs(k) > F.coef)) continue;
          k = f_abs(k);
        } else {
          if (F.tag != 0 || F.tag2 == 0 || !(q < -0.7f) || !(k > F.coef)) continue;
        }
        F.coef = k;
        for (int c : {F.n0, F.n1, F.n2}) o->Vertices[c].Map = {o->Vertices[c].Calc.x * scale, o->Vertices[c].Calc.y * scale};
      }
    }
}

CObject3D* Lumpy(int n, uint32_t seed) {
  std::vector<CVector> p;
  std::vector<int> idx;
  uint32_t s = seed;
  auto r = [&s] { return (float)((s = s * 1664525u + 1013904223u) >> 8) / (float)(1 << 24); };
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) p.push_back(V((float)i + r() * 0.5f, r() * 3.0f, (float)j + r() * 0.5f));
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      for (int k : {a, c, d, a, d, b}) idx.push_back(k);
    }
  CObject3D* o = fx::Make(p, idx);
  o->CalculateNormals(-1);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Map = {-7, -7};
  return o;
}

class WorldMapping : public PrimaryScene {};

TEST_F(WorldMapping, EqualsTheDirectionLoop) {
  CObject3D* a = Lumpy(9, 5);
  a->Rot = V(20, 35, -10);
  CObject3D* b = Lumpy(6, 9);
  AddWorld(a);
  AddWorld(b);
  std::vector<CObject3D*> refs = {a->Duplicate2(), b->Duplicate2()};
  WorldMapper(0.5f);
  for (size_t k = 0; k < refs.size(); k++) {
    CObject3D* r = refs[k];
    for (int f = 0; f < r->nFaces; f++) r->Faces[f].tag = 0, r->Faces[f].coef = 0;
    ReferenceMapping(r, 0.5f, -16, 15, 64, 0.049087387f, true);
    CObject3D* o = Scene.WorldObjects[k];
    for (int v = 0; v < r->nVertices; v++) {
      ASSERT_EQ(o->Vertices[v].Map.x, r->Vertices[v].Map.x) << k << " " << v;
      ASSERT_EQ(o->Vertices[v].Map.y, r->Vertices[v].Map.y) << k << " " << v;
    }
    for (int f = 0; f < r->nFaces; f++) ASSERT_EQ(o->Faces[f].coef, r->Faces[f].coef);
  }
  // One object with two selected faces (added table), and the coarse set.
  for (int f = 0; f < b->nFaces; f++) b->Faces[f].tag2 = f == 3 || f == 40;
  CObject3D* rb = b->Duplicate2();
  Scene.AddedObjects[0] = b;
  Scene.nbAddedObjects = 1;
  Scene.WorldObjects[1] = nullptr;
  WorldMapperSingleA(0, 2.0f);
  for (int f = 0; f < rb->nFaces; f++) rb->Faces[f].tag = 0, rb->Faces[f].coef = 0;
  ReferenceMapping(rb, 2.0f, -16, 15, 64, 0.049087387f, false);
  for (int v = 0; v < rb->nVertices; v++) ASSERT_EQ(b->Vertices[v].Map.x, rb->Vertices[v].Map.x) << v;
  EXPECT_EQ(b->Faces[3].tag2, 1);
  CObject3D* rc = a->Duplicate2();
  WorldMapperSingle(a, 1.0f);
  for (int f = 0; f < rc->nFaces; f++) rc->Faces[f].tag2 = 1, rc->Faces[f].tag = 0, rc->Faces[f].coef = 0;
  ReferenceMapping(rc, 1.0f, -2, 1, 8, 0.39269909f, false);
  for (int v = 0; v < rc->nVertices; v++) ASSERT_EQ(a->Vertices[v].Map.y, rc->Vertices[v].Map.y) << v;
  for (int f = 0; f < a->nFaces; f++) EXPECT_EQ(a->Faces[f].tag2, 0);
  for (CObject3D* r : {refs[0], refs[1], rb, rc}) fx::Release(r);
  EXPECT_FLOAT_EQ(up.y, -1);
  WorldMapperSingle(50, 1.0f);  // no such object: nothing
}

TEST_F(WorldMapping, HorizontalSquareTakesTheFirstDirection) {
  CObject3D* o = Quad(2, M(0, 0), M(0, 0), M(0, 0), M(0, 0), 0);
  AddWorld(o);
  WorldMapper(1.0f);
  // e = -16, a = 0: the view of d = (0, -1, 0).
  CMatrix Vw;
  const float ea = -32 * 0.049087387f;
  const CVector d{0, std::sin(ea), std::cos(ea)};
  Vw.View(d, CVector{-d.x, -d.y, -d.z}, 0);
  const CVector& p = o->Vertices[2].Stok;
  EXPECT_FLOAT_EQ(o->Vertices[2].Map.x, p.x * Vw.m[0] + p.y * Vw.m[4] + p.z * Vw.m[8]);
  EXPECT_FLOAT_EQ(o->Faces[0].coef, 1.0f);
  WorldMapperSingle(0, 1.0f);
  EXPECT_NEAR(o->Faces[0].coef, std::sin(15 * 3.14159265f / 32), 1e-6);
}

TEST_F(WorldMapping, AtlasRemapAndPaste) {
  texcoo[5] = {0.5f, 0, 0.5f, 0.5f, 0};
  CObject3D* o = Quad(1, M(0.2f, 1.4f), M(0.2f, 1.4f), M(0.2f, 1.4f), M(0.2f, 1.4f), 5);
  o->Faces[1].nT = -3;  // outside the table: untouched
  PTTS_remap(o, 9);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.x, 0.6f);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.y, 0.2f);
  EXPECT_EQ(o->Faces[0].nT, 9);
  EXPECT_EQ(o->Faces[1].nT, -3);
  o->Faces[0].nL = 5;
  o->Faces[1].nL = -1;
  o->Faces[0].mp0 = M(0.2f, 1.4f);
  o->Faces[0].nT = 5;
  PTTS_remapMps(o, 9);
  EXPECT_FLOAT_EQ(o->Faces[0].mp0.x, 0.6f);
  PTTS_tagtex(o);
  EXPECT_EQ(PTTS_tex[9], 1);
  texcoo[5] = {};
  PTTS_tex[9] = 0;
  fx::Release(o);
  // Blur window at a corner.
  std::vector<uint8_t> img(4 * 4 * 4, 0);
  int r = 1, g = 1, b = 1;
  MakeBlur(img.data(), 4, 4, 0, 0, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0);
  img[(1 * 4 + 3) * 4] = 30;
  img[(2 * 4 + 2) * 4] = 90;
  MakeBlur(img.data(), 4, 4, 0, 0, &r, &g, &b);
  EXPECT_EQ(r, 60);
}

TEST_F(WorldMapping, PasteIsClippedToSlotAndAtlasAndEqualsNumpySlicing) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const std::string dir = speer::scratch("ptts_paste");
  const std::vector<uint8_t> pat = speer::pattern(7, 5, 4);
  SetSlot(3, 7, 5, [&pat](int x, int y, uint8_t* p) { memcpy(p, &pat[((size_t)y * 7 + x) * 4], 4); });
  speer::save(dir + "/slot.raw", pat);
  struct Case {
    int x0, y0, w, h;
  };
  const Case cases[] = {{2, 1, 7, 5}, {10, 9, 7, 5}, {-3, -2, 9, 9}, {0, 0, 100, 100}, {11, 3, 1, 1}};
  for (bool turned : {false, true})
    for (const Case& c : cases) {
      std::vector<uint8_t> atlas((size_t)12 * 11 * 4, 0xEE);
      speer::save(dir + "/atlas.raw", atlas);
      if (turned) PTTS_PasteTexture90(3, atlas.data(), c.x0, c.y0, c.w, c.h, 12, 11);
      else PTTS_PasteTexture(3, atlas.data(), c.x0, c.y0, c.w, c.h, 12, 11);
      const std::string args = " 7 5 " + dir + "/atlas.raw 12 11 " + std::to_string(c.x0) + " " + std::to_string(c.y0) +
                               " " + std::to_string(c.w) + " " + std::to_string(c.h) + " " + std::to_string((int)turned) +
                               " " + dir + "/out.raw";
      ASSERT_EQ(SlotRef("paste " + dir + "/slot.raw" + args).status, 0);
      EXPECT_EQ(atlas, speer::load(dir + "/out.raw")) << c.x0 << "," << c.y0 << " " << c.w << "x" << c.h << (turned ? " 90" : "");
    }
  std::vector<uint8_t> atlas(16, 1);
  PTTS_PasteTexture(300, atlas.data(), 0, 0, 1, 1, 2, 2);  // empty slot: nothing
  PTTS_PasteTexture(3, nullptr, 0, 0, 1, 1, 2, 2);
  EXPECT_EQ(atlas, std::vector<uint8_t>(16, 1));
}

// ---- relief and bump maps ----

class Relief : public PrimaryScene {};

TEST_F(Relief, DisplacementReadsTheWrappedBumpTexel) {
  SetBump(2, 4, 1, [](int x, int) { return (uint8_t)(x == 3 ? 255 : 0); });
  CObject3D* o = Quad(1, M(-0.25f, 0), M(0.1f, 0), M(0.1f, 0), M(0.1f, 0), 2);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 1;
  const float radius = o->CalculateRadius();
  CObject3D* r = TextureBump(1, -1.0f, o, 0);
  ASSERT_TRUE(r);
  // Vertex 0 reads column 3 (height 1) and moves along its normal by
  // r x 0.2; the others read column 0 and stay.
  EXPECT_NEAR(r->Vertices[0].Stok.y, 0.2f * radius * o->Vertices[0].Norm.y, 1e-5);
  EXPECT_FLOAT_EQ(r->Vertices[1].Stok.y, 0);
  fx::Release(r);
  // Untagged faces: a copy, nothing moves; with the flag the open borders stay.
  for (int flag : {0, 1}) {
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = flag;
    CObject3D* c = TextureBump(1, -1.0f, o, flag);
    ASSERT_TRUE(c);
    for (int v = 0; v < c->nVertices; v++) EXPECT_FLOAT_EQ(c->Vertices[v].Stok.y, 0) << flag;
    fx::Release(c);
  }
  // Two passes subdivide the tagged faces once.
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 1;
  CObject3D* t = TextureBump(2, 1.0f, o, 0);
  EXPECT_EQ(t->nFaces, 8);
  fx::Release(t);
  o->Vertices[0].Map = M(std::numeric_limits<float>::quiet_NaN(), 1e30f);
  CObject3D* n = TextureBump(1, 1.0f, o, 0);
  EXPECT_FLOAT_EQ(n->Vertices[0].Stok.y, 0);
  fx::Release(n);
  fx::Release(o);
}

TEST_F(Relief, BumpMapsFromBrightnessWithoutGl) {
  SetSlot(0, 3, 2, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 255, p[3] = 255; });
  SetSlot(1, 2, 2, [](int x, int, uint8_t* p) { p[0] = 100, p[1] = (uint8_t)(50 * x), p[2] = 7, p[3] = 0; });
  struct Variant {
    void (*fn)();
    int white;
  };
  for (Variant v : {Variant{&AutomaticGenerateBumpMaps, 255}, {&AutomaticGenerateBumpMapsLow, 127},
                    {&AutomaticGenerateBumpMapsVeryLow, 89}}) {
    v.fn();
    ASSERT_TRUE(Scene.BumpTextures[0].used);
    EXPECT_EQ(Pixels(0, 1), std::vector<uint8_t>(6, (uint8_t)v.white));
  }
  AutomaticGenerateBumpMaps();
  EXPECT_EQ(Pixels(1, 1), (std::vector<uint8_t>{(300 + 7) / 10, (300 + 300 + 7) / 10, (300 + 7) / 10, (300 + 300 + 7) / 10}));
  // Only the current object's textures when it names some.
  CObject3D* o = Quad(1, M(0, 0), M(1, 0), M(1, 1), M(0, 1), 1);
  AddWorld(o);
  ASSERT_EQ(SelectCurrentObject(&Scene, ObjectTable::World, 0), 0);
  Scene.BumpTextures[0].pixels[0] = 1;
  AutomaticGenerateBumpMapsLow();
  EXPECT_EQ(Scene.BumpTextures[0].pixels[0], 1);
  EXPECT_EQ(Scene.BumpTextures[1].pixels[0], (300 + 7) / 40 + 64);
  TAG_FacesObject(o);
  EXPECT_EQ(o->Faces[0].nf01 + o->Faces[0].nf12 + o->Faces[0].nf20, 1 - 1 - 1);
}

class BumpUploads : public scenetest::GpuScene {};

TEST_F(BumpUploads, AutomaticBumpMapsReachTheGpu) {
  InfoTexture& t = Scene.Textures[6];
  t = InfoTexture{};
  t.used = 1;
  t.width = 8;
  t.height = 4;
  t.pixels = (uint8_t*)malloc(8 * 4 * 4);
  for (int i = 0; i < 32; i++) t.pixels[i * 4] = (uint8_t)(i * 7), t.pixels[i * 4 + 1] = (uint8_t)(i * 3), t.pixels[i * 4 + 2] = 9, t.pixels[i * 4 + 3] = 255;
  Scene.BumpMappingEnabled = 1;
  AutomaticGenerateBumpMaps();
  const InfoTexture& b = Scene.BumpTextures[6];
  ASSERT_TRUE(b.used);
  uint8_t* n = getnormalmapfromheightfield(b.pixels, 8, 4);
  EXPECT_EQ(scenetest::gpu_texture(Render.Textures, 6 + TEX_NORMAL_MAP), std::vector<uint8_t>(n, n + 8 * 4 * 4));
  free(n);
  Scene.FreeTexture(6);
  free(Scene.Textures[6].pixels);
  free(Scene.BumpTextures[6].pixels);
  Scene.Textures[6] = InfoTexture{};
  Scene.BumpTextures[6] = InfoTexture{};
}

}  // namespace
