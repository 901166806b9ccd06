// The object table commands that rebuild or remove objects: OPTIMIZE,
// MERGE, MERGEADDED and DELETE on small cubes, the results checked by
// counts, positions, links, and admesh's reading of the solids.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/support/admesh.h"
#include "tests/support/support.h"

namespace {

using edit_test::FacedScene;
using edit_test::faced_cube;
using edit_test::links_valid;

std::string stl_path(const char* what) {
  return testing::TempDir() + "edit_table_" + what + "_" + std::to_string(getpid()) + ".stl";
}

// The world positions of o's vertices, sorted, for comparing point sets.
std::vector<CVector> world_points(CObject3D* o) {
  o->Calculate();
  std::vector<CVector> p;
  for (int v = 0; v < o->nVertices; v++) p.push_back(o->Vertices[v].Calc);
  std::sort(p.begin(), p.end(), [](const CVector& a, const CVector& b) {
    return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
  });
  return p;
}

void expect_same_points(std::vector<CVector> got, std::vector<CVector> want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); i++) edit_test::expect_near(got[i], want[i], 1e-4f, what + " point " + std::to_string(i));
}

std::vector<CVector> joined(std::vector<CVector> a, const std::vector<CVector>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end(), [](const CVector& p, const CVector& q) {
    return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : p.z < q.z;
  });
  return a;
}

class EditTable : public FacedScene {};

// A cube's side split in four around its centre: 5 vertices on that side.
CObject3D* cube_with_fanned_side() {
  CObject3D* c = faced_cube(CVector{0, 0, 0});
  // Faces 0 and 1 are the z = 0 side; a centre vertex replaces them by four.
  auto* o = new CObject3D();
  o->Init(9, 14);
  for (int v = 0; v < 8; v++) o->Vertices[v] = c->Vertices[v];
  o->Vertices[8].Stok = CVector{0.5f, 0.5f, 0};
  const int fan[4][3] = {{0, 1, 8}, {1, 3, 8}, {3, 2, 8}, {2, 0, 8}};
  for (int f = 0; f < 4; f++) o->Faces[f].Init(fan[f][0], fan[f][1], fan[f][2]);
  for (int f = 2; f < 12; f++) o->Faces[f + 2] = c->Faces[f];
  o->SetFaces();
  o->CalculateNormals(-1);
  c->Free();
  delete c;
  return o;
}

TEST_F(EditTable, OptimizeWeldsAndMergesTheCurrentObject) {
  if (!admesh_installed()) QOR_SKIP_OR_FAIL("admesh not available");
  struct Case {
    const char* what;
    CObject3D* (*make)();
    int vertices, faces;
  };
  const Case cases[] = {
      {"separate triangles", [] { return faced_cube(CVector{3, 0, 0}, true); }, 8, 12},
      {"shared corners", [] { return faced_cube(CVector{3, 0, 0}); }, 8, 12},
      {"a fanned side", cube_with_fanned_side, -1, 12},
  };
  for (const Case& k : cases) {
    world(1)->Free();
    delete world(1);
    world(1) = k.make();
    naming(world(1)->Name, "KEEPME");
    world(1)->Coo = CVector{3, 0, 0};
    const std::vector<CVector> before = world_points(world(1));
    EXPECT_EQ(run("OPTIMIZE"), 1) << k.what;
    CObject3D* o = world(1);
    EXPECT_STREQ(o->Name, "KEEPME") << k.what;
    if (k.vertices >= 0) {
      EXPECT_EQ(o->nVertices, k.vertices) << k.what;
    }
    EXPECT_EQ(o->nFaces, k.faces) << k.what;
    EXPECT_TRUE(links_valid(o)) << k.what;
    edit_test::expect_near(o->Coo, CVector{3, 0, 0}, 0, k.what);
    for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag2, 0) << k.what;
    // Every result vertex lies on a source vertex.
    for (const CVector& p : world_points(o)) {
      bool found = false;
      for (const CVector& q : before) found |= (p - q).Norme() < 1e-5f;
      EXPECT_TRUE(found) << k.what;
    }
    const AdmeshReport r = admesh_report(o, stl_path("optimize"));
    EXPECT_EQ(r.facets, k.faces) << k.what;
    EXPECT_EQ(r.disconnected, 0) << k.what;
    EXPECT_EQ(r.parts, 1) << k.what;
    EXPECT_NEAR(r.volume, 1.0f, 1e-4f) << k.what;
    EXPECT_EQ(r.reversed, 0) << k.what;
  }
}

