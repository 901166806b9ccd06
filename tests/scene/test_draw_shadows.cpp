// The shadow phase on Mesa through EGL: stencil shadow volumes and shadow
// maps of an added box over a lit ground, drawn by the whole-scene procedure
// through a
// perspective camera, against Embree (an eye ray per pixel centre finds the
// visible point, a second ray tests the light); pixels within one pixel of
// an outline are left out. Also the hooks of the lit pass in their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "gl_scene.h"
#include "mesh/object3d.h"
#include "platform/gl/gl.h"
#include "render/api/vertexbuffer.h"
#include "scene/bounds.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_slots.h"
#include "scene/scene_run.h"
#include "scene/secondary.h"
#include "animation/skinning.h"
#include "animation/tree.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/script/prepare_fixture.h"
#include "tests/support/embree_scene.h"

using scenetest::BufferOf;
using scenetest::gl_ready;
using scenetest::kTex;
using scenetest::Square;
using scenetest::EmptyScene;
using scenetest::FlatMorphKeys;
using scenetest::IdentityCamera;
using scenetest::LookDownZ;

namespace {

constexpr int kSide = 32;  // the EGL surface
const CVector kEye{0, 0, -3};

// A point through a row-vector matrix, divided by w.
CVector Through(const CVector& p, float w, const CMatrix& M) {
  float o[4];
  for (int c = 0; c < 4; c++) o[c] = p.x * M.m[c] + p.y * M.m[4 + c] + p.z * M.m[8 + c] + w * M.m[12 + c];
  return {o[0] / o[3], o[1] / o[3], o[2] / o[3]};
}

class SceneGLShadows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    if (!Render.StencilAvailable) QOR_SKIP_OR_FAIL("no stencil buffer");
    scenetest::PrepareDrawApi();
    q->shaders_init();
    f = &DrawFrameOf(*q);
    q->ShadowMethod = 0;
  }
  // The ambient, daylight and sun that the shadow cases share.
  void DimRoomUnderTheSun() {
    q->InteriorColor = q->AmbientColor = {0.1f, 0.1f, 0.1f, 1};
    q->DaylightColor = {0.8f, 0.8f, 0.8f, 1};
    q->SunDirection = {-0.6f, -0.5f, 0.62f};
  }
  // Empties the scene for the next case. Its effects stay: emptying keeps
  // them, and they are the same texts whatever the scene held.
  void NextCase() {
    Empty();
    f = &DrawFrameOf(*q);
  }
  // Empties the scene (its draw state goes with it) and makes it ready again.
  void Empty() { EmptyScene(*q); }
  void TearDown() override {
    if (!gl_ready() || !Render.StencilAvailable) return;
    Empty();
    Render.FreeTexture(kTex);
    Render.SetTexture(0, RS_NO_TEXTURE);
    IdentityCamera();
  }
  // The camera: at kEye looking down +z, 60 degrees.
  void Camera() { LookDownZ(kEye); }
  int AddWorld(CObject3D* o, int kind, int light) {
    const int i = q->nbWorldObjects++;
    o->Status = kind;
    o->Shadowed = 1;
    for (int s = 0; s < 3; s++) o->Params[LIGHT_BLOCK_LIGHTS + s] = s == 0 ? light : -1;
    // The faces' groups belong to slot 0.
    for (int j = 0; j < o->nFaces; j++) o->Faces[j].tag = 1;
    q->WorldObjects[i] = o;
    q->WorldVisible[i] = 1;
    q->WorldVB[i] = BufferOf(o);
    f->worldSmoothing[i] = 1;
    return i;
  }
  // An added box casting for `light`, with its edge buffer.
  int AddBox(CVector lo, CVector hi, int light) {
    CObject3D* box = scenetest::ShadowBox(lo, hi);
    scenetest::SetLightSlots(box, light);
    return scenetest::AddVisibleAdded(q.get(), box);
  }
  // A world object skinned to one bone moved by `shift`, of the given kind,
  // lit by `light` through its first slot; its tree is posed.
  int AddSkinned(CObject3D* o, int kind, int light, const CVector& shift) {
    const uint16_t bones[4] = {0, 0, 0, 0};
    for (int v = 0; v < o->nVertices; v++) {
      PackBones(o->Vertices[v].Map2, bones);
      o->Vertices[v].Diffuse = {1, 0, 0, 0};
    }
    const int i = q->nbWorldObjects++;
    o->Status = kind;
    o->Shadowed = 1;
    for (int s = 0; s < 3; s++) o->Params[LIGHT_BLOCK_LIGHTS + s] = s == 0 ? light : -1;
    q->WorldObjects[i] = o;
    q->WorldVisible[i] = 1;
    CTree* t = new CTree();
    t->root = new CNode(nullptr, 0);
    t->root->SetTranslate(shift.x, shift.y, shift.z);
    t->AllocMatrices(1);
    q->WorldTrees[i] = t;
    q->BuildSkinnedWorldObject(i);
    t->MatrixPalette();
    return i;
  }
  std::vector<uint8_t> Frame() {
    return scenetest::DrawFrame([&] {
      Camera();
      qor_draw::Draw(*q,
                     {.camera = kEye, .target = {0, 0, 0}, .width = kSide, .height = kSide, .shadowsAndLights = true});
    });
  }
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  QORDrawFrame* f = nullptr;
};

// The visible point of every pixel centre and whether the light sees it:
// 0 lit ground, 1 shadowed ground, 2 not the ground (the caster or nothing).
std::vector<int> Reference(const CObject3D* ground, const CObject3D* box, const CVector& light) {
  solids::Soup all;
  for (const CObject3D* o : {ground, box}) {
    const int base = int(all.p.size());
    for (int v = 0; v < o->nVertices; v++) all.p.push_back(o->Vertices[v].Stok);
    for (int j = 0; j < o->nFaces; j++)
      all.idx.insert(all.idx.end(), {base + o->Faces[j].n0, base + o->Faces[j].n1, base + o->Faces[j].n2});
  }
  CObject3D* mesh = solids::ToMesh(all);
  const EmbreeScene rt(mesh);
  // The effects' view and projection (the view with its y flipped).
  CMatrix vp = Render.GetViewProj(), inv;
  inv.Inverse4x4(vp);
  std::vector<int> out(size_t(kSide * kSide), 2);
  for (int row = 0; row < kSide; row++)
    for (int col = 0; col < kSide; col++) {
      const CVector ndc{(col + 0.5f) * 2.0f / kSide - 1.0f, 1.0f - (row + 0.5f) * 2.0f / kSide, 0};
      const CVector a = Through(ndc, 1, inv), b = Through({ndc.x, ndc.y, 0.999f}, 1, inv);
      int face;
      float t;
      if (!rt.Nearest(a, b, face, t) || face >= ground->nFaces) continue;
      const CVector hit = a + (b - a) * t;
      out[size_t(row * kSide + col)] = rt.Occluded(hit + (light - hit) * 1e-3f, light) ? 1 : 0;
    }
  solids::Release(mesh);
  return out;
}

bool NearOutline(const std::vector<int>& want, int col, int row, int reach = 1) {
  const int w = want[size_t(row * kSide + col)];
  for (int dr = -reach; dr <= reach; dr++)
    for (int dc = -reach; dc <= reach; dc++) {
      const int r = row + dr, c = col + dc;
      if (r < 0 || c < 0 || r >= kSide || c >= kSide) continue;
      if (want[size_t(r * kSide + c)] != w) return true;
    }
  return false;
}

// The frame's ground against the reference away from outlines: shadowed
// pixels at the ambient level, lit ones well above it; a mismatch prints
// the map (digit 2 x reference + 1 when dark).
void ExpectShadowAsReference(const std::vector<uint8_t>& px, const std::vector<int>& want, int technique) {
  int shadowed = 0, lit = 0, wrong = 0;
  for (int row = 0; row < kSide; row++)
    for (int col = 0; col < kSide; col++) {
      const int w = want[size_t(row * kSide + col)];
      if (w == 2 || NearOutline(want, col, row)) continue;
      const int red = px[(size_t(row) * kSide + col) * 4];
      // Ambient alone gives 20; the light adds well over 40 everywhere
      // (a soft map's penumbra lightens the shadow's corners a little).
      if (w == 1 ? red >= (technique == 3 ? 60 : 40) : red < 40) wrong++;
      (w == 1 ? shadowed : lit)++;
    }
  EXPECT_EQ(wrong, 0) << wrong << " technique " << technique;
  EXPECT_GT(shadowed, 8);
  EXPECT_GT(lit, 100);
  if (!wrong) return;
  for (int row = 0; row < kSide; row++) {
    std::string line;
    for (int col = 0; col < kSide; col++) {
      const int w = want[size_t(row * kSide + col)];
      line += w == 2 ? '.' : char('0' + w * 2 + (px[(size_t(row) * kSide + col) * 4] < 40));
    }
    printf("%s\n", line.c_str());
  }
}

}  // namespace

