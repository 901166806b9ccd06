// The scene's smaller tools: memory estimates, polar coordinates, key-frame
// store copies, screen tests and pick rays through the render API's
// matrices, joint circles read back from the GPU, bone smoothing and the
// cloth set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "formats/image.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_play.h"
#include "scene/anim_store.h"
#include "scene/classQOR.h"
#include "gl_scene.h"
#include "tests/support/support.h"

namespace {

// A pinhole camera at the origin looking down +z, with focal distance F
// pixels, on a W x H surface; the render API's matrices are restored after.
struct Camera {
  CMatrix saved[6];
  float savedFocal;
  Camera(float F, int W, int H) {
    C3DAPIBASE& a = Render;
    CMatrix* m[6] = {&a.WorldMatrixCopy, &a.ViewMatrix, &a.ProjMatrix, &a.ViewportMatrix, &a.EffectView,
                     &a.EffectProj};
    for (int i = 0; i < 6; i++) saved[i] = *m[i];
    savedFocal = a.FocalDistance;
    CMatrix p;
    for (float& e : p.m) e = 0;
    const float zn = 0.1f, zf = 1000.0f, q = zf / (zf - zn);
    p.m[0] = 2 * F / (float)W;
    p.m[5] = 2 * F / (float)H;
    p.m[10] = q;
    p.m[11] = 1;
    p.m[14] = -q * zn;
    CMatrix id;
    id.Id();
    CMatrix vp;
    vp.Id();
    vp.m[0] = (float)W / 2;
    vp.m[5] = (float)H / 2;
    vp.m[12] = (float)W / 2;
    vp.m[13] = (float)H / 2;
    a.WorldMatrixCopy = a.ViewMatrix = a.EffectView = id;
    a.ProjMatrix = a.EffectProj = p;
    a.ViewportMatrix = vp;
    a.FocalDistance = F;
  }
  ~Camera() {
    C3DAPIBASE& a = Render;
    CMatrix* m[6] = {&a.WorldMatrixCopy, &a.ViewMatrix, &a.ProjMatrix, &a.ViewportMatrix, &a.EffectView,
                     &a.EffectProj};
    for (int i = 0; i < 6; i++) *m[i] = saved[i];
    a.FocalDistance = savedFocal;
  }
};

// Skinned meshes keep four 16-bit bone numbers in Map2.
uint16_t bone_of(const CVertex& v) {
  uint16_t b[4];
  memcpy(b, &v.Map2, sizeof b);
  return b[0];
}

void set_bone(CVertex& v, uint16_t bone) {
  uint16_t b[4] = {bone, 0, 0, 0};
  memcpy(&v.Map2, b, sizeof b);
}

// A fan: vertex 0 in the middle, rim vertices 1..n on a circle, faces (0, i, i + 1).
void fan(CObject3D& o, int n) {
  o.Init(n + 1, n - 1);
  o.Vertices[0].Stok = {0, 0, 0};
  for (int i = 1; i <= n; i++) {
    const float a = 2 * (float)M_PI * (float)i / (float)n;
    o.Vertices[i].Stok = {cosf(a), 0, sinf(a)};
  }
  for (int i = 1; i < n; i++) o.Faces[i - 1].Init(0, i, i + 1);
  o.SetFaces();
}

}  // namespace

