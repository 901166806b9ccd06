// Metaballs from boxes and box trees, the whole-scene scaling, the vertex
// population, the path sweeps (closed and measured by CGAL) and the texel
// access of the scene's texture slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <map>
#include <tuple>
#include <vector>

#include "animation/tree.h"
#include "foundation/list.h"
#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "mesh/procedural/metaballs.h"
#include "mesh/toolbox/small.h"
#include "physics/body.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/scene_scaling.h"
#include "scene/builtins/toolbox/toolbox_metaballs.h"
#include "scene/builtins/toolbox/toolbox_populate.h"
#include "scene/builtins/toolbox/toolbox_sweep.h"
#include "scene/builtins/toolbox/toolbox_texels.h"
#include "scene/builtins/toolbox/toolbox_twist.h"
#include "scene/preview_buffers.h"
#include "tests/support/peer_server.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/support.h"

namespace {

using edit_test::faced_cube;
using edit_test::FacedScene;
// The mesh welded by position (transformed by nothing: model space) as a
// CGAL surface, in the engine's winding.
cgal_peer::Surface welded_surface(const CObject3D* o, size_t* points = nullptr) {
  cgal_peer::Soup s;
  std::map<std::tuple<float, float, float>, size_t> at;
  std::vector<size_t> of(size_t(o->nVertices));
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    // Rounded to 1e-4 so that the seam's split copies meet.
    const auto key = std::make_tuple(std::round(p.x * 1e4f), std::round(p.y * 1e4f), std::round(p.z * 1e4f));
    auto it = at.find(key);
    if (it == at.end()) {
      it = at.emplace(key, s.points.size()).first;
      s.points.push_back({p.x, p.y, p.z});
    }
    of[size_t(i)] = it->second;
  }
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    s.triangles.push_back({of[size_t(F.n0)], of[size_t(F.n1)], of[size_t(F.n2)]});
  }
  if (points) *points = s.points.size();
  const cgal_peer::Surface m = cgal_peer::Measure(s);
  EXPECT_TRUE(m.built) << o->Name << ": a face does not fit a manifold surface";
  return m;
}

double cgal_volume(const CObject3D* o) {
  const cgal_peer::Surface m = welded_surface(o);
  EXPECT_TRUE(m.closed) << o->Name;
  return m.volume;
}

CObject3D* box_mesh(float sx, float sy, float sz, const CVector& at) {
  CObject3D* o = Cube2(sx, sy, sz);
  o->Coo = at;
  o->Status = 2;
  return o;
}

float sphere_radius(const CObject3D* o) {
  float r = 0;
  for (int i = 0; i < o->nVertices; i++) r = std::max(r, o->Vertices[i].Stok.Norme());
  return r;
}

class ToolboxShapes : public FacedScene {
 protected:
  void TearDown() override {
    for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
      delete scene->WorldTrees[i];
      scene->WorldTrees[i] = nullptr;
    }
    TOGGLE_TREEEDIT = 0;
    CALC_METABALLS = 0;
    scene->nbLinks = 0;
    FacedScene::TearDown();
  }
  void replace_world(int i, CObject3D* o) {
    DisposeObject(world(i));
    world(i) = o;
  }
};

// ---- metaballs ----

TEST_F(ToolboxShapes, MegaFunctionOverSelectedObjectsPlacesTubesAndBalls) {
  // Half axes (10, 2, 2) turned a quarter about y: a tube along z; (3, 2, 2)
  // one ball; (2, 2, 2) ties fall to the third axis: one ball.
  replace_world(0, box_mesh(20, 4, 4, CVector{1, 2, 3}));
  world(0)->Rot = CVector{0, 90, 0};
  replace_world(2, box_mesh(6, 4, 4, CVector{-5, 0, 0}));
  replace_world(3, box_mesh(4, 4, 4, CVector{0, 0, 9}));
  WorldObjectSelected[0] = WorldObjectSelected[2] = WorldObjectSelected[3] = 1;
  TOGGLE_SELECTION = 1;
  const int links = scene->nbLinks;
  MegaFunction(*scene, false);
  EXPECT_EQ(CALC_METABALLS, 1);
  ASSERT_EQ(scene->nbWorldObjects, 4 + 2 + 1 + 1);
  EXPECT_EQ(scene->SelectedObject, 1);
  const float r = 0.5f * std::sqrt(8.0f);
  CMatrix R;
  R.Id();
  R.RotationDegre(CVector{0, 90, 0});
  const CVector axis = Rotated(CVector{1, 0, 0}, R);
  const CVector c{1, 2, 3};
  CVector a = world(4)->Coo, b = world(5)->Coo;
  if (dot(a - c, axis) > 0) std::swap(a, b);
  edit_test::expect_near(a, c - axis * 10, 1e-4f, "tube start");
  edit_test::expect_near(b, c + axis * 10, 1e-4f, "tube end");
  for (int i = 4; i < 8; i++) {
    EXPECT_STREQ(world(i)->Name, "BALL +");
    EXPECT_EQ(world(i)->Status, 666);
    EXPECT_NEAR(sphere_radius(world(i)), i == 7 ? 0.5f * std::sqrt(8.0f) : r, 1e-4f) << i;
    EXPECT_EQ(world(i)->Rot.x, 0);
  }
  edit_test::expect_near(world(6)->Coo, CVector{-5, 0, 0}, 1e-4f, "ball");
  edit_test::expect_near(world(7)->Coo, CVector{0, 0, 9}, 1e-4f, "tied ball");
  EXPECT_EQ(scene->nbLinks, links + 1);

  // Nothing selected: only the request.
  CALC_METABALLS = 0;
  std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  MegaFunction(*scene, false);
  EXPECT_EQ(CALC_METABALLS, 1);
  EXPECT_EQ(scene->nbWorldObjects, 8);
}

