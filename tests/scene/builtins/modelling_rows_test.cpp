// The modelling rows over scene objects: creation and banks, the current
// object and its handle going stale, vertex and face data, state rows,
// brush rows, accessors, buffers, bounds, mappings and copies between
// scenes. Geometry is checked against numpy (modelling_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_store.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"
#include "script/runtime/registry.h"
#include "tests/support/peer_server.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

// A unit right triangle pair: 4 vertices, 2 faces.
CObject3D* Quad() {
  CObject3D* o = fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(1, 1, 0), fx::V(0, 1, 0)}, {0, 1, 2, 0, 2, 3});
  o->CalculateNormals(-1);
  return o;
}

class ModellingRows : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    fn = program->CreateFAnnexes("caller", 0);
    fn->program = program.get();
    function_in_execution = fn;
    ClearCurrentObject();
    INITBRUSHMANIASCRIPTS();
  }
  void TearDown() override {
    function_in_execution = nullptr;
    ClearCurrentObject();
    for (CObject3D*& b : Bank_Object) fx::Release(std::exchange(b, nullptr));
    fx::Release(std::exchange(ReplicateAdded, nullptr));
    for (int i = 0; i < Scene.nbWorldObjects; i++) fx::Release(std::exchange(Scene.WorldObjects[i], nullptr));
    for (int i = 0; i < Scene.nbAddedObjects; i++) fx::Release(std::exchange(Scene.AddedObjects[i], nullptr));
    Scene.nbWorldObjects = Scene.nbAddedObjects = 0;
    OwnScene::TearDown();
  }
  int bprog(const char* name, Args a) {
    const int row = qor::registry::find_builtin(name);
    EXPECT_GE(row, 0);
    return Translate[row].fn_program(a.v.data(), program.get());
  }
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn = nullptr;
};

TEST_F(ModellingRows, CreationNumbersAndRefusals) {
  for (int i = 0; i < 5; i++) add_added(Quad());
  for (int i = 0; i < 3; i++) add_world(Quad());
  scene->SceneID = 2;
  EXPECT_EQ(call("newObject", Args().i(0).i(0)), 5);
  EXPECT_EQ(scene->AddedObjects[5]->nVertices, 0);
  EXPECT_EQ(scene->AddedObjects[5]->Vertices, nullptr);
  EXPECT_EQ(call("newObjectAdded", Args().i(4).i(2)), 6);
  EXPECT_EQ(scene->AddedObjects[6]->nGroup, 2);
  EXPECT_EQ(scene->AddedObjects[6]->Modified, 1);
  EXPECT_EQ(call("newObjectWorld", Args().i(3).i(1)), 3);
  EXPECT_EQ(call("sceneIdAdded", Args().i(6)), 2);
  EXPECT_EQ(call("sceneIdWorld", Args().i(3)), 2);
  // Bad counts and sizes are refused with nothing appended.
  EXPECT_EQ(call("newObject", Args().i(-1).i(2)), -1);
  EXPECT_EQ(call("newSphere", Args().f(NAN).i(8)), -1);
  EXPECT_EQ(scene->nbAddedObjects, 7);
  EXPECT_EQ(call("newCube", Args().f(1).f(2).f(3)), 7);
  EXPECT_GT(scene->AddedObjects[7]->nFaces, 0);
  EXPECT_EQ(call("newSphere", Args().f(1).i(8)), 8);
  EXPECT_EQ(call("newTore", Args().f(2).f(0.5f).i(8)), 9);
  EXPECT_EQ(call("newGrid", Args().f(2).f(2).i(4)), 10);
  // A full table: -1, nothing appended.
  const int n = scene->nbAddedObjects;
  scene->nbAddedObjects = QOR_MAX_OBJECTS;
  EXPECT_EQ(call("newObject", Args().i(3).i(1)), -1);
  EXPECT_EQ(call("newDuplicate", Args().i(0)), -1);
  scene->nbAddedObjects = n;
  // Sources that name nothing.
  EXPECT_EQ(call("newDuplicate", Args().i(n)), -1);
  EXPECT_EQ(call("scaleAdded", Args().i(-1).f(2).f(1).f(1)), -1);
  EXPECT_EQ(call("modifyObject", Args().i(n).i(3).i(1)), -1);
  EXPECT_EQ(scene->nbAddedObjects, n);
}

