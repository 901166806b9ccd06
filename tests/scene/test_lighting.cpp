// Precomputed lighting: the default lightmap pages, the link walks, the
// light reach, the shadow trees of lights and of the sun against Embree's
// occlusion rays, the lightmap texels of a patch against numpy, the worker
// pool (byte-identical to one worker, workers that fail to start) and the
// incremental driver.
#include <embree3/rtcore.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/jobs.h"
#include "mesh/bsp/bsplight.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/lightmap_tile.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_hooks.h"
#include "scene/lighting/lighting.h"
#include "scene/lighting/lighting_internal.h"
#include "scene/lighting/lighting_pool.h"
#include "scene/lighting/lighting_projected.h"
#include "scene/load_flags.h"
#include "render/api/vertexbuffer.h"
#include "scene/vegetal.h"
#include "tests/support/peer_server.h"
#include "tests/mesh/bsp/shadow_scene.h"
#include "tests/scene/gl_scene.h"
#include "tests/scene/scene_peer.h"
#include "tests/support/support.h"

namespace {

CVector V(float x, float y, float z) { return {x, y, z}; }

// A box from lo to hi with its faces facing out, or in (a room seen from
// inside), as a world object placed at the box's centre.
CObject3D* Box(CVector lo, CVector hi, bool inward = false) {
  std::vector<CVector> p;
  std::vector<int> t;
  shadow::BoxMesh({lo, hi}, p, t);
  CObject3D* o = new CObject3D;
  o->Init(int(p.size()), int(t.size() / 3));
  memset((void*)o->Vertices, 0, sizeof(CVertex) * p.size());
  memset((void*)o->Faces, 0, sizeof(CFace) * (t.size() / 3));
  const CVector centre = (lo + hi) * 0.5f;
  for (size_t i = 0; i < p.size(); i++) o->Vertices[i].Stok = p[i] - centre;
  o->Coo = centre;
  for (int f = 0; f < o->nFaces; f++) {
    if (inward) o->Faces[f].Init(t[3 * f], t[3 * f + 2], t[3 * f + 1]);
    else o->Faces[f].Init(t[3 * f], t[3 * f + 1], t[3 * f + 2]);
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  for (int& w : o->Params) w = LIGHT_NONE;
  return o;
}

struct LitScene {
  C3DAPIBASE api;
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  QOR& s() { return *q; }
  LitScene() {
    q->RenderApi = &api;
    q->LightmapSize = 16;
    q->AmbientColor = {0.2f, 0.2f, 0.2f, 1};
    q->InteriorColor = {0.1f, 0.15f, 0.2f, 1};
    q->DaylightColor = {0.9f, 0.8f, 0.7f, 1};
    q->UnderwaterColor = {0.3f, 0.4f, 0.8f, 1};
    q->SuperRendu = 1;
    // No random-shadow table: no lightmap pass reads it, and its shuffle of
    // 128 x 128 entries was most of each computation's time.
    q->Settings.randomShadows = 0;
  }
  ~LitScene() { q->Clean(); }
  int world(CObject3D* o, int kind) {
    o->Status = kind;
    const int i = q->nbWorldObjects++;
    q->WorldObjects[i] = o;
    return i;
  }
  int light(CVector p, float r = 1, float g = 1, float b = 1, float att = 1, float range = 100) {
    const int i = q->nbLights++;
    LightRecord& l = q->Lights[i];
    l.Position = p;
    l.Color[0] = r, l.Color[1] = g, l.Color[2] = b;
    l.Attenuation = att;
    l.Range = range;
    return i;
  }
  void links() {
    q->CalcLinks();
    for (int i = 0; i < q->nbWorldObjects; i++) q->WorldObjects[i]->Calculate();
  }
  // The texels of lightmap n as the atlas keeps them.
  std::vector<uint8_t> tile(int n) {
    CLightmap* t = api.Atlas->Tile(n);
    if (!t || !t->backupRGBA) return {};
    const int side = t->width * SIZE_LIGHTMAPS / 4;
    return std::vector<uint8_t>(t->backupRGBA, t->backupRGBA + size_t(side) * size_t(side) * 4);
  }
};

// ---- lightmap pages

TEST(LightmapPages, DefaultTilesTruncateAndClamp) {
  LitScene L;
  QOR& s = L.s();
  s.AmbientColor = {0.999f, 1.0f, 1.7f, 1};  // 1.7 would wrap dark unclamped
  s.UnderwaterColor = {0.5f, 0.5f, 1.0f, 1};
  s.InteriorColor = {0.25f, -0.5f, 0.5f, 1};
  s.NextLightmap = 1234;
  qor_lighting::InitLightmaps(s);
  EXPECT_EQ(s.NextLightmap, 8);
  EXPECT_EQ(SIZE_LIGHTMAPS, 16);
  struct Want {
    int n;
    uint8_t px[4];
  } want[] = {{0, {254, 255, 255, 255}}, {2, {127, 127, 0, 255}}, {3, {63, 0, 127, 255}}, {4, {0, 0, 0, 0}},
              {7, {0, 0, 0, 0}}};
  for (const Want& w : want) {
    const std::vector<uint8_t> t = L.tile(w.n);
    ASSERT_EQ(t.size(), 16u * 16u * 4u) << w.n;
    for (size_t i = 0; i < t.size(); i++) ASSERT_EQ(t[i], w.px[i % 4]) << "lightmap " << w.n << " byte " << i;
  }
  s.AmbientColor = {0.25f, 0.5f, 0.75f, 1};
  qor_lighting::InitLightmaps(s);
  const std::vector<uint8_t> under = L.tile(1);
  ASSERT_FALSE(under.empty());
  EXPECT_EQ(under[0], 31);
  EXPECT_EQ(under[1], 63);
  EXPECT_EQ(under[2], 191);
  EXPECT_EQ(under[3], 255);
  EXPECT_EQ(L.api.CreateNewLightmap(), 8);  // the next reservation follows the eight
}

// ---- walks and reach

TEST(LightingWalks, LinkDepthLimitsAndExteriorNeighbours) {
  LitScene L;
  QOR& s = L.s();
  // A chain 0 - 1 - 2 - 3 - 4 with a shortcut 0 - 3, and two exteriors
  // 5 and 6 whose boxes overlap; 6 holds 5's position.
  for (int i = 0; i < 5; i++) L.world(Box(V(i * 10.f, 0, 0), V(i * 10.f + 5, 5, 5), true), VOLUME_EMPTY);
  const int e5 = L.world(Box(V(100, 0, 0), V(104, 4, 4)), VOLUME_EXTERIOR);
  const int e6 = L.world(Box(V(101, 0, 0), V(110, 4, 4)), VOLUME_EXTERIOR);
  for (int i = 0; i < s.nbWorldObjects; i++) {
    WorldBox(s.WorldObjects[i]);
    s.WorldLinkCounts[i] = 0;
  }
  for (auto [a, b] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 4}, {0, 3}}) s.AddWorldLink(a, b);
  struct Case {
    int start, limit;
    std::vector<int> marked;
  } cases[] = {
      {0, 0, {0}},
      {0, 1, {0, 1, 3}},
      {0, 2, {0, 1, 2, 3, 4}},
      {4, 1, {3, 4}},
      {e5, 3, {e5, e6}},
  };
  for (const Case& c : cases) {
    qor_lighting::Recurs_CheckVisibility(s, -1, c.start, 0, c.limit);
    std::vector<int> got;
    for (int i = 0; i < s.nbWorldObjects; i++)
      if (s.VisibilityMark[i]) got.push_back(i);
    EXPECT_EQ(got, c.marked) << "from " << c.start << " within " << c.limit;
  }
  // The PVS walk records the shortest link depth: 4 is two links from 0.
  for (int i = 0; i < s.nbWorldObjects; i++) s.VisibilityMark[i] = 0, s.LinkDepth[i] = -1;
  qor_lighting::Recurs_CheckVisibilityPVS(s, -1, 0, 0, 3);
  EXPECT_EQ(s.LinkDepth[0], 0);
  EXPECT_EQ(s.LinkDepth[3], 1);
  EXPECT_EQ(s.LinkDepth[4], 2);
  EXPECT_EQ(s.LinkDepth[2], 2);
  EXPECT_EQ(s.VisibilityMark[e5], 0);

  // Light 2 held by object 0: its primary objects are those the walk from 0
  // marks, and objects placed inside (or within 0.1 of) a marked one's box.
  auto placed = [&](CVector at) { return L.world(Box(at - V(0.2f, 0.2f, 0.2f), at + V(0.2f, 0.2f, 0.2f)), VOLUME_PLAIN); };
  const int inside = placed(V(12, 2, 2)), near = placed(V(15.05f, 2, 2)), beyond = placed(V(15.3f, 2, 2));
  s.LightHolderPlusOne[2] = 1;
  struct Primary {
    int wo, light, want;
  } primary[] = {{0, 2, 1}, {4, 2, 1}, {e6, 2, 0}, {inside, 2, 1}, {near, 2, 1}, {beyond, 2, 0},
                 {e6, -1, 1}, {0, 3, 0} /* no tree, no holder */, {0, QOR_MAX_LIGHTS, 0}, {-1, 2, 0},
                 {s.nbWorldObjects, 2, 0}};
  for (const Primary& p : primary) EXPECT_EQ(qor_lighting::PrimaryLight(s, p.wo, p.light), p.want) << p.wo << ", light " << p.light;
}

TEST(LightReach, BoxEdgesBandAndInnerPoints) {
  struct Case {
    CVector lo, hi;
    bool reached;
    const char* what;
  } cases[] = {
      {V(-1, -1, -1), V(1, 1, 1), true, "a box round the light"},
      {V(2, -9, 2), V(3, -8, 3), false, "above by more than the band, close horizontally"},
      {V(-20, -1, 11), V(20, 1, 13), true, "an edge whose inner points pass inside the reach"},
      {V(30, -1, 30), V(31, 1, 31), false, "far away"},
  };
  for (const Case& c : cases) {
    CObject3D* o = Box(c.lo, c.hi);
    WorldBox(o);
    EXPECT_EQ(BoxReached(o, V(0, 0, 0), 12.0f, 7.8f), c.reached) << c.what;
    o->Free();
    delete o;
  }
}

TEST(LightReach, NearestLightsOrderedByDepthThenDistance) {
  LitScene L;
  QOR& s = L.s();
  for (int i = 0; i < 3; i++) L.world(Box(V(i * 10.f, 0, 0), V(i * 10.f + 9, 5, 5), true), VOLUME_EMPTY);
  L.links();
  s.WorldLinkCounts[0] = s.WorldLinkCounts[1] = s.WorldLinkCounts[2] = 0;
  s.AddWorldLink(0, 1);
  s.AddWorldLink(1, 2);
  // Lights 0 and 1 in room 0 (at distances 4 and 2 from its centre), light
  // 2 in room 1 right next to room 0's centre, light 3 in room 2.
  const CVector c0 = s.WorldObjects[0]->Coo;
  L.light(c0 + V(4, 0, 0));
  L.light(c0 + V(0, 0, 2));
  L.light(c0 + V(1, 0, 0));
  L.light(s.WorldObjects[2]->Coo);
  s.LightHolderPlusOne[0] = s.LightHolderPlusOne[1] = 1;
  s.LightHolderPlusOne[2] = 2;
  s.LightHolderPlusOne[3] = 3;
  int out[6];
  qor_lighting::TabLight(s, 0, out);
  // Room 1's light is taken by the first pass over room 0's neighbours, at
  // depth 0, so its distance 1 puts it first.
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 3);
  EXPECT_EQ(out[4], -1);
  EXPECT_EQ(out[5], -1);
}

