// The editing transforms: placed positions after moves, rotations and
// scalings against a numpy reimplementation of their pivots and matrices;
// the keys held through the modifier record; linked objects; the bake of
// the group rotation; the angle helpers; the light, tree and node-list
// modes; the refusals of bad object, light and slot numbers; the mirror
// winding of the skeleton scaling; table moves; SELECTADDEDBASE.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation/skin_lists.h"
#include "animation/tree.h"
#include "formats/image.h"
#include "formats/png.h"
#include "mesh/editing/principal_axes.h"
#include "render/api/api.h"
#include "scene/anim_store.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_noding.h"
#include "scene/edit/edit_transforms.h"
#include "script/runtime/hooks.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/support/support.h"

namespace {

using edit_test::expect_near;
using edit_test::faced_cube;

EditModifiers no_keys() { return {}; }
EditModifiers shift() {
  EditModifiers k;
  k.halfStep = true;
  return k;
}

// A faced cube stretched and offset so that no vertex is symmetric.
CObject3D* odd_box(const CVector& at, const CVector& rot) {
  CObject3D* o = faced_cube(at);
  for (int i = 0; i < o->nVertices; i++) {
    CVector& p = o->Vertices[i].Stok;
    p = CVector{p.x * 1.0f - 0.3f, p.y * 2.0f + 0.1f, p.z * 0.5f + 0.2f};
  }
  o->Rot = rot;
  return o;
}

class Transforms : public edit_test::FacedScene {
 protected:
  void SetUp() override {
    FacedScene::SetUp();
    TOGGLE_TREEEDIT = 0;
    SelectedLight = 0;
    CALC_METABALLS = 0;
  }
  void TearDown() override {
    for (int i = 0; i < QOR_MAX_OBJECTS; i++) scene->WorldTrees[i] = nullptr;
    for (CTree* t : trees) delete t;
    trees.clear();
    TOGGLE_TREEEDIT = 0;
    FacedScene::TearDown();
  }
  // A two-node tree whose pivots lie at a and b.
  CTree* tree(const CVector& a, const CVector& b) {
    auto* t = new CTree();
    t->root = new CNode(nullptr, 0);
    auto* child = new CNode(t->root, 1);
    t->root->Add(child);
    t->root->pivot = a;
    child->pivot = b;
    trees.push_back(t);
    return t;
  }
  void replace(CObject3D*& slot, CObject3D* o) {
    slot->Free();
    delete slot;
    slot = o;
  }
  std::vector<CTree*> trees;
};

// ---------------------------------------------------------------- numpy peer

struct Case {
  const char* what;
  bool added;
  int sel;
  std::vector<int> flags;
  const char* op;
  std::vector<float> args;
  EditModifiers keys;
};

std::string vec(const CVector& v) {
  char b[96];
  std::snprintf(b, sizeof b, "[%.9g,%.9g,%.9g]", v.x, v.y, v.z);
  return b;
}

TEST_F(Transforms, PlacedPositionsMatchNumpy) {
  EditModifiers bake, world, half;
  bake.bake = true;
  world.worldAxis = true;
  half.halfStep = true;
  const std::vector<Case> cases = {
      {"added move with linked children", true, 0, {}, "move", {2, -1, 0.5f}, {}},
      {"added move, Shift held", true, 0, {}, "move", {2, -1, 0.5f}, half},
      {"world move", false, 1, {}, "move", {0.25f, 3, -2}, {}},
      {"middle of a link chain moves its child", true, 1, {}, "move", {1, 1, 1}, {}},
      {"world rotation", false, 0, {}, "rot", {10, 20, 30}, {}},
      {"added rotation about its own axis", true, 0, {}, "rot", {0, 90, 0}, {}},
      {"added rotation about the parent's link point", true, 1, {}, "rot", {30, 0, 15}, {}},
      {"added rotation, world-space axis", true, 1, {}, "rot", {30, 0, 15}, world},
      {"group rotation baked", false, 0, {1, 0, 1}, "group", {0, 45, 10}, bake},
      {"group rotation kept in the angles", false, 0, {1, 0, 1}, "group", {0, 45, 10}, {}},
      {"added group rotation", true, 0, {1, 1, 1, 0}, "group", {5, -20, 40}, bake},
      {"command group rotation", true, 0, {0, 1, 1}, "groupm", {20, 0, -35}, {}},
      {"increments", false, 2, {}, "scale", {1, 0.5f, -0.25f}, {}},
      {"multi-object increments", false, 0, {}, "multi", {0.5f, 0, 1, 1, 2, 3}, {}},
      {"multi-object increments, Return held", false, 3, {}, "multi", {0.5f, 0, 1, 1, 2, 3}, bake},
      {"raw factors on the selection", false, 0, {1, 1, 0, 0}, "raw", {-1, 2, 1}, {}},
      {"mirror with the rotation", false, 0, {}, "mirror", {1, -1, 1, 1}, {}},
      {"mirror in place, two axes", true, 2, {}, "mirror", {0, 1, -1, -1}, {}},
  };
  const CVector rots[4] = {{10, 20, 30}, {-15, 5, 40}, {0, 0, 0}, {25, -35, 12}};
  const CVector coos[4] = {{1, 2, 3}, {-2, 0.5f, 1}, {4, -1, -3}, {0, 0, 0}};
  std::string json = "[";
  std::vector<std::vector<std::vector<CVector>>> got;
  for (const Case& c : cases) {
    TearDown();  // each case on a fresh scene
    SetUp();
    TOGGLE_ADDED = c.added ? 1 : 0;
    CObject3D** table = c.added ? scene->AddedObjects : scene->WorldObjects;
    for (int i = 0; i < 4; i++) replace(table[i], odd_box(coos[i], rots[i]));
    // Added links: 0 above 1 above 2.
    const CVector off1{0.5f, -1, 2}, off2{1, 1, 0};
    if (c.added) {
      scene->setlink(0, 1, off1);
      scene->setlink(1, 2, off2);
    }
    scene->SelectedObject = c.sel;
    for (size_t i = 0; i < c.flags.size(); i++) WorldObjectSelected[i] = c.flags[i];
    TOGGLE_SELECTION = c.flags.empty() ? 0 : 1;
    const std::string op = c.op;
    const auto& a = c.args;
    if (op == "move") MoveSelectedWO(*scene, c.keys, a[0], a[1], a[2]);
    if (op == "rot") RotSelectedWO(*scene, c.keys, a[0], a[1], a[2]);
    if (op == "group") RotSelectedWOs(*scene, c.keys, a[0], a[1], a[2]);
    if (op == "groupm") script_RotSelectedWOm(scene.get(), a[0], a[1], a[2]);
    if (op == "scale") ScaleSelectedWO(*scene, c.keys, a[0], a[1], a[2]);
    if (op == "multi") ScaleSelectedWOmulti(*scene, c.keys, a[0], a[1], a[2], CVector{a[3], a[4], a[5]});
    if (op == "raw") ScaleSelectedWOraw(*scene, c.keys, a[0], a[1], a[2]);
    if (op == "mirror") ScaleSelectedWOaC(*scene, c.keys, int(a[0]), a[1], a[2], a[3]);
    std::vector<std::vector<CVector>> after;
    for (int i = 0; i < 4; i++) after.push_back(edit_test::placed(table[i]));
    got.push_back(after);

    // The case as the reference reads it: the objects as they were.
    if (json.size() > 1) json += ",";
    json += "{\"table\":\"" + std::string(c.added ? "added" : "world") + "\",\"sel\":" + std::to_string(c.sel);
    json += ",\"op\":\"" + op + "\",\"smallf2\":" + std::to_string(SMALLF2) + ",\"args\":[";
    for (size_t k = 0; k < a.size(); k++) json += (k ? "," : "") + std::to_string(a[k]);
    json += "],\"flags\":[";
    for (size_t k = 0; k < c.flags.size(); k++) json += (k ? "," : "") + std::to_string(c.flags[k]);
    json += "],\"keys\":{\"half\":" + std::to_string(int(c.keys.halfStep)) +
            ",\"bake\":" + std::to_string(int(c.keys.bake)) + ",\"world\":" + std::to_string(int(c.keys.worldAxis)) + "}";
    // A link row: parent, child and the offset's three numbers.
    const auto link = [](int p, int ch, const CVector& o) {
      const std::string v = vec(o);
      return "[" + std::to_string(p) + "," + std::to_string(ch) + "," + v.substr(1, v.size() - 2) + "]";
    };
    json += ",\"links\":[" + (c.added ? link(0, 1, off1) + "," + link(1, 2, off2) : std::string()) + "]";
    json += ",\"objects\":[";
    for (int i = 0; i < 4; i++) {
      CObject3D* o = odd_box(coos[i], rots[i]);
      json += std::string(i ? "," : "") + "{\"coo\":" + vec(o->Coo) + ",\"rot\":" + vec(o->Rot) + ",\"v\":[";
      for (int v = 0; v < o->nVertices; v++) json += (v ? "," : "") + vec(o->Vertices[v].Stok);
      json += "]}";
      o->Free();
      delete o;
    }
    json += "]}";
  }
  json += "]";
  const std::string path = testing::TempDir() + "edit_transforms_cases.json";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(json.c_str(), f);
  std::fclose(f);
  const std::string out = qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR
                                               "/tests/scene/edit/edit_transforms_reference.py '" +
                                               path + "'");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-numpy missing");
  std::istringstream in(out);
  for (size_t c = 0; c < cases.size(); c++)
    for (int i = 0; i < 4; i++)
      for (const CVector& p : got[c][size_t(i)]) {
        CVector want;
        ASSERT_TRUE(in >> want.x >> want.y >> want.z) << cases[c].what;
        expect_near(p, want, 1e-5f * std::max(1.0f, want.Norme()), std::string(cases[c].what) + ", object " +
                                                                      std::to_string(i));
      }
}