TEST_F(ModellingRows, BanksDuplicatesAndScaling) {
  for (int i = 0; i < 5; i++) add_added(Quad());
  scene->AddedObjects[2]->Coo = {1, 2, 3};
  scene->AddedObjects[4]->Coo = {5, 0, 0};
  EXPECT_EQ(call("newObjectBank2", Args()), -1);
  EXPECT_EQ(call("newObjectReplicate", Args()), -1);
  EXPECT_EQ(scene->nbAddedObjects, 5);
  EXPECT_EQ(call("setObjectBank1", Args().i(4)), 0);
  EXPECT_EQ(call("setObjectBank1", Args().i(99)), -1);
  scene->AddedObjects[4]->Vertices[1].Stok.x = 7;
  const int b = call("newObjectBank1", Args());
  ASSERT_EQ(b, 5);
  EXPECT_FLOAT_EQ(scene->AddedObjects[b]->Vertices[1].Stok.x, 1.0f);
  EXPECT_FLOAT_EQ(scene->AddedObjects[b]->Coo.x, 0.0f);
  EXPECT_EQ(call("setObjectReplicate", Args().i(2)), 0);
  EXPECT_EQ(call("newObjectReplicate", Args()), 6);
  const int d = call("newDuplicate", Args().i(2));
  EXPECT_FLOAT_EQ(scene->AddedObjects[d]->Coo.y, 2.0f);
  EXPECT_EQ(call("scaleAdded", Args().i(2).f(2).f(1).f(1)), 0);
  EXPECT_FLOAT_EQ(scene->AddedObjects[2]->Vertices[2].Stok.x, 2.0f);
  EXPECT_FLOAT_EQ(scene->AddedObjects[2]->Vertices[2].Stok.y, 1.0f);
  EXPECT_FLOAT_EQ(scene->AddedObjects[2]->Vertices[2].Norm.z, scene->AddedObjects[d]->Vertices[2].Norm.z);
}

TEST_F(ModellingRows, SelectionAndStaleHandles) {
  add_added(Quad());
  add_added(nullptr);
  add_world(Quad());
  EXPECT_EQ(call("getnbVertices", Args()), -1);
  EXPECT_FLOAT_EQ(callf("getWeight", Args().i(0).i(0)), -1.0f);
  EXPECT_EQ(call("selectObject", Args().i(0)), 0);
  EXPECT_EQ(call("selectObject", Args().i(-1)), -1);
  EXPECT_EQ(call("getnbVertices", Args()), 4);  // unchanged
  EXPECT_EQ(call("selectObject", Args().i(1)), -1);  // empty slot: no current object
  EXPECT_EQ(call("getnbVertices", Args()), -1);
  // modifyObject releases the old mesh; the current object follows.
  EXPECT_EQ(call("selectObject", Args().i(0)), 0);
  EXPECT_EQ(call("modifyObject", Args().i(0).i(6).i(2)), 0);
  EXPECT_EQ(call("getnbVertices", Args()), 6);
  // tesselate replaces the current added object and keeps it current; on
  // a world object it answers -666 and changes nothing.
  EXPECT_EQ(call("selectWorldObject", Args().i(0)), 0);
  CObject3D* world = scene->WorldObjects[0];
  EXPECT_EQ(call("tesselate", Args()), -666);
  EXPECT_EQ(scene->WorldObjects[0], world);
  fx::Release(scene->AddedObjects[0]);
  scene->AddedObjects[0] = Quad();  // a mesh the current object never saw
  fx::Release(world);
  scene->WorldObjects[0] = Quad();
  EXPECT_EQ(call("getnbFaces", Args()), -1);  // world slot 0 holds another mesh
  EXPECT_EQ(call("selectObject", Args().i(0)), 0);
  EXPECT_EQ(call("tesselate", Args()), 0);
  EXPECT_EQ(call("getnbFaces", Args()), 8);
  // A replacement through the copy rows, a shortened table, a scene gone.
  EXPECT_EQ(call("default", Args()), 0);
  scene->nbAddedObjects = 0;
  EXPECT_EQ(call("default", Args()), -1);
  scene->nbAddedObjects = 2;
  EXPECT_EQ(call("selectObject", Args().i(0)), 0);
  std::unique_ptr<QOR> other = std::make_unique<QOR>();
  other->AddedObjects[0] = Quad();
  other->nbAddedObjects = 1;
  ActualScene = other.get();
  EXPECT_EQ(call("selectObject", Args().i(0)), 0);
  fx::Release(other->AddedObjects[0]);
  other->AddedObjects[0] = nullptr;
  other->nbAddedObjects = 0;
  other.reset();
  EXPECT_EQ(call("getnbVertices", Args()), -1);
  EXPECT_EQ(call("setVertex", Args().i(0).s(nullptr, 0)), -1);
  ActualScene = scene.get();
}

