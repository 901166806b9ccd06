// The whole-scene draw on Mesa through EGL: mirror-plane records, the
// added-object order, the base pass preparation and its mends, the closing
// state of every technique, and the ambient and daylight colours of flat
// surfaces read back against their lighting formulas.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "gl_scene.h"
#include "scene_peer.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/bounds.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_slots.h"
#include "scene/scene_hooks.h"
#include "scene/secondary.h"
#include "tests/support/peer_server.h"

using scenetest::gl_ready;

namespace {

using scenetest::BufferOf;
using scenetest::kTex;
using scenetest::Square;

class SceneGLDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    scenetest::PrepareDrawApi();
    q->shaders_init();
    f = &DrawFrameOf(*q);
    // The passes are looked at alone: no lit pass is drawn over them.
    f->drawLights = 0;
  }
  void TearDown() override {
    for (int i = 0; i < q->nbWorldObjects; i++) {
      DELETEVERTEXBUFFER(q->WorldVB[i]);
      q->WorldVB[i] = nullptr;
    }
    q->Clean();
    Render.FreeTexture(kTex);
    Render.SetTexture(0, RS_NO_TEXTURE);
  }
  int AddWorld(CObject3D* o, int kind, bool smoothed) {
    const int i = q->nbWorldObjects++;
    o->Status = kind;
    q->WorldObjects[i] = o;
    q->WorldVisible[i] = 1;
    q->WorldVB[i] = BufferOf(o);
    f->worldSmoothing[i] = smoothed ? 1 : 0;
    return i;
  }
  // Added object o at the next index, with its buffer, shown, outside every
  // world object.
  int AddAdded(CObject3D* o) {
    const int n = q->nbAddedObjects++;
    q->AddedObjects[n] = o;
    q->CreateVertexBufferAdded(n);
    q->AddedVisible[n] = 1;
    q->AddedOwner[n] = -1;
    return n;
  }
  qor_draw::Call CallOf(int technique) {
    qor_draw::Call c;
    c.scene = q.get();
    c.api = &Render;
    c.f = f;
    c.technique = technique;
    c.eye = {0, 0, -1};
    c.target = {0, 0, 0};
    c.width = c.height = 32;
    return c;
  }
  std::vector<uint8_t> Frame(bool shadowsAndLights) {
    return scenetest::DrawFrame([&] {
      // Techniques 1 to 3 end on the drawing surface's projection: the
      // squares are drawn in clip space again.
      CMatrix id;
      id.Id();
      Render.LoadProjMatrix(id);
      qor_draw::Draw(
          *q,
          {.camera = {0, 0, -1}, .target = {0, 0, 0}, .width = 32, .height = 32, .shadowsAndLights = shadowsAndLights});
    });
  }
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  QORDrawFrame* f = nullptr;
};

// Colour of the centre pixel.
std::array<int, 3> Centre(const std::vector<uint8_t>& px) {
  const size_t p = (size_t(16) * 32 + 16) * 4;
  return {px[p], px[p + 1], px[p + 2]};
}

// The output of tests/scene/draw_reference.py on the input text.
std::string DrawPeer(const std::string& input) {
  const std::string path = speer::scratch("DrawReference") + "/input.txt";
  speer::save(path, std::vector<uint8_t>(input.begin(), input.end()));
  return qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/draw_reference.py", "", path).out;
}

// Numpy's box blur (draw_reference.py's blur command, `command` giving the
// frame size, taps, step, margin and outline) of frame `sharp` against
// `blurred`: the pixels compared, the channels more than 2/255 off, and
// those the blur moved by more than 10 from the sharp frame.
struct BlurCheck {
  int pixels = 0, bad = 0, changed = 0;
};
BlurCheck CheckBlur(const std::string& command, const std::vector<uint8_t>& sharp,
                    const std::vector<uint8_t>& blurred) {
  std::ostringstream in;
  in << command;
  for (size_t p = 0; p < sharp.size(); p += 4) in << ' ' << int(sharp[p]) << ' ' << int(sharp[p + 1]) << ' ' << int(sharp[p + 2]);
  std::istringstream out(DrawPeer(in.str()));
  BlurCheck r;
  out >> r.pixels;
  for (int k = 0, i = 0; k < r.pixels && out >> i; k++) {
    float want[3];
    out >> want[0] >> want[1] >> want[2];
    if (i < 0 || 4 * size_t(i) + 3 > sharp.size()) continue;
    for (int c = 0; c < 3; c++) {
      r.bad += std::fabs(blurred[4 * size_t(i) + c] - want[c]) > 2.0f;
      r.changed += std::abs(int(blurred[4 * size_t(i) + c]) - int(sharp[4 * size_t(i) + c])) > 10;
    }
  }
  return r;
}

void ExpectColour(const std::array<int, 3>& got, float r, float g, float b) {
  const float want[3] = {r, g, b};
  for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], std::lround(std::min(want[k], 1.0f) * 255), 2) << "channel " << k;
}

}  // namespace

