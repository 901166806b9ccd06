// World links, link distances and light lists, hierarchical links with
// their limits, the owner world object of a point, and the settings codes.
// Boxes, owners and link distances are checked against python3 on
// generated scenes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/bounds.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/settings.h"
#include "scene_fixture.h"
#include "tests/support/support.h"

namespace {

// A closed box from (x0, y0, z0) to (x1, y1, z1), faces facing out.
CObject3D* box(float x0, float y0, float z0, float x1, float y1, float z1) {
  CObject3D* o = new CObject3D;
  o->Init(0, 0);
  o->CubeWorld(x0, y0, z0, x1, y1, z1);
  o->Coo = {0, 0, 0};
  o->Rot = {0, 0, 0};
  return o;
}

struct Built {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  QOR& s() { return *q; }
  int world(CObject3D* o, int status = STATUS_SOLID) {
    o->Status = status;
    q->WorldObjects[q->nbWorldObjects] = o;
    return q->nbWorldObjects++;
  }
  int added(CObject3D* o) {
    q->AddedObjects[q->nbAddedObjects] = o;
    return q->nbAddedObjects++;
  }
  ~Built() { q->Clean(); }
};

}  // namespace

TEST(SceneLinks, TouchingAndHoldingWorldObjectsAreLinked) {
  Built t;
  const int a = t.world(box(0, 0, 0, 10, 4, 10));
  const int b = t.world(box(10, 0, 0, 20, 4, 10));   // shares the wall x = 10 with a
  const int c = t.world(box(2, 1, 2, 4, 2, 4));      // inside a
  const int d = t.world(box(100, 0, 0, 110, 4, 10)); // alone
  t.s().CalcLinks();
  QOR& s = t.s();
  auto links = [&](int i) { return std::vector<int16_t>(s.WorldLinks[i], s.WorldLinks[i] + s.WorldLinkCounts[i]); };
  EXPECT_EQ(links(a), (std::vector<int16_t>{int16_t(b), int16_t(c)}));
  EXPECT_EQ(links(b), (std::vector<int16_t>{int16_t(a)}));
  EXPECT_EQ(links(c), (std::vector<int16_t>{int16_t(a)}));
  // Alone with a box of positive extent: linked twice to itself.
  EXPECT_EQ(links(d), (std::vector<int16_t>{int16_t(d), int16_t(d)}));
  // The world boxes came from the placed vertices.
  EXPECT_FLOAT_EQ(s.WorldObjects[b]->XMax, 20);
}

TEST(SceneLinks, LinkTableRefusesPastItsRoom) {
  Built t;
  QOR& s = t.s();
  for (int i = 0; i < 70; i++) t.world(box(float(i), 0, 0, float(i) + 1, 1, 1));
  int added = 0;
  for (int i = 1; i < 70; i++) added += s.AddWorldLink(0, i) ? 1 : 0;
  EXPECT_EQ(added, QOR_WORLD_LINKS);
  EXPECT_EQ(s.WorldLinkCounts[0], QOR_WORLD_LINKS);
}

TEST(SceneLinks, LinkDistanceIsTheShortestAgainstPython) {
  // A ring of 12 objects with chords, as link lists.
  Built t;
  QOR& s = t.s();
  const int n = 12;
  for (int i = 0; i < n; i++) t.world(box(float(i), 0, 0, float(i) + 1, 1, 1));
  std::ostringstream in;
  for (int i = 0; i < n; i++) {
    s.AddWorldLink(i, (i + 1) % n);
    if (i % 4 == 0) s.AddWorldLink(i, (i + 5) % n);
  }
  for (int i = 0; i < n; i++) {
    for (int k = 0; k < s.WorldLinkCounts[i]; k++) in << s.WorldLinks[i][k] << " ";
    in << "\n";
  }
  const std::string want = scenetest::RunPython(R"(
import sys
from collections import deque
links = [list(map(int, l.split())) for l in sys.stdin.read().splitlines()]
for a in range(len(links)):
    d = {a: 0}
    q = deque([a])
    while q:
        x = q.popleft()
        for y in links[x]:
            if y not in d:
                d[y] = d[x] + 1
                q.append(y)
    print(" ".join(str(d[b] if b in d and d[b] <= 5 else -1) for b in range(len(links))))
)",
                                      in.str());
  ASSERT_FALSE(want.empty()) << "python3 did not run";
  std::ostringstream got;
  for (int a = 0; a < n; a++) {
    for (int b = 0; b < n; b++) got << (b ? " " : "") << s.DistanceLinkWO(-1, a, b, 0);
    got << "\n";
  }
  EXPECT_EQ(got.str(), want);
}