// The added objects' light lists keep a distance per light as a short: a
// light at a position that is not a number (a damaged package) or farther
// than the short holds is listed at the farthest distance, and a near one
// at its own.
TEST(LightReach, AddedObjectListsClampFarAndNotANumberDistances) {
  LitScene L;
  QOR& s = L.s();
  CObject3D* a = Box(V(0, 0, 0), V(1, 1, 1), false);
  a->Status = VOLUME_PLAIN;
  s.AddedObjects[0] = a;
  s.AddedInstanceOf[0] = -1;
  s.nbAddedObjects = 1;
  L.light(V(NAN, 0, 0));
  L.light(V(1e9f, 0, 0));
  L.light(V(3.5f, 0.5f, 0.5f));
  s.BoxesAddedLights(0, false);
  ASSERT_EQ(s.LightListCounts[0], 3);
  std::vector<int> distances;
  for (int k = 0; k < 3; k++) distances.push_back(s.LightListDistances[0][k]);
  std::sort(distances.begin(), distances.end());
  EXPECT_EQ(distances[0], 3);
  EXPECT_EQ(distances[1], 32767);
  EXPECT_EQ(distances[2], 32767);
}

// ---- shadow trees against Embree

// Points of the room on a grid; Lighted against an Embree occlusion ray to
// the light (or towards the sun), skipping points within SMALLF-scale
// reach of a tree plane and points inside the solids themselves.
void ExpectShadowsMatch(const CBSPLight& bsp, const std::vector<shadow::Box>& solids, CVector light, bool sun,
                        CVector lo, CVector hi, int* shadowed) {
  const shadow::EmbreeScene embree(solids);
  int checked = 0;
  *shadowed = 0;
  for (int i = 0; i <= 20; i++)
    for (int j = 0; j <= 10; j++)
      for (int k = 0; k <= 20; k++) {
        const CVector p = lo + V((hi.x - lo.x) * i / 20.f, (hi.y - lo.y) * j / 10.f, (hi.z - lo.z) * k / 20.f);
        if (shadow::BoundaryDistance(bsp, p) < 1e-3f) continue;
        bool inside = false;
        for (const shadow::Box& b : solids)
          inside |= p.x > b.lo.x - 1e-3f && p.x < b.hi.x + 1e-3f && p.y > b.lo.y - 1e-3f && p.y < b.hi.y + 1e-3f &&
                    p.z > b.lo.z - 1e-3f && p.z < b.hi.z + 1e-3f;
        if (inside) continue;
        const bool occluded = embree.Occluded(p, light, sun);
        ASSERT_EQ(bsp.Lighted(p), !occluded) << p.x << " " << p.y << " " << p.z;
        checked++;
        *shadowed += occluded;
      }
  EXPECT_GT(checked, 4000);
}

TEST(LightTrees, PointLightInARoomAgainstEmbree) {
  LitScene L;
  QOR& s = L.s();
  const CVector lo = V(-10, 0, -10), hi = V(10, 8, 10);
  L.world(Box(lo, hi, true), VOLUME_EMPTY);
  L.world(Box(V(-2, 3, -2), V(2, 4, 2)), VOLUME_PLAIN);
  L.world(Box(V(4, 5, -6), V(6, 6, -1)), VOLUME_PLAIN);
  L.links();
  L.light(V(0.3f, 7, 0.4f));
  qor_lighting::CalculeBSPLight(s, 0, 1.0f, 1.0f);
  ASSERT_TRUE(s.BSPLights[0]);
  EXPECT_EQ(s.LightHolder(0), 0);
  EXPECT_GT(s.BSPLights[0]->trees.count, 0);
  EXPECT_EQ(s.LightGenerator[0], nullptr);
  int shadowed = 0;
  ExpectShadowsMatch(*s.BSPLights[0], {{V(-2, 3, -2), V(2, 4, 2)}, {V(4, 5, -6), V(6, 6, -1)}}, V(0.3f, 7, 0.4f), false, lo + V(0.5f, 0.5f, 0.5f),
                     hi - V(0.5f, 0.5f, 0.5f), &shadowed);
  EXPECT_GT(shadowed, 200);
  EXPECT_EQ(qor_lighting::getBSPLight(s, 0, V(0, 0.5f, 0)), 0);
  EXPECT_EQ(qor_lighting::getBSPLight(s, 0, V(9, 0.5f, 9)), 1);
  // Lights outside the table, or without a tree, answer lit.
  EXPECT_EQ(qor_lighting::getBSPLight(s, 5, V(0, 0.5f, 0)), 1);
  EXPECT_EQ(qor_lighting::getBSPLight(s, -1, V(0, 0.5f, 0)), 1);
  // A rebuild factor of 0 keeps the former trees.
  const int trees = s.BSPLights[0]->trees.count;
  s.Lights[0].Position = V(-8, 7, -8);
  qor_lighting::CalculeBSPLight(s, 0, 0.0f);
  EXPECT_EQ(s.BSPLights[0]->trees.count, trees);
}

TEST(LightTrees, SunOverExteriorsAgainstEmbree) {
  LitScene L;
  QOR& s = L.s();
  L.world(Box(V(-12, 0, -12), V(12, 1, 12)), VOLUME_EXTERIOR);  // the ground slab
  L.world(Box(V(-2, -6, -2), V(2, 0, 2)), VOLUME_EXTERIOR);      // a tower on it (-y is up)
  L.links();
  s.SunDirection = V(0.4f, 1, 0.3f);
  s.SunDirection.Normalise();
  CVector above = V(0, -1, 0);
  EXPECT_EQ(qor_lighting::ExteriorLighted(s, above), 1);  // no sun tree yet: lit
  qor_lighting::CalculeBSPDayLight(s, -1);
  ASSERT_TRUE(s.DaylightBSP);
  EXPECT_GT(s.DaylightBSP->trees.count, 0);
  const std::vector<shadow::Box> solids = {{V(-12, 0, -12), V(12, 1, 12)}, {V(-2, -6, -2), V(2, 0, 2)}};
  const shadow::EmbreeScene embree(solids);
  int shadowed = 0;
  ExpectShadowsMatch(*s.DaylightBSP, solids, s.SunDirection, true, V(-11, -8, -11), V(11, -0.2f, 11), &shadowed);
  EXPECT_GT(shadowed, 40);
  CVector under = V(-2.5f, -0.3f, -2.5f), open = V(8, -0.3f, 8);
  EXPECT_EQ(qor_lighting::ExteriorLighted(s, under), embree.Occluded(under, s.SunDirection, true) ? 0 : 1);
  EXPECT_EQ(qor_lighting::ExteriorLighted(s, open), 1);
}

TEST(LightTrees, LightsPastTheTableBuildNoTreeAndSayWhy) {
  LitScene L;
  QOR& s = L.s();
  L.world(Box(V(-10, 0, -10), V(10, 8, 10), true), VOLUME_EMPTY);
  L.links();
  for (int i = 0; i <= LIGHT_TREES; i++) L.light(V(0, 7, 0));
  qor_lighting::CalculeBSPLight(s, LIGHT_TREES);
  EXPECT_NE(std::string(s.LoadNote).find("256"), std::string::npos);
  EXPECT_EQ(qor_lighting::getBSPLight(s, LIGHT_TREES, V(0, 1, 0)), 1);
}

TEST(LightTrees, LargeSurroundingsAreGatheredWhole) {
  // 60,000 faces within reach: past the accumulator's standard 50,000,
  // which would have dropped the last object's shadow.
  LitScene L;
  QOR& s = L.s();
  L.world(Box(V(-10, 0, -10), V(10, 8, 10), true), VOLUME_EMPTY);
  CObject3D* many = new CObject3D;
  const int quads = 30000;
  many->Init(4 * quads, 2 * quads);
  memset((void*)many->Vertices, 0, sizeof(CVertex) * size_t(4 * quads));
  memset((void*)many->Faces, 0, sizeof(CFace) * size_t(2 * quads));
  for (int q = 0; q < quads; q++) {
    // Tiny quads near a wall, lit from their front side: gathered, but no occluders.
    const float x = -9.5f + 0.0005f * float(q % 1000), z = 9 + 0.0005f * float(q / 1000);
    CVertex* v = many->Vertices + 4 * q;
    v[0].Stok = V(x, 1, z), v[1].Stok = V(x + 0.0004f, 1, z), v[2].Stok = V(x + 0.0004f, 1, z + 0.0004f),
    v[3].Stok = V(x, 1, z + 0.0004f);
    many->Faces[2 * q].Init(4 * q, 4 * q + 2, 4 * q + 1);
    many->Faces[2 * q + 1].Init(4 * q, 4 * q + 3, 4 * q + 2);
  }
  many->SetFaces();
  many->CalculateNormals(-1);
  L.world(many, VOLUME_PLAIN);
  L.world(Box(V(-2, 3, -2), V(2, 4, 2)), VOLUME_PLAIN);  // the occluder, last in the table
  L.links();
  L.light(V(0, 7, 0));
  qor_lighting::CalculeBSPLight(s, 0);
  EXPECT_EQ(qor_lighting::getBSPLight(s, 0, V(0, 0.5f, 0)), 0);
}

// ---- lightmap texels against numpy

std::string Floats(std::initializer_list<float> v) {
  std::ostringstream o;
  o.precision(9);
  for (float x : v) o << x << ' ';
  return o.str();
}