TEST_F(ModellingRows, VertexAndFaceData) {
  add_added(Quad());
  ASSERT_EQ(call("selectObject", Args().i(0)), 0);
  CObject3D* o = scene->AddedObjects[0];
  float v[3] = {2, 3, 4};
  EXPECT_EQ(call("setVertex", Args().i(1).s(v, 3)), 0);
  EXPECT_FLOAT_EQ(o->Vertices[1].Stok.z, 4.0f);
  float bad[3] = {1, NAN, 0};
  EXPECT_EQ(call("setVertice", Args().i(1).s(bad, 3)), -1);
  EXPECT_EQ(call("setVertex", Args().i(4).s(v, 3)), -1);
  EXPECT_FLOAT_EQ(o->Vertices[1].Stok.y, 3.0f);
  EXPECT_EQ(call("setVertexMap", Args().i(2).f(0.25f).f(0.5f)), 0);
  float m[3] = {9, 9, 9};
  EXPECT_EQ(call("getMap", Args().i(2).s(m, 3)), 0);
  EXPECT_FLOAT_EQ(m[1], 0.5f);
  EXPECT_FLOAT_EQ(m[2], 9.0f);  // z is not written
  // The variables named take u and v; names of nothing answer -1.
  fn->NewVar1("u", VAR_FLOAT, 0, 0);
  fn->NewVar1("w", VAR_FLOAT, 0, 0);
  EXPECT_EQ(call("getVertexMap", Args().i(2).t("u").t("w")), 0);
  EXPECT_FLOAT_EQ(fn->QuelleVar("u")->value_float, 0.25f);
  EXPECT_EQ(call("getVertexMap", Args().i(2).t("u").t("nothere")), -1);
  // Weights and indices: slots 0 to 3, indices stored times 4 in 16 bits.
  EXPECT_EQ(call("setWeight", Args().i(0).i(3).f(0.5f)), 0);
  EXPECT_FLOAT_EQ(callf("getWeight", Args().i(0).i(3)), 0.5f);
  EXPECT_EQ(call("setWeight", Args().i(0).i(4).f(0.5f)), -1);
  EXPECT_FLOAT_EQ(callf("getWeight", Args().i(4).i(0)), -1.0f);
  struct IndexCase {
    int value, read;
  };
  for (const IndexCase& c : {IndexCase{5, 5}, IndexCase{16383, 16383}, IndexCase{70000, 4464}}) {
    EXPECT_EQ(call("setIndex", Args().i(0).i(1).i(c.value)), 0);
    EXPECT_EQ(call("getIndex", Args().i(0).i(1)), c.read) << c.value;
  }
  EXPECT_EQ(call("getIndex", Args().i(0).i(0)), 0);
  EXPECT_EQ(call("setIndex", Args().i(0).i(-1).i(3)), -1);
  // Faces: corners, quads, tags, refs and textures.
  EXPECT_EQ(call("getFaceV2", Args().i(1)), 3);
  EXPECT_EQ(call("getFaceV0", Args().i(2)), -1);
  EXPECT_EQ(call("setFace", Args().i(0).i(3).i(2).i(9)), -1);
  EXPECT_EQ(call("setFace", Args().i(0).i(3).i(2).i(1)), 0);
  EXPECT_EQ(o->Faces[0].n0, 3);
  EXPECT_EQ(call("setFaceQuad", Args().i(1).i(0).i(1).i(2).i(3)), -1);  // n = nFaces - 1
  EXPECT_EQ(o->Faces[1].n1, 2);
  EXPECT_EQ(call("setFaceQuad", Args().i(0).i(0).i(1).i(2).i(3)), 0);
  EXPECT_EQ(o->Faces[1].n2, 3);
  EXPECT_EQ(call("setFaceTag", Args().i(1).i(7)), 0);
  EXPECT_EQ(call("getTag", Args().i(1)), 7);
  EXPECT_EQ(call("getTag", Args().i(2)), -1);
  EXPECT_EQ(call("setFaceRef", Args().i(0).i(257)), 0);
  EXPECT_EQ(call("getRef", Args().i(0)), 1);
  EXPECT_EQ(call("setFaceTexture", Args().i(0).i(70000)), 0);
  EXPECT_EQ(call("getFaceTexture", Args().i(0)), 4464);
  EXPECT_EQ(call("setFaceTexture2", Args().i(0).i(65535)), 0);
  EXPECT_EQ(call("getFaceTexture2", Args().i(0)), -1);
  float n[3];
  EXPECT_EQ(call("getNormalFace", Args().i(1).s(n, 3)), 0);
  EXPECT_EQ(call("getNormal", Args().i(0).s(n, 3)), 0);
  EXPECT_EQ(call("prepareObject", Args()), 0);
}