// ---------------------------------------------------------------- keys, links, angles

TEST_F(Transforms, ModifierRecordReadsTheKeyTable) {
  const int* keptTable = engine_hooks.key_table;
  const int keptCount = engine_hooks.key_count;
  std::vector<int> keys(512, 0);
  engine_hooks.key_table = nullptr;
  EditModifiers m = ReadEditModifiers();
  EXPECT_FALSE(m.halfStep || m.bake || m.worldAxis) << "no table: nothing held";
  engine_hooks.key_table = keys.data();
  engine_hooks.key_count = 512;
  keys[EDIT_KEY_SHIFT] = 1;
  keys[EDIT_KEY_RETURN] = 2;  // held means exactly 1
  keys[EDIT_KEY_WORLD_AXIS] = 3;
  m = ReadEditModifiers();
  EXPECT_TRUE(m.halfStep);
  EXPECT_FALSE(m.bake);
  EXPECT_TRUE(m.worldAxis);
  engine_hooks.key_count = 100;  // a short table: Shift lies past it
  EXPECT_FALSE(ReadEditModifiers().halfStep);
  engine_hooks.key_table = keptTable;
  engine_hooks.key_count = keptCount;

  // Left Shift halves a move.
  MoveSelectedWO(*scene, shift(), 2, 0, 0);
  EXPECT_FLOAT_EQ(world(1)->Coo.x, 4.0f);
}

