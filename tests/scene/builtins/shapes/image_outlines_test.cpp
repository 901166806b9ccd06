// Image outlines: the picture from a script text, its refusals, the
// basement and its depth, and updateMarching through the current object.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "mesh/object3d.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "scene/current_object.h"
#include "script/compiler/program.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"

namespace image_outlines_test {

using builtin_test::Args;
using builtin_test::call;

constexpr int W = 32, H = 32;

int32_t current = -1;
int32_t selected = -1;
int32_t CurrentAdded() { return current; }
void Select(int32_t n) { selected = n; }

class Outlines : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    program = std::make_unique<Program>();
    fn = program->CreateFAnnexes("caller", 0);
    fn->program = program.get();
    fn->globals = program->globals;
    program->executing = fn;
    function_in_execution = fn;
    pixels.assign(size_t(W) * H * 4, 0);
    // A 12 x 10 block of inside pixels.
    for (int y = 10; y < 20; y++)
      for (int x = 8; x < 20; x++) pixels[4 * size_t(x + W * y)] = char(255);
    pic = fn->NextLocal("pic");
    pic->type = VAR_TEXT;
    pic->text = pixels.data();
    pic->length = int32_t(pixels.size());
    pic->owned = 0;
    Variable* number = fn->NextLocal("number");
    number->type = VAR_INT;
    call("setMarchingFX", Args().f(0));
    call("setMarchingOption", Args().i(0));
    installed = SHAPE_CURRENT_OBJECT;
    SHAPE_CURRENT_OBJECT = {};
  }
  // The object rows' hooks, put back after each case.
  ShapeCurrentObject installed;
  void TearDown() override {
    pic->text = nullptr;
    pic->length = -1;
    program->executing = nullptr;
    SHAPE_CURRENT_OBJECT = installed;
    function_in_execution = nullptr;
    call("setMarchingFX", Args().f(0));
    OwnScene::TearDown();
  }
  int Build() { return call("newMarching", Args().t("pic").i(W).i(H).i(2).i(5).i(0)); }
  std::unique_ptr<Program> program;
  Fonction* fn = nullptr;
  Variable* pic = nullptr;
  std::vector<char> pixels;
};

// The volume between the mesh and the plane y = base of its moved border:
// each triangle's projected area times its corners' mean height above it.
double VolumeAbove(const CObject3D& o, float base) {
  double v = 0;
  for (int f = 0; f < o.nFaces; f++) {
    const CVector &a = o.Vertices[o.Faces[f].n0].Stok, &b = o.Vertices[o.Faces[f].n1].Stok,
                  &c = o.Vertices[o.Faces[f].n2].Stok;
    const double area = std::fabs((double(b.x) - a.x) * (double(c.z) - a.z) - (double(c.x) - a.x) * (double(b.z) - a.z)) / 2;
    v += area * std::fabs((double(a.y) + b.y + c.y) / 3 - base);
  }
  return v;
}

}  // namespace image_outlines_test

using namespace image_outlines_test;

TEST_F(Outlines, RefusalsAndTheFlatMesh) {
  EXPECT_EQ(call("newMarching", Args().t("number").i(W).i(H).i(2).i(5).i(0)), -1) << "an int variable";
  EXPECT_EQ(call("newMarching", Args().t("missing").i(W).i(H).i(2).i(5).i(0)), -1);
  EXPECT_EQ(call("newMarching", Args().t("pic").i(W).i(H + 1).i(2).i(5).i(0)), -1) << "a text shorter than the picture";
  EXPECT_EQ(call("newMarching", Args().t("pic").i(0).i(H).i(2).i(5).i(0)), -1);
  EXPECT_EQ(scene->nbAddedObjects, 0);
  const int n = Build();
  ASSERT_EQ(n, 0);
  CObject3D* o = scene->AddedObjects[0];
  EXPECT_EQ(o->Modified, 1);
  EXPECT_EQ(o->Faces[0].nT, 5);
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < o->nVertices; i++) lo = std::fmin(lo, o->Vertices[i].Stok.y), hi = std::fmax(hi, o->Vertices[i].Stok.y);
  EXPECT_FLOAT_EQ(lo, hi) << "flat without a basement";
  // Below SMALLF: still no basement.
  call("setMarchingFX", Args().f(0.000001f));
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(scene->AddedObjects[1]->nVertices, o->nVertices);
  for (int i = 0; i < o->nVertices; i++) EXPECT_FLOAT_EQ(scene->AddedObjects[1]->Vertices[i].Stok.y, lo);
}