// Mirror planes: objects in one plane share a record (either orientation),
// planes facing away are not recorded, and a full table drops new planes
// for the frame while planes already held still take their objects.
TEST_F(SceneGLDraw, MirrorPlanesMergeAndStopAtTheTable) {
  struct Case {
    CPlane plane;
    int kind;
    bool enabled;
  };
  const Case cases[] = {
      {{0, 1, 0, -1}, 0, true},         // new record 0
      {{0, 1, 0, -1.0005f}, 0, true},   // same plane within 0.001: record 0
      {{0, -1, 0, 1.0004f}, 0, true},   // opposite orientation: record 0
      {{0, 0, 1, 3}, 0, true},          // faces away from the camera (+z view): dropped
      {{0, 0, -2, 3}, 0, true},         // facing the camera, stored unnormalised: record 1
      {{1, 0, 0, 0}, 2, true},          // not kind 0: nothing
      {{1, 0, 0, 0}, 0, false},         // disabled: nothing
  };
  for (const Case& k : cases) {
    CObject3D* o = Square(0, 0, 0.1f);
    o->nPlanes = 1;
    o->Planes[0] = k.plane;
    const int i = AddWorld(o, k.kind, false);
    f->world[i].enabled = k.enabled;
  }
  qor_draw::Call c = CallOf(0);
  f->reflectionPlaneCount = 0;
  qor_draw::GatherMirrorPlanes(c);
  ASSERT_EQ(f->reflectionPlaneCount, 2);
  std::vector<int> first;
  for (CElement<int>* e = f->reflectionPlanes[0].objects.first; e; e = e->next) first.push_back(e->data);
  EXPECT_EQ(first, (std::vector<int>{0, 1, 2}));
  EXPECT_FLOAT_EQ(f->reflectionPlanes[1].plane.c, -1.0f);
  EXPECT_FLOAT_EQ(f->reflectionPlanes[1].plane.d, 1.5f);
  qor_draw::FreeMirrorPlanes(*f);
  EXPECT_EQ(f->reflectionPlanes[0].objects.count, 0);

  // 129 distinct planes facing the camera, then one more object in the first.
  for (int i = 0; i < q->nbWorldObjects; i++) DELETEVERTEXBUFFER(q->WorldVB[i]), q->WorldVB[i] = nullptr;
  q->Clean();
  f = &DrawFrameOf(*q);  // a clean drops the draw state with the scene
  EXPECT_EQ(f->reflectionPlaneCount, 0);
  c.f = f;
  for (int k = 0; k <= QOR_MIRROR_PLANES + 1; k++) {
    CObject3D* o = Square(0, 0, 0.1f);
    o->nPlanes = 1;
    o->Planes[0] = {0, 0, -1, k == QOR_MIRROR_PLANES + 1 ? 0.0f : float(k)};
    const int i = AddWorld(o, 0, false);
    f->world[i].enabled = 1;
  }
  f->reflectionPlaneCount = 0;
  f->droppedMirrorPlanes = 0;
  qor_draw::GatherMirrorPlanes(c);
  EXPECT_EQ(f->reflectionPlaneCount, QOR_MIRROR_PLANES);
  EXPECT_EQ(f->droppedMirrorPlanes, 1);  // the 129th plane
  EXPECT_EQ(f->reflectionPlanes[0].objects.count, 2);
  qor_draw::FreeMirrorPlanes(*f);
}

// The order of added objects: class -1 first, class 0 by shared mesh
// (key source + 16, descending), class 1 last, other classes absent.
TEST_F(SceneGLDraw, AddedOrderGroupsClassesAndSortsSharedMeshes) {
  const int classes[] = {1, 0, -1, 0, 3, 0, 0, 0};
  const int sources[] = {-1, 5, -1, 2, -1, -1, 4, -1};
  for (int i = 0; i < 8; i++) {
    q->AddedObjects[i] = Square(0, 0, 0.1f);
    q->AddedDrawClass[i] = int16_t(classes[i]);
    q->AddedInstanceOf[i] = sources[i];
  }
  q->nbAddedObjects = 8;
  qor_draw::Call c = CallOf(1);
  qor_draw::AddedOrder(c);
  ASSERT_EQ(f->addedOrderCount, 7);
  EXPECT_EQ(f->addedOrder[0].index, 2);
  std::vector<float> keys;
  for (int k = 1; k < 6; k++) keys.push_back(f->addedOrder[k].key);
  EXPECT_EQ(keys, (std::vector<float>{23, 21, 21, 20, 18}));
  EXPECT_EQ(f->addedOrder[6].index, 0);
  for (int k = 0; k < f->addedOrderCount; k++) EXPECT_NE(f->addedOrder[k].index, 4);
  // NaN keys count as 0.
  QOR::sort_value v[3] = {{1.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 1}, {2.0f, 2}};
  qor_draw::QuickSort(v, 0, 2);
  EXPECT_EQ(v[0].index, 2);
  EXPECT_EQ(v[2].index, 1);
  EXPECT_EQ(v[2].key, 0.0f);
}

// Outdoor parts and daylight marks: a radius of 32.0 is indoor and 32.0001
// or NaN outdoor; a container that names no world object counts as none.
TEST_F(SceneGLDraw, BasePreparationMarksOutdoorAndChecksContainers) {
  CObject3D* w = Square(0, 0, 0.5f);
  AddWorld(w, 0, false);
  struct Case {
    float radius;
    int outdoor;
  };
  const Case cases[] = {{32.0f, 0}, {32.0001f, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}};
  for (const Case& k : cases) {
    q->AddedObjects[0] = q->AddedObjects[0] ? q->AddedObjects[0] : Square(0, 0, 0.1f);
    q->AddedObjects[0]->Radius = k.radius;
    q->nbAddedObjects = 1;
    qor_draw::Call c = CallOf(0);
    qor_draw::BasePrepare(c);
    EXPECT_EQ(f->outdoorPresent, k.outdoor) << k.radius;
  }
  // Daylight marks with the daylight applied in the base pass.
  f->ambientOnlyWorld = 0;
  CObject3D* a = q->AddedObjects[0];
  a->Attribut = 2;  // outdoor wherever it stands
  const int containers[] = {-1, 9000, 1, -7};
  for (int cont : containers) {
    q->AddedOwner[0] = cont;
    qor_draw::Call c = CallOf(0);
    qor_draw::BasePrepare(c);
    EXPECT_EQ(f->added[0].lightSlotDone[0], 1) << cont;
  }
  q->AddedOwner[0] = 0;  // inside world object 0, of kind 0
  qor_draw::Call c = CallOf(0);
  qor_draw::BasePrepare(c);
  EXPECT_EQ(f->added[0].lightSlotDone[0], 0);
  // A mirror never gets the daylight mark; kind 2 without planes does.
  w->Status = 2;
  qor_draw::BasePrepare(c);
  EXPECT_EQ(f->world[0].lightSlotDone[0], 1);
  w->nPlanes = 1;
  qor_draw::BasePrepare(c);
  EXPECT_EQ(f->world[0].lightSlotDone[0], 0);
}