TEST(Lightmaps, PatchTexelsAgainstNumpy) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 with numpy is needed");
  struct Case {
    int kind;
    const char* name;
    bool single;
  } cases[] = {{VOLUME_EMPTY, "room", false}, {VOLUME_EXTERIOR, "UNDERWATER ground", false},
               {VOLUME_PLAIN, "block", true}};
  for (const Case& c : cases) {
    LitScene L;
    QOR& s = L.s();
    s.Settings.lightmapMode = c.single ? 1 : 0;
    s.SunDirection = V(0.3f, 1, -0.4f);
    s.SunDirection.Normalise();
    // One 10 x 10 floor quad (two triangles), placed and turned.
    CObject3D* o = new CObject3D;
    o->Init(4, 2);
    memset((void*)o->Vertices, 0, sizeof(CVertex) * 4);
    memset((void*)o->Faces, 0, sizeof(CFace) * 2);
    o->Vertices[0].Stok = V(0, 0, 0), o->Vertices[1].Stok = V(10, 0, 0), o->Vertices[2].Stok = V(10, 0, 10),
    o->Vertices[3].Stok = V(0, 0, 10);
    o->Vertices[1].Map = {1, 0}, o->Vertices[2].Map = {1, 1}, o->Vertices[3].Map = {0, 1};
    o->Faces[0].Init(0, 2, 1);
    o->Faces[1].Init(0, 3, 2);
    o->SetFaces();
    o->CalculateNormals(-1);
    snprintf(o->Name, sizeof o->Name, "%s", c.name);
    o->Coo = V(-5, 2, -3);
    o->Rot = V(0, 30, 0);
    for (int& w : o->Params) w = LIGHT_NONE;
    const int n = L.world(o, c.kind);
    // Slots: a near light, one in the fade band, one past its range, the
    // sun, an empty slot and a light behind the floor.
    L.light(V(0, -3, 0), 0.9f, 0.5f, 0.3f, 0.4f, 50);
    L.light(V(4, -7, 5), 0.6f, 0.7f, 0.8f, 0.2f, 50);
    L.light(V(-2, -2, 1), 1, 1, 1, 1, 1.0f);
    L.light(V(0, 6, 0), 1, 1, 1, 0.5f, 50);
    const int slots[6] = {0, 1, 2, LIGHT_SUN, -1, 3};
    for (int m = 0; m < 6; m++) o->Params[LIGHT_BLOCK_LIGHTS + m] = slots[m];
    qor_lighting::InitLightmaps(s);
    CVector* F = o->CalculateLightmapCoordinates(1);
    const CVector frame[6] = {F[6], F[7], F[8], F[9], F[10], F[11]};
    delete[] F;
    qor_lighting::CreateLightmapWorldObject(s, n);
    ASSERT_EQ(o->Faces[0].nL, 8);
    ASSERT_EQ(o->Faces[0].nLV, 9);
    ASSERT_EQ(o->Faces[1].nL, 8);
    CMatrix M;
    M.Id();
    M.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
    const CVector4 base = c.kind == VOLUME_EXTERIOR ? CVector4{0, 0, 0, 0} : s.InteriorColor;
    const CRGBA& u = s.UnderwaterColor;
    const CVector4& d = s.DaylightColor;
    const bool underwater = strstr(c.name, "UNDERWATER") != nullptr;
    std::ostringstream in;
    in.precision(9);
    in << 16 << ' ' << c.kind << ' ' << (underwater ? 1 : 0) << ' ' << (c.single ? 1 : 0) << " 12 1\n";
    const CVector U = frame[1] - frame[0], W = frame[2] - frame[0];
    for (const CVector& x : {frame[0], U, W, frame[3]}) in << Floats({x.x, x.y, x.z});
    in << Floats({frame[4].x, frame[4].y, frame[5].x, frame[5].y}) << '\n';
    in << Floats({o->Coo.x, o->Coo.y, o->Coo.z});
    for (int r = 0; r < 3; r++) in << Floats({M.m[4 * r], M.m[4 * r + 1], M.m[4 * r + 2]});
    in << '\n' << Floats({base.x, base.y, base.z});
    if (underwater) in << Floats({u.r, u.g, u.b});
    else in << Floats({d.x, d.y, d.z});
    in << Floats({s.SunDirection.x, s.SunDirection.y, s.SunDirection.z}) << '\n';
    for (int m = 0; m < 6; m++) {
      const int q = slots[m];
      const LightRecord& l = s.Lights[q >= 0 ? q : 0];
      in << q << ' ' << Floats({l.Position.x, l.Position.y, l.Position.z, l.Color[0], l.Color[1], l.Color[2],
                                l.Attenuation, l.Range})
         << '\n';
    }
    const std::string input = speer::scratch("Lightmaps") + "/patch.txt";
    FILE* f = fopen(input.c_str(), "w");
    fputs(in.str().c_str(), f);
    fclose(f);
    std::istringstream out(qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/lighting_reference.py", "", input).out);
    std::vector<int> want;
    for (int x; out >> x;) want.push_back(x);
    ASSERT_EQ(want.size(), 8u * 16 * 16 * 4) << c.name;
    // Map k of the want list: colour maps 1 to 7, then the direction map.
    const int tiles[8] = {8, 10, 11, 12, 13, 14, 15, 9};
    int worst = 0, lit = 0;
    for (int m = 0; m < 8; m++) {
      const std::vector<uint8_t> t = L.tile(tiles[m]);
      ASSERT_EQ(t.size(), 16u * 16 * 4);
      for (size_t i = 0; i < t.size(); i++) {
        worst = std::max(worst, std::abs(int(t[i]) - want[size_t(m) * t.size() + i]));
        lit += m < 7 && i % 4 < 3 && t[i] > 0;
      }
    }
    EXPECT_LE(worst, 1) << c.name;
    EXPECT_GT(lit, 100) << c.name;
    // Vertex coordinates fall on texel centres of the full tile.
    for (int v = 0; v < 4; v++) {
      EXPECT_GE(o->Vertices[v].Map2.x, 0.5f / 16 - 1e-5f);
      EXPECT_LE(o->Vertices[v].Map2.x, 1 - 0.5f / 16 + 1e-5f);
      EXPECT_EQ(o->Vertices[v].Mass, 4.0f);
    }
  }
}

TEST(Lightmaps, SmallPatchesHalfAndQuarterSizeAndSkippedObjects) {
  LitScene L;
  QOR& s = L.s();
  // Two separate floor quads of 5 x 5 (half size) and 2 x 2 (quarter).
  CObject3D* o = new CObject3D;
  o->Init(8, 4);
  memset((void*)o->Vertices, 0, sizeof(CVertex) * 8);
  memset((void*)o->Faces, 0, sizeof(CFace) * 4);
  const float sides[2] = {5, 2};
  for (int p = 0; p < 2; p++) {
    CVertex* v = o->Vertices + 4 * p;
    const float x = 20.f * p, a = sides[p];
    v[0].Stok = V(x, 0, 0), v[1].Stok = V(x + a, 0, 0), v[2].Stok = V(x + a, 0, a), v[3].Stok = V(x, 0, a);
    o->Faces[2 * p].Init(4 * p, 4 * p + 2, 4 * p + 1);
    o->Faces[2 * p + 1].Init(4 * p, 4 * p + 3, 4 * p + 2);
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  for (int& w : o->Params) w = LIGHT_NONE;
  const int n = L.world(o, VOLUME_EMPTY);
  CObject3D* skipped = Box(V(0, 0, 0), V(1, 1, 1));
  const int k = L.world(skipped, VOLUME_PLAIN);
  s.WorldDynamic[k] = 1;  // smoothing mode 1: no lightmap
  qor_lighting::InitLightmaps(s);
  qor_lighting::CreateLightmapWorldObject(s, k);
  qor_lighting::CreateLightmapWorldObject(s, n);
  std::vector<int> codes;
  for (int v = 0; v < 8; v += 4) codes.push_back(int(o->Vertices[v].Mass));
  EXPECT_EQ(codes, (std::vector<int>{2, 1}));
  EXPECT_EQ(o->Faces[0].nL, 8);
  EXPECT_EQ(o->Faces[2].nL, 16);
  EXPECT_EQ(L.tile(8).size(), 8u * 8 * 4);
  EXPECT_EQ(L.tile(16).size(), 4u * 4 * 4);
  EXPECT_EQ(skipped->Faces[0].nL, 0);
  const float B = 8;
  EXPECT_NEAR(std::min(o->Vertices[0].Map2.x, o->Vertices[1].Map2.x), 0.5f / B, 1e-5f);
}

// The random-shadow switch on: computing lightmaps leaves the table unmade,
// and its first reader makes it once, of 0 and 700 entries only.
TEST(Lightmaps, RandomShadowTableIsMadeByItsFirstReader) {
  LitScene L;
  QOR& s = L.s();
  s.Settings.randomShadows = 1;
  const int n = L.world(Box(V(0, 0, 0), V(2, 2, 2)), VOLUME_EMPTY);
  qor_lighting::InitLightmaps(s);
  qor_lighting::CreateLightmapWorldObject(s, n);
  EXPECT_EQ(s.RandomShadowTable, nullptr);
  const int32_t* t = qor_lighting::RandomShadows(s);
  ASSERT_NE(t, nullptr);
  int zeros = 0;
  for (int i = 0; i < 128 * 128; i++) {
    ASSERT_TRUE(t[i] == 0 || t[i] == 700) << i;
    zeros += t[i] == 0;
  }
  EXPECT_GT(zeros, 0);
  EXPECT_LT(zeros, 128 * 128 / 2);
  EXPECT_EQ(qor_lighting::RandomShadows(s), t);
}

// ---- the worker pool

// A room with twelve solids of varied sizes and two lights.
void FillPoolScene(LitScene& L) {
  QOR& s = L.s();
  L.world(Box(V(-20, 0, -20), V(20, 10, 20), true), VOLUME_EMPTY);
  for (int i = 0; i < 12; i++) {
    const float x = -18.f + 3.f * i, h = 0.5f + 0.3f * float(i % 4);
    L.world(Box(V(x, 10 - h, -2), V(x + 1 + 0.5f * float(i % 3), 10, 2 + float(i % 5))), VOLUME_PLAIN);
  }
  L.light(V(-5, 2, 0), 1, 0.9f, 0.8f, 0.1f, 60);
  L.light(V(8, 3, 4), 0.5f, 0.6f, 1, 0.15f, 60);
  for (int i = 0; i < s.nbWorldObjects; i++) {
    CObject3D* o = s.WorldObjects[i];
    o->Params[LIGHT_BLOCK_LIGHTS] = 0;
    o->Params[LIGHT_BLOCK_LIGHTS + 1] = 1;
  }
  L.links();
}

struct Computed {
  std::vector<uint8_t> texels;  // every tile from 8 on, in number order
  std::vector<int> numbers;     // faces' lightmap numbers
  std::vector<float> coords;
  int workers = 0;
};

Computed Collect(LitScene& L);

Computed ComputeThreaded(LightmapStartFailures fails) {
  LitScene L;
  FillPoolScene(L);
  QOR& s = L.s();
  qor_lighting::InitLightmaps(s);
  SetLightmapStartFailures(fails);
  qor_lighting::CalculateLightmapsThreaded(s);
  SetLightmapStartFailures(nullptr);
  return Collect(L);
}

Computed Collect(LitScene& L) {
  QOR& s = L.s();
  Computed c;
  c.workers = s.LightingWorkers;
  for (int t = 8; t < s.NextLightmap; t++) {
    const std::vector<uint8_t> px = L.tile(t);
    EXPECT_FALSE(px.empty()) << t;
    c.texels.insert(c.texels.end(), px.begin(), px.end());
  }
  for (int i = 0; i < s.nbWorldObjects; i++) {
    const CObject3D* o = s.WorldObjects[i];
    for (int f = 0; f < o->nFaces; f++) c.numbers.push_back(o->Faces[f].nL), c.numbers.push_back(o->Faces[f].nLV);
    for (int v = 0; v < o->nVertices; v++) c.coords.push_back(o->Vertices[v].Map2.x), c.coords.push_back(o->Vertices[v].Map2.y);
  }
  return c;
}

TEST(LightmapPool, AllWorkersMatchOneWorkerAndTheLoadingThread) {
  const Computed one = ComputeThreaded([](int i) { return i > 0; });
  const Computed all = ComputeThreaded(nullptr);
  const Computed none = ComputeThreaded([](int) { return true; });
  EXPECT_EQ(one.workers, 1);
  EXPECT_EQ(all.workers, LightmapWorkerCount(getNumCores()));
  EXPECT_EQ(none.workers, 0);
  ASSERT_FALSE(one.texels.empty());
  EXPECT_TRUE(one.texels == all.texels);
  EXPECT_TRUE(one.texels == none.texels);
  EXPECT_EQ(one.numbers, all.numbers);
  EXPECT_EQ(one.numbers, none.numbers);
  EXPECT_TRUE(one.coords == all.coords);
}

TEST(LightmapPool, TwoScenesComputingAtOnceKeepTheirOwnObjects) {
  // The second scene's lights are coloured otherwise, so a worker handed
  // the other scene's object writes texels its scene would not have.
  auto fill = [](LitScene& L, bool second) {
    FillPoolScene(L);
    if (second)
      for (int l = 0; l < L.s().nbLights; l++) L.s().Lights[l].Color[0] = 0.1f;
    qor_lighting::InitLightmaps(L.s());
  };
  Computed alone[2];
  for (int k = 0; k < 2; k++) {
    LitScene L;
    fill(L, k == 1);
    qor_lighting::CalculateLightmapsThreaded(L.s());
    alone[k] = Collect(L);
  }
  ASSERT_FALSE(alone[0].texels == alone[1].texels);
  LitScene a, b;
  fill(a, false);
  fill(b, true);
  std::thread other([&] { qor_lighting::CalculateLightmapsThreaded(b.s()); });
  qor_lighting::CalculateLightmapsThreaded(a.s());
  other.join();
  const Computed both[2] = {Collect(a), Collect(b)};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(both[k].texels == alone[k].texels);
    EXPECT_EQ(both[k].numbers, alone[k].numbers);
  }
}