TEST(SceneEstimates, MipmapLevelsAndTextureBytes) {
  struct Case {
    int w, h, m;
    int64_t sum;
  } cases[] = {
      {8, 8, 1, 64 + 16 + 4}, {8, 2, 1, 16}, {6, 6, 1, 36 + 9}, {1, 1, 1, 0}, {0, 5, 0, 0}, {-4, 8, -4, 0},
      {1024, 1, 1, 0},
  };
  for (const Case& c : cases) {
    int64_t sum = -1;
    EXPECT_EQ(mipmapmem(c.w, c.h, &sum), c.m) << c.w << " x " << c.h;
    EXPECT_EQ(sum, c.sum) << c.w << " x " << c.h;
  }
  auto q = std::make_unique<QOR>();
  auto slot = [](InfoTexture& t, int w, int h, int glow) {
    t.used = 1;
    t.width = w;
    t.height = h;
    t.powerType = (uint8_t)glow;
  };
  slot(q->Textures[0], 8, 8, 0);   // 4 bytes a texel
  slot(q->Textures[1], 4, 2, 1);   // with a glow copy: 8
  slot(q->BumpTextures[0], 8, 8, 0);
  q->Textures[2].width = q->Textures[2].height = 64;  // not in use
  q->BumpMode = 1;  // bump maps of the world: 8 more a texel
  double bytes = 0;
  EXPECT_EQ(q->GetTexturesUsage(1, &bytes), 0);
  EXPECT_DOUBLE_EQ(bytes, 64 * 4 + 8 * 8 + 64 * (4 + 8));
  q->GetTexturesUsage(0, &bytes);
  EXPECT_DOUBLE_EQ(bytes, 84 * 4 + 8 * 8 + 84 * (4 + 8));
  // Lit textures with vegetation: every slot's texels once more, used or not.
  q->BumpLitTextures = 1;
  q->nbVegetals = 1;
  EXPECT_EQ(q->GetTexturesUsage(1, &bytes), 1);
  EXPECT_DOUBLE_EQ(bytes, 64 * 4 + 8 * 8 + 64 * (4 + 8) + (64 + 8 + 64 * 64) * 4);
}

TEST(ScenePolar, CoordinatesMatchLongitudeAndLatitude) {
  struct Case {
    CVector v;
    float offset, u, w;
    int flag;
  } cases[] = {
      {{1, 0, 0}, 0, 0.0f, 0.5f, 0},          {{-1, 0, 0}, 0, 0.5f, 0.5f, 0},
      {{0, 0, 1}, 0, 0.25f, 0.5f, 1},         {{0, 0, -1}, 0, 0.75f, 0.5f, 0},
      {{0, 5, 0}, 0, 0.5f, 1.0f, 0},          {{0, -1, 0}, 0, 0.5f, 0.0f, 0},
      {{1, 0, 0}, -2 * (float)M_PI / 3, 2.0f / 3, 0.5f, 0},  // turned into [0, 1)
      {{0, 0, 0}, 0, 0.5f, 0.5f, 0},          // no direction: no NaN
  };
  for (const Case& c : cases) {
    CVector2 uv{-1, -1};
    EXPECT_EQ(ConvertCoo(c.v, c.offset, &uv), c.flag) << c.v.x << " " << c.v.y << " " << c.v.z;
    EXPECT_NEAR(uv.x, c.u, 1e-5) << c.v.x << " " << c.v.y << " " << c.v.z;
    EXPECT_NEAR(uv.y, c.w, 1e-5) << c.v.x << " " << c.v.y << " " << c.v.z;
  }
  // Away from the axes the rule is the longitude atan2(z, x) and the
  // latitude asin(y) of the direction.
  std::mt19937 rnd(7);
  std::uniform_real_distribution<double> d(-1, 1);
  for (int i = 0; i < 2000; i++) {
    const double x = d(rnd), y = d(rnd), z = d(rnd), n = std::sqrt(x * x + y * y + z * z);
    if (n < 0.1 || std::fabs(x) < 1e-3 || std::fabs(z) < 1e-3) continue;
    double lon = std::atan2(z, x);
    if (lon < 0) lon += 2 * M_PI;
    CVector2 uv;
    ConvertCoo({(float)x, (float)y, (float)z}, 0, &uv);
    ASSERT_NEAR(uv.x, lon / (2 * M_PI), 2e-4) << x << " " << y << " " << z;
    ASSERT_NEAR(uv.y, std::asin(y / n) / M_PI + 0.5, 2e-4) << x << " " << y << " " << z;
  }
  const CVector2 r = rotate({1, 0}, (float)M_PI / 2);
  EXPECT_NEAR(r.x, 0, 1e-6);
  EXPECT_NEAR(r.y, -1, 1e-6);
  const CVector2 s = rotate({3, 4}, 0.5f);
  EXPECT_NEAR(s.x, 3 * cosf(0.5f) + 4 * sinf(0.5f), 1e-5);
  EXPECT_NEAR(s.y, 4 * cosf(0.5f) - 3 * sinf(0.5f), 1e-5);
}