TEST_F(ToolboxShapes, MegaFunctionOnTheCurrentObjectFollowsItsBoxTree) {
  replace_world(1, box_mesh(16, 2, 2, CVector{0, 0, 0}));
  TOGGLE_TREEEDIT = 1;
  MegaFunction(*scene, false);
  EXPECT_EQ(scene->nbWorldObjects, 4);
  EXPECT_EQ(CALC_METABALLS, 0);
  TOGGLE_TREEEDIT = 0;
  // A world object with a bone tree is left alone.
  scene->WorldTrees[1] = new CTree();
  MegaFunction(*scene, false);
  EXPECT_EQ(scene->nbWorldObjects, 4);
  delete scene->WorldTrees[1];
  scene->WorldTrees[1] = nullptr;
  MegaFunction(*scene, false);
  EXPECT_EQ(CALC_METABALLS, 1);
  EXPECT_GT(scene->nbWorldObjects, 4);
  for (int i = 4; i < scene->nbWorldObjects; i++) {
    EXPECT_EQ(world(i)->Status, 666);
    // Every ball inside the box it approximates (stretched at most 2x).
    EXPECT_LE(std::fabs(world(i)->Coo.y), 1.01f) << i;
    EXPECT_LE(std::fabs(world(i)->Coo.x), 8.01f) << i;
  }
  EXPECT_EQ(scene->SelectedObject, 1);
}

CPOB unit_box(float ex, float ey, float ez) {
  CPOB b;
  b.maxX = ex, b.maxY = ey, b.maxZ = ez;
  return b;
}

