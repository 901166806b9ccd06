// The voxel object's rows: the grid layout of both forms, byte heights,
// keeping or not, window updates, the copy into the water mesh, the wire
// frame and every refusal (nothing changed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

void reset_gen() { PhysicGEN().nVertices = PhysicGEN().nFaces = 0; }

class VoxelObjects : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    saved = ActualScene;
    ActualScene = scene.get();
    program = std::make_unique<Program>();
    fn = program->CreateFAnnexes("caller", 0);
    fn->program = program.get();
    fn->globals = program->globals;
    program->executing = fn;
    function_in_execution = fn;
    // A height function of (x, z) without a body: every height 0.
    Fonction* h = program->CreateFAnnexes("height", 1);
    h->program = program.get();
    h->nparams = 2;
    h->params[0].type = h->params[1].type = VAR_FLOAT;
    // A function whose parameters cannot take x and z.
    Fonction* bad = program->CreateFAnnexes("wrong", 1);
    bad->program = program.get();
    bad->nparams = 1;
    bad->params[0].type = VAR_FLOAT;
    bytes = fn->NextLocal("bytes");
    bytes->type = VAR_TEXT;
    bytes->text = storage;
    bytes->length = sizeof storage;
    bytes->owned = 0;
    call("keepVoxelObject", Args().i(1));
    call("updateVoxelObjectPartial", Args().i(0).f(0).f(0).f(0).f(0));
    reset_gen();
  }
  void TearDown() override {
    bytes->text = nullptr;
    bytes->length = -1;
    function_in_execution = nullptr;
    program->executing = nullptr;
    if (scene->VoxelObject) {
      scene->VoxelObject->Free();
      delete scene->VoxelObject;
      scene->VoxelObject = nullptr;
    }
    ActualScene = saved;
    reset_gen();
  }
  int byte_grid(const char* row, int n, int m, float lo_y, float hi_y) {
    float lo[3] = {0, lo_y, 0}, hi[3] = {1, hi_y, 1};
    char name[] = "bytes";
    return call(row, Args().t(name).i(n).i(m).s(lo, 3).s(hi, 3));
  }
  int fn_grid(const char* row, const char* name, int n, int m, float x0 = 0, float x1 = 2, float z0 = 0, float z1 = 3) {
    float lo[3] = {x0, 0, z0}, hi[3] = {x1, 0, z1};
    return call(row, Args().t(name).i(n).i(m).s(lo, 3).s(hi, 3));
  }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
  std::unique_ptr<Program> program;
  Fonction* fn = nullptr;
  Variable* bytes = nullptr;
  char storage[16] = {};
};

TEST_F(VoxelObjects, FunctionGridLayout) {
  ASSERT_EQ(fn_grid("addVoxelObjectFromFunction", "height", 2, 3), 0);
  CObject3D* o = scene->VoxelObject;
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->nVertices, 12);
  EXPECT_EQ(o->nFaces, 12);
  EXPECT_EQ(o->Faces[0].n0, 0);
  EXPECT_EQ(o->Faces[0].n1, 1);
  EXPECT_EQ(o->Faces[0].n2, 5);
  EXPECT_EQ(o->Faces[1].n0, 0);
  EXPECT_EQ(o->Faces[1].n1, 5);
  EXPECT_EQ(o->Faces[1].n2, 4);
  // v(i, j) = i * 4 + j at x = i, z = j.
  EXPECT_FLOAT_EQ(o->Vertices[6].Stok.x, 1.0f);
  EXPECT_FLOAT_EQ(o->Vertices[6].Stok.z, 2.0f);
  EXPECT_GT(PhysicGEN().nFaces, 0) << "the add form feeds the accumulator";
  // Face bounds: centre of the calculated corners, radius of the stored.
  const CFace& f = o->Faces[0];
  const CVector G = (o->Vertices[0].Stok + o->Vertices[1].Stok + o->Vertices[5].Stok) * (1.0f / 3.0f);
  EXPECT_NEAR(f.colCenter.x, G.x, 1e-6f);
  EXPECT_NEAR(f.colCenter.z, G.z, 1e-6f);
  EXPECT_NEAR(f.coef, std::sqrt((o->Vertices[5].Stok - G).NormeCarree()), 1e-6f);
}