TEST(SceneLinks, HierarchicalLinksAddRemoveAndKeepOffsets) {
  Built t;
  QOR& s = t.s();
  for (int i = 0; i < 6; i++) t.added(box(0, 0, 0, 1, 1, 1));
  ASSERT_EQ(s.setlink(0, 1, CVector{1, 0, 0}), 0);
  ASSERT_EQ(s.setlink(0, 2, CVector{2, 0, 0}), 0);
  ASSERT_EQ(s.setlink(0, 3, CVector{3, 0, 0}), 0);
  EXPECT_EQ(s.setlink(0, 2, CVector{9, 9, 9}), 0);  // already there: nothing changes
  ASSERT_EQ(s.nbLinks, 1);
  EXPECT_EQ(s.Links[0].count, 3);
  EXPECT_EQ(s.Links[0].offsets[1].x, 2);

  // The last child takes the removed child's place with its own offset.
  EXPECT_EQ(s.unlink(0, 1), 1);
  EXPECT_EQ(s.Links[0].count, 2);
  EXPECT_EQ(s.Links[0].linked[0], 3);
  EXPECT_EQ(s.Links[0].offsets[0].x, 3);
  // Deleting object 2 moves the children after it down, each with its offset.
  s.setlink(0, 4, CVector{4, 0, 0});
  s.CleanHierarchicalLinksAdded(3);
  EXPECT_EQ(std::vector<int16_t>(s.Links[0].linked, s.Links[0].linked + s.Links[0].count),
            (std::vector<int16_t>{2, 4}));
  EXPECT_EQ(s.Links[0].offsets[1].x, 4);
  EXPECT_EQ(s.unlink(0, 2), 1);
  EXPECT_EQ(s.unlink(0, 4), 666);  // its only child: the record goes
  EXPECT_EQ(s.nbLinks, 0);
  EXPECT_EQ(s.unlink(0, 4), 0);

  // Room: 32 children a record, 256 records.
  for (int c = 0; c < QOR_LINKS_PER_RECORD; c++) ASSERT_EQ(s.setlink(5, 100 + c, CVector{0, 0, 0}), 0);
  EXPECT_EQ(s.setlink(5, 200, CVector{0, 0, 0}), -1);
  for (int p = s.nbLinks; p < QOR_MAX_LINKS; p++) ASSERT_EQ(s.setlink(1000 + p, 1, CVector{0, 0, 0}), 0);
  EXPECT_EQ(s.setlink(5000, 1, CVector{0, 0, 0}), -1);
  EXPECT_EQ(s.nbLinks, QOR_MAX_LINKS);
}

TEST(SceneLinks, DeletingAWorldObjectRenamesTheLastOne) {
  Built t;
  QOR& s = t.s();
  for (int i = 0; i < 10; i++) t.world(box(float(i), 0, 0, float(i) + 1, 1, 1));
  s.setlink(1, 3, CVector{0, 0, 0}, 1.0f);
  s.setlink(1, 9, CVector{0, 0, 0}, 1.0f);
  s.setlink(3, 2, CVector{0, 0, 0}, 1.0f);
  s.UpdateLinksWorld(3);
  ASSERT_EQ(s.nbLinks, 1);
  EXPECT_EQ(std::vector<int16_t>(s.Links[0].linked, s.Links[0].linked + s.Links[0].count),
            (std::vector<int16_t>{3}));  // 3 went, 9 became 3
}

TEST(SceneLinks, TaggingFollowsDescendantsAndStopsOnLoops) {
  Built t;
  QOR& s = t.s();
  for (int i = 0; i < 5; i++) t.added(box(0, 0, 0, 1, 1, 1));
  s.setlink(0, 1, CVector{0, 0, 0});
  s.setlink(1, 2, CVector{0, 0, 0});
  s.setlink(2, 0, CVector{0, 0, 0});  // back to the start
  s.setlink(0, 3, CVector{0, 0, 0});
  s.TagAddedLink(0, 0);
  EXPECT_EQ(std::vector<int>(s.AddedLinkMark, s.AddedLinkMark + 5), (std::vector<int>{3, 1, 2, 4, 0}));
  // A long chain is walked without recursion.
  Built chain;
  QOR& c = chain.s();
  for (int i = 0; i < 300; i++) chain.added(box(0, 0, 0, 1, 1, 1));
  for (int i = 0; i + 1 < QOR_MAX_LINKS; i++) c.setlink(i, i + 1, CVector{0, 0, 0});
  c.TagAddedLink(1, 0);
  EXPECT_EQ(c.AddedLinkMark[QOR_MAX_LINKS - 1], QOR_MAX_LINKS);
}