TEST_F(Outlines, TheBasementPullsTheBorderDown) {
  ASSERT_EQ(Build(), 0);
  call("setMarchingFX", Args().f(2));
  ASSERT_EQ(Build(), 1);
  const CObject3D& flat = *scene->AddedObjects[0];
  const CObject3D& based = *scene->AddedObjects[1];
  // The flat mesh lies in one plane y = top; the basement moves the
  // vertices across open edges 2 along -normal, out of that plane.
  const float top = flat.Vertices[0].Stok.y;
  int moved = 0, still = 0;
  float base = top;
  for (int i = 0; i < based.nVertices; i++) {
    const float d = based.Vertices[i].Stok.y - top;
    if (std::fabs(d) < 1e-5f) {
      still++;
      continue;
    }
    moved++;
    base = based.Vertices[i].Stok.y;
    EXPECT_NEAR(std::fabs(d), 2, 1e-4) << i;
  }
  EXPECT_GT(moved, 0);
  EXPECT_GT(still, 0) << "vertices of faces without an open edge stay";
  // The covered pixels times the depth, within one cell band of the
  // outline; the picture's width spans 8 units.
  const double unit = 8.0 / W;
  const double covered = 12.0 * 10.0 * unit * unit, perimeter = 2 * (12.0 + 10.0) * unit, cell = 2 * unit;
  const double v = VolumeAbove(based, base);
  EXPECT_NEAR(v, covered * 2, perimeter * cell * 2) << v;
}

TEST_F(Outlines, UpdateMarchingReplacesTheCurrentAddedObject) {
  EXPECT_EQ(call("updateMarching", Args().t("pic").i(W).i(H).i(2).i(5).i(0)), -666) << "no current object";
  ASSERT_EQ(Build(), 0);
  SHAPE_CURRENT_OBJECT.added = CurrentAdded;
  SHAPE_CURRENT_OBJECT.select = Select;
  current = -1;
  EXPECT_EQ(call("updateMarching", Args().t("pic").i(W).i(H).i(2).i(5).i(0)), -666) << "a world object or a stale one";
  current = 4;
  EXPECT_EQ(call("updateMarching", Args().t("pic").i(W).i(H).i(2).i(5).i(0)), -666) << "past the added objects";
  current = 0;
  EXPECT_EQ(call("updateMarching", Args().t("number").i(W).i(H).i(2).i(5).i(0)), -1);
  const CObject3D* before = scene->AddedObjects[0];
  EXPECT_EQ(call("updateMarching", Args().t("pic").i(W).i(H).i(4).i(6).i(0)), 0);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(scene->nbAddedObjects, 1);
  EXPECT_EQ(scene->AddedObjects[0]->Faces[0].nT, 6);
  (void)before;
}

TEST_F(Outlines, UpdateMarchingFollowsTheObjectRowsCurrentObject) {
  SHAPE_CURRENT_OBJECT = installed;
  ClearCurrentObject();
  ASSERT_EQ(Build(), 0);
  ASSERT_EQ(call("selectWorldObject", Args().i(0)), scene->nbWorldObjects > 0 ? 0 : -1);
  EXPECT_EQ(call("updateMarching", Args().t("pic").i(W).i(H).i(2).i(5).i(0)), -666) << "a world object is current";
  ASSERT_EQ(call("selectObject", Args().i(0)), 0);
  EXPECT_EQ(call("updateMarching", Args().t("pic").i(W).i(H).i(4).i(6).i(0)), 0);
  // The current object moved to the new mesh: a second update finds it.
  EXPECT_EQ(CurrentMesh(), scene->AddedObjects[0]);
  EXPECT_EQ(call("updateMarching", Args().t("pic").i(W).i(H).i(2).i(5).i(0)), 0);
  EXPECT_EQ(CurrentMesh(), scene->AddedObjects[0]);
  ClearCurrentObject();
}

// The option hands the welded mesh to the outline treatments: type 4 only
// numbers the pieces in the face tags, type 1 lifts by the picture.
TEST_F(Outlines, TheOptionCallsTheTreatments) {
  call("setMarchingOption", Args().i(4));
  ASSERT_EQ(Build(), 0);
  CObject3D* o = scene->AddedObjects[0];
  for (int f = 0; f < o->nFaces; f++) EXPECT_GE(o->Faces[f].tag, 1);
  call("setMarchingOption", Args().i(1));
  ASSERT_EQ(Build(), 1);
  CObject3D* r = scene->AddedObjects[1];
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < r->nVertices; i++) lo = std::fmin(lo, r->Vertices[i].Stok.y), hi = std::fmax(hi, r->Vertices[i].Stok.y);
  EXPECT_GT(hi - lo, 0.0f) << "relief from the picture";
  call("setMarchingOption", Args().i(0));
}