TEST_F(ModellingRows, StateRows) {
  add_added(Quad());
  ASSERT_EQ(call("selectObject", Args().i(0)), 0);
  CObject3D* o = scene->AddedObjects[0];
  EXPECT_EQ(call("setCoo", Args().f(5).f(0).f(0)), 0);
  EXPECT_EQ(call("setRot", Args().f(0).f(90).f(0)), 0);
  EXPECT_EQ(call("setRot", Args().f(0).f(INFINITY).f(0)), -1);
  o->Faces[1].tag = 4;
  o->Modified = 0;
  EXPECT_EQ(call("default", Args()), 0);
  EXPECT_FLOAT_EQ(o->Coo.x, 0.0f);
  EXPECT_FLOAT_EQ(o->Rot.y, 0.0f);
  EXPECT_EQ(o->Faces[1].tag, 0);
  EXPECT_EQ(o->Modified, 1);
  // A backup restores the positions and the normals follow.
  EXPECT_EQ(call("backupObject", Args()), 0);
  o->Vertices[2].Stok = {1, 1, 5};
  o->CalculateNormals(-1);
  EXPECT_EQ(call("retrieveObject", Args()), 0);
  EXPECT_FLOAT_EQ(o->Vertices[2].Stok.z, 0.0f);
  EXPECT_NEAR(std::fabs(o->Vertices[2].Norm.z), 1.0f, 1e-6);
  // Shadow and environment switches.
  EXPECT_EQ(call("setTagShadow", Args().i(1)), 0);
  EXPECT_EQ(o->Attribut & 8, 8);
  EXPECT_EQ(call("setTagShadow", Args().i(2)), 0);
  EXPECT_EQ(o->Attribut & 8, 8);
  EXPECT_EQ(call("setAddedTagShadow", Args().i(0).i(0)), 0);
  EXPECT_EQ(o->Attribut & 8, 0);
  EXPECT_EQ(call("setAddedTagShadow", Args().i(1).i(0)), -1);
  o->Modified = 0;
  EXPECT_EQ(call("setEnvMap", Args().i(5)), 0);
  EXPECT_EQ(o->Env, 0);
  EXPECT_EQ(o->Modified, 1);
  EXPECT_EQ(call("setStatus", Args().i(2)), 0);
  EXPECT_EQ(o->Attribut, 2);
  // Tags: coplanar flood fill, reset, face numbers that name nothing.
  EXPECT_EQ(call("tagCoplanar", Args().i(0).i(3)), 0);
  EXPECT_EQ(o->Faces[1].tag, 3);
  EXPECT_EQ(call("resetTag", Args()), 0);
  EXPECT_EQ(call("tagRecurs", Args().i(1).i(5)), 0);
  EXPECT_EQ(o->Faces[0].tag, 5);
  EXPECT_EQ(call("tagRecurs", Args().i(2).i(5)), -1);
  EXPECT_EQ(call("tagCoplanar", Args().i(-1).i(5)), -1);
  EXPECT_EQ(call("tesselateSelected", Args().i(5)), 0);
  EXPECT_EQ(scene->AddedObjects[0]->nFaces, 8);
  EXPECT_EQ(call("RTPatch", Args().i(1)), 0);
  EXPECT_EQ(scene->AddedObjects[0]->nFaces, 32);
  EXPECT_EQ(call("relaxation", Args().i(0).f(0.5f)), 0);
  EXPECT_EQ(call("relaxationMesh", Args().i(-1)), 0);
  EXPECT_EQ(call("relaxationMeshMelt", Args().i(10)), 0);
  EXPECT_EQ(call("calculateNormals", Args()), 0);
  EXPECT_EQ(call("inverseOrientation", Args()), 0);
  EXPECT_EQ(call("centered", Args()), 0);
  EXPECT_EQ(call("boundCentered", Args()), 0);
}

TEST_F(ModellingRows, BrushRows) {
  add_added(Quad());
  EXPECT_FLOAT_EQ(callf("brushScale", Args()), 0.4f);
  EXPECT_FLOAT_EQ(callf("brushForce", Args()), 0.02f);
  EXPECT_EQ(call("brushSetKoef", Args().f(2.5f)), 0);
  EXPECT_EQ(call("brushSetScale", Args().f(0.9f)), 0);
  // Without a sculpted object the strokes do nothing.
  float p[3] = {0.5f, 0.5f, 0};
  EXPECT_EQ(call("brushApply", Args().s(p, 3)), 0);
  EXPECT_EQ(call("brushApplyFace", Args().i(0).s(p, 3)), 0);
  EXPECT_EQ(call("brushSet", Args().i(0)), 0);
  EXPECT_EQ(BRUSH_OBJECT_IN_PROCESS, 0);
  EXPECT_EQ(call("brushApplyFace", Args().i(7).s(p, 3)), 0);
  EXPECT_EQ(call("brushGetFace", Args()), -1);
  EXPECT_EQ(call("brushApplyFace", Args().i(1).s(p, 3)), 0);
  EXPECT_EQ(call("brushGetFace", Args()), 1);
  float q[3] = {};
  EXPECT_EQ(call("brushGetPointer", Args().s(q, 3)), 0);
  EXPECT_FLOAT_EQ(q[0], 0.5f);
  EXPECT_NE(scene->AddedObjects[0]->Vertices[0].Stok.z, 0.0f);
  // The screen search: the ray through the middle of the screen from the
  // camera along +z meets face 1 of the quad, placed so the hit is inside.
  add_added(Quad());
  scene->AddedObjects[1]->Coo = {-0.3f, -0.4f, 0};
  EXPECT_EQ(call("brushSet", Args().i(1)), 0);
  const CMatrix view = Render.EffectView, proj = Render.EffectProj;
  const CVector eye = Camera;
  const int rx = RENDERX, ry = RENDERY;
  Render.EffectView.Id();
  Render.EffectProj.Id();
  RENDERX = RENDERY = 100;
  Camera = {0, 0, -10};
  EXPECT_EQ(call("brushCalc2D", Args().f(0.5f).f(0.5f)), 1);
  EXPECT_EQ(call("brushGetFace", Args()), 1);
  EXPECT_EQ(call("brushGetPointer", Args().s(q, 3)), 0);
  EXPECT_NEAR(q[0], 0.0f, 1e-5);
  EXPECT_NEAR(q[2], 0.0f, 1e-5);
  // A ray past the object's sphere finds nothing and keeps the record.
  EXPECT_EQ(call("brushApply2D", Args().f(0.99f).f(0.01f)), 0);
  EXPECT_EQ(call("brushGetFace", Args()), 1);
  EXPECT_EQ(call("brushApply2D", Args().f(0.5f).f(0.5f)), 1);
  Render.EffectView = view, Render.EffectProj = proj;
  Camera = eye;
  RENDERX = rx, RENDERY = ry;
  // A scene start resets the object, scale and force, not the split factor.
  INITBRUSHMANIASCRIPTS();
  EXPECT_EQ(BRUSH_OBJECT_IN_PROCESS, -1);
  EXPECT_FLOAT_EQ(callf("brushScale", Args()), 0.4f);
  EXPECT_FLOAT_EQ(BrushMania.splitFactor, 2.5f);
  BrushMania.splitFactor = 1.73f;
}