TEST_F(EditTable, OptimizeRebuildsOnlyTheSelectedObjectsAndLeavesMeshesWithoutFaces) {
  for (int i : {0, 2}) {
    world(i)->Free();
    delete world(i);
    world(i) = faced_cube(CVector{float(3 * i), 0, 0}, true);
  }
  world(3)->Free();
  world(3)->Init(8, 0);  // no face: nothing to weld
  CObject3D* kept1 = world(1);
  CObject3D* kept3 = world(3);
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[2] = WorldObjectSelected[3] = 1;
  EXPECT_EQ(run("OPTIMIZE"), 1);
  EXPECT_EQ(world(0)->nVertices, 8);
  EXPECT_EQ(world(2)->nVertices, 8);
  EXPECT_EQ(world(1), kept1);
  EXPECT_EQ(world(3), kept3);
  EXPECT_EQ(world(3)->nVertices, 8);
  // Out of the table: nothing.
  TOGGLE_SELECTION = 0;
  scene->SelectedObject = 7;
  EXPECT_EQ(run("OPTIMIZE"), 1);
}

TEST_F(EditTable, MergeBakesTheTwoChosenWorldObjectsIntoOneAtTheEnd) {
  if (!admesh_installed()) QOR_SKIP_OR_FAIL("admesh not available");
  // Status 2 faces are reversed before adding and the whole turned inside
  // out after, so they keep their winding; status 0 faces end reversed.
  struct Case {
    int status;
    bool selection;
    int reversed;
  };
  for (const Case k : {Case{2, false, 0}, Case{0, false, 24}, Case{2, true, 0}}) {
    TearDown();
    SetUp();
    for (int i = 0; i < 4; i++) world(i)->Status = k.status;
    world(0)->Rot = CVector{0, 30, 0};
    CObject3D* a = world(0);
    CObject3D* b = world(2);
    const std::vector<CVector> want = joined(world_points(a), world_points(b));
    CObject3D* others[2] = {world(1), world(3)};
    if (k.selection) {
      TOGGLE_SELECTION = 1;
      WorldObjectSelected[0] = WorldObjectSelected[2] = 1;
    } else {
      scene->SelectedObject = 2;
      scene->PreviousSelectedObject = 0;
    }
    const std::string what = "status " + std::to_string(k.status) + (k.selection ? " selection" : "");
    EXPECT_EQ(run("MERGE"), 1) << what;
    ASSERT_EQ(scene->nbWorldObjects, 3) << what;
    CObject3D* m = world(2);
    EXPECT_STREQ(m->Name, "MERGED") << what;
    EXPECT_EQ(m->nFaces, 24) << what;
    EXPECT_EQ(m->Status, 2) << what;
    EXPECT_EQ(scene->SelectedObject, 2) << what;
    EXPECT_EQ(TOGGLE_SELECTION, 0) << what;
    edit_test::expect_near(m->Rot, CVector{0, 0, 0}, 0, what);
    // Centred: the vertices average to 0 and the position holds the centre.
    CVector mean{0, 0, 0};
    for (int v = 0; v < m->nVertices; v++) mean += m->Vertices[v].Stok;
    edit_test::expect_near(mean * (1.0f / float(m->nVertices)), CVector{0, 0, 0}, 1e-5f, what);
    expect_same_points(world_points(m), want, what);
    EXPECT_TRUE(links_valid(m)) << what;
    // The two others stay, the last filling the first gap.
    EXPECT_EQ(world(0), others[1]) << what;
    EXPECT_EQ(world(1), others[0]) << what;
    EXPECT_EQ(world(3), nullptr) << what;
    const AdmeshReport r = admesh_report(m, stl_path("merge"));
    EXPECT_EQ(r.facets, 24) << what;
    EXPECT_EQ(r.disconnected, 0) << what;
    EXPECT_EQ(r.parts, 2) << what;
    EXPECT_NEAR(r.volume, 2.0f, 1e-3f) << what;
    EXPECT_EQ(r.reversed, k.reversed) << what;
  }
}

