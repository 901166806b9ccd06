// Object placement built-ins through their registry rows: the matrix
// rebuild against python's product of the three rotations, the matrix
// modes each setter leaves, the transposed script matrices, the object
// texts, and the refusal of object numbers outside the tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/anim_store.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/builtins/builtins.h"
#include "tests/scene/builtins/builtin_args.h"
#include "script/runtime/registry.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

CObject3D* new_mesh() {
  CObject3D* o = new CObject3D();
  o->M.Id();
  o->MR.Id();
  return o;
}

// A scene of four world objects (slot 2 empty) and three added objects.
class Placement : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 4; i++) scene->WorldObjects[i] = i == 2 ? nullptr : new_mesh();
    for (int i = 0; i < 3; i++) scene->AddedObjects[i] = new_mesh();
    scene->nbWorldObjects = 4;
    scene->nbAddedObjects = 3;
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override {
    ActualScene = saved;
    for (int i = 0; i < 4; i++) delete scene->WorldObjects[i];
    for (int i = 0; i < 3; i++) delete scene->AddedObjects[i];
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
    free_texts();
  }
  static void free_texts() {
    for (char** table : {str_objects, str_objects_added})
      for (int i = 0; i < QOR_SECONDARY_SLOTS; i++) {
        free(table[i]);
        table[i] = nullptr;
      }
  }
  CObject3D& W(int n) { return *scene->WorldObjects[n]; }
  CObject3D& A(int n) { return *scene->AddedObjects[n]; }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

void expect_matrix(const CMatrix& M, const float (&want)[16], float tol) {
  for (int k = 0; k < 16; k++) EXPECT_NEAR(M.m[k], want[k], tol) << "element " << k;
}

// The angle triples of the rebuild check, in degrees.
const float kAngles[][3] = {{0, 0, 0}, {90, 0, 0}, {0, 90, 0}, {0, 0, 90}, {30, 45, 60}, {-120, 15.5f, 200}, {720, -33, 7}};

TEST_F(Placement, RebuildMatchesPythonProductOfTheThreeRotations) {
  std::string cmd = "/usr/bin/python3 -c \"\nimport math,sys\nK=0.017453294\n"
                    "def X(t): c,s=math.cos(t),math.sin(t); return [[1,0,0],[0,c,-s],[0,s,c]]\n"
                    "def Y(t): c,s=math.cos(t),math.sin(t); return [[c,0,s],[0,1,0],[-s,0,c]]\n"
                    "def Z(t): c,s=math.cos(t),math.sin(t); return [[c,-s,0],[s,c,0],[0,0,1]]\n"
                    "def mul(a,b): return [[sum(a[i][k]*b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]\n"
                    "for a in sys.argv[1:]:\n"
                    "  x,y,z=[float(t)*K for t in a.split(',')]\n"
                    "  R=mul(mul(X(x),Y(y)),Z(z))\n"
                    "  print(' '.join('%.9f'%R[i][j] for i in range(3) for j in range(3)))\n\"";
  for (const auto& a : kAngles) cmd += " " + std::to_string(a[0]) + "," + std::to_string(a[1]) + "," + std::to_string(a[2]);
  std::string out = qor_test::run_output(cmd);
  FILE* in = fmemopen(out.data(), out.size(), "r");
  ASSERT_TRUE(in) << "python3 gave no output";
  for (const auto& a : kAngles) {
    SCOPED_TRACE(std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]));
    float r[9];
    for (float& x : r) ASSERT_EQ(fscanf(in, "%f", &x), 1);
    ASSERT_EQ(call("setObjectPosition", Args().i(1).f(1).f(-2).f(3.5f)), 0);
    ASSERT_EQ(call("setObjectRotation", Args().i(1).f(a[0]).f(a[1]).f(a[2])), 0);
    // Engine rows (R row i, 0), translation in the last row.
    const float want[16] = {r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, 1, -2, 3.5f, 1};
    expect_matrix(W(1).M, want, 2e-6f);
    // The script's copy is the transpose: translation in 3, 7 and 11.
    float m[16];
    ASSERT_EQ(call("getWorldMatrix", Args().i(1).s(m, 16)), 0);
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) EXPECT_EQ(m[4 * i + j], W(1).M.m[4 * j + i]);
  }
  fclose(in);
}