TEST_F(ModellingRows, AccessorsReadThroughInstancesAndRefuse) {
  add_world(Quad());
  add_added(Quad());
  add_added(nullptr);
  CObject3D* big = fx::Make({fx::V(0, 0, 0), fx::V(9, 0, 0), fx::V(0, 9, 0), fx::V(9, 9, 0), fx::V(4, 4, 4)},
                            {0, 1, 2, 1, 3, 2, 0, 1, 4});
  add_added(big);
  scene->AddedObjects[0]->Impostor = 1;  // names an empty slot: reads nothing
  EXPECT_FLOAT_EQ(callf("getObjectWAddnX", Args().i(0).i(1)), 0.0f);
  scene->AddedObjects[0]->Impostor = 2;
  float v[3] = {-1, -1, -1};
  EXPECT_EQ(call("getAddedVertex", Args().i(0).i(1).s(v, 3)), 0);
  EXPECT_FLOAT_EQ(v[0], 9.0f);
  // The number test uses the object's own count (4), then the mesh's.
  EXPECT_FLOAT_EQ(callf("getObjectWAddnX", Args().i(0).i(3)), 9.0f);
  EXPECT_FLOAT_EQ(callf("getObjectWAddnX", Args().i(0).i(4)), 0.0f);
  EXPECT_EQ(call("getAddednv", Args().i(0)), 5);
  EXPECT_EQ(call("getAddednv", Args().i(1)), 0);
  EXPECT_EQ(call("getAddednf", Args().i(9)), 0);
  EXPECT_FLOAT_EQ(callf("getObjectWnX", Args().i(0).i(-1)), 0.0f);
  EXPECT_FLOAT_EQ(callf("getObjectWnY", Args().i(0).i(4)), 0.0f);
  EXPECT_FLOAT_EQ(callf("getObjectWnX", Args().i(0).i(2)), 1.0f);
  EXPECT_EQ(call("getWorldFaceIndices1", Args().i(0).i(2)), 0);
  EXPECT_EQ(call("getWFaceIndices2", Args().i(0).i(1)), 3);
  float w[3] = {7, 7, 7};
  EXPECT_EQ(call("getWorldVertex", Args().i(0).i(4).s(w, 3)), -1);
  EXPECT_EQ(call("getObjectWn", Args().i(5).i(0).s(w, 3)), -1);
  EXPECT_FLOAT_EQ(w[0], 7.0f);
  EXPECT_EQ(call("getWorldMorphVertex", Args().i(0).i(0).i(0).s(w, 3)), -1);
  ASSERT_TRUE(scene->WorldObjects[0]->AllocKeys(1));
  scene->WorldObjects[0]->nKeys = 1;
  scene->WorldObjects[0]->Keys[0][2].Stok = {3, 4, 5};
  EXPECT_EQ(call("getWorldMorphVertex", Args().i(0).i(0).i(2).s(w, 3)), 0);
  EXPECT_FLOAT_EQ(w[2], 5.0f);
  EXPECT_EQ(call("getWorldMorphNormal", Args().i(0).i(1).i(2).s(w, 3)), -1);
  EXPECT_EQ(call("worldGetBaseKeyBounds", Args().i(0).i(0).s(w, 3).s(v, 3)), 0);
  EXPECT_FLOAT_EQ(v[2], 5.0f);
  EXPECT_EQ(call("worldGetBaseKeyBounds", Args().i(0).i(3).s(w, 3).s(v, 3)), -1);
}

std::vector<double> Numpy(const char* mode, const CObject3D* o, const std::vector<float>& extra) {
  std::ostringstream s;
  s.precision(9);
  s << o->nVertices << ' ' << o->nFaces << '\n';
  for (int i = 0; i < o->nVertices; i++)
    s << o->Vertices[i].Stok.x << ' ' << o->Vertices[i].Stok.y << ' ' << o->Vertices[i].Stok.z << '\n';
  for (int i = 0; i < o->nFaces; i++) s << o->Faces[i].n0 << ' ' << o->Faces[i].n1 << ' ' << o->Faces[i].n2 << '\n';
  for (float x : extra) s << x << ' ';
  const std::string path = testing::TempDir() + "modelling_rows_" + mode + ".txt";
  std::ofstream(path) << s.str();
  std::istringstream in(
      qor_peer::Run(QOR_SOURCE_DIR "/tests/mesh/editing/modelling_reference.py", std::string(mode) + " " + path).out);
  std::vector<double> r;
  for (double x; in >> x;) r.push_back(x);
  return r;
}