TEST(SceneKeyFrames, CopyGivesTheStoreTracksOfItsOwn) {
  auto src = std::make_unique<anim_class>();
  auto dst = std::make_unique<anim_class>();
  src->NBFRAMES = 3;
  ASSERT_TRUE(src->AllocTracks());
  dst->NBFRAMES = 1;
  ASSERT_TRUE(dst->AllocTracks());  // the copy frees these first
  src->hasKeys = 1;
  src->KEY = 2;
  src->SPEED = 25;
  src->STARTZOOM = 1.5f;
  src->STARTCAMERA = {1, 2, 3};
  src->CAMERA[3] = {4, 5, 6};
  src->ZOOM[1] = 0.75f;
  src->worldPosition[5][2] = {7, 8, 9};
  src->addedQuaternion[8191][3].s = 0.5f;
  src->addedStartRotation[40] = {0, 90, 0};
  src->TAG[3] = 1;
  ASSERT_TRUE(copyAnim(dst.get(), src.get()));
  EXPECT_EQ(dst->NBFRAMES, 3);
  EXPECT_EQ(dst->KEY, 2);
  EXPECT_EQ(dst->SPEED, 25);
  EXPECT_FLOAT_EQ(dst->STARTZOOM, 1.5f);
  EXPECT_FLOAT_EQ(dst->STARTCAMERA.z, 3);
  EXPECT_FLOAT_EQ(dst->CAMERA[3].y, 5);
  EXPECT_FLOAT_EQ(dst->ZOOM[1], 0.75f);
  EXPECT_FLOAT_EQ(dst->worldPosition[5][2].z, 9);
  EXPECT_FLOAT_EQ(dst->addedQuaternion[8191][3].s, 0.5f);
  EXPECT_FLOAT_EQ(dst->addedStartRotation[40].y, 90);
  EXPECT_EQ(dst->TAG[3], 1);
  // Both stores free their tracks when they go: the tracks are copies.
  EXPECT_NE(dst->CAMERA, src->CAMERA);
  src->worldPosition[5][2].z = -1;
  EXPECT_FLOAT_EQ(dst->worldPosition[5][2].z, 9);
  // The copy plays as the source does: its last key is the source's.
  EXPECT_EQ(ANIM_LastKey(*dst), ANIM_LastKey(*src));
  // A key count raised past the tracks (as a script may write it) copies
  // the keys the tracks hold and plays within them.
  src->NBFRAMES = 200;
  src->CAMERA[3].x = 11;
  ASSERT_TRUE(copyAnim(dst.get(), src.get()));
  EXPECT_EQ(dst->NBFRAMES, 200);
  EXPECT_EQ(ANIM_LastKey(*dst), 3);
  EXPECT_FLOAT_EQ(dst->CAMERA[3].x, 11);
  src->NBFRAMES = ANIM_MAX_FRAMES + 1;  // a key count no track can have
  EXPECT_FALSE(copyAnim(dst.get(), src.get()));
  src->NBFRAMES = 3;
  EXPECT_FALSE(copyAnim(dst.get(), dst.get()));
  EXPECT_FALSE(copyAnim(nullptr, src.get()));
}

// A store skips reading its tables only when no store holds tracks: every
// store still frees its own, whichever goes first and however its tracks
// were made (allocated or copied).
TEST(SceneKeyFrames, EveryStoreFreesItsTracksWhateverTheOthersHold) {
  Anim.FreeTracks();
  anim_container_by_default.FreeTracks();
  auto src = std::make_unique<anim_class>();
  auto copy = std::make_unique<anim_class>();
  src->NBFRAMES = 2;
  ASSERT_TRUE(src->AllocTracks());
  ASSERT_TRUE(copyAnim(copy.get(), src.get()));
  ASSERT_NE(copy->CAMERA, nullptr);
  src->FreeTracks();
  EXPECT_EQ(src->CAMERA, nullptr);
  EXPECT_EQ(src->worldMorph[ANIM_OBJECTS - 1], nullptr);
  copy->FreeTracks();
  EXPECT_EQ(copy->CAMERA, nullptr);
  EXPECT_EQ(copy->addedMorph[ANIM_OBJECTS - 1], nullptr);

  // A copy of a store without tracks has none, and the source keeps freeing its own.
  ASSERT_TRUE(copyAnim(src.get(), copy.get()));
  EXPECT_EQ(src->CAMERA, nullptr);
  ASSERT_TRUE(copy->AllocTracks());
  copy.reset();  // the destructor frees them too (leak checks see it)
}