TEST(LightmapPool, ThreadedEqualsTheOneThreadComputation) {
  const Computed threaded = ComputeThreaded(nullptr);
  LitScene L;
  FillPoolScene(L);
  QOR& s = L.s();
  qor_lighting::InitLightmaps(s);
  for (int i = 0; i < s.nbWorldObjects; i++) qor_lighting::CreateLightmapWorldObject(s, i);
  std::vector<uint8_t> texels;
  for (int t = 8;; t++) {
    const std::vector<uint8_t> px = L.tile(t);
    if (px.empty()) break;
    texels.insert(texels.end(), px.begin(), px.end());
  }
  EXPECT_TRUE(texels == threaded.texels);
}

TEST(LightmapPool, WorkerCountAndNumbering) {
  EXPECT_EQ(LightmapWorkerCount(4), 4);
  EXPECT_EQ(LightmapWorkerCount(48), 32);
  EXPECT_EQ(LightmapWorkerCount(0), 1);
  // Objects of 3 and 2 patches (a box has 6; use strips of quads) get blocks
  // 8.. and the next number ends past both.
  LitScene L;
  QOR& s = L.s();
  const int a = L.world(Box(V(0, 0, 0), V(8, 8, 8)), VOLUME_PLAIN);
  const int skipped = L.world(Box(V(20, 0, 0), V(21, 1, 1)), VOLUME_PLAIN);
  const int b = L.world(Box(V(40, 0, 0), V(48, 8, 8)), VOLUME_PLAIN);
  s.WorldDynamic[skipped] = 1;
  L.links();
  qor_lighting::InitLightmaps(s);
  qor_lighting::CalculateLightmapsThreaded(s);
  EXPECT_EQ(s.NextLightmap, 8 + 2 * 6 * 8);
  EXPECT_EQ(s.WorldObjects[a]->Faces[0].nL % 8, 0);
  EXPECT_GE(s.WorldObjects[b]->Faces[0].nL, 8 + 6 * 8);
  EXPECT_EQ(s.WorldObjects[skipped]->Faces[0].nL, 0);
  EXPECT_EQ(L.api.CreateNewLightmap(), s.NextLightmap);  // pass 3 reserved exactly what pass 1 numbered
}

// ---- lightmap coordinates of the copies a package keeps

// One triangle per face on vertices of its own, every corner at (0.25, 0.9).
CObject3D* Triangles(const std::vector<int>& lightmaps, int status) {
  CObject3D* o = new CObject3D;
  const int n = int(lightmaps.size());
  o->Init(3 * n, n);
  memset((void*)o->Vertices, 0, sizeof(CVertex) * size_t(3 * n));
  memset((void*)o->Faces, 0, sizeof(CFace) * size_t(n));
  for (int f = 0; f < n; f++) {
    o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
    o->Faces[f].nL = lightmaps[size_t(f)];
    for (int c = 0; c < 3; c++) o->Vertices[3 * f + c].Map2.Init(0.25f, 0.9f);
  }
  o->Status = status;
  return o;
}

TEST(LightmapRemap, CoordinatesMoveFromSixteenTexelTilesBySizeCode) {
  // Lightmaps 0..7 full tiles, then size codes 1, 2, 4, 0, 3, 5, 6.
  const std::vector<int> kinds = {4, 4, 4, 4, 4, 4, 4, 4, 1, 2, 4, 0, 3, 5, 6};
  const int count = int(kinds.size());
  struct Case {
    int lightmap, status;
    int kept_as;  // the lightmap the face ends on
    int span;     // 0 not moved; else the tile side in 16-texel units: 4, 8 or 16
  } cases[] = {
      {8, VOLUME_PLAIN, 8, 4},          {9, VOLUME_PLAIN, 9, 8},
      {10, VOLUME_PLAIN, 10, 16},       {11, VOLUME_PLAIN, 11, 0},
      {12, VOLUME_PLAIN, 12, 0},        {13, VOLUME_PLAIN, 13, 4},
      {14, VOLUME_PLAIN, 14, 4},        {count, VOLUME_PLAIN, count, 0},
      {count + 1, VOLUME_PLAIN, count + 1, 0},
      {count + 2, VOLUME_PLAIN, 3, 16},  // past the list: 0, then the interior 3
      {0, VOLUME_PLAIN, 3, 16},         {0, VOLUME_EXTERIOR, 0, 16},
      {count + 2, VOLUME_EXTERIOR, 0, 16},
  };
  for (int size : {4, 8, 16}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "size " << size << ", lightmap " << c.lightmap << ", status " << c.status);
      CObject3D* o = Triangles({c.lightmap}, c.status);
      RemapLightmapCoordinates(o, kinds, size);
      EXPECT_EQ(o->Faces[0].nL, c.kept_as);
      for (int v = 0; v < 3; v++) {
        double u = 0.25, w = 0.9;
        if (c.span) {
          // A texel-centre span of the 16-texel tile onto the same span of
          // a tile of side span * size / 16.
          const double side16 = c.span, side = double(c.span) * size / 16;
          const double a = 0.5 / side16, b = 1 - a, A = 0.5 / side, B = 1 - A;
          u = (u - a) * (B - A) / (b - a) + A;
          w = (w - a) * (B - A) / (b - a) + A;
        }
        EXPECT_NEAR(o->Vertices[v].Map2.x, u, 1e-6);
        EXPECT_NEAR(o->Vertices[v].Map2.y, w, 1e-6);
      }
      o->Free();
      delete o;
    }
  }
  // A vertex two faces share follows the later one.
  CObject3D* o = Triangles({8, 10}, VOLUME_PLAIN);
  o->Faces[1].n0 = 0;
  RemapLightmapCoordinates(o, kinds, 8);
  EXPECT_NEAR(o->Vertices[0].Map2.x, (0.25 - 1.0 / 32) * (15.0 / 16 - 1.0 / 16) / (30.0 / 32) + 1.0 / 16, 1e-6);
  EXPECT_NEAR(o->Vertices[1].Map2.x, (0.25 - 0.125) * (0.75 - 0.25) / 0.75 + 0.25, 1e-6);  // face 0's quarter tile
  o->Free();
  delete o;
}

TEST(LightmapRemap, TheLoadMovesTheCopiesItKeepsUnlessToldNot) {
  // A shadow-mapped object keeps the copy the package brought; under the
  // sun the load computes on 8-texel tiles and moves that copy's
  // coordinates, or on 16-texel tiles without moving them.
  for (uint32_t flags : {0u, uint32_t(LOAD_NO_REMAP)}) {
    SCOPED_TRACE(flags);
    LitScene L;
    QOR& s = L.s();
    s.SunLight = 1;
    const int i = L.world(Box(V(0, 0, 0), V(8, 8, 8)), VOLUME_PLAIN);
    s.WorldDynamic[i] = 1;
    s.WorldPrecalcObjects[i] = Triangles({0}, VOLUME_PLAIN);
    L.links();
    qor_lighting::CalculateLightingAtLoad(s, flags);
    EXPECT_EQ(SIZE_LIGHTMAPS, flags ? 16 : 8);
    const CVector2 t = s.WorldPrecalcObjects[i]->Vertices[0].Map2;
    // Lightmap 0 of an interior copy becomes the interior default 3, a full tile.
    EXPECT_EQ(s.WorldPrecalcObjects[i]->Faces[0].nL, flags ? 0 : 3);
    const double a = 1.0 / 32, b = 1 - a, A = 1.0 / 16, B = 1 - A;
    EXPECT_NEAR(t.x, flags ? 0.25 : (0.25 - a) * (B - A) / (b - a) + A, 1e-6);
  }
}

// ---- potentially visible sets against Embree