TEST_F(ToolboxShapes, GenPOBMetaBallsTubesAndTheirLinks) {
  CObject3D* mesh = world(0);
  mesh->Coo = CVector{5, 0, 0};
  mesh->Rot = CVector{0, 0, 0};
  // Compact (1, 1, 1): two balls at +-0.625 along z (ties pick z).
  CPOB cube = unit_box(1, 1, 1);
  genPOBMeta(*scene, mesh, &cube, false);
  ASSERT_EQ(scene->nbWorldObjects, 6);
  const float rq = 0.25f * std::sqrt(3 * 0.0625f);
  EXPECT_NEAR(sphere_radius(world(4)), rq, 1e-5f);
  edit_test::expect_near(world(4)->Coo, CVector{5, 0, 0.625f}, 1e-5f, "ball 1");
  edit_test::expect_near(world(5)->Coo, CVector{5, 0, -0.625f}, 1e-5f, "ball 2");
  EXPECT_EQ(scene->nbLinks, 0);

  // (4, 1, 1): a tube between the ends of the long axis, radius 0.4 e / 3,
  // in a new record owned by the second ball. A stale record in the slot
  // does not carry over.
  scene->Links[0].count = 7;
  CPOB rod = unit_box(4, 1, 1);
  genPOBMeta(*scene, mesh, &rod, false);
  ASSERT_EQ(scene->nbWorldObjects, 8);
  edit_test::expect_near(world(6)->Coo, CVector{9, 0, 0}, 1e-5f, "tube 1");
  edit_test::expect_near(world(7)->Coo, CVector{1, 0, 0}, 1e-5f, "tube 2");
  EXPECT_NEAR(sphere_radius(world(6)), 0.4f * 4 * 0.33333334f, 1e-5f);
  ASSERT_EQ(scene->nbLinks, 1);
  const QORLink& L = scene->Links[0];
  EXPECT_EQ(L.owner, 7);
  EXPECT_EQ(L.count, 1);
  EXPECT_EQ(L.linked[0], 6);
  EXPECT_EQ(L.value, 1);
  edit_test::expect_near(L.offsets[0], CVector{9, 0, 0}, 1e-5f, "link vector");

  // Shift: every box a tube, the balls at +-0.35 e.
  genPOBMeta(*scene, mesh, &cube, true);
  ASSERT_EQ(scene->nbWorldObjects, 10);
  edit_test::expect_near(world(8)->Coo, CVector{5, 0, 0.35f}, 1e-5f, "shift 1");
  edit_test::expect_near(world(9)->Coo, CVector{5, 0, -0.35f}, 1e-5f, "shift 2");
  EXPECT_EQ(scene->nbLinks, 2);

  // A half extent below 0.04: nothing.
  CPOB thin = unit_box(1, 0.039f, 1);
  genPOBMeta(*scene, mesh, &thin, false);
  EXPECT_EQ(scene->nbWorldObjects, 10);

  // Two radii of the free tube.
  AddMetaballTube(*scene, CVector{0, 0, 0}, CVector{0, 3, 0}, 3, 6);
  ASSERT_EQ(scene->nbWorldObjects, 12);
  EXPECT_NEAR(sphere_radius(world(10)), 1, 1e-5f);
  EXPECT_NEAR(sphere_radius(world(11)), 2, 1e-5f);
  EXPECT_EQ(scene->nbLinks, 3);
  SubMetaBall(*scene, CVector{1, 1, 1}, 2);
  EXPECT_STREQ(world(12)->Name, "BALL -");
  EXPECT_EQ(world(12)->Status, 667);
  EXPECT_EQ(CALC_METABALLS, 0);
}

// The enclosed volume of a closed mesh (divergence theorem), unsigned.
double mesh_volume(const CObject3D& o) {
  double v = 0;
  for (int f = 0; f < o.nFaces; f++) {
    const CVector &a = o.Vertices[o.Faces[f].n0].Stok, &b = o.Vertices[o.Faces[f].n1].Stok,
                  &c = o.Vertices[o.Faces[f].n2].Stok;
    v += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
         double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
  }
  return std::fabs(v / 6);
}

TEST_F(ToolboxShapes, TubeSurfaceEnclosesWhatMarchingCubesFinds) {
  CPOB rod = unit_box(4, 1, 1);
  world(0)->Coo = CVector{0, 0, 0};
  world(0)->Rot = CVector{0, 0, 0};
  genPOBMeta(*scene, world(0), &rod, false);
  ASSERT_EQ(scene->nbLinks, 1);
  // The frame loop's rebuild of the link: a tube between owner and listed
  // ball, their radii as strengths, at the level 4 / 70 and its coarsest
  // step.
  auto field = std::make_unique<CMetaballs>();
  const QORLink& L = scene->Links[0];
  CObject3D* owner = world(L.owner);
  CObject3D* other = world(L.linked[0]);
  const float ra = owner->CalculateRadius(), rb = other->CalculateRadius();
  field->AddMetaballTube(owner->Coo, other->Coo, ra, rb);
  const float level = 4.0f / 70.0f;
  field->SetEquipotentielle(level, 0.0001f);
  field->step = 0.5f;
  field->K = 4;
  ASSERT_GT(field->Calculate(), 0);
  ASSERT_GT(field->mesh.nFaces, 0);
  const double ours = mesh_volume(field->mesh);
  char args[256];
  std::snprintf(args, sizeof args, " tube %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", owner->Coo.x, owner->Coo.y,
                owner->Coo.z, other->Coo.x, other->Coo.y, other->Coo.z, ra, rb, level);
  const std::string out = qor_peer::Run(QOR_SOURCE_DIR "/tests/mesh/toolbox/shape_peers.py", args).out;
  const double peer = std::atof(out.c_str());
  ASSERT_GT(peer, 0) << out;
  EXPECT_NEAR(ours, peer, 0.02 * peer);
  field->Free();
}