TEST(ScenePicking, ScreenTestAndPickRaysThroughTheCamera) {
  const int W = Render.RenderWidth, H = Render.RenderHeight;
  Camera cam(100, W, H);
  auto q = std::make_unique<QOR>();
  const float cx = (float)W / 2, cy = (float)H / 2;
  // 2 units to the side at depth 10 lies 20 pixels off the centre; a
  // radius of 1 covers 1 x 100 / 10 = 10 pixels there.
  EXPECT_TRUE(q->TestCubeVect({2, 0, 10}, 1, (int)cx + 20 + 9, (int)cy));
  EXPECT_FALSE(q->TestCubeVect({2, 0, 10}, 1, (int)cx + 20 + 11, (int)cy));
  EXPECT_TRUE(q->TestCubeVect({2, 0, 10}, 1, (int)cx + 20, (int)cy + 9));
  EXPECT_FALSE(q->TestCubeVect({2, 0, 20}, 1, (int)cx + 10 + 6, (int)cy));  // half as far, half as big
  EXPECT_TRUE(q->TestCubeVect({2, 0, 20}, 1, (int)cx + 10 + 4, (int)cy));
  EXPECT_FALSE(q->TestCubeVect({0, 0, -10}, 100, (int)cx, (int)cy));  // behind the camera
  EXPECT_FALSE(q->TestCubeVect({0, 0, 0}, 100, (int)cx, (int)cy));
  q->RenderApi = nullptr;
  EXPECT_FALSE(q->TestCubeVect({2, 0, 10}, 1, (int)cx + 20, (int)cy));
  q->RenderApi = &Render;

  // The ray through the pixel a quarter of the width right of the centre
  // runs along (W / 4 / 100, 0, 1).
  const float px = cx + (float)W / 4, slope = (float)W / 4 / 100;
  const CVector origin{0, 0, 0};
  EXPECT_TRUE(q->TestCube({slope * 40, 0, 40}, 2, 2, 2, px, cy, origin));
  EXPECT_FALSE(q->TestCube({-slope * 40, 0, 40}, 2, 2, 2, px, cy, origin));
  EXPECT_FALSE(q->TestCube({-slope * 40, 0, -40}, 2, 2, 2, px, cy, origin));  // behind the origin
  // From farther back on the same ray, towards the same pick point.
  EXPECT_TRUE(q->TestCube({slope * 40, 0, 40}, 2, 2, 2, px, cy, {-slope * 30, 0, -30}));
  CObject3D box;
  box.Cube(1, 1, 1);
  box.Coo = {slope * 8, 0, 8};
  box.Calculate();
  EXPECT_TRUE(q->GetObject(&box, px, cy, origin));
  EXPECT_FALSE(q->GetObject(&box, cx, cy, origin));
  EXPECT_FALSE(q->GetObject(nullptr, px, cy, origin));
  box.Free();
}

TEST(SceneBones, FirstBonesFollowTheirNeighbours) {
  struct Case {
    const char* what;
    int rim;
    std::vector<std::pair<int, int>> bones;  // first rim vertex of a run, its bone
    int centreBefore, centreAfter;
    bool changed;
  } cases[] = {
      {"four of six neighbours", 6, {{1, 5}, {5, 3}}, 1, 5, true},
      {"a tie: the lower bone", 6, {{1, 8}, {4, 4}}, 0, 4, true},
      {"two of four is not enough", 4, {{1, 5}, {3, 6}}, 0, 0, false},
      {"bones past 31 are not counted", 6, {{1, 40}}, 1, 1, false},
      // 128 neighbours are counted: 100 of bone 7 and 28 of bone 9; the
      // other 172 of bone 9 are not.
      {"neighbours past the 128th", 300, {{1, 7}, {101, 9}}, 0, 7, true},
  };
  auto q = std::make_unique<QOR>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CObject3D o;
    fan(o, c.rim);
    for (int i = 1; i <= c.rim; i++) {
      int bone = 0;
      for (const auto& run : c.bones)
        if (i >= run.first) bone = run.second;
      set_bone(o.Vertices[i], (uint16_t)bone);
    }
    set_bone(o.Vertices[0], (uint16_t)c.centreBefore);
    EXPECT_EQ(q->Fix_bugs(&o), c.changed);
    EXPECT_EQ(bone_of(o.Vertices[0]), c.centreAfter);
    o.Free();
  }
  EXPECT_FALSE(q->Fix_bugs(nullptr));
}