// A room seen from inside with its x-min or x-max wall left out.
CObject3D* OpenRoom(CVector lo, CVector hi, bool openLow, bool openHigh) {
  CObject3D* full = Box(lo, hi, true);
  CObject3D* o = new CObject3D;
  const int drop = (openLow ? 2 : 0) + (openHigh ? 2 : 0);
  o->Init(full->nVertices, full->nFaces - drop);
  memcpy((void*)o->Vertices, full->Vertices, sizeof(CVertex) * size_t(full->nVertices));
  for (int f = 0, k = 0; f < full->nFaces; f++) {
    if ((openLow && (f == 8 || f == 9)) || (openHigh && (f == 10 || f == 11))) continue;
    o->Faces[k++] = full->Faces[f];
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Coo = full->Coo;
  for (int& w : o->Params) w = LIGHT_NONE;
  full->Free();
  delete full;
  return o;
}

// The objects the viewpoint's rays hit first, by Embree over the same
// sample points and directions.
std::vector<int> EmbreeSeen(QOR& s, int h, float reach) {
  RTCDevice device = rtcNewDevice("threads=1");
  RTCScene scene = rtcNewScene(device);
  for (int i = 0; i < s.nbWorldObjects; i++) {
    CObject3D* o = s.WorldObjects[i];
    o->Calculate();
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* vb = (float*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, size_t(o->nVertices));
    unsigned* ib = (unsigned*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, size_t(o->nFaces));
    for (int v = 0; v < o->nVertices; v++)
      vb[3 * v] = o->Vertices[v].Calc.x, vb[3 * v + 1] = o->Vertices[v].Calc.y, vb[3 * v + 2] = o->Vertices[v].Calc.z;
    for (int f = 0; f < o->nFaces; f++)
      ib[3 * f] = unsigned(o->Faces[f].n0), ib[3 * f + 1] = unsigned(o->Faces[f].n1), ib[3 * f + 2] = unsigned(o->Faces[f].n2);
    rtcCommitGeometry(g);
    rtcAttachGeometryByID(scene, g, unsigned(i));
    rtcReleaseGeometry(g);
  }
  rtcCommitScene(scene);
  std::vector<int> seen(size_t(s.nbWorldObjects), 0);
  const CObject3D* H = s.WorldObjects[h];
  const CVector lo{H->XMin, H->YMin, H->ZMin}, hi{H->XMax, H->YMax, H->ZMax};
  const CVector c = (lo + hi) * 0.5f, E = hi - V(1, 1, 1) - lo;
  const CVector dirs[7] = {V(-1, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, -1, 0), V(0, 0, 1), V(0, 0, -1), V(0, 0, 0)};
  for (int di = 0; di < 7; di++) {
    const CVector ext{(hi.x - lo.x) * dirs[di].x, (hi.y - lo.y) * dirs[di].y, (hi.z - lo.z) * dirs[di].z};
    int n = di < 6 ? int(0.25f * ext.Norme()) : 1;
    if (n < 2) n = 1;
    for (int w = 1; w <= n; w++) {
      const float t = float(w) / float(n) - 0.5f;
      const CVector S = c + V(E.x * dirs[di].x, E.y * dirs[di].y, E.z * dirs[di].z) * t;
      for (int a = 0; a < 12; a++)
        for (int e = 0; e < 13; e++) {
          const float az = float(30 * a) * 0.017453294f, el = float(-90 + 15 * e) * 0.017453294f;
          RTCIntersectContext ctx;
          rtcInitIntersectContext(&ctx);
          RTCRayHit rh{};
          rh.ray.org_x = S.x, rh.ray.org_y = S.y, rh.ray.org_z = S.z;
          CVector d{std::cos(el) * std::cos(az), std::sin(el), std::cos(el) * std::sin(az)};
          d.Normalise();
          rh.ray.dir_x = d.x, rh.ray.dir_y = d.y, rh.ray.dir_z = d.z;
          rh.ray.tnear = 1e-4f;
          rh.ray.tfar = reach;
          rh.ray.mask = 0xFFFFFFFFu;
          rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
          rtcIntersect1(scene, &ctx, &rh);
          if (rh.hit.geomID != RTC_INVALID_GEOMETRY_ID) seen[rh.hit.geomID] = 1;
        }
    }
  }
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
  return seen;
}

TEST(PotentiallyVisibleSets, RoomsThroughOpeningsAgainstEmbree) {
  struct Case {
    bool aOpenHigh, bOpenLow;
    const char* what;
  } cases[] = {{true, true, "the openings face each other"}, {true, false, "b's wall closes the opening"}};
  for (const Case& c : cases) {
    LitScene L;
    QOR& s = L.s();
    L.world(OpenRoom(V(-20, 0, -6), V(0, 8, 6), false, c.aOpenHigh), VOLUME_EMPTY);
    L.world(OpenRoom(V(0, 0, -6), V(20, 8, 6), c.bOpenLow, false), VOLUME_EMPTY);
    L.world(OpenRoom(V(40, 0, -6), V(60, 8, 6), false, false), VOLUME_EMPTY);  // never linked
    L.world(Box(V(-2, 1, -20), V(2, 3, -16)), VOLUME_EXTERIOR);                 // exteriors are no viewpoints
    L.links();
    for (int i = 0; i < s.nbWorldObjects; i++) s.WorldLinkCounts[i] = 0;
    s.AddWorldLink(0, 1);
    qor_lighting::CreatePVS(s);
    ASSERT_TRUE(s.PvsTable);
    ASSERT_EQ(s.PvsCount, 4);
    // The set is symmetric: a pair is in it when either one's rays hit the
    // other first.
    const std::vector<int> from0 = EmbreeSeen(s, 0, 100.0f), from1 = EmbreeSeen(s, 1, 100.0f);
    const std::vector<int>* from[2] = {&from0, &from1};
    for (int h = 0; h < 2; h++)
      for (int k = 0; k < 3; k++) {
        const bool want = k == h || (*from[h])[size_t(k)] || (k < 2 && (*from[k])[size_t(h)]);
        EXPECT_EQ(s.PvsTable[size_t(h) * 4 + size_t(k)] != 0, want) << c.what << ": from " << h << " to " << k;
      }
    EXPECT_EQ(s.PvsTable[3 * 4 + 3], 0) << "an exterior object is no viewpoint";
    EXPECT_EQ(s.PvsTable[2 * 4 + 0], 0) << "an unlinked room is never tested";
    EXPECT_NE(s.PvsTable[0 * 4 + 1], 0) << c.what;
    EXPECT_GT(s.ShadowGridCells[0], 0);
    EXPECT_TRUE(s.ShadowGrid);
    s.FreePVS();
  }
  EXPECT_EQ(qor_lighting::WOBetween(LitScene().s(), 0, 1), -1);
}

// ---- vegetation shadows

// A tree of one level: a flat square of side 2a, facing up and down, at
// position p, with its offset box round it.
CVegetal* SquareTree(CVector p, float a) {
  CVegetal* v = new CVegetal;
  v->params = new CVegetalParams;  // level 0, with leaves: it casts a shadow
  v->params->leafSize = 1;
  v->position = p;
  CObject3D* m = new CObject3D;
  m->Init(4, 4);
  memset((void*)m->Vertices, 0, sizeof(CVertex) * 4);
  memset((void*)m->Faces, 0, sizeof(CFace) * 4);
  m->Vertices[0].Stok = V(-a, 0, -a), m->Vertices[1].Stok = V(a, 0, -a), m->Vertices[2].Stok = V(a, 0, a),
  m->Vertices[3].Stok = V(-a, 0, a);
  m->Vertices[1].Map = {1, 0}, m->Vertices[2].Map = {1, 1}, m->Vertices[3].Map = {0, 1};
  m->Faces[0].Init(0, 1, 2), m->Faces[1].Init(0, 2, 3), m->Faces[2].Init(0, 2, 1), m->Faces[3].Init(0, 3, 2);
  m->SetFaces();
  v->meshes[0] = m;
  v->length = 3.0f;
  v->OffsetMin = V(-a, -0.5f, -a);
  v->OffsetMax = V(a, 0.5f, a);
  return v;
}

struct Trees {
  LitScene L;
  std::vector<CVegetal*> made;
  int add(CVegetal* v) {
    QOR& s = L.s();
    s.Vegetals[s.nbVegetals][0] = v;
    made.push_back(v);
    return s.nbVegetals++;
  }
  ~Trees() {
    QOR& s = L.s();
    qor_lighting::ShadowMapsVegetalsKill(s);
    for (CVegetal* v : made) {
      for (CObject3D*& m : v->meshes)
        if (m) m->Free(), delete m, m = nullptr;
      delete v->params;
      delete v;
    }
    for (int i = 0; i < s.nbVegetals; i++) s.Vegetals[i][0] = nullptr;
    s.nbVegetals = 0;
  }
};

TEST(VegetationShadows, QuadCrossingsAtPlanesAndEdges) {
  LitScene L;
  QOR& s = L.s();
  // Wound as the box faces are: 0 (x min, y max), 1 (x max, y max), 2, 3.
  const CVector q0 = V(0, 1, 0), q1 = V(1, 1, 0), q2 = V(1, 0, 0), q3 = V(0, 0, 0), n = V(0, 0, 1);
  struct Case {
    CVector a, b;
    bool crosses;
    const char* what;
  } cases[] = {
      {V(0.5f, 0.5f, -1), V(0.5f, 0.5f, 1), true, "through the middle"},
      {V(0.5f, 0.5f, 0), V(0.5f, 0.5f, 1), false, "an end on the plane"},
      {V(0.5f, 0.5f, 1), V(0.5f, 0.5f, 2), false, "one side"},
      {V(2, 0.5f, -1), V(2, 0.5f, 1), false, "outside an edge"},
  };
  for (const Case& c : cases) EXPECT_EQ(qor_lighting::IntersectQuad(s, c.a, c.b, q0, q1, q2, q3, n), c.crosses) << c.what;
  // A hair outside the edges, within SMALLF, still crosses.
  const float e = SMALLF * 0.5f;
  EXPECT_TRUE(qor_lighting::IntersectQuad(s, V(-e, 0.5f, -1), V(-e, 0.5f, 1), q0, q1, q2, q3, n));
  EXPECT_TRUE(qor_lighting::IntersectQuad(s, V(0.5f, 1 + e, -1), V(0.5f, 1 + e, 1), q0, q1, q2, q3, n));
  EXPECT_FALSE(qor_lighting::IntersectQuad(s, V(-0.01f, 0.5f, -1), V(-0.01f, 0.5f, 1), q0, q1, q2, q3, n));
}

TEST(VegetationShadows, MapsBoxesAndTheSunTest) {
  Trees T;
  QOR& s = T.L.s();
  s.SunDirection = V(0, 1, 0);  // straight down (-y is up)
  const int a = T.add(SquareTree(V(0, -5, 0), 2));
  const int b = T.add(SquareTree(V(10, -5, 0), 2));
  T.made[size_t(b)]->params->leafSize = 0;  // casts no shadow
  const int c = T.add(SquareTree(V(20, -5, 0), 2));
  T.made[size_t(c)]->params->levels = 10;  // past the ten levels: no map
  const int d = T.add(SquareTree(V(30, -5, 0), 2));
  T.made[size_t(d)]->length = 3.5f;
  s.VegetalShadowBase = 1800 - 4;  // vegetal 4 and on would run into the next textures
  const int e = T.add(SquareTree(V(40, -5, 0), 2));
  qor_lighting::ShadowMapsVegetalsInit(s);
  EXPECT_EQ(s.VegetalShadowSides[a], 64);
  EXPECT_EQ(s.VegetalShadowSides[b], 0);
  EXPECT_EQ(s.VegetalShadowSides[c], 0);
  EXPECT_EQ(s.VegetalShadowSides[d], 128);
  EXPECT_EQ(s.VegetalShadowSides[e], 0);
  ASSERT_TRUE(s.VegetationShadowMapsTable[a]);
  // The top view of a square with no leaf texture covers the whole map.
  const uint8_t* map = static_cast<const uint8_t*>(s.VegetationShadowMapsTable[a]);
  int covered = 0;
  for (int k = 0; k < 64 * 64; k++) covered += map[k] > 128;
  EXPECT_GT(covered, 64 * 60);
  const CVector under = V(0.3f, 0, 0.2f), beside = V(5, 0, 0), underB = V(10, 0, 0);
  EXPECT_TRUE(qor_lighting::ShadowedByVegetalsGruge(s, a, under, 3));
  EXPECT_TRUE(qor_lighting::ShadowedByVegetals(s, a, under, 3));
  EXPECT_FALSE(qor_lighting::ShadowedByVegetalsGruge(s, a, beside, 3));
  EXPECT_FALSE(qor_lighting::ShadowedByVegetalsGruge(s, b, underB, 3)) << "a tree without shadow field shades nothing";
  // Map bytes of exactly 128 do not shade, 129 do.
  uint8_t* edit = static_cast<uint8_t*>(s.VegetationShadowMapsTable[a]);
  for (const int v : {128, 129}) {
    memset(edit, v, 64 * 64);
    EXPECT_EQ(qor_lighting::ShadowedByVegetals(s, a, under, 3), v == 129);
  }
  memset(edit, 255, 64 * 64);
  // The sun test: lit without a sun tree; with one, the tree shades.
  CVector p = under;
  EXPECT_EQ(qor_lighting::ExteriorLighted(s, p), 1);
  s.DaylightBSP = new CBSPLight;
  EXPECT_EQ(qor_lighting::ExteriorLighted(s, p), 0);
  CVector open = beside;
  EXPECT_EQ(qor_lighting::ExteriorLighted(s, open), 1);
}

TEST(VegetationShadows, SunViewSilhouette) {
  Trees T;
  QOR& s = T.L.s();
  s.Settings.precalcMode = 666;
  s.SunDirection = V(0.2f, 1, 0.1f);
  s.SunDirection.Normalise();
  const int a = T.add(SquareTree(V(0, -5, 0), 2));
  uint8_t* map = qor_lighting::PrecalcShadowMapVegetal(s, a, 32, 32, nullptr, 0, 0);
  ASSERT_TRUE(map);
  int covered = 0;
  for (int k = 0; k < 32 * 32; k++) covered += map[k] > 128;
  EXPECT_GT(covered, 32 * 32 / 2) << "the square seen from the sun fills most of its own box";
  free(map);
  const uint8_t rgba[8] = {1, 2, 3, 40, 5, 6, 7, 250};
  int w = 0, h = 0;
  uint8_t* alpha = shadowmapalphatexture(&w, &h, rgba, 2, 1);
  ASSERT_TRUE(alpha);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(alpha[0], 40);
  EXPECT_EQ(alpha[1], 250);
  free(alpha);
  EXPECT_EQ(shadowmapalphatexture(&w, &h, nullptr, 2, 1), nullptr);
}

// The output of a python3 peer run on the input text.
std::string Peer(const char* script, const std::string& input, const char* suite) {
  const std::string path = speer::scratch(suite) + "/input.txt";
  FILE* f = fopen(path.c_str(), "w");
  fputs(input.c_str(), f);
  fclose(f);
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  return qor_test::run_output(std::string(python) + " " QOR_SOURCE_DIR "/tests/scene/" + script + " < " + path);
}

// A tree as the vegetation makes them: a trunk (level 0, seen end-on from
// the sun) under a leaf square of half side a whose texture's alpha is an
// L: opaque where u < 0.5 or v < 0.25.
CVegetal* LeafTree(QOR& s, CVector p, float a, int leafSlot) {
  CVegetal* v = SquareTree(p, a);
  CObject3D* trunk = new CObject3D;
  trunk->Init(3, 1);
  memset((void*)trunk->Vertices, 0, sizeof(CVertex) * 3);
  memset((void*)trunk->Faces, 0, sizeof(CFace) * 1);
  trunk->Vertices[1].Stok = V(0, 1, 0), trunk->Vertices[2].Stok = V(0, 2, 0);
  trunk->Faces[0].Init(0, 1, 2);
  trunk->SetFaces();
  v->meshes[1] = v->meshes[0];
  v->meshes[0] = trunk;
  v->params->levels = 1;
  v->textures[0] = leafSlot + 1;
  v->textures[1] = leafSlot;
  v->length = 3.5f;  // a 128-texel map
  constexpr int kSide = 32;
  InfoTexture& t = s.Textures[leafSlot];
  t.used = 1;
  t.width = t.height = kSide;
  t.pixels = static_cast<uint8_t*>(calloc(size_t(kSide) * kSide, 4));
  for (int j = 0; j < kSide; j++)
    for (int i = 0; i < kSide; i++) t.pixels[4 * (j * kSide + i) + 3] = (i < kSide / 2 || j < kSide / 4) ? 255 : 0;
  return v;
}

TEST(VegetationShadows, SunQueriesAgainstNumpyProjection) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 with numpy is needed");
  Trees T;
  QOR& s = T.L.s();
  s.Settings.precalcMode = 666;  // the player's: maps seen from the sun
  s.SunDirection = V(0, 1, 0);
  const float a = 3.0f;  // the half width the sun test gives its maps
  const CVector at = V(4, -6, -2);
  const int i = T.add(LeafTree(s, at, a, 7));
  struct Release {
    InfoTexture& t;
    ~Release() { free(t.pixels), t.pixels = nullptr, t.used = 0; }
  } release{s.Textures[7]};
  qor_lighting::ShadowMapsVegetalsInit(s);
  const int m = s.VegetalShadowSides[i];
  ASSERT_EQ(m, 128);
  std::ostringstream in;
  in << Floats({s.SunDirection.x, s.SunDirection.y, s.SunDirection.z}) << '\n'
     << Floats({at.x, at.y, at.z, a}) << '\n';
  const InfoTexture& t = s.Textures[7];
  in << t.width << ' ' << t.height << '\n';
  for (int k = 0; k < t.width * t.height; k++) in << int(t.pixels[4 * k + 3]) << ' ';
  in << '\n' << m << '\n';
  std::vector<CVector> points;
  for (int z = 0; z < 48; z++)
    for (int x = 0; x < 48; x++) points.push_back(at + V(-4 + float(x) / 6, 5, -4 + float(z) / 6));
  in << points.size() << '\n';
  for (const CVector& p : points) in << Floats({p.x, p.y, p.z}) << '\n';
  const std::string want = Peer("vegetation_reference.py", in.str(), "VegetationShadows");
  ASSERT_EQ(want.size(), points.size());
  int compared = 0, shaded = 0, wrong = 0;
  for (size_t k = 0; k < points.size(); k++) {
    if (want[k] == '?') continue;
    compared++;
    const bool got = qor_lighting::ShadowedByVegetals(s, i, points[k], a);
    shaded += got;
    if (got != (want[k] == '1')) wrong++;
  }
  EXPECT_GT(compared, int(points.size()) * 3 / 4);
  EXPECT_GT(shaded, 100) << "the L casts a shadow";
  EXPECT_EQ(wrong, 0) << "of " << compared << " points away from the silhouette's edges";
}

