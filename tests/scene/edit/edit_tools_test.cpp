// The shape and mapping tool commands: which toolbox operation each line
// reaches, with which arguments, and how the line ends; the cuts against
// the previous object, the mapping variation and the warp along the
// shaping curve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/tree.h"
#include "mesh/editing/warp.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/preview_buffers.h"
#include "scene/shaping.h"
#include "tests/scene/edit/edit_scene.h"

namespace edit_tools_test {

using edit_test::expect_near;
using edit_test::faced_cube;

// What the last operation was called with.
struct Called {
  std::string op;
  CObject3D* o = nullptr;
  CObject3D* other = nullptr;
  int a = -99, b = -99;
  float f = 0;
};
Called last;
std::vector<CObject3D*> cuts;  // objects a cut stored, for the checks

class EditTools : public edit_test::FacedScene {
 protected:
  void SetUp() override {
    FacedScene::SetUp();
    last = Called();
    cuts.clear();
    hooks.keep(edit_ops::CompleteThickness);
    hooks.keep(edit_ops::MapAplatir);
    hooks.keep(edit_ops::DepthLinearMappingY);
    hooks.keep(edit_ops::OrientationPlane);
    hooks.keep(edit_ops::OrientationPlaneGrid);
    hooks.keep(edit_ops::OptimizeVerticalUpperView2);
    hooks.keep(edit_ops::BorderFit);
    hooks.keep(edit_ops::MergeBordersFromObject);
    hooks.keep(edit_ops::ReplaceLeavesByReplicate);
    hooks.keep(edit_ops::TreatmentFacesOverlap);
    hooks.keep(edit_ops::DispatchMapCoord);
    edit_ops::CompleteThickness = [](CObject3D* o, int axis) { last = {"complete", o, nullptr, axis}; };
    edit_ops::MapAplatir = [](CObject3D* o, int a, int b) { last = {"aplatir", o, nullptr, a, b}; };
    edit_ops::DepthLinearMappingY = [](CObject3D* o) { last = {"depth", o}; };
    edit_ops::OrientationPlane = [](CObject3D* o) { last = {"plane", o}; };
    edit_ops::OrientationPlaneGrid = [](CObject3D* o) -> CObject3D* {
      last = {"grid", o};
      return nullptr;
    };
    edit_ops::OptimizeVerticalUpperView2 = [](CObject3D* o, float f) { last = {"unseen", o, nullptr, 0, 0, f}; };
    edit_ops::BorderFit = [](CObject3D* o) { last = {"fit", o}; };
    edit_ops::MergeBordersFromObject = [](CObject3D* o, float f) { last = {"smooth", o, nullptr, 0, 0, f}; };
    edit_ops::ReplaceLeavesByReplicate = [](CObject3D* o, CObject3D* m, int mode) {
      last = {"leaves", o, m, mode};
    };
    edit_ops::TreatmentFacesOverlap = [](CObject3D* a, CObject3D*, OverlapCut* end) {
      *end = OverlapCut::Made;
      CObject3D* r = a->Duplicate2();
      cuts.push_back(r);
      return r;
    };
    edit_ops::DispatchMapCoord = [](CObject3D* o, int threshold) {
      last = {"dispatch", o, nullptr, threshold};
      for (int f = 0; f < o->nFaces; f++) last.b = std::max(last.b, int(o->Faces[f].tag2));
      return o->Duplicate2();
    };
  }
  void TearDown() override {
    hooks.restore();
    FacedScene::TearDown();
  }
  edit_test::HookKeeper hooks;
};

TEST_F(EditTools, EachLineReachesItsOperation) {
  struct Case {
    const char* line;
    int result;
    const char* op;  // "" for none
    int a, b;
    float f;
  };
  world(1)->Status = 2;  // EXTERIOR
  const Case cases[] = {
      {"COMPLETE X", 1, "complete", 0, -99, 0},    {"COMPLETE Z", 1, "complete", 2, -99, 0},
      {"COMPLETE W", 1, "", 0, 0, 0},               {"MAPCOORD ORGANIC Y", 0, "aplatir", 1, 1, 0},
      {"MAPCOORD SPHERE Z", 0, "aplatir", 2, 0, 0}, {"MAPCOORD SPHERE W", 0, "", 0, 0, 0},
      {"RECURS MAPPING", 1, "depth", -99, -99, 0},  {"ORIENTATION PLANE", 1, "plane", -99, -99, 0},
      {"PLANE APPROX", 1, "grid", -99, -99, 0},     {"QUICK UNSEEN", 1, "unseen", 0, 0, -1},
      {"BORDER FIT", 1, "fit", -99, -99, 0},        {"BORDER SMOOTH", 1, "smooth", 0, 0, -1},
      {"SET MAPPING X", 0, "", 0, 0, 0},            {"CUT X", 0, "", 0, 0, 0},
      {"INSIDE X", 0, "", 0, 0, 0},                 {"INSIDE REPLICATE", 1, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    last = Called();
    EXPECT_EQ(run(c.line), c.result) << c.line;
    EXPECT_EQ(last.op, c.op) << c.line;
    if (!*c.op) continue;
    EXPECT_EQ(last.o, world(1)) << c.line;
    if (c.a != -99) {
      EXPECT_EQ(last.a, c.a) << c.line;
    }
    if (c.b != -99) {
      EXPECT_EQ(last.b, c.b) << c.line;
    }
    EXPECT_EQ(last.f, c.f) << c.line;
  }
  // The orientation factors: a world object of kind EMPTY passes 1, an
  // added object 1 whatever its kind.
  world(1)->Status = 0;
  run("QUICK UNSEEN");
  EXPECT_EQ(last.f, 1.0f);
  run("BORDER SMOOTH");
  EXPECT_EQ(last.f, 1.0f);
  TOGGLE_ADDED = 1;
  added(1)->Status = 2;
  run("QUICK UNSEEN");
  EXPECT_EQ(last.o, added(1));
  EXPECT_EQ(last.f, 1.0f);
  TOGGLE_ADDED = 0;
  // The replicate commands need a model: plain copies 1, oriented 0.
  ReplicateAdded = faced_cube({0, 0, 0});
  run("INSIDE REPLICATE");
  EXPECT_EQ(last.op, "leaves");
  EXPECT_EQ(last.other, ReplicateAdded);
  EXPECT_EQ(last.a, 1);
  run("INSIDE REPLICATE ORIENTED");
  EXPECT_EQ(last.a, 0);
  ReplicateAdded->Free();
  delete ReplicateAdded;
  ReplicateAdded = nullptr;
  // Multiple selection on, or no current object: the line ends, nothing
  // is called.
  for (int mode = 0; mode < 2; mode++) {
    TOGGLE_SELECTION = mode == 0;
    scene->SelectedObject = mode == 0 ? 1 : 9;
    WorldObjectSelected[1] = 1;
    last = Called();
    EXPECT_EQ(run("COMPLETE X"), 1);
    EXPECT_EQ(run("BORDER FIT"), 1);
    EXPECT_EQ(last.op, "");
  }
  TOGGLE_SELECTION = 0;
  scene->SelectedObject = 1;
  // An operation not in the build: the line ends as its row says and the
  // object stays.
  edit_ops::CompleteThickness = nullptr;
  CObject3D* kept = world(1);
  EXPECT_EQ(run("COMPLETE X"), 1);
  EXPECT_EQ(world(1), kept);
}

TEST_F(EditTools, MappingCopiesBetweenVerticesAndFaces) {
  CObject3D* o = world(1);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Map = {float(v), 0.5f};
  EXPECT_EQ(run("SET MAPPING FACES"), 1);
  for (int f = 0; f < o->nFaces; f++) {
    EXPECT_EQ(o->Faces[f].mp0.x, float(o->Faces[f].n0)) << f;
    EXPECT_EQ(o->Faces[f].mp2.x, float(o->Faces[f].n2)) << f;
  }
  // Corner mappings that differ split the shared vertices: every corner of
  // a face given its own u.
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].mp0 = o->Faces[f].mp1 = o->Faces[f].mp2 = {float(f), 0};
  EXPECT_EQ(run("SET MAPPING VERTICES"), 1);
  EXPECT_GT(world(1)->nVertices, 8);
  EXPECT_TRUE(edit_test::links_valid(world(1)));
}

TEST_F(EditTools, CutsReplaceTheCurrentAndThePreviousObject) {
  CObject3D* a = world(1);
  CObject3D* b = world(0);
  EXPECT_EQ(run("CUT LOCAL"), 1);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(world(1), cuts[0]);
  EXPECT_EQ(world(0), b) << "CUT LOCAL keeps the previous object";
  a = world(1);
  EXPECT_EQ(run("CUT LOCAL TWICE"), 1);
  ASSERT_EQ(cuts.size(), 3u);
  EXPECT_EQ(world(1), cuts[1]);
  EXPECT_EQ(world(0), cuts[2]);
  EXPECT_NE(world(1), a);
  // No previous object, or the previous object being the current one for
  // the double cut: nothing is cut.
  for (int prev : {-1, 4, 1}) {
    scene->PreviousSelectedObject = prev;
    cuts.clear();
    EXPECT_EQ(run("CUT LOCAL TWICE"), 1);
    EXPECT_TRUE(cuts.empty()) << prev;
  }
}

TEST_F(EditTools, DispatchMapSelectsByTexture) {
  CObject3D* o = world(1);
  const int faces = o->nFaces;
  for (int f = 0; f < faces; f++) o->Faces[f].nT = short(f < 4 ? 5 : 2);
  // No face of texture 3, or a word naming no number: unchanged.
  for (const char* line : {"DISPATCHMAP 3", "DISPATCHMAP ABC"}) {
    last = Called();
    EXPECT_EQ(run(line), 0) << line;
    EXPECT_EQ(world(1), o) << line;
    EXPECT_EQ(last.op, "") << line;
  }
  EXPECT_EQ(run("DISPATCHMAP 5"), 0);
  EXPECT_EQ(last.a, 500);
  EXPECT_NE(world(1), o);
  for (int f = 0; f < faces; f++) EXPECT_EQ(world(1)->Faces[f].tag2, f < 4 ? 1 : 0) << f;
  // Without word 2 every face is selected, even on an object without
  // faces, which is replaced as well.
  CObject3D* empty = new CObject3D();
  world(2)->Free();
  delete world(2);
  world(2) = empty;
  scene->SelectedObject = 2;
  EXPECT_EQ(run("DISPATCHMAP"), 0);
  EXPECT_NE(world(2), empty);
  EXPECT_EQ(last.o, empty);
  // Under multiple selection every selected object of the active table.
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[3] = 1;
  CObject3D* zero = world(0);
  CObject3D* three = world(3);
  run("DISPATCHMAP");
  EXPECT_NE(world(0), zero);
  EXPECT_NE(world(3), three);
}

TEST_F(EditTools, WarpTestsTheFirstCharacterOnly) {
  SHAPING.Free();
  for (const CVector& p : std::vector<CVector>{{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}) SHAPING.Add(p);
  const std::vector<CVector> curve = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}};
  CObject3D* want = world(1)->Duplicate2();
  TransformWarpObjectX(want, curve.data(), 3);
  // The warp takes the world object whatever TOGGLE_ADDED says.
  TOGGLE_ADDED = 1;
  EXPECT_EQ(run("WARP XZ"), 0);
  for (int v = 0; v < want->nVertices; v++)
    expect_near(world(1)->Vertices[v].Stok, want->Vertices[v].Stok, 0, "vertex " + std::to_string(v));
  const CVector kept = world(1)->Vertices[3].Stok;
  EXPECT_EQ(run("WARP x"), 0);
  EXPECT_EQ(run("WARP"), 0);
  expect_near(world(1)->Vertices[3].Stok, kept, 0, "small letters warp nothing");
  TOGGLE_ADDED = 0;
  want->Free();
  delete want;
  SHAPING.Free();
}