TEST_F(Placement, SettersLeaveTheMatrixModeTheirTableGives) {
  CMatrix mr_before = W(3).MR;
  W(3).MR.m[1] = 0.25f;
  mr_before = W(3).MR;
  ASSERT_EQ(call("setObjectPosition", Args().i(3).f(1).f(2).f(3)), 0);
  const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  expect_matrix(W(3).M, moved, 0);
  EXPECT_EQ(W(3).Placed, MATRIX_MODE_STORED);
  expect_matrix(W(3).MR, mr_before.m, 0);  // MR is not touched by the rebuild

  // setXYZ keeps mode 512: the object stays drawn where M says.
  ASSERT_EQ(call("setXYZ", Args().i(3).f(7).f(8).f(9)), 0);
  EXPECT_EQ(W(3).Placed, MATRIX_MODE_STORED);
  EXPECT_EQ(W(3).Coo.x, 7);
  EXPECT_EQ(W(3).M.m[12], 1);
  float at[3] = {};
  ASSERT_EQ(call("getWorldMatrixXYZ", Args().i(3).s(at, 3)), 0);
  EXPECT_EQ(at[0], 1);  // translation of M, not Coo
  ASSERT_EQ(call("setRXYZ", Args().i(3).f(0).f(10).f(0)), 0);
  EXPECT_EQ(W(3).Placed, MATRIX_MODE_STORED);
  // The vector setter gives the object back to its fields.
  float v[3] = {4, 5, 6};
  ASSERT_EQ(call("setWorldVectorXYZ", Args().i(3).s(v, 3)), 0);
  EXPECT_EQ(W(3).Placed, 0);
  EXPECT_EQ(W(3).Coo.z, 6);

  // The added twins of setXYZ / setRXYZ put the mode to 0.
  struct Case {
    const char* name;
    bool rotation;
  };
  for (const Case& c : {Case{"setAddedXYZ", false}, Case{"setAddedRXYZ", true}}) {
    SCOPED_TRACE(c.name);
    A(1).Placed = MATRIX_MODE_STORED;
    ASSERT_EQ(call(c.name, Args().i(1).f(-1).f(-2).f(-3)), 0);
    EXPECT_EQ(A(1).Placed, 0);
    EXPECT_EQ((c.rotation ? A(1).Rot : A(1).Coo).y, -2);
  }
  for (const char* name : {"setAddedVectorXYZ", "setAddedVectorRXYZ", "setWorldVectorRXYZ"}) {
    SCOPED_TRACE(name);
    CObject3D& o = name[3] == 'A' ? A(2) : W(0);
    o.Placed = MATRIX_MODE_STORED;
    ASSERT_EQ(call(name, Args().i(name[3] == 'A' ? 2 : 0).s(v, 3)), 0);
    EXPECT_EQ(o.Placed, 0);
  }
  ASSERT_EQ(call("setObjectAddedRotation", Args().i(0).f(90).f(0).f(0)), 0);
  EXPECT_EQ(A(0).Placed, MATRIX_MODE_STORED);
  const float turned[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  expect_matrix(A(0).M, turned, 1e-6f);
}

TEST_F(Placement, StartPositionsComeFromTheAnimationStore) {
  Anim.worldStartPosition[1] = {1, 2, 3};
  Anim.worldStartRotation[1] = {0, 0, 90};
  Anim.addedStartPosition[2] = {4, 5, 6};
  Anim.addedStartRotation[2] = {0, 0, 0};
  W(1).M.m[12] = 42;
  ASSERT_EQ(call("setObjectStartPosition", Args().i(1)), 0);
  EXPECT_EQ(W(1).Coo.y, 2);
  EXPECT_EQ(W(1).Rot.z, 90);
  EXPECT_EQ(W(1).M.m[12], 42);  // fields only
  EXPECT_EQ(W(1).Placed, 0);
  ASSERT_EQ(call("setObjectAddedStartPosition", Args().i(2)), 0);
  EXPECT_EQ(A(2).M.m[13], 5);
  EXPECT_EQ(A(2).Placed, MATRIX_MODE_STORED);
  Anim.worldStartPosition[1] = Anim.addedStartPosition[2] = {0, 0, 0};
  Anim.worldStartRotation[1] = {0, 0, 0};
}

TEST_F(Placement, AddedToAddedCopiesThePlacement) {
  A(0).Coo = {1, 2, 3};
  A(0).Rot = {0, 90, 0};
  ASSERT_EQ(call("setObjectAddedToAdded", Args().i(1).i(0)), 0);
  EXPECT_EQ(A(1).Coo.z, 3);
  EXPECT_EQ(A(1).Rot.y, 90);
  EXPECT_EQ(A(1).M.m[14], 3);
  // Onto itself: the fields stay, only M is rebuilt.
  A(2).Coo = {9, 9, 9};
  ASSERT_EQ(call("setObjectAddedToAdded", Args().i(2).i(2)), 0);
  EXPECT_EQ(A(2).Coo.x, 9);
  EXPECT_EQ(A(2).M.m[12], 9);
  EXPECT_EQ(A(2).Placed, MATRIX_MODE_STORED);
}

TEST_F(Placement, ScriptMatricesAreTransposedBothWays) {
  float m[16], back[16], mr[16];
  for (int k = 0; k < 16; k++) m[k] = (float)k + 1;
  W(0).Placed = 0;
  ASSERT_EQ(call("setWorldMatrix", Args().i(0).s(m, 16)), 0);
  EXPECT_EQ(W(0).Placed, 0);  // mode unchanged
  EXPECT_EQ(W(0).M.m[12], m[3]);
  EXPECT_EQ(W(0).M.m[1], m[4]);
  EXPECT_EQ(W(0).MR.m[12], 0);
  EXPECT_EQ(W(0).MR.m[15], m[15]);
  ASSERT_EQ(call("getWorldMatrix", Args().i(0).s(back, 16)), 0);
  for (int k = 0; k < 16; k++) EXPECT_EQ(back[k], m[k]);
  ASSERT_EQ(call("getWorldOrientationMatrix", Args().i(0).s(mr, 16)), 0);
  EXPECT_EQ(mr[3], 0);
  EXPECT_EQ(mr[1], m[1]);

  for (int k = 0; k < 16; k++) mr[k] = -(float)k;
  ASSERT_EQ(call("setAddedMatrices", Args().i(1).s(m, 16).s(mr, 16)), 0);
  EXPECT_EQ(A(1).MR.m[4], mr[1]);
  ASSERT_EQ(call("getAddedMatrix", Args().i(1).s(back, 16)), 0);
  EXPECT_EQ(back[7], m[7]);
  ASSERT_EQ(call("getAddedOrientationMatrix", Args().i(1).s(back, 16)), 0);
  EXPECT_EQ(back[2], mr[2]);
  ASSERT_EQ(call("toggleAddedMatrices", Args().i(1).i(5)), 0);
  EXPECT_EQ(A(1).Placed, MATRIX_MODE_STORED);
  ASSERT_EQ(call("toggleAddedMatrices", Args().i(1).i(0)), 0);
  EXPECT_EQ(A(1).Placed, 0);

  // Euler angles of M come back in degrees.
  ASSERT_EQ(call("setObjectAddedRotation", Args().i(2).f(10).f(20).f(30)), 0);
  float rot[3];
  ASSERT_EQ(call("getAddedMatrixRXYZ", Args().i(2).s(rot, 3)), 0);
  EXPECT_NEAR(rot[0], 10, 1e-3);
  EXPECT_NEAR(rot[1], 20, 1e-3);
  EXPECT_NEAR(rot[2], 30, 1e-3);
}

TEST_F(Placement, GettersReadTheFields) {
  W(1).Coo = {1, 2, 3};
  W(1).Rot = {4, 5, 6};
  A(2).Coo = {-1, -2, -3};
  A(2).Rot = {-4, -5, -6};
  const char* world[] = {"getX", "getY", "getZ", "getRX", "getRY", "getRZ"};
  const char* added[] = {"getAddX", "getAddY", "getAddZ", "getAddRX", "getAddRY", "getAddRZ"};
  for (int k = 0; k < 6; k++) {
    EXPECT_EQ(callf(world[k], Args().i(1)), (float)k + 1) << world[k];
    EXPECT_EQ(callf(added[k], Args().i(2)), -(float)k - 1) << added[k];
  }
  float v[3];
  ASSERT_EQ(call("getAddedRXYZ", Args().i(2).s(v, 3)), 0);
  EXPECT_EQ(v[2], -6);
  ASSERT_EQ(call("getWorldXYZ", Args().i(1).s(v, 3)), 0);
  EXPECT_EQ(v[1], 2);
}

TEST_F(Placement, ObjectTextsAreHeapCopies) {
  ASSERT_EQ(call("setObjectText", Args().i(1).t("")), 0);
  ASSERT_TRUE(str_objects[1]);
  EXPECT_STREQ(str_objects[1], "");
  ASSERT_EQ(call("setObjectText", Args().i(1).t("door")), 0);  // frees the first copy
  EXPECT_STREQ(str_objects[1], "door");
  ASSERT_EQ(call("setObjectAddedText", Args().i(2).t("lamp")), 0);
  EXPECT_STREQ(str_objects_added[2], "lamp");
}

// Every built-in refuses a number below 0, at the count, past the table
// and an empty slot, with -1 and no change.
TEST_F(Placement, NumbersOutsideTheTablesOrEmptySlotsAnswerMinusOneAndChangeNothing) {
  float v[3] = {5, 5, 5}, m[16] = {};
  struct Case {
    const char* name;
    bool world;
    int extra;  // 0 floats x y z, 1 vector, 2 matrix, 3 two matrices, 4 int, 5 text, 6 nothing
  };
  const Case cases[] = {
      {"setObjectPosition", true, 0},        {"setObjectRotation", true, 0},
      {"setObjectAddedPosition", false, 0},  {"setObjectAddedRotation", false, 0},
      {"setObjectAddedStartPosition", false, 6}, {"setObjectStartPosition", true, 6},
      {"setXYZ", true, 0},                   {"setRXYZ", true, 0},
      {"setAddedXYZ", false, 0},             {"setAddedRXYZ", false, 0},
      {"setWorldVectorXYZ", true, 1},        {"setWorldVectorRXYZ", true, 1},
      {"setAddedVectorXYZ", false, 1},       {"setAddedVectorRXYZ", false, 1},
      {"getWorldXYZ", true, 1},              {"getWorldRXYZ", true, 1},
      {"getAddedXYZ", false, 1},             {"getAddedRXYZ", false, 1},
      {"setWorldMatrix", true, 2},           {"setAddedMatrix", false, 2},
      {"setAddedMatrices", false, 3},        {"getWorldMatrix", true, 2},
      {"getAddedMatrix", false, 2},          {"getWorldOrientationMatrix", true, 2},
      {"getAddedOrientationMatrix", false, 2}, {"getWorldMatrixXYZ", true, 1},
      {"getAddedMatrixXYZ", false, 1},       {"getWorldMatrixRXYZ", true, 1},
      {"getAddedMatrixRXYZ", false, 1},      {"toggleAddedMatrices", false, 4},
      {"setObjectText", true, 5},            {"setObjectAddedText", false, 5},
      {"setObjectAddedToAdded", false, 4},
  };
  // World slot 2 is empty; added has no empty slot inside the count.
  const int world_bad[] = {-1, 4, 8192, 1 << 30, 2, INT32_MIN};
  const int added_bad[] = {-1, 3, 8191, 8192, INT32_MIN};
  for (const Case& c : cases) {
    for (int n : c.world ? std::vector<int>(std::begin(world_bad), std::end(world_bad))
                         : std::vector<int>(std::begin(added_bad), std::end(added_bad))) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(n));
      Args a;
      a.i(n);
      switch (c.extra) {
        case 0: a.f(1).f(2).f(3); break;
        case 1: a.s(v, 3); break;
        case 2: a.s(m, 16); break;
        case 3: a.s(m, 16).s(m, 16); break;
        case 4: a.i(0); break;
        case 5: a.t("x"); break;
        default: break;
      }
      EXPECT_EQ(call(c.name, a), -1);
    }
  }
  // The second number of setObjectAddedToAdded is checked too.
  A(1).Coo = {1, 1, 1};
  EXPECT_EQ(call("setObjectAddedToAdded", Args().i(1).i(3)), -1);
  EXPECT_EQ(call("setObjectAddedToAdded", Args().i(1).i(-1)), -1);
  EXPECT_EQ(A(1).Coo.x, 1);
  for (const char* name : {"getX", "getRZ", "getAddY", "getAddRX"}) {
    EXPECT_EQ(callf(name, Args().i(-1)), -1.0f) << name;
    EXPECT_EQ(callf(name, Args().i(8192)), -1.0f) << name;
  }
  EXPECT_EQ(callf("getZ", Args().i(2)), -1.0f);
  // Nothing was changed: vector and matrix untouched, texts unset.
  EXPECT_EQ(v[0], 5);
  for (float x : m) EXPECT_EQ(x, 0);
  for (int i = 0; i < 4; i++)
    if (scene->WorldObjects[i]) {
      EXPECT_EQ(W(i).Placed, 0);
    }
  for (int i = 0; i < 3; i++) EXPECT_EQ(A(i).Placed, 0);
  EXPECT_EQ(str_objects[2], nullptr);
  // No scene at all.
  ActualScene = nullptr;
  EXPECT_EQ(call("setObjectPosition", Args().i(0).f(0).f(0).f(0)), -1);
  ActualScene = scene.get();
}

TEST_F(Placement, ShortOrMissingStorageIsRefused) {
  float small[2] = {7, 7};
  Args a;
  a.i(0);
  a.v[1].type = VAR_STRUCT;
  a.v[1].data_float = small;
  a.v[1].length = 8;  // two floats
  a.k = 2;
  EXPECT_EQ(call("getWorldXYZ", a), -1);
  EXPECT_EQ(small[0], 7);
  EXPECT_EQ(call("setWorldMatrix", Args().i(0).s(nullptr, 16)), -1);
}

}  // namespace