TEST_F(EditTable, MergeRefusesEqualOrMissingChoices) {
  struct Case {
    int selected, previous, selection;
  };
  for (const Case k : {Case{1, 1, 0}, Case{1, -1, 0}, Case{4, 1, 0}, Case{1, 0, 1}}) {
    TearDown();
    SetUp();
    scene->SelectedObject = k.selected;
    scene->PreviousSelectedObject = k.previous;
    TOGGLE_SELECTION = k.selection;  // with no flag set
    CObject3D* before[4] = {world(0), world(1), world(2), world(3)};
    EXPECT_EQ(run("MERGE"), 1);
    EXPECT_EQ(scene->nbWorldObjects, 4) << k.selected << " " << k.previous;
    for (int i = 0; i < 4; i++) EXPECT_EQ(world(i), before[i]);
  }
}

TEST_F(EditTable, MergeAddedPlacesInstancesByTheirOwnPlacement) {
  std::fill(std::begin(scene->AddedInstanceOf), std::end(scene->AddedInstanceOf), -1);
  // Added object 3 is drawn with object 0's mesh at its own placement.
  added(3)->Free();
  added(3)->Init(1, 0);
  scene->AddedInstanceOf[3] = 0;
  added(3)->Coo = CVector{5, 5, 5};
  added(3)->Rot = CVector{90, 0, 0};
  added(0)->Rot = CVector{0, 0, 45};
  CObject3D* placed = faced_cube(CVector{5, 5, 5});
  placed->Rot = CVector{90, 0, 0};
  const std::vector<CVector> want = joined(world_points(added(0)), world_points(placed));
  placed->Free();
  delete placed;
  TOGGLE_ADDED = 1;
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[3] = 1;
  EXPECT_EQ(run("MERGEADDED"), 1);
  ASSERT_EQ(scene->nbAddedObjects, 3);
  CObject3D* m = added(2);
  EXPECT_STREQ(m->Name, "MERGED");
  EXPECT_EQ(m->nFaces, 24);
  EXPECT_EQ(m->Status, 2);
  EXPECT_EQ(scene->SelectedObject, 2);
  EXPECT_EQ(TOGGLE_SELECTION, 0);
  EXPECT_EQ(WorldObjectSelected[0] + WorldObjectSelected[1] + WorldObjectSelected[2], 0);
  expect_same_points(world_points(m), want, "merged added");
  EXPECT_TRUE(links_valid(m));
  EXPECT_EQ(scene->nbWorldObjects, 4);
}