// A seeded closed mesh of distinct positions: a jittered octahedron
// refined twice.
CObject3D* Seeded() {
  CObject3D* o = fx::Make({fx::V(1, 0, 0), fx::V(-1, 0, 0), fx::V(0, 1, 0), fx::V(0, -1, 0), fx::V(0, 0, 1),
                           fx::V(0, 0, -1)},
                          {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5});
  for (int k = 0; k < 2; k++) {
    CObject3D* t = o->Tesselate2();
    fx::Release(o);
    o = t;
  }
  uint32_t s = 17;
  for (int i = 0; i < o->nVertices; i++) {
    s = s * 1664525u + 1013904223u;
    o->Vertices[i].Stok = o->Vertices[i].Stok * (1.0f + float(s >> 8) / float(1 << 26));
  }
  return o;
}

TEST_F(ModellingRows, NormalsApplyAndBoundsMatchNumpy) {
  add_added(Seeded());
  CObject3D* o = scene->AddedObjects[0];
  // The script matrix carries its translation in the last column.
  float m[16] = {0.8f, -0.6f, 0, 1.5f, 0.6f, 0.8f, 0, -2, 0, 0, 1.25f, 0.5f, 0, 0, 0, 1};
  const std::vector<double> moved = Numpy("apply", o, std::vector<float>(m, m + 16));
  EXPECT_EQ(call("meshApply", Args().i(0).s(m, 16)), 0);
  ASSERT_EQ(moved.size(), size_t(3 * o->nVertices));
  for (int i = 0; i < o->nVertices; i++)
    for (int c = 0; c < 3; c++) {
      float v[3];
      call("getAddedVertex", Args().i(0).i(i).s(v, 3));
      EXPECT_NEAR(v[c], moved[size_t(3 * i + c)], 1e-5) << i;
    }
  ASSERT_EQ(call("selectObject", Args().i(0)), 0);
  EXPECT_EQ(call("calculateNormals", Args()), 0);
  const std::vector<double> normals = Numpy("normals", o, {});
  ASSERT_EQ(normals.size(), size_t(3 * (o->nFaces + o->nVertices)));
  for (int f = 0; f < o->nFaces; f++)
    EXPECT_NEAR(callf("getObjectFaceNormalWAddnY", Args().i(0).i(f)), normals[size_t(3 * f + 1)], 1e-5) << f;
  for (int i = 0; i < o->nVertices; i++) {
    float n[3];
    call("getAddedNormal", Args().i(0).i(i).s(n, 3));
    for (int c = 0; c < 3; c++) EXPECT_NEAR(n[c], normals[size_t(3 * (o->nFaces + i) + c)], 1e-5) << i;
  }
  const std::vector<double> box = Numpy("bounds", o, {});
  float lo[3], hi[3];
  EXPECT_EQ(call("addedGetBaseBounds", Args().i(0).s(lo, 3).s(hi, 3)), 0);
  for (int c = 0; c < 3; c++) {
    EXPECT_NEAR(lo[c], box[size_t(c)], 1e-5);
    EXPECT_NEAR(hi[c], box[size_t(3 + c)], 1e-5);
  }
  // Placed bounds follow a move, base bounds do not.
  o->Coo = {10, 0, 0};
  EXPECT_EQ(call("addedGetBounds", Args().i(0).s(lo, 3).s(hi, 3)), 0);
  EXPECT_NEAR(lo[0], box[0] + 10, 1e-4);
  EXPECT_EQ(call("addedGetBaseBounds", Args().i(0).s(lo, 3).s(hi, 3)), 0);
  EXPECT_NEAR(lo[0], box[0], 1e-5);
  EXPECT_EQ(call("addedGetBounds", Args().i(3).s(lo, 3).s(hi, 3)), -1);
  // An empty mesh keeps the start values.
  add_added(new CObject3D);
  EXPECT_EQ(call("worldGetBaseBounds", Args().i(0).s(lo, 3).s(hi, 3)), -1);
  EXPECT_EQ(call("addedGetBaseBounds", Args().i(1).s(lo, 3).s(hi, 3)), 0);
  EXPECT_FLOAT_EQ(lo[0], 10000.0f);
  EXPECT_FLOAT_EQ(hi[0], -10000.0f);
}