// Secondary scenes: placed with M x R x baseMatrix, visibility and
// container recorded; an unregistered scene leaves them alone; a scene
// larger than the tables is refused with a message.
TEST_F(SceneGLDraw, SecondaryScenesArePlacedOrRefused) {
  auto sub = std::make_unique<QOR>();
  CObject3D* a = Square(0, 0, 0.1f);
  a->Placed = 0;
  a->Coo = {1, 2, 3};
  a->Rot = {0, 90, 0};
  sub->AddedObjects[0] = a;
  sub->nbAddedObjects = 1;
  SecondaryScene slot;
  slot.scene = sub.get();
  slot.baseTranslation = {10, 0, 0};
  slot.baseRotation = {0, 0, 90};
  slot.baseMatrix.Id();
  slot.baseMatrix.m[13] = 5;  // up by 5
  q->registerSecondaryScene(&slot);
  qor_draw::Call c = CallOf(0);

  f->unregistered = 1;
  qor_draw::BasePrepare(c);
  EXPECT_EQ(slot.addedPlaced[0], nullptr);
  EXPECT_EQ(slot.placed, 0);

  f->unregistered = 0;
  qor_draw::BasePrepare(c);
  ASSERT_NE(slot.addedPlaced[0], nullptr);
  EXPECT_EQ(slot.placed, 1);
  CMatrix own, R;
  own.Id();
  own.RotationDegre(0, 90, 0);
  own.Translation(1, 2, 3);
  R.Id();
  R.RotationDegre(0, 0, 90);
  R.Translation(10, 0, 0);
  const CMatrix want = own * R * slot.baseMatrix;
  for (int k = 0; k < 16; k++) EXPECT_NEAR(slot.addedPlaced[0]->m[k], want.m[k], 1e-5f) << k;
  EXPECT_EQ(slot.addedContainer[0], -1);

  sub->nbAddedObjects = QOR_MAX_OBJECTS + 1;
  f->note[0] = 0;
  qor_draw::BasePrepare(c);
  EXPECT_EQ(slot.placed, 0);
  EXPECT_EQ(slot.addedPlaced[0], nullptr);
  EXPECT_NE(std::strstr(f->note, "too large"), nullptr);
  sub->nbAddedObjects = 1;
  q->deleteSecondaryScene(&slot);
  sub->AddedObjects[0] = nullptr;
  a->Free();
  delete a;
}

// Every technique leaves the same state; with neither the daylight nor the
// lights drawn the procedure returns after the base pass without it.
TEST_F(SceneGLDraw, ClosingStateOfEveryTechnique) {
  AddWorld(Square(0, 0, 0.5f), 0, true);
  for (int t = 0; t < 4; t++) {
    q->ShadowMethod = t;
    f->drawDaylight = f->drawLights = 1;
    Render.SetParams(PARAM_GROUP_LAYERS, 67);
    Render.SetParams(PARAM_BLEND, 1);
    Render.SetTextureTranslate(7);
    scenetest::DrawFrame([&] {
      qor_draw::Draw(*q, {.camera = {0, 0, -1},
                          .target = {0, 0, 0},
                          .width = 32,
                          .height = 32,
                          .mirrors = true,
                          .mirrorPass = true,
                          .shadowsAndLights = true,
                          .shadowMania = -1});
      EXPECT_EQ(Render.getState(STATE_GROUP_LAYERS), 1) << t;  // all face groups
      EXPECT_EQ(Render.getState(STATE_BLEND), 0) << t;
      EXPECT_EQ(Render.getState(STATE_STENCIL_PASS), 20) << t;  // pass mode RENDER
      EXPECT_EQ(Render.TextureTranslate, 0) << t;
      EXPECT_EQ(f->ambientOnlyWorld, 1) << t;
      EXPECT_EQ(q->ShadowMethod, t);
      EXPECT_EQ(f->shadowMania, 0);  // -1 counts as 0
    });
  }
  // The texture base stays published: nothing puts it back.
  q->ShadowMethod = 3;
  f->textureBase = 3;
  f->drawDaylight = f->drawLights = 0;
  scenetest::DrawFrame([&] {
    qor_draw::Draw(
        *q,
        {.camera = {0, 0, -1}, .target = {0, 0, 0}, .width = 32, .height = 32, .mirrors = true, .mirrorPass = true});
    EXPECT_EQ(Render.TextureTranslate, 3);
  });
  f->textureBase = 0;
  q->ShadowMethod = 0;
  Render.SetTextureTranslate(0);
  Render.SetParams(PARAM_BLEND, 0);
  // A forced technique draws for the call only.
  f->drawDaylight = f->drawLights = 1;
  f->forcedShadowTechnique = 2;
  scenetest::DrawFrame([&] {
    qor_draw::Draw(*q, {.camera = {0, 0, -1},
                        .target = {0, 0, 0},
                        .width = 32,
                        .height = 32,
                        .mirrors = true,
                        .mirrorPass = true,
                        .shadowsAndLights = true});
  });
  EXPECT_EQ(q->ShadowMethod, 0);
}

// Ambient and base passes against their lighting formulas in numpy: a
// smoothed world object of kind 0 shows texel x ambientSecond, one of kind 2
// texel x ambient, and with the daylight applied in the base pass (no lit
// passes, drawDaylight on) texel x (ambient + colour x N . L); an added
// object of radius 40 beside it stands in the sun and shows
// texel x max(ambient, colour x N . L) in that frame, texel x ambient in the
// others.
TEST_F(SceneGLDraw, AmbientAndDaylightColoursFollowTheirFormulas) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 with numpy is needed");
  q->AmbientColor = {0.3f, 0.4f, 0.5f, 1};
  q->InteriorColor = {0.6f, 0.5f, 0.2f, 1};
  q->DaylightColor = {0.5f, 0.4f, 0.3f, 1};
  q->SunDirection = {0.0f, -0.6f, 0.8f};  // N = (0, 0, -1)
  const int i = AddWorld(Square(-0.5f, 0, 0.4f), 0, true);
  CObject3D* a = Square(0.5f, 0, 0.4f);
  a->Radius = 40;
  AddAdded(a);
  ASSERT_TRUE(q->AddedVB[0]);
  q->Settings.addedShadowPass = 1;
  struct Case {
    int kind;
    bool shadowsAndLights;
    int world, added;  // the formulas of draw_reference.py
  };
  const Case cases[] = {{0, true, 0, 1}, {2, true, 1, 1}, {2, false, 2, 3}};
  std::ostringstream in;
  in << "colours " << 2 * std::size(cases);
  for (const Case& k : cases)
    for (int formula : {k.world, k.added})
      in << ' ' << formula << " 0.784314 0.588235 0.392157 0.3 0.4 0.5 0.6 0.5 0.2 0 -0.6 0.8 0.5 0.4 0.3 0 0 -1";
  std::istringstream out(DrawPeer(in.str()));
  for (const Case& k : cases) {
    q->WorldObjects[i]->Status = k.kind;
    const std::vector<uint8_t> px = Frame(k.shadowsAndLights);
    for (int x : {8, 24}) {
      float want[3];
      out >> want[0] >> want[1] >> want[2];
      const size_t p = (size_t(16) * 32 + x) * 4;
      for (int c = 0; c < 3; c++) EXPECT_NEAR(px[p + c], want[c], 2.0f) << "kind " << k.kind << " x " << x << " channel " << c;
    }
    // Outside the squares the frame stays black.
    EXPECT_EQ(px[0] + px[1] + px[2], 0);
  }
}