TEST_F(EditTable, DeleteRemovesTheSelectedObjectsKeepingTheOrder) {
  for (int i = 4; i < 6; i++) world(i) = faced_cube(CVector{float(3 * i), 0, 0});
  scene->nbWorldObjects = 6;
  CObject3D* keep[4] = {world(0), world(1), world(4), world(5)};
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[2] = WorldObjectSelected[3] = 1;
  scene->SelectedObject = 5;
  scene->PreviousSelectedObject = 4;
  EXPECT_EQ(run("DELETE"), 1);
  ASSERT_EQ(scene->nbWorldObjects, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(world(i), keep[i]) << i;
  EXPECT_EQ(world(4), nullptr);
  EXPECT_EQ(world(5), nullptr);
  for (int i = 0; i < 6; i++) EXPECT_EQ(WorldObjectSelected[i], 0) << i;
  EXPECT_EQ(scene->SelectedObject, 3);
  EXPECT_EQ(scene->PreviousSelectedObject, 3);
  EXPECT_EQ(keep[2]->Modified, 1);
}

TEST_F(EditTable, DeleteOfTheCurrentObject) {
  struct Case {
    bool addedTable;
    int count, current;
    int wantCount, wantToggle;
  };
  const Case cases[] = {
      {false, 4, 1, 3, 0}, {true, 4, 3, 3, 1}, {true, 1, 0, 0, 0}, {false, 1, 0, 0, 0}, {false, 4, 4, 4, 0},
      {false, 4, -1, 4, 0},
  };
  for (const Case& k : cases) {
    TearDown();
    SetUp();
    CObject3D** table = k.addedTable ? scene->AddedObjects : scene->WorldObjects;
    int& count = k.addedTable ? scene->nbAddedObjects : scene->nbWorldObjects;
    for (int i = k.count; i < 4; i++) {
      table[i]->Free();
      delete table[i];
      table[i] = nullptr;
    }
    count = k.count;
    TOGGLE_ADDED = k.addedTable;
    scene->SelectedObject = k.current;
    std::vector<CObject3D*> rest;
    for (int i = 0; i < k.count; i++)
      if (i != k.current) rest.push_back(table[i]);
    EXPECT_EQ(run("DELETE"), 1);
    const std::string what = std::string(k.addedTable ? "added" : "world") + " " + std::to_string(k.current);
    ASSERT_EQ(count, k.wantCount) << what;
    EXPECT_EQ(TOGGLE_ADDED, k.wantToggle) << what;
    for (int i = 0; i < count; i++) EXPECT_EQ(table[i], rest[size_t(i)]) << what;
    if (count < 4) {
      EXPECT_EQ(table[count], nullptr) << what;
    }
    // A removal brings the current number back into the table; a refused
    // line leaves it.
    EXPECT_EQ(scene->SelectedObject, count < k.count ? std::min(k.current, count - 1) : k.current) << what;
  }
}

TEST_F(EditTable, DeleteInLightAndVegetationEditing) {
  C3DAPIBASE* api = scene->RenderApi;
  const int keptCount = api->LightCount;
  const LightRecord keptFirst = api->Lights[0];
  api->LightCount = 3;
  api->Lights[2].Range = 77.0f;
  TOGGLE_AMPOULES = 1;
  SelectedLight = 3;  // past the table: nothing
  EXPECT_EQ(run("DELETE"), 1);
  EXPECT_EQ(api->LightCount, 3);
  SelectedLight = 0;
  EXPECT_EQ(run("DELETE"), 1);
  EXPECT_EQ(api->LightCount, 2);
  EXPECT_EQ(scene->nbLights, 2);
  EXPECT_EQ(api->Lights[0].Range, 77.0f);
  EXPECT_EQ(scene->nbWorldObjects, 4);
  api->Lights[0] = keptFirst;
  api->LightCount = keptCount;
  TOGGLE_AMPOULES = 0;

  // Two vegetation entries without trees: the last moves into the gap, then
  // the last one leaves vegetation editing.
  scene->nbVegetals = 2;
  scene->VegetalData[0] = static_cast<VegetalRecord*>(calloc(1, sizeof(VegetalRecord)));
  scene->VegetalData[1] = static_cast<VegetalRecord*>(calloc(1, sizeof(VegetalRecord)));
  VegetalRecord* second = scene->VegetalData[1];
  TOGGLE_GREEN = 1;
  scene->SelectedObject = 0;
  EXPECT_EQ(run("DELETE"), 1);
  EXPECT_EQ(scene->nbVegetals, 1);
  EXPECT_EQ(scene->VegetalData[0], second);
  EXPECT_EQ(scene->VegetalData[1], nullptr);
  EXPECT_EQ(TOGGLE_GREEN, 1);
  scene->SelectedObject = 1;  // no such entry: nothing
  EXPECT_EQ(run("DELETE"), 1);
  EXPECT_EQ(scene->nbVegetals, 1);
  scene->SelectedObject = 0;
  EXPECT_EQ(run("DELETE"), 1);
  EXPECT_EQ(scene->nbVegetals, 0);
  EXPECT_EQ(TOGGLE_GREEN, 0);
  EXPECT_EQ(scene->VegetalData[0], nullptr);
  EXPECT_EQ(scene->nbWorldObjects, 4);
}

}  // namespace