// A leaf cloud of random triangles of both windings in a box of half
// side a, mapped over the whole leaf image.
CObject3D* ScatteredLeaves(std::mt19937& rng, float a) {
  std::uniform_real_distribution<float> at(-a, a), uv(0, 1);
  constexpr int kVertices = 40, kFaces = 30;
  CObject3D* m = new CObject3D;
  m->Init(kVertices, kFaces);
  memset((void*)m->Vertices, 0, sizeof(CVertex) * kVertices);
  memset((void*)m->Faces, 0, sizeof(CFace) * kFaces);
  for (int k = 0; k < kVertices; k++) {
    m->Vertices[k].Stok = V(at(rng), at(rng) * 0.5f, at(rng));
    m->Vertices[k].Map = {uv(rng), uv(rng)};
  }
  auto corner = [&] { return int(rng() % kVertices); };
  for (int f = 0; f < kFaces; f++) {
    const int a = corner(), b = corner();
    m->Faces[f].Init(a, b, corner());
  }
  m->SetFaces();
  return m;
}

// The maps baked side by side on the job pool equal those baked one after
// the other, byte for byte, seen from the sun and from the top; a third
// of the trees share their meshes with another tree, as clones of one
// model do.
TEST(VegetationShadows, MapsOnAllCoresEqualOneAfterTheOther) {
  Trees T;
  QOR& s = T.L.s();
  s.SunDirection = V(0.3f, 1, 0.2f);
  s.SunDirection.Normalise();
  constexpr int kLeaf = 7, kSide = 16;
  InfoTexture& t = s.Textures[kLeaf];
  t.used = 1;
  t.width = t.height = kSide;
  t.pixels = static_cast<uint8_t*>(calloc(size_t(kSide) * kSide, 4));
  for (int k = 0; k < kSide * kSide; k++) t.pixels[4 * k + 3] = uint8_t((k * 37) % 256);
  std::vector<CVegetal*> sharing;
  struct Release {
    InfoTexture& t;
    std::vector<CVegetal*>& sharing;
    ~Release() {
      free(t.pixels), t.pixels = nullptr, t.used = 0;
      // The shared meshes are freed once, by the tree that made them.
      for (CVegetal* v : sharing) v->meshes[0] = nullptr;
    }
  } release{t, sharing};
  std::mt19937 rng(17);
  constexpr int kTrees = 24;
  for (int i = 0; i < kTrees; i++) {
    CVegetal* v = SquareTree(V(float(i % 6) * 7, -5, float(i / 6) * 7), 1.5f + 0.25f * float(i % 3));
    if (i % 3 == 2) {
      v->meshes[0]->Free(), delete v->meshes[0];
      v->meshes[0] = T.made[size_t(i - 1)]->meshes[0];
      sharing.push_back(v);
    } else if (i % 3 == 1) {
      v->meshes[0]->Free(), delete v->meshes[0];
      v->meshes[0] = ScatteredLeaves(rng, 2.0f);
    }
    v->textures[0] = kLeaf;
    v->length = i % 2 ? 3.5f : 2.5f;
    T.add(v);
  }
  for (const int view : {666, 0}) {
    s.Settings.precalcMode = view;
    std::vector<std::vector<uint8_t>> maps[2];
    for (int pass = 0; pass < 2; pass++) {
      s.VegetalShadowJobs = pass == 0 ? 1 : qor::JOB_NO_LIMIT;
      qor_lighting::ShadowMapsVegetalsInit(s);
      for (int i = 0; i < kTrees; i++) {
        const int m = s.VegetalShadowSides[i];
        ASSERT_GT(m, 0) << i;
        const uint8_t* map = static_cast<const uint8_t*>(s.VegetationShadowMapsTable[i]);
        maps[pass].emplace_back(map, map + size_t(m) * size_t(m));
      }
      qor_lighting::ShadowMapsVegetalsKill(s);
    }
    int covered = 0;
    for (int i = 0; i < kTrees; i++) {
      EXPECT_TRUE(maps[0][size_t(i)] == maps[1][size_t(i)]) << "view " << view << ", tree " << i;
      for (const uint8_t b : maps[0][size_t(i)]) covered += b > 128;
    }
    EXPECT_GT(covered, kTrees * 200) << "the trees cast shadows in view " << view;
  }
}