// A smoothed morphing world object's base pass draws the blend of its
// keys through the scene's morphing ambient effect, indoors and outdoors:
// a square whose keys stand 0.5 left and right of the centre, blended half
// way, covers the centre columns and neither key's outer columns.
TEST_F(SceneGLDraw, AMorphingWorldObjectIsDrawnAtTheBlendOfItsKeys) {
  q->AmbientColor = q->InteriorColor = {0.6f, 0.6f, 0.6f, 1};
  q->GpuBuffersEnabled = 1;
  for (int kind : {0, 2}) {
    SCOPED_TRACE(kind);
    CObject3D* o = Square(0, 0, 0.4f);
    ASSERT_TRUE(o->AllocKeys(2));
    for (int k = 0; k < 2; k++)
      for (int v = 0; v < o->nVertices; v++) {
        CVector p = o->Vertices[v].Stok;
        p.x += k == 0 ? -0.5f : 0.5f;
        o->Keys[k][v] = {p, o->Vertices[v].Norm};
      }
    o->Key1 = 0, o->Key2 = 1, o->Interpolant = 0.5f;
    const int i = q->nbWorldObjects++;
    o->Status = kind;
    q->WorldObjects[i] = o;
    q->WorldVisible[i] = 1;
    f->worldSmoothing[i] = 1;
    q->CalculateVertexBufferWorldClones(i);
    ASSERT_TRUE(q->WorldVB[i] && (q->WorldVB[i]->Type & VB_MORPH));
    const std::vector<uint8_t> px = Frame(false);
    auto red = [&](int x) { return int(px[(size_t(16) * 32 + x) * 4]); };
    for (int x = 11; x <= 20; x++) EXPECT_GT(red(x), 40) << "column " << x;
    for (int x : {2, 5, 26, 29}) EXPECT_EQ(red(x), 0) << "column " << x;
    DELETEVERTEXBUFFER(q->WorldVB[i]);
    q->WorldVB[i] = nullptr;
    q->Clean();  // the effects stay for the next kind
    f = &DrawFrameOf(*q);
    f->drawLights = 0;
  }
}

// Stale entries of addedOrder past this frame's count are never drawn: an
// added object of a class outside the order stays off the picture even
// when an old entry still names it.
TEST_F(SceneGLDraw, TheBasePassWalksOnlyThisFramesOrder) {
  CObject3D* a = Square(0, 0, 0.6f);
  q->AddedObjects[0] = a;
  q->nbAddedObjects = 1;
  q->CreateVertexBufferAdded(0);  // the buffer carries the added objects' effect
  ASSERT_TRUE(q->AddedVB[0]);
  q->AmbientColor = {0.5f, 0.5f, 0.5f, 1};
  q->AddedVisible[0] = 1;
  q->AddedDrawClass[0] = 5;  // not in the order
  q->AddedOwner[0] = 4000;   // names no world object: counts as outside
  q->Settings.addedShadowPass = 1;  // added objects drawn in the base pass
  f->addedOrder[0] = {0.0f, 0};     // left from an earlier frame
  std::vector<uint8_t> px = Frame(false);
  EXPECT_EQ(Centre(px), (std::array<int, 3>{0, 0, 0}));
  q->AddedDrawClass[0] = 0;
  px = Frame(false);
  EXPECT_GT(Centre(px)[0], 20);
}