TEST_F(ToolboxShapes, BoxBallsMatchNumpysClosedForms) {
  struct Case {
    CVector e, centre, at, rot;
    int shift;
  };
  const Case cases[] = {
      {{10, 2, 2}, {0.5f, -1, 2}, {1, 2, 3}, {0, 30, 0}, 0}, {{3, 2, 2}, {0, 0, 0}, {-4, 0, 1}, {10, 20, 30}, 0},
      {{1, 1, 1}, {1, 1, 1}, {0, 5, 0}, {45, 0, 0}, 0},      {{4, 1, 1}, {0, 0, 0}, {2, 2, 2}, {0, 0, 90}, 0},
      {{4, 1, 1}, {0, 0, 0}, {2, 2, 2}, {15, 25, 35}, 1},    {{1, 0.039f, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0},
  };
  std::string lines;
  for (const Case& c : cases) {
    char line[256];
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %d\n", c.e.x, c.e.y,
                  c.e.z, c.centre.x, c.centre.y, c.centre.z, c.at.x, c.at.y, c.at.z, c.rot.x, c.rot.y, c.rot.z, c.shift);
    lines += line;
  }
  const std::string path = testing::TempDir() + "balls.txt";
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(lines.c_str(), f);
    std::fclose(f);
  }
  std::istringstream want(qor_peer::Run(QOR_SOURCE_DIR "/tests/mesh/toolbox/shape_peers.py", "balls " + path).out);
  for (const Case& c : cases) {
    CPOB box = unit_box(c.e.x, c.e.y, c.e.z);
    box.centre = c.centre;
    world(0)->Coo = c.at;
    world(0)->Rot = c.rot;
    const int before = scene->nbWorldObjects;
    genPOBMeta(*scene, world(0), &box, c.shift != 0);
    int n = -1;
    ASSERT_TRUE(want >> n);
    ASSERT_EQ(scene->nbWorldObjects - before, n);
    for (int i = 0; i < n; i++) {
      CVector p;
      float r = 0;
      want >> p.x >> p.y >> p.z >> r;
      edit_test::expect_near(world(before + i)->Coo, p, 1e-4f, "ball centre");
      EXPECT_NEAR(sphere_radius(world(before + i)), r, 1e-4f);
    }
  }
}

TEST_F(ToolboxShapes, FullTablesMakeNoBallsAndNoTubes) {
  CPOB rod = unit_box(4, 1, 1);
  // A full link table: no tube, in either form.
  scene->nbLinks = QOR_MAX_LINKS;
  genPOBMeta(*scene, world(0), &rod, false);
  AddMetaballTube(*scene, CVector{0, 0, 0}, CVector{1, 0, 0}, 1, 1);
  AddMetaBallTube(*scene, CVector{0, 0, 0}, CVector{1, 0, 0}, 1);
  EXPECT_EQ(scene->nbWorldObjects, 4);
  EXPECT_EQ(scene->nbLinks, QOR_MAX_LINKS);
  scene->nbLinks = 0;
  // One free world slot: a ball fits, a tube (two balls) does not.
  scene->nbWorldObjects = QOR_MAX_OBJECTS - 1;
  AddMetaBallTube(*scene, CVector{0, 0, 0}, CVector{1, 0, 0}, 1);
  genPOBMeta(*scene, world(0), &rod, false);
  EXPECT_EQ(scene->nbWorldObjects, QOR_MAX_OBJECTS - 1);
  EXPECT_EQ(scene->nbLinks, 0);
  EXPECT_EQ(AddMetaBall(*scene, CVector{0, 0, 0}, 1), QOR_MAX_OBJECTS - 1);
  EXPECT_EQ(AddMetaBall(*scene, CVector{0, 0, 0}, 1), -1);
  EXPECT_EQ(scene->nbWorldObjects, QOR_MAX_OBJECTS);
}

// ---- whole-scene scaling ----

TEST_F(ToolboxShapes, ScalingWithBothFlagsAndUnitFactorsChangesNoPosition) {
  std::vector<CVector> coo;
  for (int i = 0; i < 4; i++) coo.push_back(added(i)->Coo);
  const CVector v = world(1)->Vertices[2].Stok;
  FullSceneScaling(*scene, nullptr, 1, 1, 1, 1, 1, 1, false);
  for (int i = 0; i < 4; i++) edit_test::expect_near(added(i)->Coo, coo[size_t(i)], 0, "added");
  edit_test::expect_near(world(1)->Vertices[2].Stok, v, 0, "world vertex");
}