TEST_F(Transforms, LinkedChildrenMoveOnceEach) {
  TOGGLE_ADDED = 1;
  scene->SelectedObject = 0;
  // 0 above 1 and 2, 1 above 2 as well (two roads to 2), 2 back to 0.
  scene->setlink(0, 1, CVector{0, 0, 0});
  scene->setlink(0, 2, CVector{0, 0, 0});
  scene->setlink(1, 2, CVector{0, 0, 0});
  scene->setlink(2, 0, CVector{0, 0, 0});
  for (int i = 0; i < 4; i++) added(i)->Modified = 0;
  MoveSelectedWO(*scene, no_keys(), 0, 0, 1);
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(added(i)->Coo.z, 1.0f) << i;
  EXPECT_FLOAT_EQ(added(3)->Coo.z, 0.0f);
  EXPECT_EQ(added(0)->Modified, 0) << "a move changes only the placement";
}

TEST_F(Transforms, AngleHelpers) {
  const struct {
    float a, mod, base;
  } rows[] = {{7.0f, 0.7168145f, 6.2831855f}, {-7.0f, -0.7168145f, -6.2831855f},
              {13.0f, 13.0f - 12.566371f, 12.566371f}, {1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  for (const auto& r : rows) {
    EXPECT_NEAR(modulo(r.a), r.mod, 1e-5f) << r.a;
    EXPECT_NEAR(basemodulo(r.a), r.base, 1e-5f) << r.a;
  }
  // The pivot matrix: a model point through it is the placed point turned
  // about the pivot.
  CObject3D* o = world(1);
  o->Rot = CVector{0, 90, 0};
  CMatrix turn;
  turn.Id();
  turn.RotationDegre(0, 0, 90);
  const CVector pivot{1, 1, 1};
  const CVector p{1, 0, 0};
  CMatrix place = o->PlacementMatrix();
  expect_near(p * CalcMatricePivot(pivot, o, turn), (p * place - pivot) * turn + pivot, 1e-5f, "pivot");
}

TEST_F(Transforms, BakedGroupRotationEndsWithZeroAngles) {
  world(0)->Rot = CVector{10, 0, 0};
  world(2)->Rot = CVector{0, 30, 0};
  WorldObjectSelected[0] = WorldObjectSelected[2] = 1;
  const std::vector<CVector> before0 = edit_test::placed(world(0));
  CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (int i : {0, 2})
    for (const CVector& p : edit_test::placed(world(i))) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  const CVector c = (lo + hi) * 0.5f;
  EditModifiers bake;
  bake.bake = true;
  RotSelectedWOs(*scene, bake, 0, 0, 180);
  for (int i : {0, 2}) {
    expect_near(world(i)->Rot, CVector{0, 0, 0}, 0, "rotation");
    EXPECT_EQ(world(i)->Modified, 1);
  }
  // A half turn about z through the middle c of the group's placed box
  // maps a placed point to (2 c.x - x, 2 c.y - y, z).
  const std::vector<CVector> after0 = edit_test::placed(world(0));
  for (size_t v = 0; v < after0.size(); v++)
    expect_near(after0[v], CVector{2 * c.x - before0[v].x, 2 * c.y - before0[v].y, before0[v].z}, 1e-4f,
                "half turn");
  // A world object with a bone tree is no member.
  scene->WorldTrees[2] = tree(CVector{0, 0, 0}, CVector{0, 1, 0});
  const CVector kept = world(2)->Coo;
  RotSelectedWOs2(*scene, 0, 0, 90);
  expect_near(world(2)->Coo, kept, 0, "tree object left out");
}

TEST_F(Transforms, InversionAndRadialScale) {
  CObject3D* o = world(1);
  o->Faces[3].tag2 = o->Faces[7].tag2 = 1;
  const int n1 = o->Faces[3].n1, n2 = o->Faces[3].n2, other = o->Faces[4].n1;
  InvSelectedWO(*scene);
  EXPECT_EQ(o->Faces[3].n1, n2);
  EXPECT_EQ(o->Faces[3].n2, n1);
  EXPECT_EQ(o->Faces[4].n1, other) << "unmarked faces stay";
  EXPECT_TRUE(edit_test::links_valid(o));
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = 0;
  InvSelectedWOaa(scene.get());
  EXPECT_EQ(o->Faces[4].n2, other) << "no mark: every face";
  RadialScaleSelectedWO(*scene, 9, 9, 9);
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    const float y0 = float((i >> 1) & 1);
    EXPECT_NEAR(p.y, y0 + std::sqrt(p.x * p.x + p.z * p.z), 1e-6f);
  }
}

// ---------------------------------------------------------------- modes and refusals

TEST_F(Transforms, LightModeAcceptsOnlyLightsOfTheTable) {
  C3DAPIBASE* api = scene->RenderApi;
  const int keptCount = api->LightCount;
  const LightRecord kept[2] = {api->Lights[0], api->Lights[1]};
  api->LightCount = 1;
  api->Lights[0].Position = CVector{0, 0, 0};
  api->Lights[0].Attenuation = 2;
  api->Lights[1].Position = CVector{0, 0, 0};
  TOGGLE_AMPOULES = 1;
  for (int light : {-1, 1}) {  // below 0 and at the count: refused
    SelectedLight = light;
    MoveSelectedWO(*scene, no_keys(), 1, 1, 1);
    script_MoveSelectedWO(scene.get(), 1, 1, 1);
    ScaleSelectedWO(*scene, no_keys(), 2, 2, 2);
    script_ScaleSelectedWO(scene.get(), 2, 2, 2);
    expect_near(api->Lights[1].Position, CVector{0, 0, 0}, 0, "light " + std::to_string(light));
  }
  expect_near(world(1)->Coo, CVector{3, 0, 0}, 0, "no object moves in light mode");
  SelectedLight = 0;
  MoveSelectedWO(*scene, shift(), 2, 0, 0);
  script_MoveSelectedWO(scene.get(), 0, 3, 0);
  expect_near(api->Lights[0].Position, CVector{1, 3, 0}, 0, "light moves");
  ScaleSelectedWO(*scene, no_keys(), 1, 2, 3);
  EXPECT_FLOAT_EQ(api->Lights[0].Attenuation, 12.0f);
  EXPECT_FLOAT_EQ(api->Lights[0].Range, 50.0f);
  TOGGLE_AMPOULES = 0;
  api->Lights[0] = kept[0];
  api->Lights[1] = kept[1];
  api->LightCount = keptCount;
}

TEST_F(Transforms, RefusedObjectNumbers) {
  for (int sel : {-1, 4, QOR_MAX_OBJECTS}) {
    scene->SelectedObject = sel;
    MoveSelectedWO(*scene, no_keys(), 1, 1, 1);
    RotSelectedWO(*scene, no_keys(), 1, 1, 1);
    script_MoveSelectedWO(scene.get(), 1, 1, 1);
    script_RotSelectedWO(scene.get(), 1, 1, 1);
    ScaleSelectedWO(*scene, no_keys(), 1, 1, 1);
    ScaleSelectedWOa(*scene, no_keys(), 2, 2, 2);
    ScaleSelectedWOaC(*scene, no_keys(), 1, 2, 2, 2);
    ScaleSelectedWOraw(*scene, no_keys(), 2, 2, 2);
    script_ScaleSelectedWO(scene.get(), 1, 1, 1);
    script_ScaleSelectedWOa(scene.get(), 2, 2, 2);
    InvSelectedWO(*scene);
  }
  for (int i = 0; i < 4; i++) {
    expect_near(world(i)->Coo, CVector{float(3 * i), 0, 0}, 0, "placement");
    expect_near(world(i)->Rot, CVector{0, 0, 0}, 0, "rotation");
    expect_near(world(i)->Vertices[7].Stok, CVector{1, 1, 1}, 0, "mesh");
  }
}

TEST_F(Transforms, TreeModeMovesTurnsAndScalesTheTree) {
  CTree* t = tree(CVector{0, 0, 0}, CVector{2, 4, 0});
  scene->WorldTrees[1] = t;
  TOGGLE_TREEEDIT = 1;
  script_MoveSelectedWO(scene.get(), 1, 2, 3);
  expect_near(t->position, CVector{1, 2, 3}, 0, "command move: tree position");
  MoveSelectedWO(*scene, no_keys(), 1, 0, 0);
  expect_near(t->root->children[0]->pivot, CVector{3, 4, 0}, 0, "tool move: pivots");
  RotSelectedWO(*scene, no_keys(), 0, 10, 0);
  script_RotSelectedWO(scene.get(), 5, 0, 0);
  expect_near(t->rotation, CVector{5, 10, 0}, 0, "tree rotation");
  // Extents 3 and 4 (and 0 on z, whose factor stays 1 rather than 0 / 0).
  script_ScaleSelectedWO(scene.get(), 3, -2, 5);
  expect_near(t->root->children[0]->pivot, CVector{6, 2, 0}, 1e-6f, "tree increments");
  EXPECT_FALSE(std::isnan(t->root->pivot.z));
  expect_near(world(1)->Vertices[7].Stok, CVector{1, 1, 1}, 0, "the mesh stays");
}

TEST_F(Transforms, SkeletonScalingMirrorsLikeTheBoneToolbox) {
  for (const CVector s : {CVector{-1, 1, 1}, CVector{-1, -1, 1}, CVector{2, 3, 0.5f}, CVector{-1, -1, -1}}) {
    CObject3D* a = faced_cube(CVector{0, 0, 0});
    CObject3D* b = faced_cube(CVector{0, 0, 0});
    CTree* ta = tree(CVector{1, 2, 3}, CVector{-1, 0, 2});
    CTree* tb = tree(CVector{1, 2, 3}, CVector{-1, 0, 2});
    ApplyScalingTree(a, ta, s, no_keys());
    ApplyScalingTreeMulM(b, tb, s, false);
    const std::string what = "factors " + vec(s);
    for (int f = 0; f < a->nFaces; f++) {
      EXPECT_EQ(a->Faces[f].n1, b->Faces[f].n1) << what;
      EXPECT_EQ(a->Faces[f].n2, b->Faces[f].n2) << what;
    }
    for (int i = 0; i < a->nVertices; i++) {
      expect_near(a->Vertices[i].Stok, b->Vertices[i].Stok, 0, what);
      expect_near(a->Vertices[i].Norm, b->Vertices[i].Norm, 1e-6f, what);
    }
    expect_near(ta->root->children[0]->pivot, tb->root->children[0]->pivot, 0, what);
    EXPECT_EQ(a->Modified, 1);
    a->Free(), b->Free();
    delete a;
    delete b;
  }
  // Left Shift leaves the skeleton, but normals and the mark still come.
  CTree* t = tree(CVector{1, 0, 0}, CVector{0, 1, 0});
  world(2)->Modified = 0;
  ApplyScalingOnlyTree(world(2), t, CVector{2, 2, 2}, shift());
  expect_near(t->root->pivot, CVector{1, 0, 0}, 0, "Shift: tree kept");
  EXPECT_EQ(world(2)->Modified, 1);
  ApplyScalingOnlyTree(world(2), t, CVector{2, 2, 2}, no_keys());
  expect_near(t->root->pivot, CVector{2, 0, 0}, 0, "tree scaled");
  expect_near(world(2)->Vertices[7].Stok, CVector{1, 1, 1}, 0, "mesh untouched");
}

TEST_F(Transforms, ScalingEdgeCases) {
  // A cube centred on the origin with corners at +-1.
  for (int i = 0; i < world(1)->nVertices; i++) {
    CVector& p = world(1)->Vertices[i].Stok;
    p = p * 2.0f - CVector{1, 1, 1};
  }
  ScaleSelectedWO(*scene, no_keys(), 1, 0, 0);
  EXPECT_FLOAT_EQ(world(1)->Vertices[7].Stok.x, 2.0f);
  EXPECT_FLOAT_EQ(world(1)->Vertices[7].Stok.y, 1.0f);
  // A flat object keeps its flat axis whatever the increment.
  for (int i = 0; i < world(2)->nVertices; i++) world(2)->Vertices[i].Stok.y = 0;
  scene->SelectedObject = 2;
  ScaleSelectedWO(*scene, no_keys(), 0, 5, 0);
  EXPECT_FLOAT_EQ(world(2)->Vertices[7].Stok.y, 0.0f);
  // A metaball object with no z extent takes the y ratio on every axis.
  for (int i = 0; i < world(2)->nVertices; i++) world(2)->Vertices[i].Stok.z = 0;
  for (int i = 0; i < world(2)->nVertices; i++) world(2)->Vertices[i].Stok.y = float((i >> 1) & 1);
  world(2)->Status = 666;
  ScaleSelectedWO(*scene, no_keys(), 7, 1, 7);
  expect_near(world(2)->Vertices[7].Stok, CVector{2, 2, 0}, 1e-6f, "metaball factor");
  EXPECT_EQ(CALC_METABALLS, 1);
  // A metaball object with no extent at all keeps its size (no 0 / 0).
  for (int i = 0; i < world(3)->nVertices; i++) world(3)->Vertices[i].Stok = CVector{0, 0, 0};
  world(3)->Status = 667;
  scene->SelectedObject = 3;
  ScaleSelectedWO(*scene, no_keys(), 1, 1, 1);
  EXPECT_FALSE(std::isnan(world(3)->Vertices[0].Stok.x));

  // FLIP's mirror and the tool's both turn the faces once, and plain
  // positive factors never.
  scene->SelectedObject = 1;
  const int n1 = world(1)->Faces[0].n1;
  script_ScaleSelectedWOraw(scene.get(), -1, 1, 1);
  EXPECT_NE(world(1)->Faces[0].n1, n1) << "the command's mirror turns the faces";
  script_ScaleSelectedWOraw(scene.get(), 1, 1, -1);
  EXPECT_EQ(world(1)->Faces[0].n1, n1) << "and a second one turns them back";
  script_ScaleSelectedWOraw(scene.get(), -1, -1, 1);
  EXPECT_EQ(world(1)->Faces[0].n1, n1) << "two negative factors keep the winding";
  ScaleSelectedWOraw(*scene, no_keys(), 2, 2, 2);
  EXPECT_EQ(world(1)->Faces[0].n1, n1) << "positive factors keep the winding";
  ScaleSelectedWOraw(*scene, no_keys(), -1, 1, 1);
  EXPECT_NE(world(1)->Faces[0].n1, n1) << "a mirror turns the faces";
  ScaleSelectedWOaC(*scene, no_keys(), 0, 1, -1, 1);
  EXPECT_EQ(world(1)->Faces[0].n1, n1) << "a second mirror turns them back";
  ScaleSelectedWOaC(*scene, no_keys(), 0, 1, -1, -1);
  EXPECT_EQ(world(1)->Faces[0].n1, n1) << "two negative factors keep the winding";

  // Return held: the multi-object step only moves the object.
  scene->SelectedObject = 0;
  EditModifiers ret;
  ret.bake = true;
  const CVector v7 = world(0)->Vertices[7].Stok;
  world(0)->Coo = CVector{2, 0, 0};
  ScaleSelectedWOmulti(*scene, ret, 1, 0, 0, CVector{0, 0, 0});
  expect_near(world(0)->Vertices[7].Stok, v7, 0, "vertices kept");
  expect_near(world(0)->Coo, CVector{4, 0, 0}, 0, "position away from the centre");
}

TEST_F(Transforms, VertexModeScalingsAndAxes) {
  scene->VertexSelectionMode = 1;
  CObject3D* o = world(1);
  for (int i : {0, 1, 3}) o->Vertices[i].tag = 1;  // (0,0,0) (1,0,0) (1,1,0)
  ScaleSelectedWOa(*scene, no_keys(), 2, 2, 2);
  expect_near(o->Vertices[1].Stok, CVector{1 + 1.0f / 3, -1.0f / 3, 0}, 1e-6f, "about the tagged mean");
  expect_near(o->Vertices[7].Stok, CVector{1, 1, 1}, 0, "untagged vertex");
  // No tagged vertex: nothing scaled, not marked.
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  o->Modified = 0;
  ScaleSelectedWOa(*scene, no_keys(), 2, 2, 2);
  EXPECT_EQ(o->Modified, 0);
  // Increment 0 leaves the vertices but recomputes the normals.
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 1, o->Vertices[i].Norm = CVector{0, 0, 0};
  const CVector before = o->Vertices[5].Stok;
  script_ScaleVertices(o, CVector{1, 0, 0}, 0, no_keys());
  expect_near(o->Vertices[5].Stok, before, 0, "increment 0");
  EXPECT_GT(o->Vertices[5].Norm.Norme(), 0.5f);
  // Vertices along x = y: one axis along (1, 1, 0) / sqrt 2.
  CObject3D* line = edit_test::corners(CVector{0, 0, 0});
  for (int i = 0; i < 8; i++) {
    line->Vertices[i].Stok = CVector{float(i), float(i), 2};
    line->Vertices[i].tag = 1;
  }
  CalculateAxisVertexCloud(line);
  float best = 0;
  for (const CVector& a : {AxisX, AxisY, AxisZ}) best = std::max(best, std::fabs(dot(a, CVector{1, 1, 0}) / std::sqrt(2.0f)));
  EXPECT_NEAR(best, 1.0f, 1e-5f);
  line->Free();
  delete line;
}

TEST_F(Transforms, NodeListsFollowWorldScalings) {
  ASSERT_NE(scene->WorldNodes, nullptr);
  CNode a(nullptr, 0), b(nullptr, 1);
  a.pivot = CVector{0, 0, 0};
  b.pivot = CVector{2, 1, 1};
  b.keyTranslate[0] = b.keyTranslate[300] = CVector{1, 1, 1};
  scene->WorldNodes[1][0] = &a;
  scene->WorldNodes[1][1] = &b;
  scene->WorldNoding[1] = 2;
  EXPECT_EQ(NodingSelected(*scene, no_keys()), 0) << "no Shift";
  EXPECT_EQ(NodingSelected(*scene, shift()), 1);
  TOGGLE_ADDED = 1;
  EXPECT_EQ(NodingSelected(*scene, shift()), 0) << "added table";
  TOGGLE_ADDED = 0;
  // Pivots from x = 0 to 2: ScaleNoding(1, 0, 0) gives 1.5; every pivot has
  // z = 0 or 1, y extent 1; and an axis of one coordinate keeps factor 1.
  ScaleNoding(*scene, 1, 0, 0);
  expect_near(b.pivot, CVector{3, 1, 1}, 1e-6f, "ScaleNoding");
  EXPECT_FLOAT_EQ(b.keyTranslate[1023].x, 0.0f);
  EXPECT_FLOAT_EQ(b.keyTranslate[300].x, 1.5f);
  a.pivot.z = b.pivot.z = 4;  // one z for all
  ScaleNoding(*scene, 0, 0, 2);
  EXPECT_FLOAT_EQ(b.pivot.z, 4.0f);
  MoveNoding(*scene, 1, 0, 0);
  EXPECT_FLOAT_EQ(b.pivot.x, 4.0f);
  RotateNoding(*scene, 0, 0, 90);
  expect_near(b.pivot, CVector{1, -4, 4}, 1e-5f, "RotateNoding");
  // The command's factor scaling: pivots and the first 256 keys only.
  b.pivot = CVector{1, 1, 1};
  b.keyTranslate[0] = b.keyTranslate[300] = CVector{1, 1, 1};
  script_ScaleSelectedWOa(scene.get(), 2, 2, 2);
  expect_near(b.pivot, CVector{2, 2, 2}, 0, "pivot");
  expect_near(b.keyTranslate[0], CVector{2, 2, 2}, 0, "key 0");
  expect_near(b.keyTranslate[300], CVector{1, 1, 1}, 0, "key 300");
  // The tool's factor scaling reaches every key, not while Shift is held.
  ScaleSelectedWOa(*scene, shift(), 2, 2, 2);
  expect_near(b.pivot, CVector{2, 2, 2}, 0, "Shift: nodes kept");
  ScaleSelectedWOa(*scene, no_keys(), 0.5f, 0.5f, 0.5f);
  expect_near(b.keyTranslate[300], CVector{0.5f, 0.5f, 0.5f}, 0, "key 300");
  scene->WorldNodes[1][0] = scene->WorldNodes[1][1] = nullptr;
  scene->WorldNoding[1] = 0;
}

TEST_F(Transforms, ScalingAlongThePrincipalAxes) {
  // A long box: y from -3 to 3, x and z from -0.5 to 0.5.
  CObject3D* o = world(1);
  for (int i = 0; i < o->nVertices; i++) {
    CVector& p = o->Vertices[i].Stok;
    p = CVector{p.x - 0.5f, 6 * p.y - 3, p.z - 0.5f};
  }
  const std::vector<CVector> before = [o] {
    std::vector<CVector> v;
    for (int i = 0; i < o->nVertices; i++) v.push_back(o->Vertices[i].Stok);
    return v;
  }();
  CVector u, v, w;
  CalcJacobiAxes(o, u, v, w);
  const float lv = v.Norme();
  u.Normalise(), v.Normalise(), w.Normalise();
  ScaleSelectedWOJacobi(*scene, 0, lv, 0);  // factor 2 along the main axis
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    EXPECT_NEAR(dot(p, v), 2 * dot(before[size_t(i)], v), 1e-4f) << i;
    EXPECT_NEAR(dot(p, u), dot(before[size_t(i)], u), 1e-4f) << i;
    EXPECT_NEAR(dot(p, w), dot(before[size_t(i)], w), 1e-4f) << i;
  }
  // A box whose axes are 1, 1.1 and 1 long: the middle one is not long
  // enough, nothing moves.
  CObject3D* c = world(2);
  for (int i = 0; i < c->nVertices; i++) {
    CVector& p = c->Vertices[i].Stok;
    p = CVector{2 * p.x - 1, 2.2f * p.y - 1.1f, 2 * p.z - 1};
  }
  const CVector corner = c->Vertices[7].Stok;
  scene->SelectedObject = 2;
  c->Modified = 0;
  ScaleSelectedWOJacobi(*scene, 1, 1, 1);
  expect_near(c->Vertices[7].Stok, corner, 0, "short middle axis");
  EXPECT_EQ(c->Modified, 0);
}