// The key reversal of a bone tree: slots from .. to - 1 in every node.
TEST_F(EditTools, InvertAnimBonesReversesAKeyRange) {
  auto* tree = new CTree();
  tree->root = new CNode(nullptr, 0);
  auto* child = new CNode(tree->root, 1);
  tree->root->Add(child);
  for (CNode* n : {tree->root, child})
    for (int k = 0; k < TREE_KEYS; k++) {
      n->keyEuler[k] = {float(k), float(n->id), 0};
      n->keyTranslate[k] = {0, float(k), 0};
      n->keyScale[k] = {0, 0, float(k)};
      n->keyQuaternion[k].s = float(k);
    }
  scene->WorldTrees[1] = tree;
  const auto slot = [](const CNode* n, int k) { return int(n->keyEuler[k].x); };
  InvertAnimBones(*scene, 1, 2, 5);
  for (CNode* n : {tree->root, child}) {
    EXPECT_EQ(slot(n, 2), 4);
    EXPECT_EQ(slot(n, 3), 3);
    EXPECT_EQ(slot(n, 4), 2);
    EXPECT_EQ(slot(n, 5), 5);
    EXPECT_EQ(slot(n, 1), 1);
    EXPECT_EQ(n->keyTranslate[2].y, 4);
    EXPECT_EQ(n->keyScale[4].z, 2);
    EXPECT_EQ(n->keyQuaternion[2].s, 4);
    EXPECT_EQ(n->keyEuler[2].y, float(n->id)) << "each node keeps its own keys";
  }
  // Reversed again the range comes back. Refused: an empty range, a range
  // past the slots or reversed, an object number outside the world table
  // or one without a tree.
  InvertAnimBones(*scene, 1, 2, 5);
  const int refused[][3] = {{1, 7, 7}, {1, 0, 1025}, {1, 6, 3}, {1, -1, 3}, {4, 0, 10}, {-1, 0, 10}, {0, 0, 10}};
  for (const auto& r : refused) InvertAnimBones(*scene, r[0], r[1], r[2]);
  for (int k = 0; k < 12; k++) EXPECT_EQ(slot(child, k), k) << k;
  // The whole table reversed.
  InvertAnimBones(*scene, 1, 0, TREE_KEYS);
  EXPECT_EQ(slot(child, 0), TREE_KEYS - 1);
  scene->WorldTrees[1] = nullptr;
  delete tree;
}

}  // namespace edit_tools_test