TEST_F(VoxelObjects, ByteHeightsAndKeeping) {
  const unsigned char b[4] = {0, 255, 51, 102};
  std::memcpy(storage, b, 4);
  ASSERT_EQ(byte_grid("setupVoxelObjectFromCharPtr", 2, 2, 0, 10), 0);
  CObject3D* o = scene->VoxelObject;
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->nVertices, 4);
  EXPECT_EQ(o->nFaces, 2);
  const float want[4] = {0, 10, 2, 4};
  for (int k = 0; k < 4; k++) EXPECT_NEAR(o->Vertices[k].Stok.y, want[k], 1e-5f) << k;
  EXPECT_EQ(PhysicGEN().nFaces, 0) << "the setup form leaves the accumulator";
  // Not kept: the add form feeds the accumulator only.
  call("keepVoxelObject", Args().i(0));
  ASSERT_EQ(byte_grid("addVoxelObjectFromCharPtr", 2, 2, 0, 10), 0);
  EXPECT_EQ(scene->VoxelObject, o);
  EXPECT_EQ(PhysicGEN().nFaces, 2);
  EXPECT_EQ(call("addVoxel", Args()), 0);
  EXPECT_EQ(PhysicGEN().nFaces, 4);
  // Updates in place, the whole grid and then a window.
  storage[0] = static_cast<char>(255);
  storage[3] = static_cast<char>(255);
  ASSERT_EQ(call("updateVoxelObjectPartial", Args().i(1).f(0).f(0).f(0.5f).f(0.5f)), 0);
  ASSERT_EQ(byte_grid("updateVoxelObjectFromCharPtr", 2, 2, 0, 10), 0);
  EXPECT_EQ(scene->VoxelObject, o);
  EXPECT_NEAR(o->Vertices[0].Stok.y, 10.0f, 1e-5f);
  EXPECT_NEAR(o->Vertices[3].Stok.y, 4.0f, 1e-5f) << "outside the window";
  ASSERT_EQ(call("updateVoxelObjectPartial", Args().i(2).f(0).f(0).f(0).f(0)), 0);
  ASSERT_EQ(byte_grid("updateVoxelObjectFromCharPtr", 2, 2, 0, 10), 0);
  EXPECT_NEAR(o->Vertices[3].Stok.y, 10.0f, 1e-5f);
  // The calculated corners follow before the centres are taken.
  EXPECT_NEAR(o->Faces[0].colCenter.y, (o->Vertices[0].Stok.y + o->Vertices[1].Stok.y + o->Vertices[3].Stok.y) / 3, 1e-5f);
}