TEST(SceneLinks, LightListsOfWorldAndAddedObjects) {
  Built t;
  QOR& s = t.s();
  const int a = t.world(box(0, 0, 0, 10, 4, 10));
  const int b = t.world(box(10, 0, 0, 20, 4, 10));
  const int v = t.world(box(200, 0, 0, 210, 4, 10), STATUS_VOID);
  // 16 lights in a: the world lists keep 15, the added lists the nearest six.
  s.nbLights = 16;
  for (int l = 0; l < 16; l++) s.Lights[l].Position = {0.5f + 0.5f * float(l), 2, 5};
  CObject3D* crate = box(-1, 0, -1, 1, 1, 1);
  crate->Coo = {12, 1, 5};
  const int j = t.added(crate);
  s.CalcLinks();
  s.Boxes(-1);
  const int* lights = s.WorldObjects[a]->Params + LIGHT_BLOCK_LIGHTS;
  EXPECT_EQ(std::vector<int>(lights, lights + 6), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  const int* lb = s.WorldObjects[b]->Params + LIGHT_BLOCK_LIGHTS;
  EXPECT_EQ(lb[0], 0);  // one link step away
  const int* lv = s.WorldObjects[v]->Params + LIGHT_BLOCK_LIGHTS;
  EXPECT_EQ(std::vector<int>(lv, lv + 6), (std::vector<int>{LIGHT_SUN, -1, -1, -1, -1, -1}));
  EXPECT_EQ(s.LightListCounts[j], QOR_LIGHT_LIST);
  const int* near = crate->Params + LIGHT_BLOCK_NEAR;
  // Light 14 (x = 7.5) is the nearest of the first 15 to x = 12; light 15 is left out.
  EXPECT_EQ(std::vector<int>(near, near + 6), (std::vector<int>{LIGHT_SUN, 14, 13, 12, 11, 10}));
  EXPECT_EQ(s.AddedOwner[j], b);
  EXPECT_EQ(crate->Params[LIGHT_BLOCK_LIGHTS], lb[0]);
}

TEST(SceneLinks, BoxesAndOwnersAgainstPython) {
  // A row of solid rooms with a void one over them, and points around.
  Built t;
  QOR& s = t.s();
  std::ostringstream in;
  for (int i = 0; i < 6; i++) {
    CObject3D* o = box(0, 0, 0, 4, 3 + float(i % 3), 4);
    o->Coo = {5.0f * float(i), 0.5f * float(i), 0};
    o->Rot = {0, 30.0f * float(i), 0};
    t.world(o, i == 4 ? STATUS_VOID : STATUS_SOLID);
  }
  s.CalcLinks();
  for (int i = 0; i < s.nbWorldObjects; i++) {
    const CObject3D* o = s.WorldObjects[i];
    in << "o " << o->Status << " " << o->Coo.x << " " << o->Coo.y << " " << o->Coo.z << " " << o->Rot.y;
    for (int v = 0; v < o->nVertices; v++) in << " " << o->Vertices[v].Stok.x << " " << o->Vertices[v].Stok.y << " " << o->Vertices[v].Stok.z;
    in << "\n";
  }
  std::vector<CVector> points;
  for (int k = 0; k < 40; k++) points.push_back({-2.0f + 0.8f * float(k), 1.5f + 0.1f * float(k % 5), 1.0f + 0.3f * float(k % 4)});
  for (const CVector& p : points) in << "p " << p.x << " " << p.y << " " << p.z << "\n";
  // Boxes of the placed vertices (rotation about y in degrees, then the
  // translation), and the solid owner: x and z inside, y within 5 % of the
  // height above minY and maxY, the highest top first.
  const std::string want = scenetest::RunPython(R"(
import sys, math
objs, pts = [], []
for line in sys.stdin:
    w = line.split()
    if w[0] == 'o':
        st, cx, cy, cz, ry = int(w[1]), *map(float, w[2:6])
        vs = list(map(float, w[6:]))
        a = math.radians(ry)
        c, s = math.cos(a), math.sin(a)
        xs, ys, zs = [], [], []
        for i in range(0, len(vs), 3):
            x, y, z = vs[i:i+3]
            xs.append(x * c - z * s + cx); ys.append(y + cy); zs.append(x * s + z * c + cz)
        objs.append((st, min(xs), max(xs), min(ys), max(ys), min(zs), max(zs)))
    else:
        pts.append(tuple(map(float, w[1:4])))
for o in objs:
    print("box %.3f %.3f %.3f %.3f %.3f %.3f" % o[1:])
for (x, y, z) in pts:
    best, top = -1, None
    for i, (st, x0, x1, y0, y1, z0, z1) in enumerate(objs):
        if st == 2: continue
        h = (y1 - y0) * 0.05
        if x0 < x < x1 and z0 < z < z1 and y0 + h < y < y1 + h and (best < 0 or y1 > top):
            best, top = i, y1
    print("owner", best)
)",
                                      in.str());
  ASSERT_FALSE(want.empty()) << "python3 did not run";
  std::istringstream lines(want);
  std::string word;
  for (int i = 0; i < s.nbWorldObjects; i++) {
    float b[6];
    lines >> word >> b[0] >> b[1] >> b[2] >> b[3] >> b[4] >> b[5];
    const CObject3D* o = s.WorldObjects[i];
    const float got[6] = {o->XMin, o->XMax, o->YMin, o->YMax, o->ZMin, o->ZMax};
    for (int k = 0; k < 6; k++) EXPECT_NEAR(got[k], b[k], 2e-3) << "object " << i << " bound " << k;
  }
  int owned = 0;
  for (const CVector& p : points) {
    int owner = -2;
    lines >> word >> owner;
    const int got = s.WO_w_added(p);
    // Where the void room also holds the point the cast decides: python
    // answers the solid pass alone.
    if (got < 0 || s.WorldObjects[got]->Status != STATUS_VOID) {
      EXPECT_EQ(got, owner) << p.x;
    }
    owned += owner >= 0;
  }
  EXPECT_GT(owned, 10);
}