TEST_F(ModellingRows, BubbleSort) {
  Variable* n = fn->NewVar1("n", VAR_INT_ARRAY, 3, 1);
  Variable* z = fn->NewVar1("z", VAR_FLOAT_ARRAY, 3, 1);
  const int ni[3] = {10, 20, 30};
  const float zf[3] = {3, 1, 2};
  std::copy(ni, ni + 3, n->data_int);
  std::copy(zf, zf + 3, z->data_float);
  EXPECT_EQ(bprog("bubbleSort", Args().t("n").t("z").i(4)), 0);  // past the arrays: no sort
  EXPECT_EQ(n->data_int[0], 10);
  EXPECT_EQ(bprog("bubbleSort", Args().t("z").t("n").i(3)), 0);  // wrong types
  EXPECT_EQ(n->data_int[0], 10);
  EXPECT_EQ(bprog("bubbleSort", Args().t("n").t("z").i(3)), 0);
  EXPECT_EQ(n->data_int[0], 20);
  EXPECT_EQ(n->data_int[1], 30);
  EXPECT_EQ(n->data_int[2], 10);
  EXPECT_FLOAT_EQ(z->data_float[2], 3.0f);
  // Distinct seeded values sort as numpy's stable argsort orders them.
  constexpr int kN = 200;
  Variable* idx = fn->NewVar1("idx", VAR_INT_ARRAY, kN, 1);
  Variable* val = fn->NewVar1("val", VAR_FLOAT_ARRAY, kN, 1);
  std::vector<float> extra = {float(kN)};
  uint32_t s = 5;
  for (int i = 0; i < kN; i++) {
    s = s * 1664525u + 1013904223u;
    idx->data_int[i] = i;
    val->data_float[i] = float(s >> 12) / 64.0f;
    extra.push_back(val->data_float[i]);
  }
  CObject3D* none = new CObject3D;
  const std::vector<double> order = Numpy("argsort", none, extra);
  fx::Release(none);
  EXPECT_EQ(bprog("bubbleSort", Args().t("idx").t("val").i(kN)), 0);
  ASSERT_EQ(order.size(), size_t(kN));
  for (int i = 0; i < kN; i++) EXPECT_EQ(idx->data_int[i], int(order[size_t(i)])) << i;
}

TEST_F(ModellingRows, MappingAndMeshRows) {
  add_added(Quad());
  CObject3D* o = scene->AddedObjects[0];
  o->Faces[0].mp0 = {0.25f, 0.5f};
  o->Faces[1].tag = 3;
  o->Faces[1].tag2 = 3;
  o->Modified = 0;
  EXPECT_EQ(call("mappingScale", Args().i(0).f(1).f(1)), 0);
  EXPECT_FLOAT_EQ(o->Faces[0].mp0.x, 0.25f);
  // The selection was cleared, so the whole object was the working set
  // (whose mark the face tags then hold).
  EXPECT_EQ(o->Faces[1].tag2, 0);
  EXPECT_EQ(o->Faces[1].tag, 1);
  EXPECT_EQ(o->Modified, 1);
  o->Vertices[0].Map = {0.25f, 0.5f};
  EXPECT_EQ(call("mappingInvert", Args().i(0).i(2).i(1)), 0);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.x, 0.25f);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.y, 0.5f);
  o->Vertices[0].Map = {0.25f, 0.25f};
  EXPECT_EQ(call("mappingInvert", Args().i(0).i(2).i(1)), 0);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.y, 0.75f);
  float lo[3] = {0, 0, -1}, hi[3] = {2, 2, 1};
  EXPECT_EQ(call("mappingPlanarBoundsXYZ", Args().i(0).s(lo, 3).s(hi, 3)), 0);
  EXPECT_FLOAT_EQ(o->Vertices[1].Map.x, 0.5f);  // the vertices' mapping, as drawn
  for (const char* row : {"mappingParadize", "mappingPlanar", "mappingSpherical", "mappingCylindrical", "mappingPlanarBounds",
                          "mappingPlanarBoundsOrtho", "mappingRotateLeft", "mappingRotateRight"}) {
    EXPECT_EQ(call(row, Args().i(0)), 0) << row;
    EXPECT_EQ(call(row, Args().i(1)), -1) << row;
  }
  EXPECT_EQ(call("meshSetRef", Args().i(0).i(257)), 0);
  EXPECT_EQ(o->Faces[1].mark, 1);
  // The identity leaves positions and recomputes normals.
  float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  o->Vertices[1].Norm = {5, 5, 5};
  EXPECT_EQ(call("meshApply", Args().i(0).s(id, 16)), 0);
  EXPECT_FLOAT_EQ(o->Vertices[1].Stok.x, 1.0f);
  EXPECT_NEAR(std::fabs(o->Vertices[1].Norm.z), 1.0f, 1e-6);
  id[5] = NAN;
  EXPECT_EQ(call("meshApply", Args().i(0).s(id, 16)), -1);
  // A split quad welds to four vertices; the number stays.
  add_added(fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(1, 1, 0), fx::V(0, 0, 0), fx::V(1, 1, 0),
                      fx::V(0, 1, 0)},
                     {0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(call("selectObject", Args().i(1)), 0);
  EXPECT_EQ(call("meshLinearFull", Args().i(1)), 0);
  EXPECT_EQ(scene->AddedObjects[1]->nVertices, 4);
  EXPECT_EQ(call("getnbVertices", Args()), 4);  // the current object followed the weld
  EXPECT_EQ(call("meshLinear", Args().i(1)), 0);
  EXPECT_EQ(call("meshLinear", Args().i(2)), -1);
}