TEST_F(ToolboxShapes, ScalingRulesForSkeletonsPosesInstancesAndLights) {
  // World 0 with a bone tree of two nodes, world 2 with an editing node.
  CTree* tree = new CTree();
  CNode* root = new CNode(nullptr, 0);
  CNode* child = new CNode(root, 1);
  child->parent = root;
  root->Add(child);
  tree->root = root;
  tree->AllocMatrices(2);
  for (CNode* n : {root, child}) {
    n->pivot = CVector{1, 2, 3};
    n->translate = CVector{1, 1, 1};
    for (CVector& t : n->keyTranslate) t = CVector{2, 2, 2};
  }
  scene->WorldTrees[0] = tree;
  // Added 1 is shown by added 3: the source is baked and scaled in world
  // axes; added 3 only moves.
  added(1)->Rot = CVector{0, 90, 0};
  added(3)->Impostor = 1;
  const CVector a3 = added(3)->Vertices[0].Stok;
  CMatrix R;
  R.Id();
  R.RotationDegre(added(1)->Rot);
  R.Translation(added(1)->Coo);
  std::vector<CVector> sourceWorld;
  for (int i = 0; i < added(1)->nVertices; i++) sourceWorld.push_back(added(1)->Vertices[i].Stok * R);
  // A pose record of added slot 2, and a light.
  QORPointLight pose{};
  pose.v[0] = CVector{1, 1, 1};
  pose.v[1] = CVector{5, 5, 5};
  scene->AddedPointLights[2][3] = &pose;
  C3DAPIBASE* api = scene->RenderApi;
  const int keptCount = api->LightCount;
  const LightRecord kept0 = api->Lights[0];
  api->LightCount = 1;
  api->Lights[0].Position = CVector{1, 2, 3};
  const double volume = cgal_volume(world(0));

  const CVector k{-1, 2, 3};
  FullSceneScaling(*scene, api, 1, k.x, k.y, k.z, 0, 1, false);
  auto mul = [&](const CVector& p) { return CVector{p.x * k.x, p.y * k.y, p.z * k.z}; };
  for (CNode* n : {root, child}) {
    edit_test::expect_near(n->pivot, mul(CVector{1, 2, 3}), 1e-6f, "pivot");
    edit_test::expect_near(n->translate, mul(CVector{1, 1, 1}), 1e-6f, "translation");
    edit_test::expect_near(n->keyTranslate[1023], mul(CVector{2, 2, 2}), 1e-6f, "key");
  }
  // The mirrored bone-tree object keeps its faces outwards: its volume
  // keeps its sign, scaled by |-1 x 2 x 3|.
  EXPECT_GT(volume * cgal_volume(world(0)), 0);
  EXPECT_NEAR(cgal_volume(world(0)), volume * 6, 1e-4 * std::fabs(volume * 6));
  // Without a bone tree the faces are not reversed: the volume flips.
  EXPECT_LT(cgal_volume(world(2)) * volume, 0);
  // The source: world positions scaled, rotation 0, placed at P x s.
  EXPECT_EQ(added(1)->Rot.y, 0);
  for (int i = 0; i < added(1)->nVertices; i++)
    edit_test::expect_near(added(1)->Vertices[i].Stok + added(1)->Coo, mul(sourceWorld[size_t(i)]), 1e-5f, "source");
  edit_test::expect_near(added(3)->Vertices[0].Stok, a3, 0, "instance mesh");
  edit_test::expect_near(added(3)->Coo, mul(CVector{0, 9, 0}), 1e-6f, "instance position");
  edit_test::expect_near(pose.v[0], mul(CVector{1, 1, 1}), 1e-6f, "pose");
  edit_test::expect_near(pose.v[1], CVector{5, 5, 5}, 0, "pose rest");
  edit_test::expect_near(api->Lights[0].Position, mul(CVector{1, 2, 3}), 1e-6f, "light");

  // Shift held: the skeleton stays, the vertices scale.
  const CVector v0 = world(0)->Vertices[0].Stok;
  FullSceneScaling(*scene, api, 1, 2, 2, 2, 1, 1, true);
  edit_test::expect_near(root->pivot, mul(CVector{1, 2, 3}), 1e-6f, "pivot kept");
  edit_test::expect_near(world(0)->Vertices[0].Stok, v0 * 2, 1e-6f, "vertex scaled");

  scene->AddedPointLights[2][3] = nullptr;
  api->Lights[0] = kept0;
  api->LightCount = keptCount;
}

// ---- vertex population ----

// A flat grid of n x n selected vertices over 10 x 10, normals up or
// leaning, in added slot 0 (current).
CObject3D* grid(int n, const CVector& normal) {
  CObject3D* o = new CObject3D;
  o->Init(n * n, 0);
  for (int i = 0; i < n * n; i++) {
    CVertex& v = o->Vertices[i];
    v.Stok = CVector{10.0f * float(i % n) / float(n - 1), 0, 10.0f * float(i / n) / float(n - 1)};
    v.Norm = normal;
    v.Fixed = 1;
  }
  return o;
}