TEST(SceneCloth, SetUpPinsTheLowVerticesAndMeasuresTheSprings) {
  // A 3 x 3 grid of vertices in the x-y plane, 1 apart, y from 0 to 2,
  // turned 90 degrees about y and placed at height 5.
  CObject3D o;
  o.Init(9, 8);
  for (int i = 0; i < 9; i++) o.Vertices[i].Stok = {(float)(i % 3) - 1, (float)(i / 3), 0};
  int f = 0;
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 2; x++) o.Carre(2 * f++, y * 3 + x, y * 3 + x + 1, (y + 1) * 3 + x + 1, (y + 1) * 3 + x);
  o.SetFaces();
  o.Coo = {0, 5, 0};
  o.Rot = {0, 90, 0};
  o.Calculate();
  std::vector<CVector> world(9), rest(9);
  for (int i = 0; i < 9; i++) {
    world[i] = o.Vertices[i].Calc;
    rest[i] = o.Vertices[i].Stok;
  }
  auto q = std::make_unique<QOR>();
  q->MakeObjectDoingLikeClothe(&o);
  EXPECT_EQ(o.Status, 3);
  EXPECT_EQ(o.Attribut4, 0);
  EXPECT_FLOAT_EQ(o.Rot.y, 0);
  // The radius about the grid's centre (0, 1, 0): a corner sqrt(2) away.
  EXPECT_NEAR(o.Radius, std::sqrt(2.0f), 1e-5);
  for (int i = 0; i < 9; i++) {
    SCOPED_TRACE(i);
    const CVertex& v = o.Vertices[i];
    // The lowest row (height 5) is pinned: within 0.1 x radius sqrt(5) of it.
    EXPECT_EQ(v.Fixed, i < 3 ? 1 : 0);
    EXPECT_FLOAT_EQ(v.Calc2.x, rest[i].x);
    EXPECT_FLOAT_EQ(v.Calc2.y, rest[i].y);
    // Turned by the rotation: where the placement put it, less the position.
    EXPECT_NEAR(v.Stok.x, world[i].x - 0, 1e-5);
    EXPECT_NEAR(v.Stok.y, world[i].y - 5, 1e-5);
    EXPECT_NEAR(v.Stok.z, world[i].z - 0, 1e-5);
    EXPECT_NEAR(v.Calc.y, world[i].y - 5, 1e-5);  // the height above the lowest point
  }
  ASSERT_TRUE(o.Velocities && o.Forces && o.Edges);
  EXPECT_FLOAT_EQ(o.Velocities[8].y, 0);
  // 12 grid edges and 4 diagonals, each once, with its length.
  ASSERT_EQ(o.Edges->nItems, 16);
  std::set<std::pair<int, int>> seen;
  for (int e = 0; e < o.Edges->nItems; e++) {
    const EdgeListItem& it = o.Edges->Items[e];
    seen.insert({std::min(it.a, it.b), std::max(it.a, it.b)});
    const bool diagonal = (it.a % 3 != it.b % 3) && (it.a / 3 != it.b / 3);
    EXPECT_NEAR(it.RestLength, diagonal ? std::sqrt(2.0f) : 1.0f, 1e-5);
  }
  EXPECT_EQ(seen.size(), 16u);
  o.Free();  // the springs and the state arrays go with the mesh
  EXPECT_EQ(o.Edges, nullptr);
}