// A tilted plane mirror of clear glass under perspective, drawn in place
// (mode 0) and through the reflection target blended back (mode 1): inside
// the mirror's outline (pixel centres inside its projected corners, by
// shapely) the frame equals the scene drawn with the reflection numpy
// computes for the mirror's plane, and outside it the scene drawn plainly.
// In mode 1 a blur of 3 taps a texel apart gives numpy's vertical box blur
// of the plain composite wherever the blur stays inside the outline.
TEST_F(SceneGLDraw, APlaneMirrorShowsTheSceneThroughItsReflection) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 with numpy and shapely is needed");
  // Depth 48 is where the projection's focal scale (768 / 16) maps x to x.
  constexpr float kNear = 48, kFar = 50;
  CObject3D* mirror = Square(0.5f * kFar / kNear, 0, 0.45f * kFar / kNear, kFar);  // behind everything
  // Mirrors are marked by their blended face groups; this one is clear
  // glass (alpha 0), which the alpha test of the ambient pass leaves out.
  constexpr int kGlass = 1;
  const std::vector<uint8_t> glass(4 * 4 * 4, 0);
  Render.CreateTexture(kGlass, 4, 4, glass.data(), 4, 4, 1);
  for (int k = 0; k < mirror->nFaces; k++) mirror->Faces[k].flag = 1, mirror->Faces[k].nT = kGlass;
  mirror->nPlanes = 1;
  const CPlane plane{1.92f, 0.56f, 0, 0.1f};  // (0.96, 0.28, 0) . p + 0.05 = 0, stored unnormalised
  mirror->Planes[0] = plane;
  AddWorld(mirror, 0, true);
  AddAdded(Square(-0.5f, 0.1f, 0.2f, kNear));
  ASSERT_TRUE(q->AddedVB[0]);
  q->AmbientColor = {0.5f, 0.5f, 0.5f, 1};
  q->Settings.addedShadowPass = 1;
  Render.setupRenderTexture(f->reflectionTarget - 50038, 32, 32);
  Render.SetProjection(32, 32);
  const CMatrix proj = Render.ProjMatrix;
  // The view as the frames load it (the projection's set-up resets the
  // effects' copy of it).
  CMatrix view;
  view.Id();
  Render.LoadViewMatrix(view);

  // The outline in clip space: the mirror's corners through the projection.
  std::ostringstream corners;
  corners << 4;
  for (int v = 0; v < 4; v++) {
    const CVector p = mirror->Vertices[v].Stok;
    const float* m = proj.m;
    const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    corners << ' ' << (p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12]) / w << ' '
            << (p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13]) / w;
  }
  std::ostringstream in;
  in << "mirror " << plane.a << ' ' << plane.b << ' ' << plane.c << ' ' << plane.d << " 32 32 " << corners.str();
  std::istringstream out(DrawPeer(in.str()));
  CMatrix R;
  for (float& v : R.m) out >> v;
  int n = 0;
  out >> n;
  std::vector<bool> inside(32 * 32, false);
  for (int k = 0, i = 0; k < n && out >> i; k++) inside[size_t(i)] = true;
  ASSERT_GT(n, 150);
  const std::vector<bool> outline = inside;

  auto frame = [&](bool mirrorPass) {
    return scenetest::DrawFrame([&] {
      Render.LoadProjMatrix(proj);
      qor_draw::Draw(*q, {.camera = {0, 0, -1},
                          .target = {0, 0, 0},
                          .width = 32,
                          .height = 32,
                          .mirrors = true,
                          .mirrorPass = mirrorPass,
                          .shadowsAndLights = true});
      Render.LoadProjMatrix(proj);
    });
  };
  CMatrix id;
  id.Id();
  auto drawn = [&](const CMatrix& reflection) {
    return scenetest::DrawFrame([&] {
      Render.LoadProjMatrix(proj);
      Render.SetParams(PARAM_CULL, 0);
      Render.LoadReflectionMatrix(reflection);
      qor_draw::DrawAddedNormal(*q, 0, q.get());
      Render.LoadReflectionMatrix(id);
    });
  };
  const std::vector<uint8_t> plain = drawn(id), reflected = drawn(R);
  // Differing pixels against the references; the reflection must land both
  // inside and outside the outline for the outline to be looked at.
  auto compare = [&](const std::vector<uint8_t>& got, int& off) {
    int bad = 0, split[2] = {0, 0};
    for (size_t p = 0; p < inside.size(); p++) {
      const std::vector<uint8_t>& want = inside[p] ? reflected : plain;
      int worst = 0;
      for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(int(got[4 * p + c]) - int(want[4 * p + c])));
      bad += worst > 2;
      if (reflected[4 * p] > 40) split[inside[p] ? 1 : 0]++;
    }
    off = std::min(split[0], split[1]);
    return bad;
  };
  q->ReflectionMode = 0;
  int off = 0;
  for (int mode : {0, 1}) {
    q->ReflectionMode = mode;
    EXPECT_EQ(compare(frame(true), off), 0) << "mode " << mode;
    EXPECT_GT(off, 5);
  }
  q->ReflectionMode = 0;
  // Without the mirror pass the frame is the scene drawn plainly.
  inside.assign(inside.size(), false);
  EXPECT_EQ(compare(frame(false), off), 0);
  // Mode 1 blurred: 3 taps a texel apart against numpy's box blur of the
  // plain composite, where the blur stays inside the outline.
  q->ReflectionMode = 1;
  const std::vector<uint8_t> sharp = frame(true);
  q->WorldObjects[0]->PlaneBlurCount[0] = 3;
  q->WorldObjects[0]->PlaneBlurStep[0] = 1.0f / 32;
  const std::vector<uint8_t> blurred = frame(true);
  q->WorldObjects[0]->PlaneBlurCount[0] = 0;
  q->ReflectionMode = 0;
  const BlurCheck b = CheckBlur("blur 32 32 3 1 1 " + corners.str(), sharp, blurred);
  EXPECT_GT(b.pixels, 100);
  EXPECT_EQ(b.bad, 0);
  EXPECT_GT(b.changed, 10) << "the blur changed the edges of the reflection";
  // Without ambient light the image in the mirror takes the scene's lights
  // at their mirror images: a light at the eye lights the mirrored square
  // (n . l near 1, the range term 1 - 48^2 / 200^2); without the light, or
  // with the lights switched off, the image stays black.
  q->AmbientColor = q->InteriorColor = {0, 0, 0, 1};
  const std::vector<uint8_t> ambient_lit = reflected;
  auto brightest_image = [&](const std::vector<uint8_t>& px) {
    int m = 0, pixels = 0;
    for (size_t p = 0; p < outline.size(); p++)
      if (outline[p] && ambient_lit[4 * p] > 40) {
        m = std::max({m, int(px[4 * p]), int(px[4 * p + 1]), int(px[4 * p + 2])});
        pixels++;
      }
    EXPECT_GT(pixels, 5);
    return m;
  };
  EXPECT_EQ(brightest_image(frame(true)), 0) << "no light";
  Render.SetLightPoint(0, {0, 0, 0}, 1, 1, 1, 1.0f, 200.0f);
  Render.LightCount = 1;
  f->drawLights = 0;
  EXPECT_EQ(brightest_image(frame(true)), 0) << "lights switched off";
  f->drawLights = 1;
  EXPECT_GT(brightest_image(frame(true)), 100) << "the light's mirror image";
  f->drawLights = 0;
  Render.LightDefined[0] = 0;
  Render.LightCount = 0;
  Render.FreeTexture(kGlass);
  CMatrix identity;
  identity.Id();
  Render.LoadProjMatrix(identity);
}