TEST_F(ToolboxShapes, PopulationCountsAndUpAxes) {
  // A 10-tall target: A = 10; a model whose smallest extent is 0.5.
  CObject3D* target = grid(32, CVector{0, -1, 0});
  target->Vertices[0].Stok.y = 10;
  target->Vertices[0].Fixed = 0;
  std::srand(11);
  // Exactly 1,000 candidates.
  for (int i = 1; i < 32 * 32 - 1000; i++) target->Vertices[i].Fixed = 0;
  DisposeObject(added(1));
  added(1) = target;
  TOGGLE_ADDED = 1;
  CObject3D* model = Cube2(0.5f, 1, 1);
  EXPECT_EQ(PopulateVertices(*scene, model, 100, 0, 1), 0);
  ASSERT_EQ(scene->nbAddedObjects, 4 + 25);
  int flagged = 0;
  for (int i = 0; i < 8192; i++) flagged += WorldObjectSelected[i];
  EXPECT_EQ(flagged, 25);
  for (int i = 4; i < 29; i++) {
    EXPECT_STREQ(added(i)->Name, "IMPOSTOR");
    EXPECT_EQ(added(i)->Attribut, 10);
    // The copy's up axis (its rotation applied to y) is the signed normal.
    CMatrix M;
    M.Id();
    M.RotationDegre(added(i)->Rot);
    const CVector up = Rotated(CVector{0, 1, 0}, M);
    CMatrix W;
    W.Id();
    W.RotationDegre(target->Rot);
    edit_test::expect_near(up, Rotated(CVector{0, -1, 0}, W) * -1.0f, 1e-5f, "up");
  }
  // With the vertex-count divisor: 1000 / 7 = 142, wanted 3.
  EXPECT_EQ(PopulateVertices(*scene, model, 100, 1, 1), 0);
  EXPECT_EQ(scene->nbAddedObjects, 4 + 25 + 3);
  DisposeObject(model);
}

TEST_F(ToolboxShapes, PopulationCombinedOrSeparateAndHorizontal) {
  // 300 candidates all kept (a large target against a small model).
  CObject3D* target = grid(20, CVector{0, -1, 0});
  for (int i = 300; i < 400; i++) target->Vertices[i].Fixed = 0;
  target->Vertices[399].Stok.y = 1000;  // A = 1000
  DisposeObject(added(1));
  added(1) = target;
  TOGGLE_ADDED = 1;
  CObject3D* model = Cube2(1, 1, 1);
  // Q = 12,000: wanted = trunc(1000 x 0.0025 x 12000 / 100) = 300.
  EXPECT_EQ(PopulateVertices(*scene, model, 4000, 0, 0), 0);
  ASSERT_EQ(scene->nbAddedObjects, 5);
  EXPECT_EQ(added(4)->nFaces, 300 * 12);
  EXPECT_EQ(WorldObjectSelected[4], 1);
  EXPECT_EQ(PopulateVerticesHorizontal(*scene, model, 4000, 0, 1), 0);
  EXPECT_EQ(scene->nbAddedObjects, 5 + 300);
  // Straight-up normals: the horizontal lean is the normal itself.
  for (int i = 5; i < 305; i++) {
    CMatrix M;
    M.Id();
    M.RotationDegre(added(i)->Rot);
    edit_test::expect_near(Rotated(CVector{0, 1, 0}, M), CVector{0, 1, 0}, 1e-5f, "straight up");
  }
  // No current object: nothing; no selected vertex: nothing.
  scene->SelectedObject = 400;
  EXPECT_EQ(PopulateVerticesDensity(*scene, model, 100, 0, 1), 0);
  EXPECT_EQ(scene->nbAddedObjects, 305);
  scene->SelectedObject = 1;
  for (int i = 0; i < target->nVertices; i++) target->Vertices[i].Fixed = 0;
  EXPECT_EQ(PopulateVerticesDensityHorizontal(*scene, model, 100, 0, 1), 0);
  EXPECT_EQ(scene->nbAddedObjects, 305);
  DisposeObject(model);
}

