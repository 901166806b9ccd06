// Implicit surfaces of script functions: the box and its clamps, the cell
// range, the sphere, torus and gyroid against skimage and CGAL, the empty
// result, modifyNurbs and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scene/builtins/shapes/shape_rows.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/scene/builtins/shape_check.h"

namespace implicit_surfaces_test {

using builtin_test::Args;
using builtin_test::call;

// Each field function leaves its value in FXYZ; calls counts them.
const char kScript[] =
    "int calls;\n"
    "int sphere()\n{\n  calls=calls+1;\n  FXYZ=(X*X)+(Y*Y)+(Z*Z);\n  return 0;\n}\n"
    "int torus()\n{\n  float q;\n  q=sqrt((X*X)+(Y*Y))-2.0;\n  FXYZ=(q*q)+(Z*Z);\n  return 0;\n}\n"
    "int gyroid()\n{\n  FXYZ=(sin(X)*cos(Y))+(sin(Y)*cos(Z))+(sin(Z)*cos(X));\n  return 0;\n}\n"
    "int flat()\n{\n  calls=calls+1;\n  NURB=1.0;\n  return 0;\n}\n"
    "int OPEN()\n{\n  return 0;\n}\nint LOOP()\n{\n  return 0;\n}\nint CLOSE()\n{\n  return 0;\n}\n";

class Implicit : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    Text_script_anim = strdup(kScript);
    AnimScript(1);
    ASSERT_NE(AnimProg, nullptr);
    function_in_execution = AnimProg->fn_loop;
    call("borneInf", Args().f(-4).f(-4).f(-4));
    call("borneSup", Args().f(4).f(4).f(4));
  }
  void TearDown() override {
    function_in_execution = nullptr;
    AnimScript(0);
    free(Text_script_anim);
    Text_script_anim = nullptr;
    init_anim_prog = 0;
    OwnScene::TearDown();
  }
  int Calls() {
    const int i = AnimProg->QuelleVariableGlobale("calls");
    return i >= 0 ? AnimProg->globals[i].value_int : -1;
  }
  // The surface against skimage on the same grid points: CGAL's checks at
  // once, skimage's in Compare(), one peer run for the surfaces queued.
  void Queue(const std::function<float(float, float, float)>& field, float step, float level, const CObject3D& o,
             bool closed) {
    CVector mn, mx;
    ImplicitSurfaceBox(mn, mx);
    const int lo = int(mn.x / step), hi = int(mx.x / step);
    const shape_check::Solid s = shape_check::Cgal(o);
    EXPECT_TRUE(s.valid) << s.refused << " refused";
    EXPECT_EQ(s.closed, closed) << s.degenerate << " degenerate";
    queued.push_back({shape_check::WriteIso(field, hi - lo + 1, float(lo) * step, step, level, o, o.Coo), step});
    queued_closed.push_back(closed);
  }
  void Compare() {
    if (!shape_check::Available()) QOR_SKIP_OR_FAIL("skimage is not installed for /usr/bin/python3");
    const std::vector<shape_check::Iso> results = shape_check::CompareIsoFiles(queued);
    for (size_t k = 0; k < results.size(); k++) {
      const shape_check::Iso& r = results[k];
      SCOPED_TRACE("surface " + std::to_string(k));
      ASSERT_TRUE(r.ok) << r.text;
      EXPECT_NEAR(r.area, 1, 0.02) << r.text;
      if (queued_closed[k]) {
        EXPECT_NEAR(r.volume, 1, 0.02) << r.text;
      }
      EXPECT_LT(r.hausdorff, 1.0) << r.text;
    }
    queued.clear(), queued_closed.clear();
  }
  std::vector<std::pair<std::string, float>> queued;
  std::vector<bool> queued_closed;
};

}  // namespace implicit_surfaces_test

using namespace implicit_surfaces_test;

TEST_F(Implicit, TheBoxAndItsClamps) {
  call("borneSup", Args().f(20).f(5).f(30));
  call("borneInf", Args().f(-30).f(0).f(-2));
  CVector mn, mx;
  ImplicitSurfaceBox(mn, mx);
  EXPECT_FLOAT_EQ(mx.x, 16);
  EXPECT_FLOAT_EQ(mx.y, 5);
  EXPECT_FLOAT_EQ(mx.z, 16);
  EXPECT_FLOAT_EQ(mn.x, -16);
  EXPECT_FLOAT_EQ(mn.y, 0);
  EXPECT_FLOAT_EQ(mn.z, -2);
}