// ---------------------------------------------------------------- table moves

TEST_F(Transforms, MovesToAnotherTableNumber) {
  for (int i = 4; i < 10; i++) world(i) = faced_cube(CVector{float(3 * i), 0, 0});
  scene->nbWorldObjects = 10;
  std::vector<CObject3D*> was(scene->WorldObjects, scene->WorldObjects + 10);
  CTree* t = tree(CVector{0, 0, 0}, CVector{1, 0, 0});
  scene->WorldTrees[5] = t;
  scene->WorldNoding[5] = 3;
  auto store = std::make_unique<anim_class>();
  anim_class& a = *store;
  MoveWorldTo(*scene, a, 5, 2);
  EXPECT_EQ(world(2), was[5]);
  for (int i : {3, 4, 5}) EXPECT_EQ(world(i), was[size_t(i - 1)]) << i;
  EXPECT_EQ(scene->WorldTrees[2], t);
  EXPECT_EQ(scene->WorldTrees[5], nullptr);
  EXPECT_EQ(scene->WorldNoding[2], 3);
  EXPECT_EQ(scene->SelectedObject, 2);
  EXPECT_EQ(world(9)->Modified, 1);
  // A number past the end goes to the last place.
  MoveWorldTo(*scene, a, 3, 50);
  EXPECT_EQ(world(9), was[2]);
  EXPECT_EQ(scene->SelectedObject, 9);
  // A `from` outside the table, a negative `to` or no move: nothing.
  const std::vector<CObject3D*> now(scene->WorldObjects, scene->WorldObjects + 10);
  for (const auto& [from, to] : std::vector<std::pair<int, int>>{{-1, 2}, {10, 2}, {QOR_MAX_OBJECTS, 0}, {2, -1}}) {
    MoveWorldTo(*scene, a, from, to);
    MoveAddedTo(*scene, a, from, to);
  }
  EXPECT_EQ(std::vector<CObject3D*>(scene->WorldObjects, scene->WorldObjects + 10), now);
  for (int i = 0; i < 4; i++) added(i)->Modified = 0;
  MoveAddedTo(*scene, a, 1, 1);
  EXPECT_EQ(added(0)->Modified, 0) << "from = to marks nothing";
  scene->WorldTrees[2] = nullptr;
  scene->WorldNoding[2] = 0;
}