// A point light and the daylight over a ground, under each technique: the
// box's volume (technique 0), or its shadow maps (the daylight's one map,
// the point light's four; technique 1 through the stencil, 2 and 3 through
// the receivers' lookups of the four maps or of the polar map they are
// folded into, 3 soft) leave its shadow at the ambient level and
// the rest of the ground lit, pixel for pixel as Embree finds them (the
// daylight's volume is extruded from a light 100 units up the sun's
// direction, where Embree's light ray goes; the map looks along the sun).
// With the box's volume switched off no volume is drawn and the shadow
// phase skips the light (it waits for its unshadowed sweep).
TEST_F(SceneGLShadows, ShadowsLeaveTheBoxShadowUnlit) {
  DimRoomUnderTheSun();
  q->Settings.addedShadowPass = 1;
  const CVector point{1.0f, 0.9f, -0.6f};
  Render.SetLightPoint(0, point, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
  Render.Lights[0].CastsShadow = 1;
  Render.LightCount = 1;
  struct Case {
    int technique;
    int light;    // of the ground's and the box's first slots
    int kind;     // of the ground: 2 outdoor
    int outdoor;  // the box's outdoor mode
    float turn;   // of the four maps about y (degrees): their seams cross the ground elsewhere
    int probe = 0;  // the polar map's surface, 0 none
  };
  // The polar map's surface, wider than high as its layout.
  if (Render.SecondaryViewport[14].w <= 0) Render.setupRenderTexture(14, 512, 256);
  constexpr int kProbe = API_FIRST_SECONDARY + 14;
  for (const Case& k : {Case{0, 0, 0, 0, 0}, Case{0, -666, 2, 2, 0}, Case{2, -666, 2, 2, 0}, Case{2, 0, 0, 0, 0},
                        Case{2, 0, 0, 0, 35}, Case{2, 0, 0, 0, 70}, Case{3, -666, 2, 2, 0}, Case{3, 0, 0, 0, 0},
                        Case{1, -666, 2, 2, 0}, Case{1, 0, 0, 0, 0}, Case{1, 0, 0, 0, 50},
                        Case{2, 0, 0, 0, 0, kProbe}, Case{2, 0, 0, 0, 35, kProbe}, Case{3, 0, 0, 0, 35, kProbe}}) {
    SCOPED_TRACE(k.probe);
    SCOPED_TRACE(k.turn);
    SCOPED_TRACE(k.light);
    SCOPED_TRACE(k.technique);
    q->ShadowMethod = k.technique;
    MATRIXROTATIONLIGHTFOURTY.RotationDegre(0, k.turn, 0);
    // Emptying the scene switches the render API's lights off.
    Render.SetLightPoint(0, point, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
    Render.Lights[0].CastsShadow = 1;
    Render.LightCount = 1;
    f->drawLights = k.light >= 0;
    f->drawDaylight = k.light < 0;
    CObject3D* ground = Square(0, 0, 2.5f, 1.0f);
    AddWorld(ground, k.kind, k.light);
    const int box = AddBox({-0.35f, -0.3f, 0.1f}, {0.25f, 0.3f, 0.5f}, k.light);
    q->AddedObjects[box]->Attribut = k.outdoor;
    ASSERT_EQ(q->AddedEdgeVB[box] != nullptr, k.technique == 0);
    f->fourtyProbeTarget = k.probe;
    const CVector light = k.light >= 0 ? point : CVector{0, 0, 0} - q->SunDirection * 100.0f;

    const std::vector<uint8_t> px = Frame();
    Camera();
    ExpectShadowAsReference(px, Reference(ground, q->AddedObjects[box], light), k.technique);
    EXPECT_EQ(f->lightDone[k.light >= 0 ? 1 : 0], 1);
    if (k.technique == 0) {
      q->AddedObjects[box]->Attribut |= 8;
      Frame();
      EXPECT_EQ(f->lightDone[k.light >= 0 ? 1 : 0], 0);
    }
    NextCase();
    q->ShadowMethod = 0;
    q->Settings.addedShadowPass = 1;
  }
  MATRIXROTATIONLIGHTFOURTY.Id();
}

// The polar fold read back: every texel (u, v) of the polar surface names a
// direction in the four maps' own frame (longitude 2 pi u from +x towards
// +z, latitude pi (v - 0.5)); turned into the world it lies on the
// tetrahedron face of the map it is nearest, and the texel holds that
// map's texel where the direction meets it. A small box stands along each
// map's direction (outside the other three cones), so a face drawn with the
// wrong map, or not drawn, leaves its box's depth out of place.
TEST_F(SceneGLShadows, PolarFoldCopiesEachMapIntoItsFace) {
  q->InteriorColor = q->AmbientColor = {0.1f, 0.1f, 0.1f, 1};
  q->Settings.addedShadowPass = 1;
  q->ShadowMethod = 2;
  const CVector point{0.2f, 0.1f, 0.2f};
  Render.SetLightPoint(0, point, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
  Render.Lights[0].CastsShadow = 1;
  Render.LightCount = 1;
  f->drawDaylight = 0;
  if (Render.SecondaryViewport[14].w <= 0) Render.setupRenderTexture(14, 512, 256);
  constexpr int kProbe = API_FIRST_SECONDARY + 14;
  f->fourtyProbeTarget = kProbe;
  MATRIXROTATIONLIGHTFOURTY.RotationDegre(0, 35, 0);
  const CMatrix& R = MATRIXROTATIONLIGHTFOURTY;
  CVector dirs[4];
  qor_draw::FourtyDirections(R, dirs);
  AddWorld(Square(0, 0, 2.5f, 1.0f), 0, 0);
  for (const CVector& d : dirs) {
    const CVector c = point + d * 0.6f;
    AddBox(c - CVector{0.08f, 0.08f, 0.08f}, c + CVector{0.08f, 0.08f, 0.08f}, 0);
  }
  Frame();
  ASSERT_EQ(f->lightDone[1], 1);

  struct Pixels {
    unsigned char* p = nullptr;
    int w = 0, h = 0;
    ~Pixels() { free(p); }
    const unsigned char* at(int x, int y) const { return p + (size_t(y) * w + x) * 4; }
  };
  Pixels polar, maps[4];
  Render.GetDataSecondary(kProbe, &polar.p, &polar.w, &polar.h);
  ASSERT_NE(polar.p, nullptr);
  ASSERT_EQ(polar.w, 512);
  for (int m = 0; m < 4; m++) {
    Render.GetDataSecondary(API_FIRST_SECONDARY - 1 - (f->shadowMapTexture - m), &maps[m].p, &maps[m].w, &maps[m].h);
    ASSERT_NE(maps[m].p, nullptr) << m;
  }
  auto same = [](const unsigned char* a, const unsigned char* b) { return memcmp(a, b, 4) == 0; };
  // Texels at the faces' edges, or at the poles where the layout's strips
  // narrow to a point, are left out; a map texel a few away still counts
  // (the layout's triangles follow the sphere piecewise).
  int checked[4] = {}, wrong[4] = {}, deep[4] = {};
  for (int row = 0; row < polar.h; row++)
    for (int col = 0; col < polar.w; col++) {
      const float lon = 2 * 3.14159265f * (col + 0.5f) / polar.w;
      const float lat = 3.14159265f * ((row + 0.5f) / polar.h - 0.5f);
      if (std::fabs(lat) > 1.3f) continue;
      const CVector l{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
      const CVector d = R.row(0) * l.x + R.row(1) * l.y + R.row(2) * l.z;
      int best = 0;
      float dots[4];
      for (int m = 0; m < 4; m++) {
        dots[m] = d.dot(dirs[m]);
        if (dots[m] > dots[best]) best = m;
      }
      bool edge = false;
      for (int m = 0; m < 4; m++) edge |= m != best && dots[best] - dots[m] < 0.05f;
      if (edge) continue;
      const CVector tc = Through(point + d, 1, f->fourtyMaps[best]);
      const Pixels& mp = maps[best];
      const int x = int(std::floor(tc.x * mp.w)), y = int(std::floor(tc.y * mp.h));
      const unsigned char* got = polar.at(col, row);
      bool match = false;
      for (int dy = -3; dy <= 3 && !match; dy++)
        for (int dx = -3; dx <= 3 && !match; dx++) {
          const int xx = x + dx, yy = y + dy;
          if (xx >= 0 && yy >= 0 && xx < mp.w && yy < mp.h) match = same(got, mp.at(xx, yy));
        }
      checked[best]++;
      wrong[best] += !match;
      deep[best] += got[0] + got[1] + got[2] + got[3] != 4 * 255;
    }
  for (int m = 0; m < 4; m++) {
    EXPECT_GT(checked[m], 5000) << m;
    EXPECT_LE(wrong[m], checked[m] / 100) << "face " << m << ": " << wrong[m] << " of " << checked[m];
    EXPECT_GT(deep[m], 200) << "face " << m;  // its box and the ground
  }
  MATRIXROTATIONLIGHTFOURTY.Id();
}

// Every technique shadows added receivers and clones too (technique 0
// through the volumes, technique 1 through its marks, 2 and 3 through the
// receivers of their buffers' own effect reading the maps): an added square
// in front of the world ground, or a clone of it, takes the box's shadow,
// pixel for pixel as Embree finds it, for a point light and the daylight.
TEST_F(SceneGLShadows, StencilTechniquesShadowAddedReceiversAndClones) {
  const CVector point{1.0f, 0.9f, -0.6f};
  struct Case {
    int technique, light;
  };
  for (const Case& k : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{2, -666}, Case{3, -666}})
  for (const bool clone : {false, true}) {
    SCOPED_TRACE(testing::Message() << "technique " << k.technique << " light " << k.light << " clone " << clone);
    DimRoomUnderTheSun();
    q->Settings.addedShadowPass = 1;
    q->ShadowMethod = k.technique;
    Render.SetLightPoint(0, point, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
    Render.Lights[0].CastsShadow = 1;
    Render.LightCount = 1;
    const bool day = k.light < 0;
    f->drawLights = !day;
    f->drawDaylight = day;
    AddWorld(Square(0, 0, 2.5f, 1.0f), day ? 2 : 0, k.light);
    CObject3D* screen = Square(0, 0, 2.5f, 0.8f);
    screen->Shadowed = 1;
    screen->Attribut = day ? 2 : 0;
    for (int s = 0; s < 3; s++)
      screen->Params[LIGHT_BLOCK_LIGHTS + s] = screen->Params[LIGHT_BLOCK_NEAR + s] = s == 0 ? k.light : -1;
    const int n = q->nbAddedObjects++;
    q->AddedObjects[n] = screen;
    q->AddedVisible[n] = 1;
    q->AddedOwner[n] = -1;
    q->CreateVertexBufferAdded(n);
    if (clone) {
      q->AddedVisible[n] = 0;
      q->DrawClones = 1;
      q->nbClones = 1;
      q->Clones[0] = QORClone{};
      q->Clones[0].shadow = 1;  // a clone record as the clone rows make it casts
      q->Clones[0].object = int16_t(n);
      q->Clones[0].type = CLONE_ADDED;
    }
    const int box = AddBox({-0.35f, -0.3f, 0.1f}, {0.25f, 0.3f, 0.5f}, k.light);
    q->AddedObjects[box]->Attribut = day ? 2 : 0;
    const CVector light = day ? CVector{0, 0, 0} - q->SunDirection * 100.0f : point;
    const std::vector<uint8_t> px = Frame();
    Camera();
    ExpectShadowAsReference(px, Reference(screen, q->AddedObjects[box], light), k.technique);
    EXPECT_EQ(f->lightDone[day ? 0 : 1], 1);
    NextCase();
  }
}

// The soft four maps against the direct ones: never brighter than the
// brightest lit pixel nor darker than the ambient level, darker inside the
// shadow than outside it, and the band where they differ from the direct
// maps (the penumbra) widens with the light's penumbra factor.
TEST_F(SceneGLShadows, SoftMapsPenumbraWidensWithThePenumbraFactor) {
  q->InteriorColor = q->AmbientColor = {0.1f, 0.1f, 0.1f, 1};
  q->Settings.addedShadowPass = 1;
  const CVector point{1.0f, 0.9f, -0.6f};
  auto frame = [&](int technique, float penumbra) {
    Render.SetLightPoint(0, point, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
    Render.Lights[0].CastsShadow = 1;
    Render.LightCount = 1;
    q->ShadowMethod = q->InteriorShadowMethod = technique;
    f->drawDaylight = 0;
    AddWorld(Square(0, 0, 2.5f, 1.0f), 0, 0);
    AddBox({-0.35f, -0.3f, 0.1f}, {0.25f, 0.3f, 0.5f}, 0);
    f->interiorPenumbra[0] = penumbra;
    std::vector<uint8_t> px = Frame();
    EXPECT_EQ(f->lightDone[1], 1);
    NextCase();
    return px;
  };
  const std::vector<uint8_t> direct = frame(2, 0.042f);
  int band[2] = {};
  const float factors[2] = {0.02f, 0.3f};
  for (int j = 0; j < 2; j++) {
    const std::vector<uint8_t> soft = frame(3, factors[j]);
    int dark = 255, lit = 0, brightest = 0;
    for (size_t i = 0; i < direct.size(); i += 4) brightest = std::max(brightest, int(direct[i]));
    for (size_t i = 0; i < direct.size(); i += 4) {
      EXPECT_LE(int(soft[i]), brightest + 2) << i / 4;
      if (direct[i] >= 18) {
        EXPECT_GE(int(soft[i]), 18) << i / 4;
      }
      if (std::abs(int(soft[i]) - int(direct[i])) > 12) band[j]++;
      if (direct[i] < 40 && direct[i] > 0) dark = std::min(dark, int(soft[i]));
      if (direct[i] >= 60) lit = std::max(lit, int(soft[i]));
    }
    EXPECT_LT(dark, 40);
    EXPECT_GT(lit, 60);
  }
  EXPECT_GT(band[1], band[0] + 4) << band[0] << " " << band[1];
}

// The four directions of the identity orientation, and the penumbra factor
// of lights without an entry.
TEST(ShadowMapDirections, TetrahedronFacesAndPenumbraDefaults) {
  CMatrix id;
  id.Id();
  CVector d[4];
  qor_draw::FourtyDirections(id, d);
  const float want[4][3] = {{-0.4682f, -0.3511f, 0.8109f}, {-0.4682f, -0.3511f, -0.8109f}, {0.9363f, -0.3511f, 0},
                            {0, 1, 0}};
  for (int k = 0; k < 4; k++) {
    EXPECT_NEAR(d[k].x, want[k][0], 1e-3f) << k;
    EXPECT_NEAR(d[k].y, want[k][1], 1e-3f) << k;
    EXPECT_NEAR(d[k].z, want[k][2], 1e-3f) << k;
  }
  // Every direction lies within half of ANGLE_FOURTY of the nearest face
  // centre: the four frusta cover the sphere (sampled).
  const float half = std::tan(ANGLE_FOURTY * 3.14159265f / 360.0f);
  for (int a = 0; a < 36; a++)
    for (int b = -8; b <= 8; b++) {
      const float th = a * 0.1745329f, ph = b * 0.19f;
      const CVector v{std::cos(ph) * std::cos(th), std::sin(ph), std::cos(ph) * std::sin(th)};
      bool seen = false;
      for (int k = 0; k < 4 && !seen; k++) {
        // Inside the square frustum along d[k] with the view's up axes.
        CMatrix view;
        view.View({0, 0, 0}, d[k], 0);
        float o[3];
        for (int c = 0; c < 3; c++) o[c] = v.x * view.m[c] + v.y * view.m[4 + c] + v.z * view.m[8 + c];
        seen = o[2] > 0 && std::fabs(o[0]) <= half * o[2] && std::fabs(o[1]) <= half * o[2];
      }
      EXPECT_TRUE(seen) << th << " " << ph;
    }
  auto f = std::make_unique<QORDrawFrame>();
  f->interiorPenumbra[5] = 0.3f;
  EXPECT_FLOAT_EQ(qor_draw::InteriorPenumbra(*f, 5), 0.3f);
  for (int L : {-666, -2, API_LIGHTS, 9000}) EXPECT_FLOAT_EQ(qor_draw::InteriorPenumbra(*f, L), QOR_DEFAULT_PENUMBRA) << L;
}

namespace {

// What each hook saw when it ran: its mark, the pre-shader light index and
// what scripts are told is being drawn.
struct Seen {
  int mark, light, drawing;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> seen;
QORDrawFrame* watched = nullptr;

int32_t mark(Variable* v, ...) {
  seen.push_back({v[0].value_int, watched->preShaderLightIndex, globalActualLight});
  return 0;
}

TranslationVars kHookRows[] = {
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {TR_BUILTIN, "int mark(int n)", nullptr, nullptr, mark, nullptr, nullptr},
    {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr char kHooks[] =
    "int PRE()\n{\nmark(1);\n}\nint CLONES()\n{\nmark(2);\n}\nint TIME()\n{\nmark(3);\n}\n"
    "int AFTER()\n{\nmark(4);\n}\nint PREX()\n{\nmark(5);\n}\nint AFTERX()\n{\nmark(6);\n}\n"
    "int OPEN()\n{\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";

}  // namespace

// The hooks of each light's lit pass run in their order: pre-shader,
// after the clones, after the added objects, after-shader; an exterior
// light runs the exterior pair with light index -666; a light its shadow
// step skips runs only its sweep's pre-shader hook.
TEST_F(SceneGLShadows, LitPassHooksRunInTheirOrder) {
  prep_test::Prepared p(kHooks, kHookRows);
  ASSERT_TRUE(p.loop) << p.all();
  f->preShaderLighting = p.fn("PRE");
  f->preShaderAfterClones = p.fn("CLONES");
  f->preShaderAfterTime = p.fn("TIME");
  f->afterShaderLighting = p.fn("AFTER");
  f->preShaderExterior = p.fn("PREX");
  f->afterShaderExterior = p.fn("AFTERX");
  watched = f;
  const int32_t running = init_anim_prog;
  init_anim_prog = 1;
  q->Settings.addedShadowPass = 1;
  f->drawLights = 1;
  Render.SetLightPoint(0, {0.25f, 0.35f, -1.2f}, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
  Render.Lights[0].CastsShadow = 1;
  Render.LightCount = 1;
  AddWorld(Square(0, 0, 2.5f, 1.0f), 0, 0);
  const int box = AddBox({-0.35f, -0.3f, 0.1f}, {0.25f, 0.3f, 0.5f}, 0);
  const std::vector<Seen> light = {{1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}};
  struct Case {
    int technique;
    bool daylight;    // a second world object in the daylight
    bool volumes;     // the box throws its volume
    std::vector<Seen> want;
  } cases[] = {
      {2, false, true, light},
      {0, false, true, light},
      // No volume: no lit pass; the light's unshadowed sweep runs only the
      // pre-shader hook (globalActualLight is not the sweep's to set: -1
      // below stands for whatever it holds).
      {0, false, false, {{1, 0, -1}}},
      // Table 0 lists the lights as the objects first name them.
      {3, true, true, {{1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}, {5, -666, -666}, {2, -666, -666},
                       {3, -666, -666}, {6, -666, -666}}},
  };
  for (const Case& k : cases) {
    q->ShadowMethod = k.technique;
    f->drawDaylight = k.daylight ? 1 : 0;
    if (k.daylight && q->nbWorldObjects == 1) AddWorld(Square(0, 0, 0.5f, 2.0f), 2, -666);
    if (k.volumes) q->AddedObjects[box]->Attribut &= ~8;
    else q->AddedObjects[box]->Attribut |= 8;
    seen.clear();
    Frame();
    if (!k.volumes)
      for (Seen& x : seen) x.drawing = -1;
    EXPECT_EQ(seen, k.want) << "technique " << k.technique;
  }
  init_anim_prog = running;
  watched = nullptr;
}

// The x of script effect `fx`'s value record `name`, NaN without one.
float ShadowsValueOf(const CVertexBuffer& fx, const char* name) {
  for (const ShaderParameter* p = fx.Program ? fx.Program->parameter_bindings.first : nullptr; p; p = p->next)
    if (strcmp(p->name, name) == 0) return p->vector[0];
  return std::nanf("");
}

// A script effect whose value "MAPSIZE" shows the colour of its vertices.
const char kMapSizeEffect[] =
    "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tVECTOR MAPSIZE;\n"
    "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
    "\t[DIFFUSE]\n\t\toDiffuse = MAPSIZE;\n\t[SHADER]\n\t\tOut = Diffuse;\n[END]\n";

// Under the shadow-map techniques each light's lit pass is preceded by the
// size of the maps it was drawn with (a point light's four maps, the
// daylight's single map, here of one size), sent under the name the script
// gave to the script effects of the scene and of its registered secondary
// scenes; with no name nothing is sent.
TEST_F(SceneGLShadows, ScriptEffectsGetTheSizeOfEachLightsMaps) {
  CVertexBuffer fx, second_fx;
  for (CVertexBuffer* e : {&fx, &second_fx}) {
    e->BasicEffect();
    const char* failed = e->SetVertexProgram(kMapSizeEffect, 0);
    ASSERT_EQ(failed, nullptr) << failed;
    e->ResetVariablesVertexProgram();
  }
  q->LightEffects[3] = &fx;
  auto S = std::make_unique<QOR>();
  S->RenderApi = &Render;
  S->LightEffects[0] = &second_fx;
  SecondaryScene slot;
  slot.scene = S.get();
  q->registerSecondaryScene(&slot);
  q->Settings.addedShadowPass = 1;
  f->drawLights = 1;
  Render.SetLightPoint(0, {0.25f, 0.35f, -1.2f}, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
  Render.Lights[0].CastsShadow = 1;
  Render.LightCount = 1;
  DimRoomUnderTheSun();
  AddWorld(Square(0, 0, 2.5f, 1.0f), 0, 0);
  AddBox({-0.35f, -0.3f, 0.1f}, {0.25f, 0.3f, 0.5f}, 0);
  constexpr float kUnsent = -7;
  auto frame_sends = [&](bool named) {
    fx.setFloat("MAPSIZE", kUnsent);
    second_fx.setFloat("MAPSIZE", kUnsent);
    strcpy(q->ShadowMapSizeVarName, named ? "MAPSIZE" : "");
    Frame();
    const float got = ShadowsValueOf(fx, "MAPSIZE");
    EXPECT_EQ(ShadowsValueOf(second_fx, "MAPSIZE"), got);
    return got;
  };
  for (int technique : {2, 3}) {
    for (bool daylight : {false, true}) {
      SCOPED_TRACE(std::to_string(technique) + (daylight ? " with the daylight" : ""));
      q->ShadowMethod = q->InteriorShadowMethod = technique;
      f->drawDaylight = daylight ? 1 : 0;
      if (daylight && q->nbWorldObjects == 1) AddWorld(Square(0, 0, 0.5f, 2.0f), 2, -666);
      EXPECT_EQ(frame_sends(false), kUnsent);
      const float sent = frame_sends(true);
      ASSERT_GT(q->ShadowMapSizeFourty, 0);
      EXPECT_EQ(sent, float(daylight ? q->ShadowMapSizeOne : q->ShadowMapSizeFourty));
    }
  }
  q->ShadowMapSizeVarName[0] = 0;
  q->LightEffects[3] = nullptr;
  q->RegisteredScenes.Free();
  S->LightEffects[0] = nullptr;
  S->Clean();
  slot.scene = nullptr;
  fx.Release();
  second_fx.Release();
}

// A copy of a mesh with its vertices through M.
CObject3D* Posed(const CObject3D* o, const CMatrix& M) {
  CObject3D* c = const_cast<CObject3D*>(o)->Duplicate2();
  for (int v = 0; v < c->nVertices; v++) c->Vertices[v].Stok = c->Vertices[v].Stok * M;
  return c;
}

// Clones and skinned world objects cast into the maps where they stand: a
// clone of a hidden box, moved by its matrix, and a box skinned to one bone,
// moved by the bone's pose, under the daylight's map and a point light's
// four maps; the ground's shadow is where Embree finds the moved box's, not
// where the box rests.
TEST_F(SceneGLShadows, ClonesAndSkinnedObjectsCastWhereTheyStand) {
  DimRoomUnderTheSun();
  const CVector point{1.0f, 0.9f, -0.6f}, lo{-0.35f, -0.3f, 0.1f}, hi{0.25f, 0.3f, 0.5f};
  CMatrix move;
  move.Id();
  move.m[12] = -0.6f, move.m[13] = 0.3f;
  struct Case {
    int technique, light;
    bool skinned;
  };
  for (const Case& k : {Case{2, -666, false}, Case{2, 0, false}, Case{3, 0, false}, Case{1, 0, false},
                        Case{0, 0, false}, Case{2, -666, true}, Case{2, 0, true}, Case{1, -666, true},
                        Case{1, 0, true}, Case{0, -666, true}}) {
    SCOPED_TRACE(k.skinned);
    SCOPED_TRACE(k.light);
    SCOPED_TRACE(k.technique);
    q->ShadowMethod = k.technique;
    q->Settings.addedShadowPass = 1;
    Render.SetLightPoint(0, point, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
    Render.Lights[0].CastsShadow = 1;
    Render.LightCount = 1;
    f->drawLights = k.light >= 0;
    f->drawDaylight = k.light < 0;
    CObject3D* ground = Square(0, 0, 2.5f, 1.0f);
    AddWorld(ground, k.light < 0 ? 2 : 0, k.light);
    CObject3D* posed = nullptr;
    if (!k.skinned) {
      const int box = AddBox(lo, hi, k.light);
      q->AddedVisible[box] = 0;
      q->DrawClones = 1;
      q->nbClones = 1;
      q->Clones[0] = QORClone{};
      q->Clones[0].shadow = 1;  // a clone record as the clone rows make it casts
      q->Clones[0].object = int16_t(box);
      q->Clones[0].type = CLONE_ADDED;
      q->Clones[0].position = move.getTranslation();
      posed = Posed(q->AddedObjects[box], move);
    } else {
      CObject3D* box = scenetest::ShadowBox(lo, hi);
      const int i = AddSkinned(box, 0, k.light, move.getTranslation());
      ASSERT_TRUE(q->WorldVB[i] && (q->WorldVB[i]->Type & VB_SKINNING));
      posed = Posed(box, q->WorldTrees[i]->matrices[0]);
    }
    const CVector light = k.light >= 0 ? point : CVector{0, 0, 0} - q->SunDirection * 100.0f;
    const std::vector<uint8_t> px = Frame();
    Camera();
    ExpectShadowAsReference(px, Reference(ground, posed, light), k.technique);
    EXPECT_EQ(f->lightDone[k.light >= 0 ? 1 : 0], 1);
    if (!k.skinned) {
      // setCloneShadow(clone, 0): the clone is drawn and casts nothing, so
      // the whole ground away from the outlines is lit.
      q->Clones[0].shadow = 0;
      const std::vector<uint8_t> bare = Frame();
      Camera();
      const std::vector<int> want = Reference(ground, posed, light);
      int lit = 0, dark = 0;
      for (int row = 0; row < kSide; row++)
        for (int col = 0; col < kSide; col++) {
          if (want[size_t(row * kSide + col)] == 2 || NearOutline(want, col, row)) continue;
          lit++;
          dark += bare[(size_t(row) * kSide + col) * 4] < 40;
        }
      EXPECT_GT(lit, 100);
      EXPECT_EQ(dark, 0) << "a clone that casts no shadow darkens the ground";
    }
    posed->Free();
    delete posed;
    NextCase();
  }
}

// A clone of a skinned world object casts in the pose its own keys give the
// tree it shares: the world object's own pose puts its box behind the
// ground, out of sight and of both lights' reach; the clone's keys move it
// in front by `move`. Under the daylight's map, a point light's four maps,
// technique 1 and the daylight's stencil volume the ground's shadow is
// where Embree finds the moved box's, and after the frame the tree stands
// in the world object's own pose again.
TEST_F(SceneGLShadows, TreeClonesCastInThePoseOfTheirOwnKeys) {
  DimRoomUnderTheSun();
  const CVector point{1.0f, 0.9f, -0.6f}, lo{-0.35f, -0.3f, 0.1f}, hi{0.25f, 0.3f, 0.5f};
  const CVector behind{0, 0, 3.0f}, move{-0.6f, 0.3f, 0};
  constexpr int kBehind = 2, kMoved = 5;
  struct Case {
    int technique, light;
  };
  for (const Case& k : {Case{2, -666}, Case{2, 0}, Case{1, 0}, Case{0, -666}}) {
    SCOPED_TRACE(k.light);
    SCOPED_TRACE(k.technique);
    q->ShadowMethod = k.technique;
    q->Settings.addedShadowPass = 1;
    Render.SetLightPoint(0, point, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
    Render.Lights[0].CastsShadow = 1;
    Render.LightCount = 1;
    f->drawLights = k.light >= 0;
    f->drawDaylight = k.light < 0;
    CObject3D* ground = Square(0, 0, 2.5f, 1.0f);
    AddWorld(ground, k.light < 0 ? 2 : 0, k.light);
    CObject3D* box = scenetest::ShadowBox(lo, hi);
    const int i = AddSkinned(box, 0, k.light, move);
    CTree* t = q->WorldTrees[i];
    ASSERT_TRUE(q->WorldVB[i] && (q->WorldVB[i]->Type & VB_SKINNING));
    CObject3D* posed = Posed(box, t->matrices[0]);
    t->root->StoreKey(kMoved);
    t->root->SetTranslate(behind.x, behind.y, behind.z);
    t->root->StoreKey(kBehind);
    t->MatrixPalette();
    q->DrawClones = 1;
    q->nbClones = 1;
    QORClone& c = q->Clones[0];
    c = QORClone{};
    c.shadow = 1;
    c.object = int16_t(i);
    c.type = CLONE_WORLD;
    c.key1 = kBehind, c.key2 = kMoved, c.interpolation = 1.0f;
    const CVector light = k.light >= 0 ? point : CVector{0, 0, 0} - q->SunDirection * 100.0f;
    const std::vector<uint8_t> px = Frame();
    Camera();
    ExpectShadowAsReference(px, Reference(ground, posed, light), k.technique);
    const CVector at = t->matrices[0].getTranslation();
    EXPECT_FLOAT_EQ(at.z, behind.z) << "the world object's own pose";
    EXPECT_FLOAT_EQ(t->root->translate.z, behind.z);
    posed->Free();
    delete posed;
    NextCase();
  }
}

// Technique 1 marks the shadowed pixels of morphing and skinned receivers
// too: a ground that reaches the depth of the world ground only by its own
// means (an added object blended half way between its keys, a world object
// moved by its bone's pose) takes the box's shadow where Embree finds it on
// the ground so placed, for the daylight's map and a point light's four.
// (A skinned object takes point lights from the world object it stands in,
// and this one stands in none: it takes the daylight only.)
TEST_F(SceneGLShadows, TechniqueOneMarksMorphingAndSkinnedReceivers) {
  enum Kind { MorphAdded, Skinned };
  const CVector point{1.0f, 0.9f, -0.6f};
  auto keys = [](CObject3D* o, float z0, float z1) { ASSERT_TRUE(FlatMorphKeys(o, z0, z1)); };
  struct Case {
    Kind kind;
    int light;
  };
  for (const auto& [kind, light] : {Case{MorphAdded, -666}, Case{MorphAdded, 0}, Case{Skinned, -666}}) {
    SCOPED_TRACE(testing::Message() << "kind " << kind << " light " << light);
    const bool day = light < 0;
    DimRoomUnderTheSun();
    q->ShadowMethod = 1;
    q->Settings.addedShadowPass = 1;
    q->GpuBuffersEnabled = 1;
    Render.SetLightPoint(0, point, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
    Render.Lights[0].CastsShadow = 1;
    Render.LightCount = 1;
    f->drawLights = !day;
    f->drawDaylight = day;
    // Where every receiver stands once blended or posed.
    CObject3D* placed = Square(0, 0, 2.5f, 1.0f);
    switch (kind) {
      case MorphAdded: {
        // A world object out of view gives the scene its light.
        AddWorld(Square(50, 0, 1.0f, 2.0f), day ? 2 : 0, light);
        CObject3D* o = Square(0, 0, 2.5f, 1.3f);
        keys(o, 1.3f, 0.7f);
        o->Shadowed = 1;
        o->Attribut = day ? 2 : 0;
        for (int s = 0; s < 3; s++)
          o->Params[LIGHT_BLOCK_LIGHTS + s] = o->Params[LIGHT_BLOCK_NEAR + s] = s == 0 ? light : -1;
        const int n = q->nbAddedObjects++;
        q->AddedObjects[n] = o;
        q->AddedVisible[n] = 1;
        q->AddedOwner[n] = -1;
        q->CreateVertexBufferAdded(n);
        ASSERT_TRUE(q->AddedVB[n] && (q->AddedVB[n]->Type & VB_MORPH));
        break;
      }
      case Skinned: {
        const int i = AddSkinned(Square(0, 0, 2.5f, 1.3f), day ? 2 : 0, light, {0, 0, -0.3f});
        ASSERT_TRUE(q->WorldVB[i] && (q->WorldVB[i]->Type & VB_SKINNING));
        break;
      }
    }
    const int box = AddBox({-0.35f, -0.3f, 0.1f}, {0.25f, 0.3f, 0.5f}, light);
    q->AddedObjects[box]->Attribut = day ? 2 : 0;
    const CVector from = day ? CVector{0, 0, 0} - q->SunDirection * 100.0f : point;
    const std::vector<uint8_t> px = Frame();
    Camera();
    ExpectShadowAsReference(px, Reference(placed, q->AddedObjects[box], from), 1);
    EXPECT_EQ(f->lightDone[day ? 0 : 1], 1);
    placed->Free();
    delete placed;
    NextCase();
  }
}

// A morphing world object takes the point light of its first slot in the
// lit pass of every technique: its buffer, built as for any morphing
// world object, keeps the slot bits in its face groups, so the slot's
// context draws them. The ground, blended half way between its keys (at
// depths 2 and 0, its outline in view), is drawn at the blend by the base
// and lit passes, and is lit where Embree sees the light on the blended
// plane and at the ambient level in the box's shadow (without the bits it
// stays at the ambient level everywhere; drawn at its first key, the
// outline and the volume's or maps' shadow land elsewhere). A ground of
// three keys blends the pair its Key1 and Key2 name (keys 1 and 2, key 0
// far behind) in every pass the same way.
TEST_F(SceneGLShadows, MorphingWorldObjectsTakeTheirSlotsLight) {
  const CVector point{1.0f, 0.9f, -0.6f};
  for (int keys : {2, 3})
  for (int technique : {0, 1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "technique " << technique << ", " << keys << " keys");
    q->InteriorColor = q->AmbientColor = {0.1f, 0.1f, 0.1f, 1};
    q->ShadowMethod = technique;
    q->Settings.addedShadowPass = 1;
    q->GpuBuffersEnabled = 1;
    Render.SetLightPoint(0, point, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
    Render.Lights[0].CastsShadow = 1;
    Render.LightCount = 1;
    f->drawLights = 1;
    f->drawDaylight = 0;
    CObject3D* o = Square(0, 0, 1.6f, 2.0f);
    if (keys == 2) ASSERT_TRUE(FlatMorphKeys(o, 2.0f, 0.0f));
    else ASSERT_TRUE(scenetest::FlatMorphKeysAt(o, {5.0f, 2.0f, 0.0f}, 1, 2, 0.5f));
    const int i = q->nbWorldObjects++;
    o->Status = 0;
    o->Shadowed = 1;
    for (int s = 0; s < 3; s++) o->Params[LIGHT_BLOCK_LIGHTS + s] = s == 0 ? 0 : -1;
    q->WorldObjects[i] = o;
    q->WorldVisible[i] = 1;
    f->worldSmoothing[i] = 1;
    q->CalculateVertexBufferWorldClones(i);
    ASSERT_TRUE(q->WorldVB[i] && (q->WorldVB[i]->Type & VB_MORPH));
    CObject3D* placed = Square(0, 0, 1.6f, 1.0f);
    const int box = AddBox({-0.35f, -0.3f, 0.1f}, {0.25f, 0.3f, 0.5f}, 0);
    const std::vector<uint8_t> px = Frame();
    Camera();
    ExpectShadowAsReference(px, Reference(placed, q->AddedObjects[box], point), technique);
    EXPECT_EQ(f->lightDone[1], 1);
    placed->Free();
    delete placed;
    NextCase();
  }
}

// A skinned ground receives the daylight's map through the BUMP2 receivers
// (techniques 2 and 3, soft in 3): a ground skinned to one bone that moves
// it nearer the eye is shadowed by a box where Embree finds the box's
// shadow on the moved ground, and lit elsewhere. The four-map receivers of
// skinned objects are made too.
TEST_F(SceneGLShadows, SkinnedObjectsReceiveTheDaylightsMap) {
  for (int slot : {EFFECT_SCRIPT_BUMP2_ONE, EFFECT_SCRIPT_BUMP2_ONE_SOFT, EFFECT_SCRIPT_BUMP2_FOURTY,
                   EFFECT_SCRIPT_BUMP2_FOURTY_SOFT})
    EXPECT_TRUE(SceneEffect(q.get(), slot)) << slot;
  DimRoomUnderTheSun();
  for (int technique : {2, 3}) {
    SCOPED_TRACE(technique);
    q->ShadowMethod = technique;
    q->Settings.addedShadowPass = 1;
    f->drawLights = 0;
    f->drawDaylight = 1;
    CObject3D* ground = Square(0, 0, 2.5f, 1.3f);
    const int i = AddSkinned(ground, 2, -666, {0, 0, -0.3f});
    ASSERT_TRUE(q->WorldVB[i] && (q->WorldVB[i]->Type & VB_SKINNING));
    const int box = AddBox({-0.35f, -0.3f, 0.1f}, {0.25f, 0.3f, 0.5f}, -666);
    q->AddedObjects[box]->Attribut = 2;
    CObject3D* posed = Posed(ground, q->WorldTrees[i]->matrices[0]);
    const std::vector<uint8_t> px = Frame();
    Camera();
    ExpectShadowAsReference(px, Reference(posed, q->AddedObjects[box], CVector{0, 0, 0} - q->SunDirection * 100.0f),
                            technique);
    posed->Free();
    delete posed;
    NextCase();
  }
}

// An environment-mapped added object receives the daylight's map through
// the BUMP_ENVMAP receivers (techniques 2 and 3): a square in front of the
// ground, its environment texture black so that it shows its texel, is
// shadowed by a box where Embree finds the box's shadow on it. The other
// receivers of the family (four maps, morphing) are made too.
TEST_F(SceneGLShadows, EnvironmentMappedObjectsReceiveTheDaylightsMap) {
  for (int slot = EFFECT_SCRIPT_BUMP_ENVMAP_ONE; slot <= EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_FOURTY_SOFT; slot++)
    EXPECT_TRUE(SceneEffect(q.get(), slot)) << slot;
  constexpr int kBlack = 1;
  std::vector<uint8_t> black(4 * 4 * 4, 0);
  Render.CreateTexture(kBlack, 4, 4, black.data(), 4, 4, 1);
  DimRoomUnderTheSun();
  for (int technique : {2, 3}) {
    SCOPED_TRACE(technique);
    q->ShadowMethod = technique;
    q->Settings.addedShadowPass = 1;
    f->drawLights = 0;
    f->drawDaylight = 1;
    // An outdoor world object out of view, so that the daylight's shadows
    // are drawn; the square stands in none and is outdoor. The base pass
    // draws the ambient alone, the lit pass the daylight.
    AddWorld(Square(50, 0, 1.0f, 2.0f), 2, -666);
    f->ambientOnlyWorld = 1;
    CObject3D* mirror = Square(0, 0, 2.5f, 1.0f);
    mirror->Env = 1;
    mirror->Shadowed = 1;
    mirror->Attribut = 2;
    for (int j = 0; j < mirror->nFaces; j++) mirror->Faces[j].nT2 = kBlack;
    for (int s = 0; s < 3; s++) {
      mirror->Params[LIGHT_BLOCK_LIGHTS + s] = s == 0 ? -666 : -1;
      mirror->Params[LIGHT_BLOCK_NEAR + s] = -1;
    }
    const int k = q->nbAddedObjects++;
    q->AddedObjects[k] = mirror;
    q->AddedVisible[k] = 1;
    q->AddedOwner[k] = -1;
    q->CreateVertexBufferAdded(k);
    ASSERT_EQ(q->AddedOwner[k], -1);
    ASSERT_TRUE(q->AddedVB[k] && q->AddedVB[k]->Program);
    ASSERT_EQ(q->AddedVB[k]->Program, SceneEffect(q.get(), EFFECT_SCRIPT_BUMP_ENVMAP_BASIC)->Program);
    const int box = AddBox({-0.35f, -0.3f, 0.1f}, {0.25f, 0.3f, 0.5f}, -666);
    q->AddedObjects[box]->Attribut = 2;
    const std::vector<uint8_t> px = Frame();
    Camera();
    ExpectShadowAsReference(px, Reference(mirror, q->AddedObjects[box], CVector{0, 0, 0} - q->SunDirection * 100.0f),
                            technique);
    NextCase();
  }
  Render.FreeTexture(kBlack);
}


namespace {

// The lit share of every pixel's visible ground point under a disc light of
// radius R centred at `light`, facing +z, from 256 stratified samples (16
// rings of 16, equal areas); -1 where the pixel does not see the ground.
std::vector<float> AreaLitShare(const EmbreeScene& rt, int groundFaces, const CVector& light, float R) {
  CMatrix vp = Render.GetViewProj(), inv;
  inv.Inverse4x4(vp);
  std::vector<float> out(size_t(kSide * kSide), -1.0f);
  // The disc's samples, the same for every pixel.
  CVector samples[256];
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) {
      const float r = R * std::sqrt((i + 0.5f) / 16.0f), phi = (j + 0.5f + 0.37f * i) * 6.2831853f / 16.0f;
      samples[16 * i + j] = light + CVector{r * std::cos(phi), r * std::sin(phi), 0};
    }
  for (int row = 0; row < kSide; row++)
    for (int col = 0; col < kSide; col++) {
      const CVector ndc{(col + 0.5f) * 2.0f / kSide - 1.0f, 1.0f - (row + 0.5f) * 2.0f / kSide, 0};
      const CVector a = Through(ndc, 1, inv), b = Through({ndc.x, ndc.y, 0.999f}, 1, inv);
      int face;
      float t;
      if (!rt.Nearest(a, b, face, t) || face >= groundFaces) continue;
      const CVector hit = a + (b - a) * t;
      int seen = 0;
      // hit + (s - hit) * 1e-3, written out: the same sums in the same
      // order, without three calls for each of the 16M rays.
      for (const CVector& s : samples) {
        const CVector from{hit.x + (s.x - hit.x) * 1e-3f, hit.y + (s.y - hit.y) * 1e-3f, hit.z + (s.z - hit.z) * 1e-3f};
        if (!rt.Occluded(from, s)) seen++;
      }
      out[size_t(row * kSide + col)] = float(seen) / 256.0f;
    }
  return out;
}

}  // namespace

// The soft four maps against an area light in Embree. A thin plate at
// z = 0.5 over x < 0 throws its edge on the ground (z = 1) along x = 0
// from a point light 2 in front of the ground; the camera looks at the edge
// obliquely past the plate, the shadow on the left. A pixel's lit share is
// the frame less the ambient level over the unshadowed frame less the
// ambient level; Embree gives the lit share of a disc light of radius R
// round the point light (facing the ground), for R from 0 to 1.5 by 0.025.
// For each penumbra factor the disc of least root-mean-square difference
// fits within 0.08 (rms) and 0.35 (worst pixel); the fitted R grows with the
// factor; every half-lit pixel of the disc lies on the same side of one half
// in the frame (within 0.1); and along each row the frame never darkens
// towards the lit side by more than 0.05, as the disc's share never does.
// The direct maps fit the point light itself (R at most 0.025).
TEST_F(SceneGLShadows, SoftMapsPenumbraFollowsAnAreaLight) {
  q->InteriorColor = q->AmbientColor = {0.1f, 0.1f, 0.1f, 1};
  q->Settings.addedShadowPass = 1;
  const CVector point{0.0f, 0.0f, -1.0f};
  const CVector eye{1.0f, 0.0f, -0.3f}, target{-0.05f, 0.0f, 1.0f};
  auto camera = [&] {
    Render.SetProjectionFov(40.0f);
    CMatrix view;
    CVector dir = target - eye;
    dir.Normalise();
    view.View(eye, dir, 0);
    Render.LoadViewMatrix(view);
  };
  CObject3D* ground = nullptr;
  CObject3D* plate = nullptr;
  auto frame = [&](int technique, float penumbra, bool casting) {
    Render.SetLightPoint(0, point, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
    Render.Lights[0].CastsShadow = 1;
    Render.LightCount = 1;
    q->ShadowMethod = q->InteriorShadowMethod = technique;
    f->drawDaylight = 0;
    ground = Square(0, 0, 2.5f, 1.0f);
    AddWorld(ground, 0, 0);
    const int k = AddBox({-1.2f, -1.2f, 0.49f}, {0.0f, 1.2f, 0.5f}, 0);
    plate = q->AddedObjects[k];
    plate->Shadowed = casting ? 1 : 0;
    f->interiorPenumbra[0] = penumbra;
    return scenetest::DrawFrame([&] {
      camera();
      qor_draw::Draw(*q, {.camera = eye, .target = target, .width = kSide, .height = kSide, .shadowsAndLights = true});
    });
  };
  auto clean = [&] {
    NextCase();
  };
  // The unshadowed light: the plate casts nothing.
  const std::vector<uint8_t> open = frame(QOR_TECHNIQUE_SOFT, QOR_DEFAULT_PENUMBRA, false);
  // The reference scene: the ground and the plate as they stand.
  solids::Soup all;
  for (const CObject3D* o : {static_cast<const CObject3D*>(ground), static_cast<const CObject3D*>(plate)}) {
    const int base = int(all.p.size());
    for (int v = 0; v < o->nVertices; v++) all.p.push_back(o->Vertices[v].Stok);
    for (int j = 0; j < o->nFaces; j++)
      all.idx.insert(all.idx.end(), {base + o->Faces[j].n0, base + o->Faces[j].n1, base + o->Faces[j].n2});
  }
  const int groundFaces = ground->nFaces;
  CObject3D* mesh = solids::ToMesh(all);
  clean();
  const EmbreeScene rt(mesh);
  camera();
  constexpr float kStep = 0.025f;
  std::vector<std::vector<float>> shares;
  for (int r = 0; r * kStep <= 1.5001f; r++) shares.push_back(AreaLitShare(rt, groundFaces, point, r * kStep));
  solids::Release(mesh);
  const std::vector<float>& pointShare = shares[0];
  auto monotonic = [&](const std::vector<float>& share) {
    int falls = 0;
    for (int row = 0; row < kSide; row++)
      for (int col = 0; col + 1 < kSide; col++) {
        const float a = share[size_t(row * kSide + col)], b = share[size_t(row * kSide + col + 1)];
        if (a >= 0 && b >= 0 && b < a - 0.05f) falls++;
      }
    return falls;
  };
  for (const std::vector<float>& s : shares) ASSERT_EQ(monotonic(s), 0);
  struct Fit {
    float radius = -1, worst = 2, rms = 2;
    int crossings = 0, agree = 0, falls = 0;
  };
  int ambient = 0;
  auto fit = [&](const std::vector<uint8_t>& px) {
    Fit best;
    std::vector<float> share(pointShare.size(), -1.0f);
    for (size_t i = 0; i < share.size(); i++) {
      if (pointShare[i] < 0) continue;
      const float lit = float(open[i * 4]) - float(ambient);
      // The ambient level is 0.1 of the texel; the light adds over 40.
      EXPECT_GT(lit, 40.0f) << i;
      share[i] = std::clamp((float(px[i * 4]) - float(ambient)) / lit, 0.0f, 1.0f);
    }
    size_t at = 0;
    for (size_t r = 0; r < shares.size(); r++) {
      float worst = 0;
      double sum = 0;
      int n = 0;
      for (size_t i = 0; i < share.size(); i++) {
        if (share[i] < 0) continue;
        const float d = std::fabs(share[i] - shares[r][i]);
        worst = std::max(worst, d);
        sum += double(d) * d;
        n++;
      }
      const float rms = n ? float(std::sqrt(sum / n)) : 2.0f;
      if (rms < best.rms) best.rms = rms, best.worst = worst, best.radius = float(r) * kStep, at = r;
    }
    for (size_t i = 0; i < share.size(); i++) {
      if (share[i] < 0 || std::fabs(shares[at][i] - 0.5f) > 0.3f) continue;
      best.crossings++;
      if ((share[i] < 0.5f) == (shares[at][i] < 0.5f) || std::fabs(share[i] - 0.5f) < 0.1f) best.agree++;
    }
    best.falls = monotonic(share);
    return best;
  };
  // The frame's red levels, one digit or letter per 8 levels.
  auto print = [&](const std::vector<uint8_t>& px) {
    for (int row = 0; row < kSide; row++) {
      std::string line;
      for (int col = 0; col < kSide; col++) line += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[px[size_t(row * kSide + col) * 4] / 8];
      printf("%s\n", line.c_str());
    }
  };
  const std::vector<uint8_t> direct = frame(QOR_TECHNIQUE_DIRECT, QOR_DEFAULT_PENUMBRA, true);
  clean();
  // The ambient level: the direct maps' darkest ground pixel.
  ambient = 255;
  for (size_t i = 0; i < pointShare.size(); i++)
    if (pointShare[i] >= 0) ambient = std::min(ambient, int(direct[i * 4]));
  const Fit hard = fit(direct);
  EXPECT_LE(hard.radius, kStep);
  EXPECT_EQ(hard.falls, 0);
  float last = hard.radius;
  for (float factor : {0.1f, 0.3f, 0.6f}) {
    SCOPED_TRACE(factor);
    const std::vector<uint8_t> px = frame(QOR_TECHNIQUE_SOFT, factor, true);
    clean();
    const Fit soft = fit(px);
    EXPECT_LE(soft.rms, 0.08f);
    EXPECT_LE(soft.worst, 0.35f);
    EXPECT_GT(soft.radius, last);
    EXPECT_GT(soft.crossings, 8);
    EXPECT_EQ(soft.agree, soft.crossings);
    EXPECT_EQ(soft.falls, 0);
    printf("penumbra %.2f: disc radius %.3f, rms %.3f, worst %.3f\n", factor, soft.radius, soft.rms, soft.worst);
    if (::testing::Test::HasFailure()) print(px);
    last = soft.radius;
  }
}

// A point cloud casts its sprites into the maps. A world object without
// faces, a grid of points 0.02 apart over [-0.5, 0.5]^2 at z = 0.3 (closer
// than half a sprite, so the sprites cover the grid's square), green, over
// the lit ground, under the daylight's one map and a point light's four,
// techniques 1 to 3. Against Embree: the ground is dark where the grid's
// square hides the light and lit where a square 0.1 wider (a sprite's reach
// seen aslant) does not, away from outlines; the eye sees the cloud green
// where the grid's square stands in front of the ground.
TEST_F(SceneGLShadows, PointCloudsCastTheirSprites) {
  q->InteriorColor = q->AmbientColor = {0.1f, 0.1f, 0.1f, 1};
  q->DaylightColor = {0.8f, 0.8f, 0.8f, 1};
  q->SunDirection = {-0.8f, -0.6f, 0.5f};
  q->Settings.addedShadowPass = 1;
  q->PointCloudTexture = kTex;
  ASSERT_NE(qor_draw::Slot(*q, EFFECT_SCRIPT_SHADOWMAPPING1_POINTS), nullptr);
  ASSERT_NE(qor_draw::Slot(*q, EFFECT_SCRIPT_SHADOWMAPPING4_POINTS), nullptr);
  const CVector point{0.5f, 0.45f, -0.6f};
  constexpr float kHalf = 0.5f, kStep = 0.02f, kZ = 0.3f;
  auto cloud = [&] {
    const int n = int(std::lround(2 * kHalf / kStep)) + 1;
    CObject3D* o = new CObject3D();
    o->Init(n * n, 0);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        CVertex& v = o->Vertices[i * n + j];
        v.Stok = {-kHalf + i * kStep, -kHalf + j * kStep, kZ};
        v.Norm = {0, 0, -1};
        v.SetDiffuse(0, 1, 0, 1);
      }
    o->M.Id();
    return o;
  };
  auto quad = [](float half) {
    CObject3D* o = Square(0, 0, half, kZ);
    return o;
  };
  struct Case {
    int technique;
    int light;  // the ground's and the cloud's first slots
  };
  for (const Case& k : {Case{1, -666}, Case{1, 0}, Case{2, -666}, Case{2, 0}, Case{3, -666}, Case{3, 0}}) {
    SCOPED_TRACE(k.light);
    SCOPED_TRACE(k.technique);
    q->ShadowMethod = k.technique;
    Render.SetLightPoint(0, point, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
    Render.Lights[0].CastsShadow = 1;
    Render.LightCount = 1;
    f->drawLights = k.light >= 0;
    f->drawDaylight = k.light < 0;
    q->PointCloudTexture = kTex;
    CObject3D* ground = Square(0, 0, 2.5f, 1.0f);
    AddWorld(ground, k.light < 0 ? 2 : 0, k.light);
    CObject3D* points = cloud();
    const int c = q->nbWorldObjects++;
    points->Status = k.light < 0 ? 2 : 0;
    points->Shadowed = 1;
    for (int s = 0; s < 3; s++) points->Params[LIGHT_BLOCK_LIGHTS + s] = s == 0 ? k.light : -1;
    q->WorldObjects[c] = points;
    q->WorldVisible[c] = 1;
    const CVector light = k.light >= 0 ? point : CVector{0, 0, 0} - q->SunDirection * 100.0f;

    const std::vector<uint8_t> px = Frame();
    Camera();
    // Embree's answers for the grid's square and the wider one.
    CObject3D* inner = quad(kHalf);
    CObject3D* outer = quad(kHalf + 0.1f);
    const std::vector<int> hidden = Reference(ground, inner, light), open = Reference(ground, outer, light);
    int wrong = 0, dark = 0, lit = 0, green = 0, notGreen = 0;
    for (int row = 0; row < kSide; row++)
      for (int col = 0; col < kSide; col++) {
        const size_t i = size_t(row * kSide + col);
        const int red = px[i * 4], grn = px[i * 4 + 1];
        if (hidden[i] == 2 && open[i] == 2) {
          // The eye meets the grid's square before the ground.
          if (!NearOutline(hidden, col, row)) (grn > 200 && red < 30 ? green : notGreen)++;
          continue;
        }
        if (hidden[i] == 1 && !NearOutline(hidden, col, row)) {
          dark++;
          if (red >= 40) wrong++;
        } else if (open[i] == 0 && !NearOutline(open, col, row)) {
          lit++;
          if (red < 40) wrong++;
        }
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(dark, 8);
    EXPECT_GT(lit, 100);
    EXPECT_GT(green, 8);
    EXPECT_EQ(notGreen, 0);
    if (wrong || notGreen) {
      for (int row = 0; row < kSide; row++) {
        std::string line;
        for (int col = 0; col < kSide; col++) {
          const size_t i = size_t(row * kSide + col);
          line += px[i * 4 + 1] > 200 && px[i * 4] < 30 ? 'g' : char('0' + hidden[i] + (px[i * 4] < 40 ? 5 : 0));
        }
        printf("%s\n", line.c_str());
      }
    }
    solids::Release(inner);
    solids::Release(outer);
    NextCase();
    q->Settings.addedShadowPass = 1;
  }
}

// The maps take a point cloud where its points stand in this frame: points
// moved in place (the same vertices, count and matrix) far from the light
// between two frames take its shadow off the ground, and brought back they
// give it back as it was, under the daylight's map and a point light's
// four.
TEST_F(SceneGLShadows, PointCloudMovedInPlaceCastsWhereItStands) {
  q->InteriorColor = q->AmbientColor = {0.1f, 0.1f, 0.1f, 1};
  q->DaylightColor = {0.8f, 0.8f, 0.8f, 1};
  q->SunDirection = {-0.8f, -0.6f, 0.5f};
  const CVector point{0.5f, 0.45f, -0.6f};
  for (int technique : {1, 2, 3})
    for (int light : {-666, 0}) {
      SCOPED_TRACE(light);
      SCOPED_TRACE(technique);
      q->ShadowMethod = technique;
      q->Settings.addedShadowPass = 1;
      q->PointCloudTexture = kTex;
      Render.SetLightPoint(0, point, 0.8f, 0.8f, 0.8f, 1.0f, 10.0f);
      Render.Lights[0].CastsShadow = 1;
      Render.LightCount = 1;
      f->drawLights = light >= 0;
      f->drawDaylight = light < 0;
      AddWorld(Square(0, 0, 2.5f, 1.0f), light < 0 ? 2 : 0, light);
      constexpr int n = 51;
      CObject3D* points = new CObject3D();
      points->Init(n * n, 0);
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
          CVertex& v = points->Vertices[i * n + j];
          v.Stok = {-0.5f + i * 0.02f, -0.5f + j * 0.02f, 0.3f};
          v.Norm = {0, 0, -1};
          v.SetDiffuse(0, 1, 0, 1);
        }
      points->M.Id();
      const int c = q->nbWorldObjects++;
      points->Status = light < 0 ? 2 : 0;
      points->Shadowed = 1;
      for (int s = 0; s < 3; s++) points->Params[LIGHT_BLOCK_LIGHTS + s] = s == 0 ? light : -1;
      q->WorldObjects[c] = points;
      q->WorldVisible[c] = 1;
      auto shift = [&](float dx) {
        for (int v = 0; v < points->nVertices; v++) points->Vertices[v].Stok.x += dx;
      };
      const std::vector<uint8_t> here = Frame();
      shift(50);
      const std::vector<uint8_t> away = Frame();
      shift(-50);
      const std::vector<uint8_t> back = Frame();
      int darker = 0;
      for (size_t i = 0; i < here.size(); i += 4)
        if (here[i] + 20 < away[i] && here[i + 1] < 200) darker++;
      EXPECT_GT(darker, 2);
      EXPECT_EQ(back, here);
      NextCase();
    }
}