TEST(SceneSettings, CodesSetTheirSwitches) {
  struct Case {
    int code;
    std::function<int(const QOR&)> field;
    int value;
  };
  const Case cases[] = {
      {QOR_LIGHTMAP_MODE_ON, [](const QOR& q) { return q.Settings.lightmapMode; }, 1},
      {QOR_RANDOM_SHADOWS_OFF, [](const QOR& q) { return q.Settings.randomShadows; }, 0},
      {QOR_BUMP_LIT_TEXTURES_ON, [](const QOR& q) { return q.BumpLitTextures; }, 1},
      {QOR_ADDED_SHADOW_PASS_ON, [](const QOR& q) { return q.Settings.addedShadowPass; }, 1},
      {QOR_VEGETAL_SHADOWS_LOW, [](const QOR& q) { return q.Settings.vegetalShadowQuality; }, -1},
      {QOR_VEGETAL_SHADOWS_HIGH, [](const QOR& q) { return q.Settings.vegetalShadowQuality; }, 1},
      {QOR_RAW_TEXTURES_KEEP, [](const QOR& q) { return q.RawTextureMode; }, 1},
      {QOR_RAW_TEXTURES_DUMP, [](const QOR& q) { return q.RawTextureMode; }, 555},
      {QOR_ALPHA_OVERRIDE_ON, [](const QOR& q) { return q.Settings.alphaOverride; }, 1},
      {QOR_DYNAMIC_STUFFS_OFF, [](const QOR& q) { return q.DynamicRenderStuffs; }, 0},
      {QOR_PRECALC_MODE_666, [](const QOR& q) { return q.Settings.precalcMode; }, 666},
      {QOR_PRECALC_MODE_1332, [](const QOR& q) { return q.Settings.precalcMode; }, 1332},
      {QOR_STENCIL_PASS_ON, [](const QOR& q) { return q.Settings.stencilPassEnabled; }, 1},
      {QOR_VEGETAL_SHADOW_TEST_ON, [](const QOR& q) { return q.Settings.vegetalShadowTest; }, 1},
      {QOR_NO_WORLD_BUFFERS_ON_LOAD, [](const QOR& q) { return q.BuildWorldBuffersOnLoad; }, 0},
      {QOR_SHADOW_VOLUME_OPTION_OFF, [](const QOR& q) { return q.Settings.shadowVolumeOption; }, 0},
      {QOR_DAYLIGHT_SPOT_ON, [](const QOR& q) { return int(q.Settings.dayLightSpot); }, 1},
      {QOR_ARTEFACT_TAGGING_OFF, [](const QOR& q) { return int(q.Settings.artefactTagging); }, 0},
      {QOR_WATER_ON, [](const QOR& q) { return q.Settings.waterEffect[0] * 10 + q.Settings.waterEffect[1]; }, 10},
      {QOR_WATER_BOTH, [](const QOR& q) { return q.Settings.waterEffect[0] * 10 + q.Settings.waterEffect[1]; }, 11},
  };
  auto q = std::make_unique<QOR>();
  for (const Case& c : cases) {
    q->SetParams(c.code);
    EXPECT_EQ(c.field(*q), c.value) << c.code;
  }
  q->SetParams(QOR_WATER_OFF);
  EXPECT_EQ(q->Settings.waterEffect[0] + q->Settings.waterEffect[1], 0);
  // Code 2 clears the lightmap mode and the face marks; 5 sets the marks alone.
  q->SetParams(QOR_PRECALC_FACE_MARKS_ON);
  EXPECT_EQ(q->Settings.precalcFaceMarks, 1);
  q->SetParams(QOR_LIGHTMAP_MODE_OFF);
  EXPECT_EQ(q->Settings.lightmapMode + q->Settings.precalcFaceMarks, 0);
  // Codes outside 1..36 change nothing.
  const QORSettings before = q->Settings;
  for (int code : {0, 37, -1, 1000}) q->SetParams(code);
  EXPECT_EQ(memcmp(&before, &q->Settings, sizeof before), 0);
  // The dump path is copied, cut at the field.
  std::string longPath(3000, 'a');
  q->SetDumpName(longPath.c_str());
  EXPECT_EQ(strlen(q->RawDumpPath), sizeof q->RawDumpPath - 1);
}