TEST_F(ModellingRows, CopiesBetweenScenes) {
  // The running scene is a secondary one; its added object 0 a quad.
  add_added(Quad());
  scene->AddedObjects[0]->AnimString = strdup("TEXT");
  Scene.WorldObjects[0] = Quad();
  Scene.nbWorldObjects = 1;
  EXPECT_EQ(call("uploadAddedToScene", Args().i(0)), 1);
  EXPECT_EQ(Scene.nbWorldObjects, 2);
  EXPECT_EQ(Scene.WorldObjects[1]->Attribut, 0);
  EXPECT_EQ(Scene.WorldObjects[1]->Modified, 1);
  EXPECT_STREQ(Scene.WorldObjects[1]->AnimString, "TEXT");
  float p[3] = {1, 2, 3}, r[3] = {0, 90, 0};
  const int n = call("uploadAddedToScenePlaced", Args().i(0).s(p, 3).s(r, 3));
  ASSERT_EQ(n, 2);
  EXPECT_FLOAT_EQ(Scene.WorldObjects[n]->Coo.z, 3.0f);
  EXPECT_FLOAT_EQ(Anim.worldStartPosition[n].y, 2.0f);
  EXPECT_FLOAT_EQ(Anim.worldStartRotation[n].y, 90.0f);
  EXPECT_EQ(call("uploadAddedToSceneAdditionnals", Args().i(0)), 0);
  EXPECT_EQ(Scene.AddedObjects[0]->Attribut, 2);
  EXPECT_EQ(call("uploadAddedToScene", Args().i(5)), -1);
  EXPECT_EQ(call("replaceAddedToScene", Args().i(0).i(-1)), 0);
  EXPECT_EQ(call("replaceAddedToScene", Args().i(0).i(3)), 0);
  EXPECT_EQ(Scene.nbWorldObjects, 3);
  EXPECT_EQ(call("replaceAddedToScene", Args().i(0).i(0)), 1);
  EXPECT_EQ(call("downloadWorldToSceneAdditionnals", Args().i(0)), 1);
  EXPECT_EQ(call("downloadAddedToScene", Args().i(0)), 0);
  EXPECT_EQ(call("downloadWorldToScene", Args().i(9)), -1);
  EXPECT_EQ(scene->nbAddedObjects, 2);
  EXPECT_EQ(call("setSceneAnimScript", Args().i(0).t("NEW")), 0);
  EXPECT_STREQ(Scene.AddedObjects[0]->AnimString, "NEW");
  EXPECT_EQ(call("setAnimScript", Args().i(7).t("NEW")), -1);
  EXPECT_EQ(call("getTextureSelectedIndex", Args()), 0);
  // A full target table: -1, nothing appended.
  Scene.nbAddedObjects = QOR_MAX_OBJECTS;
  EXPECT_EQ(call("uploadAddedToSceneAdditionnals", Args().i(0)), -1);
  Scene.nbAddedObjects = 1;
  // Within the primary scene an upload duplicates an object of it.
  ActualScene = &Scene;
  EXPECT_EQ(call("uploadAddedToSceneAdditionnals", Args().i(0)), 1);
  ActualScene = scene.get();
}

TEST_F(ModellingRows, BufferRowsAndClipDistances) {
  add_added(Quad());
  add_added(nullptr);
  EXPECT_EQ(call("vertexBufferNoShadow", Args().i(0)), 0);
  EXPECT_EQ(scene->AddedObjects[0]->Attribut & 8, 8);
  EXPECT_EQ(call("vertexBuffer", Args().i(0)), 0);
  EXPECT_EQ(scene->AddedObjects[0]->Attribut & 8, 0);
  for (const char* row : {"vertexBuffer", "vertexBufferBlend", "updateVertexBuffer", "updateVertexBufferBlend"}) {
    EXPECT_EQ(call(row, Args().i(1)), -1) << row;
    EXPECT_EQ(call(row, Args().i(2)), -1) << row;
  }
  // A secondary scene rebuilds its own object, not the primary's.
  Scene.AddedObjects[0] = Quad();
  Scene.nbAddedObjects = 1;
  scene->AddedObjects[0]->Modified = 1;
  scene->AddedObjects[0]->Radius = 3;
  EXPECT_EQ(call("updateVertexBuffer", Args().i(0)), 0);
  EXPECT_EQ(scene->AddedObjects[0]->Modified, 0);
  EXPECT_EQ(Scene.AddedObjects[0]->Modified, 1);
  EXPECT_FLOAT_EQ(scene->AddedObjects[0]->OccRadius, 3.0f);
  // An object without faces: nothing done, not even its sphere.
  scene->AddedObjects[1] = new CObject3D;
  scene->AddedObjects[1]->OccRadius = 7;
  EXPECT_EQ(call("updateVertexBuffer", Args().i(1)), 0);
  EXPECT_FLOAT_EQ(scene->AddedObjects[1]->OccRadius, 7.0f);
  EXPECT_EQ(call("setNearFar", Args().f(0.5f).f(800)), 0);
  EXPECT_FLOAT_EQ(callf("near", Args()), 0.5f);
  EXPECT_FLOAT_EQ(callf("far", Args()), 800.0f);
}

}  // namespace