// The blur of a mirror's composite (3 taps a texel apart), in the
// composite's states (blending asked for, then pass mode BOTH), over a
// texture whose colour and alpha change from row to row, gives numpy's
// vertical box blur of the plain composite, away from the top and bottom
// rows.
TEST_F(SceneGLDraw, TheCompositeBlurIsABoxBlurOfThePlainComposite) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 with numpy and shapely is needed");
  CVertexBuffer* blur = SceneEffect(q.get(), EFFECT_SCRIPT_SHADER_DOF);
  ASSERT_NE(blur, nullptr);
  constexpr int kSlot = 9;
  std::vector<uint8_t> texels(32 * 32 * 4);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      uint8_t* t = &texels[size_t(y * 32 + x) * 4];
      t[0] = uint8_t((y * 37 + x * 3) % 256), t[1] = uint8_t(y % 3 ? 220 : 30), t[2] = uint8_t(x * 8);
      t[3] = y % 4 ? 255 : 96;
    }
  Render.CreateTexture(kSlot, 32, 32, texels.data(), 32, 32, 1);
  auto composite = [&](CVertexBuffer* effect) {
    return scenetest::DrawFrame([&] {
      Render.SetParams(PARAM_TARGET, qor_draw::PASS_RENDER);
      Render.SetParams(PARAM_ALPHA_TEST, qor_draw::ALPHA_DISABLE);
      Render.SetParams(PARAM_BLEND, qor_draw::BLEND_ON);
      Render.SetParams(PARAM_TARGET, qor_draw::PASS_BOTH);
      Render.SetTexture(kSlot);
      if (effect) {
        effect->setVector4("PARAMS", CVector4{0.0f, 1.0f / 32, 1.0f, 1.0f / 3});
        Render.SetOverClassQuadEffect(effect);
      }
      Render.Quad(0, 0, 32, 32, 0, 0, 1, 1, 1, 1, 1, 1);
      Render.Flush();
      Render.SetOverClassQuadEffect(nullptr);
      Render.SetParams(PARAM_TARGET, qor_draw::PASS_RENDER);
      Render.SetParams(PARAM_BLEND, qor_draw::BLEND_OFF);
    });
  };
  const std::vector<uint8_t> sharp = composite(nullptr), blurred = composite(blur);
  Render.FreeTexture(kSlot);
  const BlurCheck b = CheckBlur("blur 32 32 3 1 1 4 -1 -1 1 -1 1 1 -1 1", sharp, blurred);
  EXPECT_GT(b.pixels, 800);
  EXPECT_EQ(b.bad, 0);
  EXPECT_GT(b.changed, 100) << "the blur changed the picture";
}

// The frame traced below: three mirror planes facing the camera, each
// marked in the stencil and no reflection drawn (a negative mode).
TEST_F(SceneGLDraw, TracedMirrorFrame) {
  for (int k = 0; k < 3; k++) {
    CObject3D* o = Square(-0.6f + 0.6f * k, 0, 0.25f, 0.9f);
    for (int j = 0; j < o->nFaces; j++) o->Faces[j].flag = 1;  // marked by their blended groups
    o->nPlanes = 1;
    o->Planes[0] = {0, 0, -1, 0.9f + 0.1f * float(k)};
    AddWorld(o, 0, true);
  }
  q->ReflectionMode = -1;
  scenetest::DrawFrame([&] {
    qor_draw::Draw(
        *q,
        {.camera = {0, 0, -1}, .target = {0, 0, 0}, .width = 32, .height = 32, .mirrors = true, .mirrorPass = true});
  });
  EXPECT_EQ(f->reflectionPlaneCount, 3);
  q->ReflectionMode = 0;
}

// apitrace's wrapper library goes in ahead of the sanitizers' runtimes,
// which refuse that: the trace is read in the plain builds.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// apitrace of that frame: one stencil clear (or the frame's own clear with
// nothing drawn since) and marking draw per mirror record, and at the
// read-back the GL state of the closing state (pass mode RENDER: stencil
// always passes and keeps, colours written; depth on, LESSEQUAL, writing;
// depth bias 0). Blending reaches GL only with the next draw, so it is read
// from the render API's state (ClosingStateOfEveryTechnique).
TEST_F(SceneGLDraw, ATracedFrameMarksEachMirrorOnceAndEndsInTheClosingState) {
  if (!qor_test::have_tool("apitrace") || !qor_test::have_tool("python3"))
    QOR_SKIP_OR_FAIL("apitrace and python3 are needed");
  const std::string dir = speer::scratch("DrawTrace"), trace = dir + "/frame.trace";
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  ASSERT_TRUE(speer::sh("apitrace trace --api egl -o '" + trace + "' '" + self +
                        "' --gtest_filter=SceneGLDraw.TracedMirrorFrame > '" + dir + "/run.log' 2>&1"));
  std::istringstream dump(qor_test::run_output("apitrace dump --color=never '" + trace + "' 2>/dev/null"));
  std::vector<std::string> calls;
  for (std::string line; std::getline(dump, line);)
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) calls.push_back(line);
  auto has = [](const std::string& l, const char* what) { return l.find(what) != std::string::npos; };
  size_t end = calls.size(), start = 0;
  while (end > 0 && !has(calls[end - 1], "glReadPixels")) end--;
  ASSERT_GT(end, 0u) << "no read-back in the trace";
  end--;
  for (size_t k = end; k-- > 0;)
    if (has(calls[k], "glClear(mask = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_COLOR_BUFFER_BIT)")) {
      start = k;
      break;
    }
  // Stencil clears of the frame, each followed by a marking draw (stencil
  // replaced) before the next.
  std::vector<size_t> clears;
  for (size_t k = start + 1; k < end; k++)
    if (has(calls[k], "glClear(mask = GL_STENCIL_BUFFER_BIT)")) clears.push_back(k);
  // A stencil clear with nothing drawn since the frame's own clear is not
  // sent: that clear stands for it.
  size_t first_draw = start + 1;
  while (first_draw < end && !has(calls[first_draw], "glDraw")) first_draw++;
  if (first_draw < end && (clears.empty() || first_draw < clears[0])) clears.insert(clears.begin(), start);
  ASSERT_EQ(clears.size(), 3u);
  // The back end sends a stencil operation only when it changes, so the
  // one in force at a draw is the last sent before it, clears or not.
  bool replace = false;
  for (size_t k = 0; k < clears[0]; k++)
    if (has(calls[k], "glStencilOpSeparate(face = GL_FRONT")) replace = has(calls[k], "dppass = GL_REPLACE");
  for (size_t c = 0; c < clears.size(); c++) {
    const size_t stop = c + 1 < clears.size() ? clears[c + 1] : end;
    bool drawn = false;
    for (size_t k = clears[c]; k < stop; k++) {
      if (has(calls[k], "glStencilOpSeparate(face = GL_FRONT")) replace = has(calls[k], "dppass = GL_REPLACE");
      drawn = drawn || (replace && has(calls[k], "glDraw"));
    }
    EXPECT_TRUE(drawn) << "record " << c << " is marked in the stencil";
  }
  const std::string number = calls[end].substr(0, calls[end].find(' '));
  // The replay makes a GL context of its own. Through the X server it now
  // and then failed to connect on a loaded machine, so it takes a
  // surfaceless EGL display, as the traced frame itself did; it is still
  // tried again before the test gives up, and its messages are shown then.
  bool replayed = false;
  for (int attempt = 0; attempt < 3 && !replayed; attempt++)
    replayed = speer::sh("env -u DISPLAY WAFFLE_PLATFORM=surfaceless_egl apitrace replay -D " + number + " '" +
                         trace + "' > '" + dir + "/state.json' 2> '" + dir + "/replay.log'");
  ASSERT_TRUE(replayed) << qor_test::read_text(dir + "/replay.log");
  std::istringstream st(
      qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/draw_reference.py", "state '" + dir + "/state.json'").out);
  std::map<std::string, std::string> got;
  for (std::string name, value; st >> name >> value;) got[name] = value;
  const std::map<std::string, std::string> want = {
      {"GL_DEPTH_TEST", "GL_TRUE"},
      {"GL_DEPTH_FUNC", "GL_LEQUAL"},
      {"GL_DEPTH_WRITEMASK", "GL_TRUE"},
      {"GL_COLOR_WRITEMASK", "GL_TRUE,GL_TRUE,GL_TRUE,GL_TRUE"},
      {"GL_STENCIL_FUNC", "GL_ALWAYS"},
      {"GL_STENCIL_PASS_DEPTH_PASS", "GL_KEEP"},
      {"GL_POLYGON_OFFSET_FILL", "GL_FALSE"},
  };
  for (const auto& [name, value] : want) EXPECT_EQ(got[name], value) << name;
}
#endif  // !__SANITIZE_ADDRESS__ && !__SANITIZE_THREAD__