TEST_F(Transforms, TableMovesCarryTheKeyFrames) {
  auto store = std::make_unique<anim_class>();
  anim_class& a = *store;
  a.hasKeys = 1;
  a.NBFRAMES = 2;
  ASSERT_TRUE(a.AllocTracks());
  for (int i = 0; i < 4; i++) {
    a.addedStartPosition[i] = CVector{float(i), 0, 0};
    for (int k = 0; k < 3; k++) a.addedPosition[i][k] = CVector{float(i), float(k), 0};
  }
  CObject3D* moved = added(3);
  scene->AddedTagBytes[3] = 77;
  MoveAddedTo(*scene, a, 3, 0);
  EXPECT_EQ(added(0), moved);
  EXPECT_EQ(scene->AddedTagBytes[0], 77);
  EXPECT_FLOAT_EQ(a.addedStartPosition[0].x, 3.0f);
  EXPECT_FLOAT_EQ(a.addedStartPosition[1].x, 0.0f);
  for (int k = 0; k < 3; k++) {
    expect_near(a.addedPosition[0][k], CVector{3, float(k), 0}, 0, "keys of the moved object");
    expect_near(a.addedPosition[3][k], CVector{2, float(k), 0}, 0, "keys of the shifted object");
  }
  a.FreeTracks();
}