TEST(SceneOutlines, BandsOfATriangleMakeAStrip) {
  // A flat triangle, base from x = -1 to 1 at y = 0 and apex at y = 2: band
  // k (height k / 4) spans x = -(1 - k / 8) to 1 - k / 8.
  auto tri = [](CObject3D& o, float apexY) {
    o.Init(3, 1);
    o.Vertices[0].Stok = {-1, 0, 0};
    o.Vertices[1].Stok = {1, 0, 0};
    o.Vertices[2].Stok = {0, apexY, 0};
    o.Faces[0].Init(0, 1, 2);
    o.SetFaces();
    o.Coo = {3, 4, 5};
    o.Rot = {0, 30, 0};
  };
  auto q = std::make_unique<QOR>();
  CMatrix lift;
  lift.Id();
  lift.m[13] = 10;  // seen raised by 10: the outline comes back down
  CObject3D o;
  tri(o, 2);
  CObject3D* s = q->Create3DSilhouettePartial(&o, lift);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->nVertices, 2 * QOR_SILHOUETTE_BANDS);
  EXPECT_EQ(s->nFaces, 2 * (QOR_SILHOUETTE_BANDS - 1));
  for (int k = 0; k < QOR_SILHOUETTE_BANDS; k++) {
    SCOPED_TRACE(k);
    const CVector& l = s->Vertices[2 * k].Stok;
    const CVector& r = s->Vertices[2 * k + 1].Stok;
    EXPECT_NEAR(l.y, 0.25f * (float)k, 1e-5);
    EXPECT_NEAR(r.y, l.y, 1e-5);
    EXPECT_NEAR(l.x, -(1 - (float)k / 8), 1e-5);
    EXPECT_NEAR(r.x, 1 - (float)k / 8, 1e-5);
  }
  EXPECT_FLOAT_EQ(s->Coo.x, 3);
  EXPECT_FLOAT_EQ(s->Rot.y, 30);
  s->Free();
  delete s;
  o.Free();
  // A flat triangle seen edge-on fills one band: one quad over its rectangle.
  tri(o, 0);
  s = q->Create3DSilhouettePartial(&o, lift);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->nVertices, 4);
  EXPECT_EQ(s->nFaces, 2);
  EXPECT_NEAR(s->Vertices[0].Stok.x, -1, 1e-5);
  EXPECT_NEAR(s->Vertices[2].Stok.x, 1, 1e-5);
  EXPECT_NEAR(s->Vertices[2].Stok.y, 0, 1e-5);
  s->Free();
  delete s;
  o.Free();
  CObject3D none;
  EXPECT_EQ(q->Create3DSilhouettePartial(&none, lift), nullptr);
}

// ---------------------------------------------------------------- GL

namespace {

class SceneGLCircle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  }
};

}  // namespace

TEST_F(SceneGLCircle, JointCircleLiesAtItsProjectedRadius) {
  const int W = Render.RenderWidth, H = Render.RenderHeight;
  auto q = std::make_unique<QOR>();
  std::vector<uint8_t> px;
  {
    Camera cam((float)W / 2, W, H);
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0.5f, 0.5f, 0.5f, 1);
    Render.SetParams(PARAM_DEPTH, 0);
    // Radius 2.5 at depth 10 on a focal distance of W / 2: R = W / 8 pixels.
    q->DrawCircle({0, 0, 10}, 2.5f, 1, 0, 0);
    q->DrawCircle({0, 0, -10}, 2.5f, 0, 1, 0);  // behind the camera: nothing
    Render.Flush();
    IMAGE_DATAS img;
    Render.GetScreenRAW(&img);
    px.assign(img.data, img.data + size_t(img.width) * size_t(img.height) * 4);
    free(img.data);
    Render.END();
    Render.FlipDoubleBuffer();
  }
  ASSERT_EQ(px.size(), size_t(W) * size_t(H) * 4);
  const float R = (float)W / 8, cx = (float)W / 2, cy = (float)H / 2;
  int red = 0, black = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const uint8_t* p = &px[(size_t(y) * W + x) * 4];
      const float d = std::hypot((float)x + 0.5f - cx, (float)y + 0.5f - cy);
      const bool isRed = p[0] > 200 && p[1] < 60 && p[2] < 60;
      const bool isBlack = p[0] < 40 && p[1] < 40 && p[2] < 40;
      ASSERT_FALSE(p[1] > 200 && p[0] < 60) << "green at " << x << ", " << y;
      if (isRed) {
        red++;
        EXPECT_NEAR(d, R, 1.5f) << "red at " << x << ", " << y;
      }
      if (isBlack) {
        black++;
        EXPECT_NEAR(d, R, 2.5f) << "black at " << x << ", " << y;
      }
      if (d < R - 3 || d > R + 3) {
        EXPECT_FALSE(isRed || isBlack) << x << ", " << y;
      }
    }
  // Most of the circumference is drawn, and the outline around it.
  EXPECT_GT(red, (int)(2 * M_PI * R * 0.6f));
  EXPECT_GT(black, red / 2);
}