// The lit pass adds a point light to a smoothed world object through the
// face groups of the slots holding it, each slot once per frame: a light
// in two slots lights a group marked for both twice, and the same light met
// again in the next table adds nothing. The colour follows
// texel x Color x N.l x (1 - d^2 / range^2) per slot over the ambient base,
// lit at the vertices: the square's four corners all take the same light.
TEST_F(SceneGLDraw, LitPassAddsEachSlotsLightOnce) {
  const float tex[3] = {200 / 255.f, 150 / 255.f, 100 / 255.f};
  q->InteriorColor = {0.1f, 0.1f, 0.1f, 1};
  f->drawLights = 1;
  f->drawDaylight = 0;
  Render.SetLightPoint(0, {0, 0, -1}, 0.4f, 0.3f, 0.2f, 1.0f, 3.0f);
  Render.Lights[0].CastsShadow = 1;
  Render.LightCount = 1;
  // Light 0 on the square's axis, 1.5 in front of it; a corner lies at
  // (0.8, 0.8) off the axis.
  const float d2 = 0.8f * 0.8f * 2 + 1.5f * 1.5f;
  const float lit = 1.5f / std::sqrt(d2) * (1.0f - d2 / 9.0f);
  struct Case {
    int technique;
    int slots[3];
    int parts;  // slots whose face groups the square's faces belong to
    int times;  // the light's passes over the square
  };
  const Case cases[] = {
      {2, {0, -1, -1}, 1, 1},
      {2, {0, -1, 0}, 5, 2},   // slots 0 and 2 both hold the light
      {2, {0, 0, -1}, 3, 2},   // table 1 meets the light again: slot marks hold
      {1, {0, 0, -1}, 3, 2},
      {3, {0, -1, 0}, 5, 2},  // technique 0 skips a light no volume reaches (test_draw_shadows.cpp)
      {2, {0, -1, -1}, 2, 0},  // the groups belong to slot 1 alone, which holds none
      {3, {1, -1, -1}, 1, 0},  // a slot past the API's lights
  };
  CObject3D* o = Square(0, 0, 0.8f);
  o->Shadowed = 1;
  const int i = AddWorld(o, 0, true);
  for (const Case& k : cases) {
    for (int j = 0; j < o->nFaces; j++) o->Faces[j].tag = k.parts;
    for (int s = 0; s < 3; s++) o->Params[LIGHT_BLOCK_LIGHTS + s] = k.slots[s];
    DELETEVERTEXBUFFER(q->WorldVB[i]);
    q->WorldVB[i] = BufferOf(o);
    q->ShadowMethod = k.technique;
    const std::vector<uint8_t> px = Frame(true);
    const float add = float(k.times) * lit;
    ExpectColour(Centre(px), tex[0] * (0.1f + 0.4f * add), tex[1] * (0.1f + 0.3f * add),
                 tex[2] * (0.1f + 0.2f * add));
    EXPECT_EQ(px[0] + px[1] + px[2], 0);
    // The light got its lit pass whenever a slot named it.
    EXPECT_EQ(f->lightDone[1], k.slots[0] == 0 ? 1 : 0) << k.technique;
    EXPECT_EQ(f->lightDone[2], 0);
  }
}