namespace {

class EditScaling : public FacedScene {};

TEST_F(EditScaling, FullSceneScalingScalesWorldObjectsInTheirOwnAxes) {
  world(0)->Rot = CVector{0, 30, 0};
  world(2)->Coo = CVector{1, 2, 3};
  std::vector<std::vector<CVector>> before;
  std::vector<CVector> coo, rot;
  for (int i = 0; i < 4; i++) {
    std::vector<CVector> stok;
    for (int v = 0; v < world(i)->nVertices; v++) stok.push_back(world(i)->Vertices[v].Stok);
    before.push_back(stok);
    coo.push_back(world(i)->Coo);
    rot.push_back(world(i)->Rot);
  }
  CObject3D* addedMesh = added(1);
  const CVector addedVertex = added(1)->Vertices[3].Stok;
  naming(added(2)->Name, "TAG");
  added(2)->Coo = CVector{1, 1, 1};
  C3DAPIBASE* api = scene->RenderApi;
  const int keptCount = api->LightCount;
  const LightRecord kept0 = api->Lights[0];
  api->LightCount = 1;
  api->Lights[0].Position = CVector{1, 2, 3};
  api->Lights[0].Range = 10;
  scene->nbVegetals = 1;
  scene->VegetalPositions[0] = CVector{4, 5, 6};
  EXPECT_EQ(run("FULLSCENESCALING x 1 2 1 1 x 1 1"), 1);
  // Vertices and positions scaled component by component; the rotation
  // stays (the mesh is scaled along its own axes).
  for (int i = 0; i < 4; i++) {
    const std::string what = "world " + std::to_string(i);
    for (int v = 0; v < world(i)->nVertices; v++) {
      CVector want = before[size_t(i)][size_t(v)];
      want.x *= 2;
      edit_test::expect_near(world(i)->Vertices[v].Stok, want, 0, what);
    }
    edit_test::expect_near(world(i)->Coo, CVector{coo[size_t(i)].x * 2, coo[size_t(i)].y, coo[size_t(i)].z}, 0, what);
    edit_test::expect_near(world(i)->Rot, rot[size_t(i)], 0, what);
  }
  // Word 8: the added meshes stay, their positions scale.
  EXPECT_EQ(added(1), addedMesh);
  edit_test::expect_near(added(1)->Vertices[3].Stok, addedVertex, 0, "added mesh");
  edit_test::expect_near(added(1)->Coo, CVector{0, 3, 0}, 0, "added position");
  edit_test::expect_near(added(2)->Coo, CVector{2, 1, 1}, 0, "tag position");
  edit_test::expect_near(api->Lights[0].Position, CVector{2, 2, 3}, 0, "light");
  EXPECT_EQ(api->Lights[0].Range, 10.0f);
  edit_test::expect_near(scene->VegetalPositions[0], CVector{8, 5, 6}, 0, "tree");

  // Word 8 at 0: added meshes scale too, but for the tag marker.
  CObject3D* tag = added(2);
  const CVector tagVertex = tag->Vertices[5].Stok;
  const CVector addedCoo = added(1)->Coo;
  float ylo = 1e9f, yhi = -1e9f;
  for (int v = 0; v < added(1)->nVertices; v++)
    ylo = std::min(ylo, added(1)->Vertices[v].Stok.y), yhi = std::max(yhi, added(1)->Vertices[v].Stok.y);
  EXPECT_EQ(run("FULLSCENESCALING x 1 1 3 1 x 0 1"), 1);
  edit_test::expect_near(tag->Vertices[5].Stok, tagVertex, 0, "tag mesh");
  edit_test::expect_near(tag->Coo, CVector{2, 3, 1}, 0, "tag moved");
  float ymin = 1e9f, ymax = -1e9f;
  for (int v = 0; v < added(1)->nVertices; v++)
    ymin = std::min(ymin, added(1)->Vertices[v].Stok.y), ymax = std::max(ymax, added(1)->Vertices[v].Stok.y);
  EXPECT_NEAR(ymax - ymin, 3.0f * (yhi - ylo), 1e-5f);
  edit_test::expect_near(added(1)->Coo, CVector{addedCoo.x, addedCoo.y * 3, addedCoo.z}, 1e-5f, "added position");
  api->Lights[0] = kept0;
  api->LightCount = keptCount;
  scene->nbVegetals = 0;
  SCALING_FACTORX = SCALING_FACTORY = SCALING_FACTORZ = SCALING_FACTOR = 1;
  tag_preserve2 = tag_preserve3 = 1;
}

}  // namespace