// ---------------------------------------------------------------- textures

TEST_F(Transforms, TextureSlotRebuildAndRefusals) {
  // A 2 x 1 RGB picture: mid grey and white.
  IMAGE_DATAS img;
  uint8_t px[8] = {128, 128, 128, 255, 255, 255, 255, 255};
  img.data = px;
  img.width = 2;
  img.height = 1;
  const size_t cap = PNG_EncodeBound(2, 1, 4);
  std::vector<uint8_t> png(cap);
  int size = 0;
  ASSERT_EQ(COMPRESS_PNG(&img, 0, png.data(), cap, &size), 0);
  const int slot = 40;
  InfoTexture& t = scene->Textures[slot];
  const InfoTexture keptSlot = t;
  t.png = static_cast<uint8_t*>(malloc(size_t(size)));
  std::memcpy(t.png, png.data(), size_t(size));
  t.pngSize = uint32_t(size);
  t.pixels = nullptr;
  C3DAPIBASE* api = scene->RenderApi;
  for (const auto& [s, empty] : std::vector<std::pair<int, bool>>{{-1, false}, {448, false}, {41, true}}) {
    GetTextureScene(scene.get(), s, 50, 2, 0, 0, 0);
    if (empty) {
      EXPECT_EQ(scene->Textures[41].pixels, nullptr);
    }
  }
  EXPECT_EQ(t.pixels, nullptr) << "refused slots leave the others alone";
  GetTextureScene(scene.get(), slot, 50, 2, 1, 2, 3);
  ASSERT_NE(t.pixels, nullptr);
  EXPECT_EQ(t.width, 2);
  EXPECT_EQ(t.pixels[3], 127) << "50 percent of 255";
  EXPECT_EQ(int(t.opacity), 50);
  EXPECT_EQ(t.powerType, 2);
  EXPECT_EQ(t.powerFactors, 1 + 16 * 2 + 256 * 3);
  EXPECT_TRUE(api->Textures->is(slot));
  EXPECT_TRUE(api->Textures->is(slot + 512));
  GetTextureScene(scene.get(), slot, 100, 3, 1, 1, 1);
  EXPECT_EQ(t.pixels[3], 255);
  api->FreeTexture(slot);
  api->FreeTexture(slot + 512);
  free(t.pixels);
  free(t.png);
  t = keptSlot;
}

// ---------------------------------------------------------------- SELECTADDEDBASE

TEST_F(Transforms, SelectAddedBaseOnBothTables) {
  added(1)->BaseObject = 3;
  world(1)->BaseObject = 2;
  EXPECT_EQ(run("SELECTADDEDBASE"), 0) << "the line runs on and no later test takes it";
  EXPECT_EQ(scene->SelectedObject, -1) << "world table: refused, no object current";
  TOGGLE_ADDED = 1;
  scene->SelectedObject = 1;
  run("SELECTADDEDBASE");
  EXPECT_EQ(scene->SelectedObject, 3);
  // No base (-1) or a base past the table: refused, no object current.
  run("SELECTADDEDBASE");
  EXPECT_EQ(scene->SelectedObject, -1);
  added(3)->BaseObject = 4;
  scene->SelectedObject = 3;
  run("SELECTADDEDBASE");
  EXPECT_EQ(scene->SelectedObject, -1);
  // Copies keep the base number.
  CObject3D* copy = added(1)->Duplicate2();
  EXPECT_EQ(copy->BaseObject, 3);
  copy->Free();
  delete copy;
}

}  // namespace