// Receivers are projected through the render API: on the GL driver.
TEST(SceneGLVegetationShadows, ExteriorGroundReceivesTheTreesShadows) {
  if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  Trees T;
  QOR& s = T.L.s();
  s.RenderApi = &Render;
  s.SunDirection = V(0.1f, 1, 0.05f);
  s.SunDirection.Normalise();
  const int ground = T.L.world(Box(V(-10, 0, -10), V(10, 1, 10)), VOLUME_EXTERIOR);
  CObject3D* wet = Box(V(20, 0, -5), V(30, 1, 5));
  snprintf(wet->Name, sizeof wet->Name, "UNDERWATER");
  const int under = T.L.world(wet, VOLUME_EXTERIOR);
  T.L.links();
  T.add(SquareTree(V(0, -4, 0), 2));
  const int lights = Render.LightCount;
  qor_lighting::ShadowMapsVegetalsInit(s);
  EXPECT_EQ(Render.LightCount, lights);
  ASSERT_NE(s.WorldTreeShadowVB[ground], nullptr) << "the tree's shadow falls on the ground";
  EXPECT_GT(s.WorldTreeShadowVB[ground]->nVertices, 0);
  EXPECT_EQ(s.WorldTreeShadowVB[under], nullptr) << "an UNDERWATER object receives none";
  s.VisibilityMark[ground] = 1;
  qor_lighting::DrawShadowMaps(s);  // draws without a fault
  qor_lighting::ShadowMapsVegetalsKill(s);
  EXPECT_EQ(s.WorldTreeShadowVB[ground], nullptr);
  EXPECT_EQ(s.VegetalShadowSides[0], 0);
}

// ---- light-projected geometry

TEST(LightProjection, WeldingByDistanceAndMapping) {
  struct Case {
    float gap, mapping;
    int vertices;
    const char* what;
  } cases[] = {{0.000005f, 0, 3, "closer than SMALLF with the same mapping: one"},
               {0.000005f, 0.1f, 4, "the same two with mappings 0.1 apart: two"}};
  for (const Case& c : cases) {
    CObject3D* o = new CObject3D;
    o->Init(4, 2);
    memset((void*)o->Vertices, 0, sizeof(CVertex) * 4);
    memset((void*)o->Faces, 0, sizeof(CFace) * 2);
    o->Vertices[0].Stok = V(0, 0, 0), o->Vertices[1].Stok = V(1, 0, 0), o->Vertices[2].Stok = V(0, 0, 1);
    o->Vertices[3].Stok = V(c.gap, 0, 0);
    o->Vertices[3].Map = {c.mapping, 0};
    o->Faces[0].Init(0, 1, 2);
    o->Faces[1].Init(3, 1, 0);  // collapses when 3 joins 0
    o->SetFaces();
    CObject3D* w = _ConvertLinear(o);
    EXPECT_EQ(w->nVertices, c.vertices) << c.what;
    EXPECT_EQ(w->nFaces, c.vertices == 3 ? 1 : 2) << c.what;
    w->Free(), delete w;
    o->Free(), delete o;
  }
}

// The light-map weld, step by step as it reads: every vertex against every
// earlier keeper, then the keepers and the faces that stay whole.
struct PlainWeld {
  std::vector<CVertex> vertices;
  std::vector<std::array<int, 3>> faces;
};
PlainWeld PlainLightMapWeld(const CObject3D* o, float distance, float mapping) {
  const int n = o->nVertices;
  std::vector<int> to(size_t(n), -1);
  for (int i = 1; i < n; i++)
    for (int j = 0; j < i; j++) {
      if (to[size_t(j)] >= 0) continue;
      const CVertex &a = o->Vertices[i], &b = o->Vertices[j];
      const float du = a.Map.x - b.Map.x, dv = a.Map.y - b.Map.y;
      if ((a.Stok - b.Stok).Norme() < distance && du * du + dv * dv < mapping) {
        to[size_t(i)] = j;
        break;
      }
    }
  PlainWeld w;
  std::vector<int> index(size_t(n), -1);
  for (int i = 0; i < n; i++)
    if (to[size_t(i)] < 0) {
      index[size_t(i)] = int(w.vertices.size());
      w.vertices.push_back(o->Vertices[i]);
    }
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    std::array<int, 3> c{};
    int k = 0;
    for (int v : {F.n0, F.n1, F.n2}) c[size_t(k++)] = index[size_t(to[size_t(v)] >= 0 ? to[size_t(v)] : v)];
    if (c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) w.faces.push_back(c);
  }
  return w;
}

// The weld on random meshes with repeated corners and close mappings
// against the plain reading: the same vertices in the same order (position,
// normal, mapping, colour, nothing else), the same faces, corner mappings
// cleared.
TEST(LightProjection, WeldingMatchesThePlainReading) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(0, 5);
  for (int run = 0; run < 200; run++) {
    const int nv = 3 + int(rng() % 40), nf = 1 + int(rng() % 40);
    CObject3D* o = new CObject3D;
    o->Init(nv, nf);
    memset((void*)o->Vertices, 0, sizeof(CVertex) * size_t(nv));
    for (int v = 0; v < nv; v++) {
      CVertex& x = o->Vertices[v];
      // Few places and mappings, some a hair apart: many vertices meet.
      x.Stok = V(float(pick(rng)), float(pick(rng) % 2), pick(rng) == 0 ? 0.000004f : 0.0f);
      x.Map = {float(pick(rng) % 2) * 0.02f, 0};
      x.Norm = V(0, 1, 0);
      x.Diffuse = {float(v), 0.5f, 0.25f, 1};
      x.Map2 = {7, 7};
      x.tag = 9;
    }
    for (int f = 0; f < nf; f++) {
      o->Faces[f].Init(int(rng() % unsigned(nv)), int(rng() % unsigned(nv)), int(rng() % unsigned(nv)));
      o->Faces[f].mp0 = {1, 1};
    }
    o->SetFaces();
    const PlainWeld want = PlainLightMapWeld(o, SMALLF, 0.001f);
    CObject3D* w = _ConvertLinear(o);
    ASSERT_EQ(w->nVertices, int(want.vertices.size())) << run;
    ASSERT_EQ(w->nFaces, int(want.faces.size())) << run;
    for (int v = 0; v < w->nVertices; v++) {
      const CVertex &got = w->Vertices[v], &was = want.vertices[size_t(v)];
      EXPECT_EQ((got.Stok - was.Stok).Norme(), 0) << run << " " << v;
      EXPECT_EQ(got.Map.x, was.Map.x) << run << " " << v;
      EXPECT_EQ(got.Diffuse.r, was.Diffuse.r) << run << " " << v;
      EXPECT_EQ(got.Map2.x, 0) << "only what the light maps draw with";
      EXPECT_EQ(got.tag, 0);
    }
    for (int f = 0; f < w->nFaces; f++) {
      const CFace& F = w->Faces[f];
      EXPECT_EQ((std::array<int, 3>{F.n0, F.n1, F.n2}), want.faces[size_t(f)]) << run << " " << f;
      EXPECT_EQ(F.mp0.x, 0);
    }
    w->Free(), delete w;
    o->Free(), delete o;
    if (HasFailure()) break;
  }
}

// A soup of a 120 x 120 grid (every triangle its own three vertices): the
// weld joins each corner to its first copy, keeps the vertex order and
// every face (86,400 vertices: a quadratic search took seconds).
TEST(LightProjection, WeldingASoupKeepsTheFirstCopies) {
  const int n = 120;
  CObject3D* o = new CObject3D;
  o->Init(6 * n * n, 2 * n * n);
  int v = 0, f = 0;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const CVector c[4] = {V(float(i), 0, float(j)), V(float(i + 1), 0, float(j)), V(float(i), 0, float(j + 1)),
                            V(float(i + 1), 0, float(j + 1))};
      for (int q : {0, 2, 1, 1, 2, 3}) o->Vertices[v++].Stok = c[q];
      o->Faces[f].Init(v - 6, v - 5, v - 4);
      o->Faces[f + 1].Init(v - 3, v - 2, v - 1);
      f += 2;
    }
  o->SetFaces();
  CObject3D* w = _ConvertLinear(o);
  EXPECT_EQ(w->nVertices, (n + 1) * (n + 1));
  EXPECT_EQ(w->nFaces, 2 * n * n);
  // The first cell's corners come first, in the order of their first use.
  EXPECT_EQ(w->Vertices[0].Stok.x, 0);
  EXPECT_EQ(w->Vertices[1].Stok.z, 1);
  EXPECT_EQ(w->Vertices[2].Stok.x, 1);
  for (int k = 0; k < w->nFaces; k++) ASSERT_LT(w->Faces[k].n2, w->nVertices);
  w->Free(), delete w;
  o->Free(), delete o;
}

// A flat ring of eight triangles facing +y, at p: the light it throws
// has a hole.
CObject3D* Ring(CVector p, float outer, float inner) {
  const float o = outer, i = inner;
  const CVector c[8] = {V(-o, 0, -o), V(o, 0, -o), V(o, 0, o), V(-o, 0, o),
                        V(-i, 0, -i), V(i, 0, -i), V(i, 0, i), V(-i, 0, i)};
  CObject3D* r = new CObject3D;
  r->Init(8, 8);
  memset((void*)r->Vertices, 0, sizeof(CVertex) * 8);
  memset((void*)r->Faces, 0, sizeof(CFace) * 8);
  for (int k = 0; k < 8; k++) r->Vertices[k].Stok = c[k];
  for (int k = 0; k < 4; k++) {
    const int n = (k + 1) % 4;
    r->Faces[2 * k].Init(k, n, 4 + n);
    r->Faces[2 * k + 1].Init(k, 4 + n, 4 + k);
  }
  r->SetFaces();
  r->CalculateNormals(-1);
  if (r->Faces[0].Norm.y < 0) {
    for (int f = 0; f < 8; f++) std::swap(r->Faces[f].n1, r->Faces[f].n2);
    r->SetFaces();
    r->CalculateNormals(-1);
  }
  r->Coo = p;
  for (int& w : r->Params) w = LIGHT_NONE;
  return r;
}