// An outdoor object whose slot 0 holds the daylight takes it in the
// daylight's lit pass over its ambient base; a point light in its slot 0
// adds nothing (slot 0 of an outdoor object takes only the daylight).
TEST_F(SceneGLDraw, LitPassGivesOutdoorSlotZeroOnlyTheDaylight) {
  const float tex[3] = {200 / 255.f, 150 / 255.f, 100 / 255.f};
  q->AmbientColor = {0.2f, 0.2f, 0.2f, 1};
  q->DaylightColor = {0.5f, 0.4f, 0.3f, 1};
  q->SunDirection = {0.0f, -0.6f, 0.8f};  // towards the sun: (0, 0.6, -0.8); N = (0, 0, -1)
  f->drawLights = 1;
  Render.SetLightPoint(0, {0, 0, -1}, 0.4f, 0.3f, 0.2f, 1.0f, 3.0f);
  Render.LightCount = 1;
  CObject3D* o = Square(0, 0, 0.8f);
  for (int j = 0; j < o->nFaces; j++) o->Faces[j].tag = 7;
  o->Shadowed = 1;
  const int i = AddWorld(o, 2, true);
  q->WorldVB[i] = (DELETEVERTEXBUFFER(q->WorldVB[i]), BufferOf(o));
  struct Case {
    int slot0;
    float sun;  // share of the daylight added
  };
  for (const Case& k : {Case{-666, 0.8f}, Case{0, 0.0f}}) {
    o->Params[LIGHT_BLOCK_LIGHTS] = k.slot0;
    o->Params[LIGHT_BLOCK_LIGHTS + 1] = o->Params[LIGHT_BLOCK_LIGHTS + 2] = -1;
    q->ShadowMethod = 2;
    const std::vector<uint8_t> px = Frame(true);
    ExpectColour(Centre(px), tex[0] * (0.2f + 0.5f * k.sun), tex[1] * (0.2f + 0.4f * k.sun),
                 tex[2] * (0.2f + 0.3f * k.sun));
    // The point light's lit pass ran and drew nothing on slot 0.
    EXPECT_EQ(f->lightDone[1], k.slot0 == 0 ? 1 : 0);
  }
}

// The portal walk of a mirror tags what lies within two links of it,
// whether the way passes a large object or not: mirror, floor (large, so
// tagged one level deeper), the wall across the floor at two links; the
// object three links away stays untagged, as does one linked to nothing.
// An object whose ambient shader context says "skipped" (slot 666) is left
// out of the ambient pass; with the entry back to a slot it is drawn again,
// and its vertex and pixel vectors reach the frame's draw record.
TEST_F(SceneGLDraw, AnAmbientContextOf666KeepsTheObjectOutOfTheAmbientPass) {
  q->AmbientColor = q->InteriorColor = {0.6f, 0.6f, 0.6f, 1};
  const int i = AddWorld(Square(0, 0, 0.4f), 0, true);
  CObject3D* o = q->WorldObjects[i];
  o->VSParams = {1, 2, 3, 4};
  o->PSParams = {5, 6, 7, 8};
  EXPECT_GT(Centre(Frame(false))[0], 40);
  EXPECT_EQ(f->world[i].VSParams.w, 4.0f);
  EXPECT_EQ(f->world[i].PSParams.x, 5.0f);
  o->ContextSlots[0] = 666;
  EXPECT_EQ(Centre(Frame(false))[0], 0);
  EXPECT_EQ(f->world[i].skipAmbient, 1);
  o->ContextSlots[0] = -1;
  EXPECT_GT(Centre(Frame(false))[0], 40);
}

// The visibility test of added objects keeps a box behind the camera while
// its centre lies within the box's reach; the clipping factor scales that
// reach. A box of half side 1 (reach sqrt 3) centred 1.5 behind the eye.
TEST(DrawVisibilityClipping, TheClippingFactorScalesTheReachBehindTheCamera) {
  auto q = std::make_unique<QOR>();
  CObject3D o;
  o.XMin = o.YMin = o.ZMin = -1;
  o.XMax = o.YMax = o.ZMax = 1;
  o.Radius = 0;
  QORDrawFrame& f = DrawFrameOf(*q);
  f.eyePosition = {0, 0, 0};
  f.targetPosition = {0, 0, 1};
  struct Case {
    float behind, clipping;
    int visible;
  } cases[] = {{1.5f, 1.0f, 1}, {1.5f, 0.5f, 0}, {3.0f, 1.0f, 0}, {3.0f, 2.0f, 1}, {0.0f, 0.0f, 1}, {1.6f, 0.0f, 0}};
  for (const Case& c : cases) {
    o.M.Id();
    o.M.Translation(0, 0, -c.behind);
    f.clipping = c.clipping;
    EXPECT_EQ(qor_draw::OcclusionM(*q, &o, 1), c.visible) << c.behind << " " << c.clipping;
  }
}

// A script's clipping factor and detail settings end with it: the next
// script starts with the defaults.
TEST(DrawVisibilityClipping, ScriptStartBringsBackTheDefaults) {
  auto q = std::make_unique<QOR>();
  QORDrawFrame& f = DrawFrameOf(*q);
  f.clipping = 0.25f;
  f.lodDistance = 250.0f;
  f.shadowLOD[0] = f.shadowLOD[1] = 1;
  f.lightDrawThreshold = 2.0f;
  DrawScriptStart(*q);
  EXPECT_EQ(f.clipping, 1.0f);
  EXPECT_EQ(f.lodDistance, -1.0f);
  EXPECT_EQ(f.shadowLOD[0] + f.shadowLOD[1], 0);
  EXPECT_EQ(f.lightDrawThreshold, 4.9f);
}

TEST(DrawPortalWalk, TwoLinksReachPastALargeFloor) {
  auto q = std::make_unique<QOR>();
  enum { kMirror, kFloor, kWall, kFar, kAlone, kCount };
  for (int i = 0; i < kCount; i++) {
    q->WorldObjects[i] = Square(float(i), 0, 0.5f);
    q->WorldVisible[i] = 1;
  }
  q->nbWorldObjects = kCount;
  CObject3D* floor = q->WorldObjects[kFloor];
  floor->XMin = floor->ZMin = -3, floor->XMax = floor->ZMax = 3;  // area 36
  ASSERT_TRUE(q->AddWorldLink(kMirror, kFloor));
  ASSERT_TRUE(q->AddWorldLink(kFloor, kWall));
  ASSERT_TRUE(q->AddWorldLink(kWall, kFar));
  QORDrawFrame& f = DrawFrameOf(*q);
  qor_draw::Recurs_pPVS(*q, -1, kMirror, 0, 2);
  EXPECT_EQ(f.world[kMirror].drawTag, 1);
  EXPECT_EQ(f.world[kFloor].drawTag, 3);
  EXPECT_EQ(f.world[kWall].drawTag, 3);
  EXPECT_EQ(f.world[kFar].drawTag, 0);
  EXPECT_EQ(f.world[kAlone].drawTag, 0);
  for (int i = 0; i < kCount; i++) {
    q->WorldObjects[i]->Free();
    delete q->WorldObjects[i];
    q->WorldObjects[i] = nullptr;
  }
  q->nbWorldObjects = 0;
}
