// Props from bone trees: the skin transfer from the nearest source vertex
// against a numpy reference on three meshes, the normal test, the distance
// limit, binding to one bone (stored times 4), the placed forms, the
// refusals, and the tree rows' argument handling (rootmove in the place of
// move, refusals through the rows).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "mesh/object3d.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/skeletons.h"
#include "tests/support/peer_server.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/physics/physics_rows.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

class TreeProps : public testing::Test {
 protected:
  static void SetUpTestSuite() { builtin_test::BindPhysicsRows(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override {
    for (int i = 0; i < scene->nbWorldObjects; i++) {
      fx::Release(scene->WorldObjects[i]);
      ReleaseWorldTree(*scene, i);
    }
    scene->nbWorldObjects = 0;
    ActualScene = saved;
  }

  // A tree of n nodes in a chain along y, pivots at y = id.
  static CTree* Chain(int n) {
    CTree* t = new CTree();
    CNode* prev = nullptr;
    for (int i = 0; i < n; i++) {
      CNode* node = new CNode(prev, i);
      node->parent = prev;
      if (prev) prev->Add(node);
      else t->root = node;
      node->SetPivot(0, static_cast<float>(i), 0);
      prev = node;
    }
    t->AllocMatrices(n);
    return t;
  }
  int add(CObject3D* o, CTree* t) {
    const int i = scene->nbWorldObjects++;
    scene->WorldObjects[i] = o;
    scene->WorldTrees[i] = t;
    return i;
  }
  // A mesh of the given points and normals, no faces.
  static CObject3D* Points(const std::vector<CVector>& p, const std::vector<CVector>& n) {
    CObject3D* o = new CObject3D();
    o->Init(static_cast<int>(p.size()), 0);
    for (size_t i = 0; i < p.size(); i++) {
      o->Vertices[i] = CVertex{};
      o->Vertices[i].Stok = p[i];
      o->Vertices[i].Norm = n.empty() ? CVector{0, 1, 0} : n[i];
    }
    return o;
  }
  static void Skin(CVertex& v, uint16_t b0, uint16_t b1, float w0, float w1) {
    const uint16_t b[4] = {b0, b1, 0, 0};
    PackBones(v.Map2, b);
    v.Diffuse = {w0, w1, 0, 0};
  }
  static std::vector<uint16_t> Bones(const CVertex& v) {
    uint16_t b[4];
    UnpackBones(v.Map2, b);
    return {b[0], b[1], b[2], b[3]};
  }

  static CObject3D* Cube() {
    CObject3D* o = new CObject3D();
    o->Cube2(1, 1, 1);
    return o;
  }

  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(TreeProps, NearestVertexMatchesNumpy) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> u(-1, 1);
  struct Mesh {
    const char* what;
    bool full, noNorm;
  };
  const Mesh meshes[] = {{"sphere, box marks", false, false}, {"cube, full", true, false}, {"cloud, no normals", true, true}};
  for (const Mesh& m : meshes) {
    SCOPED_TRACE(m.what);
    TearDown();
    SetUp();
    std::vector<CVector> sp;
    for (int i = 0; i < 400; i++) sp.push_back({u(rng) * 2, u(rng) * 2, u(rng) * 2});
    CObject3D* S = Points(sp, {});
    for (int i = 0; i < S->nVertices; i++)
      Skin(S->Vertices[i], static_cast<uint16_t>(rng() % 9), static_cast<uint16_t>(rng() % 9), 0.25f + u(rng) * 0.2f,
           0.5f);
    const int wo = add(S, Chain(9));
    CObject3D* P = nullptr;
    if (m.full && !m.noNorm) {
      P = new CObject3D();
      P->Cube2(1.2f, 1.2f, 1.2f);
    } else if (!m.full) {
      P = new CObject3D();
      P->Sphere(1.1f, 6);
    } else {
      std::vector<CVector> pp, pn;
      for (int i = 0; i < 60; i++) {
        pp.push_back({u(rng) * 3, u(rng) * 3, u(rng) * 3});
        pn.push_back({u(rng), u(rng), u(rng)});
      }
      P = Points(pp, pn);
    }
    const int prop = add(P, Chain(1));
    const std::string path = testing::TempDir() + "tree_prop_cases.txt";
    {
      std::ofstream f(path);
      f.precision(9);
      f << "mode " << m.full << ' ' << m.noNorm << '\n';
      for (int i = 0; i < S->nVertices; i++) {
        const CVertex& v = S->Vertices[i];
        const auto b = Bones(v);
        f << "S " << v.Stok.x << ' ' << v.Stok.y << ' ' << v.Stok.z << ' ' << b[0] << ' ' << b[1] << ' ' << b[2] << ' '
          << b[3] << ' ' << v.Diffuse.r << ' ' << v.Diffuse.g << ' ' << v.Diffuse.b << ' ' << v.Diffuse.a << '\n';
      }
      for (int i = 0; i < P->nVertices; i++) {
        const CVertex& v = P->Vertices[i];
        f << "P " << v.Stok.x << ' ' << v.Stok.y << ' ' << v.Stok.z << ' ' << v.Norm.x << ' ' << v.Norm.y << ' '
          << v.Norm.z << '\n';
      }
    }
    const char* row = m.noNorm ? "createPropFullBonesTreeNoNorm" : m.full ? "createPropFullBonesTree" : "createPropBonesTree";
    ASSERT_EQ(call(row, Args().i(prop).i(wo)), 0);
    EXPECT_EQ(scene->WorldTrees[prop], scene->WorldTrees[wo]);
    const std::string out =
        qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/builtins/physics/bones_props_reference.py", "'" + path + "'").out;
    std::remove(path.c_str());
    if (out.find("B ") == std::string::npos) QOR_SKIP_OR_FAIL("python3-numpy missing");
    std::istringstream lines(out);
    std::string line;
    int i = 0, taken = 0;
    while (std::getline(lines, line)) {
      std::istringstream in(line.substr(2));
      int b[4];
      float w[4];
      in >> b[0] >> b[1] >> b[2] >> b[3] >> w[0] >> w[1] >> w[2] >> w[3];
      ASSERT_LT(i, P->nVertices);
      const CVertex& v = P->Vertices[i++];
      const auto got = Bones(v);
      for (int k = 0; k < 4; k++) EXPECT_EQ(got[k], b[k]) << line;
      EXPECT_NEAR(v.Diffuse.r, w[0], 1e-5f) << line;
      EXPECT_NEAR(v.Diffuse.g, w[1], 1e-5f) << line;
      EXPECT_NEAR(v.Diffuse.b, w[2], 1e-5f) << line;
      EXPECT_NEAR(v.Diffuse.a, w[3], 1e-5f) << line;
      taken += w[0] != 1;
    }
    EXPECT_EQ(i, P->nVertices);
    EXPECT_GT(taken, 0);
  }
}

TEST_F(TreeProps, NormalTestDistanceAndNodeForm) {
  // Source vertex 0 in the tangent plane of the prop's vertex (s = 0),
  // vertex 1 behind it, vertex 2 at distance 400.
  CObject3D* S = Points({{0.3f, 0, 0}, {0, -0.5f, 0}, {0, 400, 0}}, {});
  Skin(S->Vertices[0], 5, 0, 1, 0);
  Skin(S->Vertices[1], 6, 0, 1, 0);
  Skin(S->Vertices[2], 7, 0, 1, 0);
  const int wo = add(S, Chain(8));
  struct Case {
    const char* row;
    int bone;
  };
  // The prop's normal points up: vertices below it pass; with noNorm the
  // tangent one, nearer, wins; the far one never.
  const Case cases[] = {{"createPropFullBonesTree", 6}, {"createPropFullBonesTreeNoNorm", 5}};
  for (const Case& c : cases) {
    CObject3D* P = Points({{0, 0, 0}}, {{0, 1, 0}});
    const int prop = add(P, Chain(1));
    ASSERT_EQ(call(c.row, Args().i(prop).i(wo)), 0);
    EXPECT_EQ(Bones(P->Vertices[0])[0], c.bone) << c.row;
  }
  // Only the far vertex: none taken.
  CObject3D* far = Points({{0, 401, 0}, {0, 800, 0}}, {{0, -1, 0}, {0, -1, 0}});
  {
    CObject3D* S2 = Points({{0, 0, 0}}, {});
    Skin(S2->Vertices[0], 3, 0, 1, 0);
    const int wo2 = add(S2, Chain(4));
    const int prop = add(far, Chain(1));
    ASSERT_EQ(call("createPropFullBonesTreeNoNorm", Args().i(prop).i(wo2)), 0);
    EXPECT_EQ(Bones(far->Vertices[0])[0], 0);
    EXPECT_FLOAT_EQ(far->Vertices[0].Diffuse.r, 1);
  }
  // Outside the source's box: every vertex on bone 0 alone.
  CObject3D* out = Points({{50, 50, 50}, {51, 51, 51}}, {});
  Skin(out->Vertices[0], 9, 9, 0.5f, 0.5f);
  const int outside = add(out, Chain(1));
  ASSERT_EQ(call("createPropBonesTree", Args().i(outside).i(wo)), 0);
  EXPECT_EQ(Bones(out->Vertices[0]), (std::vector<uint16_t>{0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(out->Vertices[0].Diffuse.g, 0);

  // Node form: bone 3 on every vertex, stored times 4, whatever the shape.
  CObject3D* cube = new CObject3D();
  cube->Cube2(1, 1, 1);
  const int nodeProp = add(cube, Chain(1));
  ASSERT_EQ(call("createPropNodeBonesTree", Args().i(nodeProp).i(wo).i(3)), 0);
  for (int i = 0; i < cube->nVertices; i++) {
    EXPECT_EQ(Bones(cube->Vertices[i]), (std::vector<uint16_t>{12, 12, 0, 0}));
    EXPECT_FLOAT_EQ(cube->Vertices[i].Diffuse.r, 1);
  }
  // Nearest bone: the cube's centre placed at y = 5.2 is nearest pivot 5.
  CObject3D* cube2 = new CObject3D();
  cube2->Cube2(1, 1, 1);
  const int placed = add(cube2, Chain(1));
  cube2->Coo = {3, 3, 3};
  float coo[3] = {0, 5.2f, 0}, rot[3] = {0, 45, 0};
  ASSERT_EQ(call("createPropPlacedNodeBonesTree", Args().i(placed).i(wo).s(coo, 3).s(rot, 3).i(-1)), 0);
  EXPECT_EQ(Bones(cube2->Vertices[0])[0], 20);
  EXPECT_FLOAT_EQ(cube2->Coo.x, 0);
  EXPECT_EQ(scene->WorldPlaced[placed], 1);
}

TEST_F(TreeProps, PlacedFormBakesOnlyTheBuffer) {
  CObject3D* S = new CObject3D();
  S->Cube2(4, 4, 4);
  for (int i = 0; i < S->nVertices; i++) Skin(S->Vertices[i], 2, 0, 1, 0);
  const int wo = add(S, Chain(3));
  CObject3D* P = new CObject3D();
  P->Cube2(1, 1, 1);
  P->Coo = {7, 8, 9};
  P->Rot = {10, 20, 30};
  std::vector<CVector> before;
  for (int i = 0; i < P->nVertices; i++) before.push_back(P->Vertices[i].Stok);
  const int prop = add(P, Chain(1));
  float coo[3] = {0.1f, 0.2f, 0.3f}, rot[3] = {0, 90, 0};
  ASSERT_EQ(call("createPropPlacedFullBonesTreeNoNorm", Args().i(prop).i(wo).s(coo, 3).s(rot, 3)), 0);
  EXPECT_FLOAT_EQ(P->Coo.x, 0);
  EXPECT_FLOAT_EQ(P->Rot.z, 0);
  EXPECT_EQ(scene->WorldPlaced[prop], 1);
  for (int i = 0; i < P->nVertices; i++) {
    EXPECT_FLOAT_EQ(P->Vertices[i].Stok.x, before[i].x);
    EXPECT_EQ(Bones(P->Vertices[i])[0], 2);
  }
}

TEST_F(TreeProps, RefusalsLeaveThePropAlone) {
  CObject3D* S = new CObject3D();
  S->Cube2(2, 2, 2);
  const int wo = add(S, Chain(3));
  const int bareSource = add(Cube(), nullptr);
  CObject3D* P = new CObject3D();
  P->Cube2(1, 1, 1);
  Skin(P->Vertices[0], 4, 4, 0.5f, 0.5f);
  CTree* two = Chain(2);
  const int twoNodes = add(P, two);
  CObject3D* empty = new CObject3D();
  CTree* one = Chain(1);
  const int noVertices = add(empty, one);
  const int noTree = add(Cube(), nullptr);
  float v3[3] = {0, 0, 0};
  struct Case {
    int prop, wo;
  };
  const Case cases[] = {{twoNodes, wo}, {noVertices, wo}, {noTree, wo}, {twoNodes, bareSource}, {99, wo}, {twoNodes, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(call("createPropBonesTree", Args().i(c.prop).i(c.wo)), 0);
    EXPECT_EQ(call("createPropPlacedBonesTree", Args().i(c.prop).i(c.wo).s(v3, 3).s(v3, 3)), 0);
    EXPECT_EQ(call("createPropNodeBonesTree", Args().i(c.prop).i(c.wo).i(1)), 0);
    EXPECT_EQ(call("createPropPlacedNodeBonesTree", Args().i(c.prop).i(c.wo).s(v3, 3).s(v3, 3).i(-1)), 0);
  }
  EXPECT_EQ(scene->WorldTrees[twoNodes], two);
  EXPECT_EQ(scene->WorldTrees[noVertices], one);
  EXPECT_EQ(Bones(P->Vertices[0])[0], 4);
  EXPECT_FLOAT_EQ(P->Vertices[0].Diffuse.r, 0.5f);
}

// The tree rows: rootmove takes move's place; refusals leave the slots.
TEST_F(TreeProps, PhysicsRows) {
  CTree* t = Chain(1);
  const int wo = add(Cube(), t);
  t->root->keyQuaternion[2].Id();
  float move[3] = {100, 100, 100}, rootmove[3] = {0.3f, 0, 0}, g[3] = {0, 0, 0};
  ASSERT_EQ(call("calcPhysicRootFullBonesTree",
                 Args().i(wo).i(1).i(2).s(move, 3).s(rootmove, 3).f(1).i(0).f(2).f(1).s(g, 3).f(5)),
            0);
  EXPECT_FLOAT_EQ(t->root->keyEuler[2].x, 0.15f);
  EXPECT_FLOAT_EQ(t->root->keyEuler[2].y, 0);
  ASSERT_EQ(call("calcPhysicBonesTree", Args().i(wo).i(1).i(2).s(rootmove, 3).f(1)), 0);
  EXPECT_FLOAT_EQ(t->root->keyEuler[2].x, 0.3f);
  EXPECT_FLOAT_EQ(t->root->keyTranslate[2].y, 0.1f);
  const float kept = t->root->keyEuler[2].x;
  rootmove[0] = 9;
  for (int key : {-1, 1024})
    EXPECT_EQ(call("calcPhysicBaseBonesTree", Args().i(wo).i(key).i(2).s(rootmove, 3).f(1)), 0);
  EXPECT_EQ(call("calcPhysicFullBonesTree", Args().i(wo).i(1).i(1024).s(rootmove, 3).f(1).i(0).f(1).f(1).s(g, 3)), 0);
  EXPECT_EQ(call("calcPhysicBonesTree", Args().i(wo + 1).i(1).i(2).s(rootmove, 3).f(1)), 0);
  EXPECT_FLOAT_EQ(t->root->keyEuler[2].x, kept);
}

}  // namespace