TEST(SceneSettings, AutoSaveNameIsTheScenesOwnCopy) {
  auto q = std::make_unique<QOR>();
  std::string name = "autosave.qor";
  q->SetAutoSavingFileName(name.c_str());
  name.assign(name.size(), 'x');  // the caller's text changes or goes
  EXPECT_STREQ(q->SaveRequest.path, "autosave.qor");
  const std::string longName(5000, 'n');
  q->SetAutoSavingFileName(longName.c_str());
  EXPECT_EQ(strlen(q->SaveRequest.path), sizeof q->SaveRequest.path - 1);
  q->SetAutoSavingFileName(nullptr);
  EXPECT_STREQ(q->SaveRequest.path, "");
}

TEST(SceneSettings, LightGridLookup) {
  Built t;
  QOR& s = t.s();
  const int w = t.world(box(0, 0, 0, 1, 1, 1));
  s.WorldObjects[w]->Params[LIGHT_BLOCK_LIGHTS] = 7;
  s.WorldObjects[w]->Params[LIGHT_BLOCK_LIGHTS + 2] = 9;
  EXPECT_EQ(s.ArrayBoxesLightedLightWO(w, {0.5f, 0.5f, 0.5f}, 7), 0);  // no grid: 0
  uint8_t grid[8] = {0, 0, 0, 0, 0, 0, 0, 0b1010};
  s.ShadowGrid = grid;
  s.ShadowGridCells[0] = s.ShadowGridCells[1] = s.ShadowGridCells[2] = 2;
  s.ShadowGridMin = {0, 0, 0};
  s.ShadowGridMax = {2, 2, 2};
  EXPECT_EQ(s.ArrayBoxesLightedLightWO(w, {1.5f, 1.5f, 1.5f}, 7), 1);  // bit 1
  EXPECT_EQ(s.ArrayBoxesLightedLightWO(w, {1.5f, 1.5f, 1.5f}, 9), 1);  // bit 3
  EXPECT_EQ(s.ArrayBoxesLightedLightWO(w, {99, 99, 99}, 7), 1);        // clamped to the last cell
  EXPECT_EQ(s.ArrayBoxesLightedLightWO(w, {0.5f, 0.5f, 0.5f}, 7), 0);
  EXPECT_EQ(s.ArrayBoxesLightedLightWO(w, {1.5f, 1.5f, 1.5f}, 3), 0);  // not its light
  s.ShadowGridCells[0] = 0;  // an empty grid
  EXPECT_EQ(s.ArrayBoxesLightedLightWO(w, {1.5f, 1.5f, 1.5f}, 7), 0);
  s.ShadowGrid = nullptr;
}