TEST_F(VoxelObjects, RefusalsChangeNothing) {
  std::memset(storage, 7, sizeof storage);
  ASSERT_EQ(byte_grid("setupVoxelObjectFromCharPtr", 2, 3, 0, 1), 0);
  CObject3D* o = scene->VoxelObject;
  const float y0 = o->Vertices[0].Stok.y;
  struct Case {
    const char* what;
    int got;
  };
  float nan3[3] = {std::numeric_limits<float>::quiet_NaN(), 0, 0}, one[3] = {1, 1, 1};
  char nothing[] = "nothing", name[] = "bytes";
  const Case cases[] = {
      {"unknown function", fn_grid("setupVoxelObjectFromFunction", "nothing", 2, 2)},
      {"function without two floats", fn_grid("setupVoxelObjectFromFunction", "wrong", 2, 2)},
      {"dimx 0", fn_grid("addVoxelObjectFromFunction", "height", 0, 2)},
      {"dimz -3", fn_grid("addVoxelObjectFromFunction", "height", 2, -3)},
      {"dimx 4097", fn_grid("addVoxelObjectFromFunction", "height", 4097, 2)},
      {"bytes dimx 1", byte_grid("setupVoxelObjectFromCharPtr", 1, 4, 0, 1)},
      {"bytes dimz 0", byte_grid("setupVoxelObjectFromCharPtr", 4, 0, 0, 1)},
      {"array shorter than 5 x 4", byte_grid("setupVoxelObjectFromCharPtr", 5, 4, 0, 1)},
      {"unknown array", call("setupVoxelObjectFromCharPtr", Args().t(nothing).i(2).i(2).s(one, 3).s(one, 3))},
      {"NaN corner", call("setupVoxelObjectFromCharPtr", Args().t(name).i(2).i(2).s(nan3, 3).s(one, 3))},
      {"update of another layout", byte_grid("updateVoxelObjectFromCharPtr", 3, 3, 0, 1)},
      {"update of another function layout", fn_grid("updateVoxelObjectFromFunction", "height", 4, 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, -1) << c.what;
  EXPECT_EQ(scene->VoxelObject, o);
  EXPECT_EQ(o->nVertices, 6);
  EXPECT_EQ(o->Vertices[0].Stok.y, y0);
  EXPECT_EQ(PhysicGEN().nFaces, 0);
  // A window that holds no grid point.
  ASSERT_EQ(call("updateVoxelObjectPartial", Args().i(1).f(5).f(5).f(6).f(6)), 0);
  storage[0] = 0;
  EXPECT_EQ(byte_grid("updateVoxelObjectFromCharPtr", 2, 3, 0, 1), -1);
  EXPECT_EQ(o->Vertices[0].Stok.y, y0);
  // No voxel object at all.
  o->Free();
  delete o;
  scene->VoxelObject = nullptr;
  call("updateVoxelObjectPartial", Args().i(0).f(0).f(0).f(0).f(0));
  EXPECT_EQ(byte_grid("updateVoxelObjectFromCharPtr", 2, 3, 0, 1), -1);
  EXPECT_EQ(call("updateVoxelObjectPhysic", Args()), 0);
  EXPECT_EQ(call("addVoxel", Args()), 0);
  EXPECT_EQ(call("drawStuffsObjects", Args()), 0);
  EXPECT_EQ(PhysicGEN().nFaces, 0);
}

TEST_F(VoxelObjects, ShapeCopiesIntoTheWaterMesh) {
  std::memset(storage, 0, sizeof storage);
  ASSERT_EQ(byte_grid("setupVoxelObjectFromCharPtr", 2, 2, 0, 10), 0);
  CObject3D* copy = scene->VoxelObject->Duplicate2();
  scene->Physics.VoxelCollisionMesh = copy;
  storage[1] = static_cast<char>(255);
  ASSERT_EQ(byte_grid("updateVoxelObjectFromCharPtr", 2, 2, 0, 10), 0);
  EXPECT_EQ(copy->Vertices[1].Stok.y, 0.0f);
  EXPECT_EQ(call("updateVoxelObjectPhysic", Args()), 0);
  EXPECT_EQ(copy->Vertices[1].Stok.y, 10.0f);
  EXPECT_EQ(copy->Faces[0].coef, scene->VoxelObject->Faces[0].coef);
  EXPECT_EQ(copy->Faces[0].Norm.y, scene->VoxelObject->Faces[0].Norm.y);
  // A new voxel object while the old one is the water mesh itself: the
  // water mesh stays alive.
  scene->Physics.VoxelCollisionMesh = scene->VoxelObject;
  CObject3D* old = scene->VoxelObject;
  ASSERT_EQ(byte_grid("setupVoxelObjectFromCharPtr", 2, 2, 0, 10), 0);
  EXPECT_NE(scene->VoxelObject, old);
  EXPECT_EQ(scene->Physics.VoxelCollisionMesh, old);
  EXPECT_EQ(old->nVertices, 4);
  old->Free();
  delete old;
  scene->Physics.VoxelCollisionMesh = nullptr;
  copy->Free();
  delete copy;
}

TEST_F(VoxelObjects, WireFrameSkipsFacesAtHeight1000AndBehindTheViewer) {
  std::memset(storage, 0, sizeof storage);
  ASSERT_EQ(byte_grid("setupVoxelObjectFromCharPtr", 3, 3, 0, 1), 0);
  CObject3D* o = scene->VoxelObject;
  CMatrix view;
  view.Id();
  view.m[14] = 5;  // everything in front
  int white = 0;
  auto count = [](const CVector&, const CVector&, void* n) { ++*static_cast<int*>(n); };
  EXPECT_EQ(VoxelWireFrame(*o, view, count, &white), 8 * 3);
  EXPECT_EQ(white, 8 * 3);
  o->Vertices[0].Stok.y = 1000;  // in faces 0 and 1 only
  EXPECT_EQ(VoxelWireFrame(*o, view, count, &white), 6 * 3);
  o->Vertices[0].Stok.y = 999.5f;
  EXPECT_EQ(VoxelWireFrame(*o, view, count, &white), 8 * 3);
  view.m[14] = -5;  // everything behind
  EXPECT_EQ(VoxelWireFrame(*o, view, count, &white), 0);
  // Only vertex 8 (x = z = 1) in front: the faces around it.
  view.m[14] = -1.5f;
  view.m[10] = 1;
  view.m[2] = 1;
  EXPECT_EQ(VoxelWireFrame(*o, view, count, &white), 2 * 3);
}

}  // namespace