// Draws through the render API's projection: on the GL driver.
TEST(SceneGLLightProjection, EmittersLightReceiversButNotEachOther) {
  if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  LitScene L;
  QOR& s = L.s();
  s.RenderApi = &Render;  // the projection's API
  s.SetHighPrecision();
  const float before[3] = {SMALLF, SMALLF2, SMALLF3};
  L.world(Box(V(-10, 0, -10), V(10, 8, 10), false), VOLUME_EMPTY);  // the room receives
  const int e1 = L.world(Ring(V(0, 0.3f, 0), 1, 0.4f), VOLUME_EMITTER);
  const int e2 = L.world(Ring(V(4.5f, 0.3f, 4.5f), 0.5f, 0.2f), VOLUME_EMITTER);
  CObject3D* skip = Box(V(-8, 6, -8), V(-7, 7, -7));
  snprintf(skip->Name, sizeof skip->Name, "NOEMITANCE");
  const int n = L.world(skip, VOLUME_PLAIN);
  L.links();
  const int lights = Render.LightCount;
  // The render API's culling and blending come back after the projection
  // (a later draw through the API would blend otherwise).
  for (const int blend : {0, 104}) {
    Render.SetParams(PARAM_CULL, 4);
    Render.SetParams(PARAM_BLEND, blend);
    const int cull = Render.getState(STATE_CULL), mode = Render.getState(STATE_BLEND);
    qor_lighting::LightMapsKill(s);
    qor_lighting::LightMapsInit(s);
    EXPECT_EQ(Render.getState(STATE_CULL), cull) << blend;
    EXPECT_EQ(Render.getState(STATE_BLEND), mode) << blend;
  }
  Render.SetParams(PARAM_BLEND, 0);
  EXPECT_EQ(Render.LightCount, lights);
  EXPECT_EQ(SMALLF, before[0]);
  EXPECT_EQ(SMALLF2, before[1]);
  EXPECT_EQ(SMALLF3, before[2]);
  EXPECT_EQ(s.WorldLitVB[e1], nullptr) << "an emitter receives no emitter light";
  EXPECT_EQ(s.WorldLitVB[e2], nullptr);
  EXPECT_EQ(s.WorldLitVB[n], nullptr);
  ASSERT_NE(s.WorldLitVB[0], nullptr) << "the room is lit by the lamps";
  EXPECT_GT(s.WorldLitVB[0]->nVertices, 0);
  qor_lighting::LightMapsKill(s);
  for (CVertexBuffer* vb : s.WorldLitVB) EXPECT_EQ(vb, nullptr);
  // Without emitters nothing is built, and the precision comes back too.
  LitScene none;
  none.s().SetHighPrecision();
  none.s().RenderApi = &Render;
  none.world(Box(V(-10, 0, -10), V(10, 8, 10), true), VOLUME_EMPTY);
  qor_lighting::LightMapsInit(none.s());
  EXPECT_EQ(none.s().WorldLitVB[0], nullptr);
  EXPECT_EQ(SMALLF, before[0]);
  none.s().SetLowPrecision();
  s.SetLowPrecision();
}

// A scene whose own API is not the process's render API (a secondary
// scene's, a tool's bare API) sets no state on the process's: without a
// projection of its own it gets no emitter light.
TEST(SceneGLLightProjection, ASceneOfAnotherApiLeavesTheRenderApisStates) {
  if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  LitScene L;
  QOR& s = L.s();
  const int room = L.world(Box(V(-10, 0, -10), V(10, 8, 10), false), VOLUME_EMPTY);
  L.world(Ring(V(0, 0.3f, 0), 1, 0.4f), VOLUME_EMITTER);
  L.links();
  Render.SetAmbient(0.7f, 0.6f, 0.5f);
  Render.SetParams(PARAM_LIGHT_GEOMETRY, 65);
  const float ambient[3] = {Render.Ambient[0], Render.Ambient[1], Render.Ambient[2]};
  const int geometry = Render.getState(STATE_LIGHT_GEOMETRY), lights = Render.LightCount;
  qor_lighting::LightMapsInit(s);
  EXPECT_EQ(Render.Ambient[0], ambient[0]);
  EXPECT_EQ(Render.Ambient[1], ambient[1]);
  EXPECT_EQ(Render.Ambient[2], ambient[2]);
  EXPECT_EQ(Render.getState(STATE_LIGHT_GEOMETRY), geometry);
  EXPECT_EQ(Render.LightCount, lights);
  EXPECT_EQ(s.WorldLitVB[room], nullptr);
  qor_lighting::LightMapsKill(s);
}

TEST(SceneGLLightProjection, EmitterLightAreaAgainstShapely) {
  if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 with shapely is needed");
  LitScene L;
  QOR& s = L.s();
  s.RenderApi = &Render;  // the projection's API
  // The room's faces as the projection takes them: turned toward the inside.
  const int room = L.world(Box(V(-10, 0, -10), V(10, 8, 10), false), VOLUME_EMPTY);
  CObject3D* ring = Ring(V(0.5f, 2, -0.5f), 1.0f, 0.4f);
  L.world(ring, VOLUME_EMITTER);
  L.links();
  qor_lighting::LightMapsInit(s);
  const CVertexBuffer* vb = s.WorldLitVB[room];
  ASSERT_NE(vb, nullptr);
  // The synthetic light sits one unit behind the emitter, against its faces.
  CVector mean{0, 0, 0};
  for (int f = 0; f < ring->nFaces; f++) mean = mean + ring->Faces[f].Norm;
  mean = mean * -1.0f;
  mean.Normalise();
  const CVector light = ring->Coo + mean;
  std::ostringstream in;
  in << Floats({0, -1, 0, 0, 8, 0, light.x, light.y, light.z}) << '\n' << ring->nFaces << '\n';
  for (int f = 0; f < ring->nFaces; f++)
    for (const int k : {ring->Faces[f].n0, ring->Faces[f].n1, ring->Faces[f].n2}) {
      const CVector p = ring->Vertices[k].Stok + ring->Coo;
      in << Floats({p.x, p.y, p.z});
    }
  in << '\n' << vb->nIndices / 3 << '\n';
  for (int t = 0; t < vb->nIndices; t++) {
    const float* p = vb->Positions + 3 * size_t(vb->Indices[t]);
    in << Floats({p[0], p[1], p[2]});
  }
  std::istringstream out(Peer("projection_reference.py", in.str(), "LightProjection"));
  double expected = 0, got = 0, differ = 0;
  int off = -1;
  out >> expected >> got >> differ >> off;
  EXPECT_NEAR(expected, 7 * 7 * (4 - 0.64), 0.01) << "the ring scaled 7 times, hole and all";
  EXPECT_NEAR(got, expected, 1e-3 * expected);
  EXPECT_LT(differ, 1e-3 * expected) << "the projected pieces cover the projected ring exactly";
  EXPECT_EQ(off, 0) << "every projected corner lies on the floor";
  qor_lighting::LightMapsKill(s);
}

// ---- the driver

TEST(LightingDriver, StepsLightsThenLightmapsThenBuffers) {
  struct Case {
    int mode;
    int lights, objects;
  } cases[] = {{1, 2, 3}, {0, 2, 3}, {1, 0, 0}};
  for (const Case& c : cases) {
    LitScene L;
    QOR& s = L.s();
    s.SuperRendu = c.mode;
    s.GpuBuffersEnabled = 0;
    for (int i = 0; i < c.objects; i++) L.world(Box(V(i * 10.f, 0, 0), V(i * 10.f + 4, 4, 4)), VOLUME_PLAIN);
    if (c.objects) L.world(Box(V(-30, -5, -30), V(40, 8, 30), true), VOLUME_EMPTY);
    for (int i = 0; i < c.lights; i++) L.light(V(5.f * i, 6, 2));
    const int W = s.nbWorldObjects;
    qor_lighting::Init_CalculateLighting(s);
    int calls = 0;
    while (!qor_lighting::Do_CalculateLighting(s) && calls < 100) calls++;
    calls++;
    EXPECT_EQ(calls, c.mode == 1 ? c.lights + 2 * W + 1 : 1) << "mode " << c.mode << " lights " << c.lights;
    EXPECT_TRUE(s.DaylightBSP) << "step 0 builds the sun's tree";
    EXPECT_TRUE(qor_lighting::Do_CalculateLighting(s));  // after the end: true again
    if (c.mode == 1 && W) {
      EXPECT_GE(s.WorldObjects[0]->Faces[0].nL, 8) << "lightmaps were computed";
    }
    EXPECT_EQ(s.BSPLights[0] != nullptr, c.mode == 1 && c.lights > 0);
  }
}

// An animated package stores a key-frame track for every world object:
// the still ones (every key at the start place) are lit like the rest, an
// object whose keys move it is left out of the lightmaps the load
// computes (and of the lighting driver's buffers). (The demo's
// package carries such a still animation for its text overlay's clock.)
TEST(LightingDriver, StillKeyTracksKeepTheirLightmapsMovingOnesAreLeftOut) {
  LitScene L;
  QOR& s = L.s();
  s.SuperRendu = 1;
  s.GpuBuffersEnabled = 0;
  for (int i = 0; i < 2; i++) L.world(Box(V(i * 10.f, 0, 0), V(i * 10.f + 4, 4, 4)), VOLUME_PLAIN);
  L.world(Box(V(-30, -5, -30), V(40, 8, 30), true), VOLUME_EMPTY);
  L.light(V(5, 6, 2));
  constexpr int kKeys = 3;
  auto* a = new QORAnimation();
  a->hasKeys = 1;
  a->nKeys = kKeys - 1;
  a->cameraKeys = new QORAnimation::CameraKey[kKeys]();
  for (int i = 0; i < s.nbWorldObjects; i++) {
    const CObject3D* o = s.WorldObjects[i];
    a->worldStart[i][0] = o->Coo;
    a->worldStart[i][1] = o->Rot;
    a->worldKeys[i] = new QORAnimation::ObjectKey[kKeys]();
    for (int k = 0; k < kKeys; k++) a->worldKeys[i][k] = {o->Coo, o->Rot, 0};
  }
  a->worldKeys[1][2].position.y += 1.0f;  // object 1 rises at the last key
  s.Animation = a;
  EXPECT_FALSE(WorldHasKeyTracks(s, 0));
  EXPECT_TRUE(WorldHasKeyTracks(s, 1));
  EXPECT_FALSE(WorldHasKeyTracks(s, 2));
  a->worldKeys[2][1].f = 4;  // a tree posed at another key
  EXPECT_TRUE(WorldHasKeyTracks(s, 2));
  a->worldKeys[2][1].f = 0;
  qor_lighting::InitLightmaps(s);
  qor_lighting::CalculateLightmapsThreaded(s);
  EXPECT_GE(s.WorldObjects[0]->Faces[0].nL, 8) << "the still object is lit";
  EXPECT_LT(s.WorldObjects[1]->Faces[0].nL, 8) << "the moving object is left out";
}

}  // namespace

// The load's marking of world objects drawn through the effects: a scene
// with none makes no draw frame; one with such an object gets it marked,
// and a frame already made is brought up to date either way.
TEST(LoadedDrawMarks, FrameMadeOnlyForObjectsToMark) {
  LitScene L;
  QOR& s = L.s();
  const int n = L.world(Box(V(0, 0, 0), V(1, 1, 1)), VOLUME_EMPTY);
  s.WorldDynamic[n] = 0;
  DrawLoaded(s);
  EXPECT_EQ(s.Frame, nullptr);
  s.WorldDynamic[n] = 1;
  DrawLoaded(s);
  ASSERT_NE(s.Frame, nullptr);
  EXPECT_TRUE(DrawFrameOf(s).worldSmoothing[n]);
  s.WorldDynamic[n] = 0;
  DrawLoaded(s);
  EXPECT_FALSE(DrawFrameOf(s).worldSmoothing[n]);
}