TEST_F(ToolboxShapes, PopulationEdgeCasesOfExtentAndRoom) {
  // A target and a model of no extent: nothing made.
  CObject3D* point = new CObject3D;
  point->Init(3, 0);
  for (int i = 0; i < 3; i++) point->Vertices[i].Fixed = 1;
  DisposeObject(added(1));
  added(1) = point;
  TOGGLE_ADDED = 1;
  CObject3D* speck = new CObject3D;
  speck->Init(1, 0);
  EXPECT_EQ(PopulateVertices(*scene, speck, 100, 0, 1), 0);
  EXPECT_EQ(scene->nbAddedObjects, 4);
  DisposeObject(speck);

  // Candidates flat on y: one density cell on that axis, copies still made.
  CObject3D* target = grid(20, CVector{0, -1, 0});
  target->Vertices[0].Fixed = 0;
  target->Vertices[0].Stok.y = 1000;
  DisposeObject(added(1));
  added(1) = target;
  CObject3D* model = Cube2(1, 1, 1);
  EXPECT_EQ(PopulateVerticesDensity(*scene, model, 100, 0, 0), 0);
  EXPECT_GT(scene->nbAddedObjects, 4);
  // A full added table: the combined object is not made.
  const int before = scene->nbAddedObjects;
  scene->nbAddedObjects = QOR_MAX_OBJECTS;
  EXPECT_EQ(PopulateVertices(*scene, model, 100, 0, 0), 0);
  EXPECT_EQ(scene->nbAddedObjects, QOR_MAX_OBJECTS);
  scene->nbAddedObjects = before;
  DisposeObject(model);
}

TEST_F(ToolboxShapes, PopulationMergesIntoASkeletonTarget) {
  scene->WorldTrees[1] = new CTree();
  const int nf = world(1)->nFaces;
  for (int i = 0; i < world(1)->nVertices; i++) world(1)->Vertices[i].Fixed = 1;
  world(1)->Vertices[0].Stok.y = 1000;  // room for every candidate
  CObject3D* model = Cube2(1, 1, 1);
  EXPECT_EQ(PopulateVertices(*scene, model, 4000, 0, 1), 1);
  EXPECT_EQ(world(1)->nFaces, nf + 8 * 12);
  EXPECT_EQ(scene->nbAddedObjects, 4);
  DisposeObject(model);
}

// ---- path sweeps ----

void path_of(CList<CVector>& l, const std::vector<CVector>& p) {
  for (const CVector& v : p) l.Add(v);
}

TEST_F(ToolboxShapes, SweptSquareAlongAnOpenPathIsASolidOfTheRightVolume) {
  const float side = 2;
  const CVector fig[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  CList<CVector> path;
  path_of(path, {{0, 0, 0}, {0, 0, 3}, {0, 0, 7}, {0, 0, 12}});
  GenerateShapedObjectFromFig(*scene, path, fig, 4);
  ASSERT_EQ(scene->nbAddedObjects, 5);
  CObject3D* o = added(4);
  EXPECT_STREQ(o->Name, "SHAPEDFIG");
  EXPECT_EQ(o->nFaces, 2 * 4 * 3 - 4);
  EXPECT_EQ(WorldObjectSelected[4], 1);
  size_t points = 0;
  const cgal_peer::Surface s = welded_surface(o, &points);
  EXPECT_TRUE(s.closed);
  EXPECT_EQ(points, 12u);
  // The last ring stands at the second-to-last path point.
  EXPECT_NEAR(std::fabs(s.volume), side * side * 7, 1e-4 * side * side * 7);
  path.Free();
  // The caller's figure is left as it was.
  EXPECT_EQ(fig[0].x, -1);

  // Closed five-point path: a ring of 16 vertices, 32 faces, no caps.
  path_of(path, {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}, {0, 0, 0}});
  GenerateShapedObjectFromFig(*scene, path, fig, 4);
  ASSERT_EQ(scene->nbAddedObjects, 6);
  EXPECT_EQ(added(5)->nFaces, 32);
  const cgal_peer::Surface ring = welded_surface(added(5), &points);
  EXPECT_EQ(points, 16u);
  EXPECT_TRUE(ring.closed);
  path.Free();
}

