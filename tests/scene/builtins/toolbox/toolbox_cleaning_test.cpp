// The cleaning toolbox over the scene's tables: coplanar separation of
// selected objects, extrusion of the current object, and its split into
// elements checked against scipy's connected components.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/toolbox/coplanar.h"
#include "scene/builtins/toolbox/toolbox_cleaning.h"
#include "tests/mesh/toolbox/cleaning_fixtures.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/support/support.h"

namespace toolbox_cleaning_test {

using cleaning_test::Append;
using cleaning_test::Box;
using cleaning_test::Soup;

class ToolboxCleaning : public edit_test::FacedScene {
 protected:
  CObject3D*& world(int i) { return scene->WorldObjects[i]; }
  void put_world(int i, const Soup& s) {
    cleaning_test::Release(world(i));
    world(i) = cleaning_test::Mesh(s);
  }
};

// Every face pair of two transformed meshes that lies in one plane facing
// one way, measured on all three corners.
bool SharePlane(const CObject3D* a, const CObject3D* b) {
  for (int i = 0; i < a->nFaces; i++)
    for (int j = 0; j < b->nFaces; j++) {
      const CFace &f = a->Faces[i], &g = b->Faces[j];
      if (dot(f.NormCalc, g.NormCalc) <= 0.97f) continue;
      const float d = dot(f.NormCalc, f.v0->Calc);
      bool in = true;
      for (const CVertex* v : {g.v0, g.v1, g.v2}) in = in && std::fabs(dot(f.NormCalc, v->Calc) - d) < 0.0293f;
      if (in) return true;
    }
  return false;
}

TEST_F(ToolboxCleaning, CoplanarCubesSeparateAlongFaceNormals) {
  // Cubes 0 and 1 side by side, 2 against 0 but unselected, 3 far away.
  world(1)->Coo = CVector{1, 0, 0};
  world(2)->Coo = CVector{0, 1, 0};
  world(3)->Coo = CVector{40, 0, 0};
  WorldObjectSelected[0] = WorldObjectSelected[1] = WorldObjectSelected[3] = 1;
  DissociateCoplanarsWorld(*scene);
  edit_test::expect_near(world(0)->Coo, CVector{0, 0, 0}, 0, "first of the pair");
  edit_test::expect_near(world(2)->Coo, CVector{0, 1, 0}, 0, "unselected");
  edit_test::expect_near(world(3)->Coo, CVector{40, 0, 0}, 0, "far");
  const CVector d = world(1)->Coo - CVector{1, 0, 0};
  int moved = 0;
  for (float c : {d.x, d.y, d.z}) {
    const float k = c / CONST_REPLACEMENT_CONFLICT_COPLANAR;
    EXPECT_NEAR(k, std::round(k), 1e-4f);
    moved += std::round(k) != 0;
  }
  EXPECT_GE(moved, 1);
  world(0)->Calculate(), world(1)->Calculate();
  EXPECT_FALSE(SharePlane(world(0), world(1)));
}

// Labels of the faces of a mesh by scipy's connected components over shared
// edges (corner positions to 1e-4); empty when scipy is missing.
std::vector<int> ScipyComponents(const CObject3D* o) {
  using Key = std::tuple<long, long, long>;
  const auto key = [&](int v) {
    const CVector& p = o->Vertices[v].Stok;
    return Key{std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4)};
  };
  std::map<std::pair<Key, Key>, std::vector<int>> edges;
  for (int f = 0; f < o->nFaces; f++) {
    const int c[3] = {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2};
    for (int e = 0; e < 3; e++) {
      Key a = key(c[e]), b = key(c[(e + 1) % 3]);
      if (b < a) std::swap(a, b);
      edges[{a, b}].push_back(f);
    }
  }
  std::vector<std::vector<int>> nb(size_t(o->nFaces));
  for (const auto& [k, faces] : edges)
    for (int f : faces)
      for (int g : faces)
        if (f != g) nb[size_t(f)].push_back(g);
  const std::string path = testing::TempDir() + "qor_clean_components.txt";
  {
    std::ofstream out(path);
    out << o->nFaces << "\n";
    for (const auto& n : nb) {
      for (int g : n) out << g << " ";
      out << "\n";
    }
  }
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 ";
  std::istringstream in(qor_test::run_output(std::string(python) + QOR_SOURCE_DIR "/tests/mesh/editing/components.py " + path));
  std::remove(path.c_str());
  int count = 0;
  in >> count;
  std::vector<int> label(size_t(o->nFaces));
  for (int& l : label) in >> l;
  return label;
}