TEST_F(Implicit, TheSphereIsClosedAndCentred) {
  // div 0.1: step 0.7, cells -5 to 4, samples from -3.5 to 3.5.
  const int n = call("newNurbs", Args().f(0.1f).f(4).t("sphere"));
  ASSERT_EQ(n, 0);
  CObject3D* o = scene->AddedObjects[0];
  EXPECT_STREQ(o->Name, "Surfaces");
  EXPECT_EQ(o->Modified, 1);
  ASSERT_GT(o->nFaces, 0);
  double sx = 0;
  for (int i = 0; i < o->nVertices; i++) {
    sx += o->Vertices[i].Stok.x;
    EXPECT_NEAR((o->Vertices[i].Stok + o->Coo).Norme(), 2, 0.15) << i;
  }
  EXPECT_NEAR(sx / o->nVertices, 0, 1e-4) << "centred on the vertex average";
  const shape_check::Solid coarse = shape_check::Cgal(*o);
  EXPECT_TRUE(coarse.closed);
  EXPECT_TRUE(coarse.valid);
  // On a grid of ten cells to the radius, against skimage. Levels that grid
  // points hit exactly make no crossing there (and holes): 3.97 hits none.
  const float div = 0.2f / 7.0f;
  ASSERT_EQ(call("newNurbs", Args().f(div).f(3.97f).t("sphere")), 1);
  Queue([](float x, float y, float z) { return x * x + y * y + z * z; }, std::fmax(7 * div, 0.1f), 3.97f,
        *scene->AddedObjects[1], true);
  Compare();
}

TEST_F(Implicit, TorusAndGyroidAgreeWithMarchingCubes) {
  // The tube is 0.59 across: step 0.1 (div 0) puts six cells in its radius.
  call("borneInf", Args().f(-3).f(-3).f(-1));
  call("borneSup", Args().f(3).f(3).f(1));
  ASSERT_EQ(call("newNurbs", Args().f(0).f(0.35f).t("torus")), 0);
  float step = 0.1f;
  Queue([](float x, float y, float z) {
    const float q = std::sqrt(x * x + y * y) - 2.0f;
    return q * q + z * z;
  }, step, 0.35f, *scene->AddedObjects[0], true);
  call("borneInf", Args().f(-3).f(-3).f(-3));
  call("borneSup", Args().f(3).f(3).f(3));
  const float div = 0.2f / 7.0f;
  step = std::fmax(7 * div, 0.1f);
  ASSERT_EQ(call("newNurbs", Args().f(div).f(0.2f).t("gyroid")), 1);
  Queue([](float x, float y, float z) {
    return std::sin(x) * std::cos(y) + std::sin(y) * std::cos(z) + std::sin(z) * std::cos(x);
  }, step, 0.2f, *scene->AddedObjects[1], false);
  Compare();
}

TEST_F(Implicit, EmptyResultsModifyAndRefusals) {
  // Above the level everywhere: an empty object at the origin, still
  // appended; the field ran once per grid point (div 0.5: step 3.5, cells
  // -1 to 1, 3^3 points), no bisection.
  ASSERT_EQ(call("newNurbs", Args().f(0.5f).f(0.5f).t("flat")), 0);
  EXPECT_EQ(Calls(), 27);
  // div 0.1: step 0.7 and cells -5 to 4 (the box -4..4 truncated), grid
  // points -5 to 5 on each axis.
  ASSERT_EQ(call("newNurbs", Args().f(0.1f).f(0.5f).t("flat")), 1);
  EXPECT_EQ(Calls(), 27 + 11 * 11 * 11);
  scene->AddedObjects[1]->Free();
  delete scene->AddedObjects[1];
  scene->AddedObjects[1] = nullptr;
  scene->nbAddedObjects = 1;
  EXPECT_EQ(scene->AddedObjects[0]->nVertices, 0);
  EXPECT_EQ(scene->AddedObjects[0]->nFaces, 0);
  EXPECT_FLOAT_EQ(scene->AddedObjects[0]->Coo.Norme(), 0);
  // Unknown function: -1, nothing run or appended.
  EXPECT_EQ(call("newNurbs", Args().f(0.5f).f(4).t("nothere")), -1);
  EXPECT_EQ(call("newNurbs", Args().f(0.5f).f(4).t(nullptr)), -1);
  EXPECT_EQ(scene->nbAddedObjects, 1);
  // modifyNurbs: out of range refused before any call; else the slot's mesh replaced.
  const int before = Calls();
  EXPECT_EQ(call("modifyNurbs", Args().i(1).f(0.5f).f(4).t("sphere")), -1);
  EXPECT_EQ(call("modifyNurbs", Args().i(-1).f(0.5f).f(4).t("sphere")), -1);
  EXPECT_EQ(Calls(), before);
  EXPECT_EQ(call("modifyNurbs", Args().i(0).f(0).f(4).t("sphere")), 0) << "div 0: step 0.1";
  EXPECT_GT(scene->AddedObjects[0]->nFaces, 1000);
  EXPECT_GT(Calls() - before, 81 * 81 * 81) << "the grid points and the bisections";
  EXPECT_EQ(scene->nbAddedObjects, 1);
  // A box of NaN samples nothing.
  call("borneInf", Args().f(NAN).f(-1).f(-1));
  ASSERT_EQ(call("newNurbs", Args().f(0.5f).f(4).t("sphere")), 1);
  EXPECT_EQ(scene->AddedObjects[1]->nFaces, 0);
  call("borneInf", Args().f(-4).f(-4).f(-4));
  // A full added-object table.
  scene->nbAddedObjects = QOR_MAX_OBJECTS;
  EXPECT_EQ(call("newNurbs", Args().f(0.5f).f(4).t("sphere")), -1);
  scene->nbAddedObjects = 2;
}