TEST_F(ToolboxShapes, SweepsOfShortPathsAndFigures) {
  const CVector fig[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  CList<CVector> path;
  // One path point: an empty object.
  path_of(path, {{0, 0, 0}});
  GenerateShapedObjectFromFig(*scene, path, fig, 4);
  ASSERT_EQ(scene->nbAddedObjects, 5);
  EXPECT_EQ(added(4)->nVertices, 0);
  EXPECT_EQ(added(4)->nFaces, 0);
  // Two points: one ring, two caps (2a - 4 faces).
  path_of(path, {{0, 0, 5}});
  GenerateShapedObjectFromFig(*scene, path, fig, 4);
  ASSERT_EQ(scene->nbAddedObjects, 6);
  EXPECT_EQ(added(5)->nFaces, 4);
  // A one-point figure is refused.
  GenerateShapedObjectFromFig(*scene, path, fig, 1);
  EXPECT_EQ(scene->nbAddedObjects, 6);
  // Two equal consecutive points keep the earlier direction.
  path.Free();
  path_of(path, {{0, 0, 0}, {0, 0, 2}, {0, 0, 2}, {0, 0, 4}});
  GenerateShapedObjectFromFig(*scene, path, fig, 4);
  ASSERT_EQ(scene->nbAddedObjects, 7);
  for (int i = 0; i < added(6)->nVertices; i++) EXPECT_TRUE(std::isfinite(added(6)->Vertices[i].Stok.x));
  // A full table: nothing made.
  scene->nbAddedObjects = QOR_MAX_OBJECTS;
  GenerateShapedObjectFromFig(*scene, path, fig, 4);
  EXPECT_EQ(scene->nbAddedObjects, QOR_MAX_OBJECTS);
  scene->nbAddedObjects = 7;
  path.Free();
}

TEST_F(ToolboxShapes, SampledCopiesCarryTheCountAtTheCall) {
  for (int i = 4; i < 7; i++) added(i) = faced_cube(CVector{0, 0, 0});
  scene->nbAddedObjects = 7;
  CList<CVector> path;
  path_of(path, {{0, 0, 0}, {5, 0, 0}, {5, 0, 5}});
  CreateShapedObjectSampled(*scene, path, world(0));
  EXPECT_EQ(TOGGLE_SELECTION, 1);
  ASSERT_EQ(scene->nbAddedObjects, 9);
  for (int i : {7, 8}) {
    EXPECT_STREQ(added(i)->Name, "SMAPLE7");
    EXPECT_EQ(WorldObjectSelected[i], 1);
    // The up axis lies across its segment.
    CMatrix M;
    M.Id();
    M.RotationDegre(added(i)->Rot);
    const CVector d = i == 7 ? CVector{1, 0, 0} : CVector{0, 0, 1};
    EXPECT_NEAR(dot(Rotated(CVector{0, 1, 0}, M), d), 0, 1e-5f) << i;
  }
  edit_test::expect_near(added(8)->Coo, CVector{5, 0, 0}, 0, "second copy");
  EXPECT_EQ(WorldObjectSelected[1], 0);
  path.Free();
  TOGGLE_SELECTION = 0;
  path_of(path, {{0, 0, 0}});
  CreateShapedObjectSampled(*scene, path, world(0));
  EXPECT_EQ(TOGGLE_SELECTION, 1);
  EXPECT_EQ(scene->nbAddedObjects, 9);
  path.Free();
}

// ---- texels and the current object's twist ----

TEST_F(ToolboxShapes, TexelsOfScenesSlotsAndTheirRefusals) {
  InfoTexture& t = scene->Textures[5];
  std::vector<uint8_t> pixels(64 * 32 * 4, 0);
  t.pixels = pixels.data();
  t.width = 64;
  t.height = 32;
  CVertex v{};
  v.Map = {-16.5f, 0.25f};
  SetTex(*scene, 5, 0x1ff, 20, 30, &v);
  const size_t at = (32 + 64 * 8) * 4;
  EXPECT_EQ(pixels[at], 255);
  EXPECT_EQ(pixels[at + 1], 20);
  EXPECT_EQ(pixels[at + 3], 255);
  int r = -1, g = -1, b = -1;
  ColorTex(*scene, 5, -16.5f, 0.25f, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 20);
  EXPECT_EQ(b, 30);
  // Slot 448 (past the table), an empty slot, a NaN: nothing read.
  r = g = b = -1;
  ColorTex(*scene, 448, 0, 0, &r, &g, &b);
  ColorTex(*scene, 6, 0, 0, &r, &g, &b);
  ColorTex(*scene, 5, NAN, 0, &r, &g, &b);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(g, -1);
  SetTex(*scene, 448, 1, 2, 3, &v);
  SetTex(*scene, 6, 1, 2, 3, &v);
  t.pixels = nullptr;
  t.width = t.height = 0;
}

TEST_F(ToolboxShapes, TwistTurnsTheCurrentObjectOnly) {
  const CVector w0 = world(0)->Vertices[7].Stok;
  const CVector w1 = world(1)->Vertices[7].Stok;
  Twist(*scene, 30, 30, CVector{0, 1, 0});
  EXPECT_EQ(world(0)->Vertices[7].Stok.x, w0.x);
  CMatrix M;
  M.Id();
  M.RotationAngleVecteurDegre(CVector{0, 1, 0}, 30);
  edit_test::expect_near(world(1)->Vertices[7].Stok, w1 * M, 1e-5f, "rigid turn");
  scene->SelectedObject = -1;
  Twist(*scene, 30, 30, CVector{0, 1, 0});
  TwistSel(*scene, 30, 30, CVector{0, 1, 0});
}

}  // namespace