TEST_F(ToolboxCleaning, ElementsAreScipyComponents) {
  if (!qor_test::have_python_modules("scipy"))
    QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  // Two cubes, and two triangles on split vertices along a common edge.
  Soup s = Box({0, 0, 0}, {1, 1, 1});
  Append(s, Box({3, 0, 0}, {4, 2, 1}));
  Soup pair;
  pair.p = {{0, 5, 0}, {1, 5, 0}, {0, 5, 1}, {1, 5, 0}, {1, 5, 1}, {0, 5, 1}};
  pair.idx = {0, 2, 1, 3, 5, 4};
  Append(s, pair);
  put_world(1, s);
  std::vector<std::vector<CVector>> faces;
  for (int f = 0; f < world(1)->nFaces; f++) {
    const CFace& F = world(1)->Faces[f];
    faces.push_back({F.v0->Stok, F.v1->Stok, F.v2->Stok});
  }
  const std::vector<int> label = ScipyComponents(world(1));
  world(1)->Attribut = 7;
  CurrentSceneGroup = 3;
  DissociateElements(*scene);
  CurrentSceneGroup = 0;
  ASSERT_EQ(scene->nbWorldObjects, 3 + 3);
  EXPECT_EQ(TOGGLE_SELECTION, 1);
  for (int t = 0; t < 3; t++) {
    CObject3D* p = world(3 + t);
    EXPECT_STREQ(p->Name, "ELEMENTS");
    EXPECT_EQ(WorldObjectSelected[3 + t], 1);
    EXPECT_EQ(p->Attribut, 7);
    EXPECT_EQ(p->nGroup, 3);
    // The element's faces are those of one scipy component, in order.
    std::vector<std::vector<CVector>> want;
    for (size_t f = 0; f < faces.size(); f++)
      if (label[f] == t) want.push_back(faces[f]);
    ASSERT_EQ(int(want.size()), p->nFaces) << t;
    for (int f = 0; f < p->nFaces; f++) {
      const CFace& F = p->Faces[f];
      edit_test::expect_near(F.v0->Stok, want[size_t(f)][0], 1e-6f, "corner 0");
      edit_test::expect_near(F.v1->Stok, want[size_t(f)][1], 1e-6f, "corner 1");
      edit_test::expect_near(F.v2->Stok, want[size_t(f)][2], 1e-6f, "corner 2");
    }
  }
  for (int i = 0; i < 3; i++) EXPECT_EQ(WorldObjectSelected[i], 0);
}

TEST_F(ToolboxCleaning, CornerTouchEmptyObjectAndNoRoom) {
  {
    // Two triangles meeting at one corner stay two elements.
    Soup s;
    s.p = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {2, 0, 1}};
    s.idx = {0, 2, 1, 3, 5, 4};
    put_world(1, s);
    DissociateElements(*scene);
    EXPECT_EQ(scene->nbWorldObjects, 5);
  }
  {
    TearDown();
    SetUp();
    // No face: the object goes and nothing comes.
    cleaning_test::Release(world(1));
    world(1) = new CObject3D;
    world(1)->Init(3, 0);
    DissociateElements(*scene);
    EXPECT_EQ(scene->nbWorldObjects, 3);
  }
  {
    TearDown();
    SetUp();
    // A full table: two elements do not fit where one object leaves.
    Soup s = Box({0, 0, 0}, {1, 1, 1});
    Append(s, Box({3, 0, 0}, {4, 1, 1}));
    put_world(1, s);
    for (int i = 4; i < QOR_MAX_OBJECTS; i++) world(i) = new CObject3D;
    scene->nbWorldObjects = QOR_MAX_OBJECTS;
    CObject3D* before = world(1);
    const int faces = before->nFaces;
    DissociateElements(*scene);
    EXPECT_EQ(scene->nbWorldObjects, QOR_MAX_OBJECTS);
    EXPECT_EQ(world(1), before);
    EXPECT_EQ(world(1)->nFaces, faces);
    EXPECT_EQ(TOGGLE_SELECTION, 0);
  }
}

TEST_F(ToolboxCleaning, AddedTableKeepsItsModeAndExtrudeActsOnTheCurrentObject) {
  TOGGLE_ADDED = 1;
  scene->SelectedObject = 0;
  // Empty the added table but one object, then split it.
  for (int i = 1; i < 4; i++) cleaning_test::Release(scene->AddedObjects[i]), scene->AddedObjects[i] = nullptr;
  scene->nbAddedObjects = 1;
  Soup s = Box({0, 0, 0}, {1, 1, 1});
  Append(s, Box({3, 0, 0}, {4, 1, 1}));
  cleaning_test::Release(scene->AddedObjects[0]);
  scene->AddedObjects[0] = cleaning_test::Mesh(s);
  DissociateElements(*scene);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  ASSERT_EQ(scene->nbAddedObjects, 2);
  EXPECT_EQ(scene->AddedObjects[0]->Status, 2);

  TOGGLE_ADDED = 0;
  TOGGLE_SELECTION = 0;
  scene->SelectedObject = 2;
  CObject3D* o = world(2);
  o->Vertices[0].Fixed = o->Vertices[1].Fixed = 1;
  const int faces = o->nFaces;
  ExtrudeEdges(*scene);
  // Edge 0-1 lies on two faces of the cube: two strips.
  EXPECT_EQ(o->nFaces, faces + 4);
}

}  // namespace toolbox_cleaning_test
