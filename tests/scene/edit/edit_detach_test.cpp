// Detaching an object's parts and quadrants and removing empty objects:
// the parts against scipy's connected components face for face, the
// neighbour search against the mesh's own linear one, the quadrant cases,
// refusals that keep the source, and the clean-up of empty objects.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scene/edit/edit_detach.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/support/support.h"

namespace edit_detach_test {

using edit_test::FacedScene;
using edit_test::links_valid;

class EditDetach : public FacedScene {
 protected:
  // Replaces world object i by a mesh of the soup.
  CObject3D* put_world(int i, const solids::Soup& s) {
    solids::Release(world(i));
    world(i) = solids::ToMesh(s);
    return world(i);
  }
};

// Every face with three corners of its own: parts meet only where their
// edge ends coincide.
solids::Soup DetachUnwelded(const solids::Soup& s) {
  solids::Soup out;
  for (int i : s.idx) {
    out.idx.push_back(int(out.p.size()));
    out.p.push_back(s.p[size_t(i)]);
  }
  return out;
}

void DetachAppend(solids::Soup& s, const solids::Soup& t) {
  const int base = int(s.p.size());
  s.p.insert(s.p.end(), t.p.begin(), t.p.end());
  for (int i : t.idx) s.idx.push_back(base + i);
}

// Parts whose faces are interleaved in the face order, so that a part is
// not a run of faces.
solids::Soup Interleaved() {
  solids::Soup a, b, mixed;
  DetachAppend(a, DetachUnwelded(solids::Sphere({0, 0, 0}, 1, 6, 9)));
  DetachAppend(b, DetachUnwelded(solids::Box({3, 0, 0}, {4, 1, 2}, 2)));
  const solids::Soup torus = DetachUnwelded(solids::Torus({0, 5, 0}, 2, 0.4f, 10, 6));
  mixed.p = a.p;
  const int nb = int(mixed.p.size());
  mixed.p.insert(mixed.p.end(), b.p.begin(), b.p.end());
  const int nt = int(mixed.p.size());
  mixed.p.insert(mixed.p.end(), torus.p.begin(), torus.p.end());
  const size_t fa = a.idx.size() / 3, fb = b.idx.size() / 3, ft = torus.idx.size() / 3;
  for (size_t k = 0; k < std::max({fa, fb, ft}); k++) {
    if (k < fb) mixed.idx.insert(mixed.idx.end(), {nb + b.idx[3 * k], nb + b.idx[3 * k + 1], nb + b.idx[3 * k + 2]});
    if (k < fa) mixed.idx.insert(mixed.idx.end(), {a.idx[3 * k], a.idx[3 * k + 1], a.idx[3 * k + 2]});
    if (k < ft)
      mixed.idx.insert(mixed.idx.end(), {nt + torus.idx[3 * k], nt + torus.idx[3 * k + 1], nt + torus.idx[3 * k + 2]});
  }
  return mixed;
}

// An n x n grid of quads on y = 0 over [0, n] x [0, n], facing up.
solids::Soup FlatGrid(int n) {
  solids::Soup s;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) s.p.push_back({float(i), 0, float(j)});
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = b + n + 1, d = a + n + 1;
      solids::Quad(s, a, d, c, b);
    }
  return s;
}

TEST_F(EditDetach, PartsAreScipyComponentsFaceForFace) {
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 ";
  if (!qor_test::have_python_modules("scipy"))
    QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  CObject3D* o = put_world(1, Interleaved());
  // The source's faces, kept for the comparison.
  std::vector<std::vector<CVector>> faces;
  for (int f = 0; f < o->nFaces; f++)
    faces.push_back({o->Vertices[o->Faces[f].n0].Stok, o->Vertices[o->Faces[f].n1].Stok, o->Vertices[o->Faces[f].n2].Stok});
  const std::string path = testing::TempDir() + "qor_detach_parts.txt";
  {
    std::ofstream out(path);
    out << o->nFaces << "\n";
    char b[64];
    for (int f = 0; f < o->nFaces; f++) {
      for (const CVector& p : faces[size_t(f)]) {
        std::snprintf(b, sizeof b, " %.9g %.9g %.9g", double(p.x), double(p.y), double(p.z));
        out << b;
      }
      out << " 0 1 0\n";
    }
  }
  std::istringstream in(qor_test::run_output(std::string(python) + QOR_SOURCE_DIR
                                             "/tests/mesh/editing/normal_regions.py components " + path));
  std::remove(path.c_str());
  std::vector<int> label(faces.size());
  int labels = 0;
  for (int& l : label) {
    ASSERT_TRUE(in >> l);
    labels = std::max(labels, l + 1);
  }
  ASSERT_EQ(labels, 3);

  CurrentSceneGroup = 2;
  WorldObjectSelected[0] = 1;
  DetachAllFacesGroupingSelected(*scene);
  CurrentSceneGroup = 0;
  // Object 1 is gone; the parts follow the other three objects, in the
  // order of their lowest face, and are the multiple selection.
  ASSERT_EQ(scene->nbWorldObjects, 3 + labels);
  EXPECT_EQ(WorldObjectSelected[0], 0);
  for (int t = 0; t < labels; t++) {
    CObject3D* p = world(3 + t);
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->Name, "DETACH");
    EXPECT_EQ(p->nGroup, 2);
    EXPECT_EQ(WorldObjectSelected[3 + t], 1);
    EXPECT_TRUE(links_valid(p));
    int k = 0;
    for (size_t f = 0; f < faces.size(); f++) {
      if (label[f] != t) continue;
      ASSERT_LT(k, p->nFaces);
      const CFace& F = p->Faces[k++];
      const int c[3] = {F.n0, F.n1, F.n2};
      for (int j = 0; j < 3; j++) edit_test::expect_near(p->Vertices[c[j]].Stok, faces[f][size_t(j)], 0, "corner");
    }
    EXPECT_EQ(k, p->nFaces) << "part " << t;
  }
}

TEST_F(EditDetach, NeighboursAreThoseOfTheLinearSearch) {
  solids::Soup s = Interleaved();
  // A repeated face, a face with a corner that is not a number and a face
  // whose corners nearly coincide with others'.
  s.idx.insert(s.idx.end(), {s.idx[0], s.idx[1], s.idx[2]});
  s.p.push_back({NAN, 0, 0});
  s.idx.insert(s.idx.end(), {int(s.p.size()) - 1, s.idx[4], s.idx[5]});
  s.p.push_back({s.p[0].x + 0.0004f, s.p[0].y, s.p[0].z});
  s.idx.insert(s.idx.end(), {s.idx[1], int(s.p.size()) - 1, s.idx[7]});
  CObject3D* o = solids::ToMesh(s);
  SetFaceCloseNeighbours(o);
  for (int f = 0; f < o->nFaces; f++) {
    ASSERT_EQ(o->Faces[f].nf01, o->FaceClose_01(f)) << f;
    ASSERT_EQ(o->Faces[f].nf12, o->FaceClose_12(f)) << f;
    ASSERT_EQ(o->Faces[f].nf20, o->FaceClose_20(f)) << f;
  }
  solids::Release(o);
}

TEST_F(EditDetach, QuadrantsAroundTheBoxCentre) {
  struct Case {
    const char* what;
    solids::Soup soup;
    int parts;
  };
  const Case cases[] = {
      // The first face of quadrant 1 spreads over the whole plane.
      {"flat grid", FlatGrid(4), 1},
      {"sphere", solids::Sphere({1, 2, 3}, 1, 8, 12), 4},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    CObject3D* o = put_world(2, c.soup);
    o->Coo = CVector{10, 0, 0};
    o->Status = 2;
    o->Attribut = 6;
    const int faces = o->nFaces;
    DetachQuads(*scene, 2, 0);
    ASSERT_EQ(scene->nbWorldObjects, 3 + c.parts) << c.what;
    int total = 0;
    for (int t = 0; t < c.parts; t++) {
      CObject3D* p = world(3 + t);
      ASSERT_TRUE(p) << c.what;
      total += p->nFaces;
      EXPECT_EQ(p->Status, 2) << c.what;
      EXPECT_EQ(p->Attribut, 6) << c.what;
      EXPECT_TRUE(links_valid(p)) << c.what;
      for (int f = 0; f < p->nFaces; f++) EXPECT_EQ(p->Faces[f].tag2, 0);
    }
    EXPECT_EQ(total, faces) << c.what;
    // Placed at the box centre: the source's position plus its box centre.
    const CVector centre = std::string(c.what) == "sphere" ? CVector{11, 2, 3} : CVector{12, 0, 2};
    edit_test::expect_near(world(3)->Coo, centre, 1e-5f, c.what);
  }
}

TEST_F(EditDetach, RefusalsKeepTheSource) {
  CObject3D* o = put_world(1, DetachUnwelded(Interleaved()));
  const int faces = o->nFaces;
  // Numbers that name no object.
  for (int n : {-1, 4, 8192}) DetachQuads(*scene, n, 0);
  world(3)->Free();
  delete world(3);
  world(3) = nullptr;
  DetachQuads(*scene, 3, 0);
  scene->SelectedObject = 7;
  DetachAllFacesGroupingSelected(*scene);
  EXPECT_EQ(scene->nbWorldObjects, 4);
  // A table without room for the parts: the source stays whole.
  scene->SelectedObject = 1;
  scene->nbWorldObjects = QOR_MAX_OBJECTS;
  DetachAllFacesGroupingSelected(*scene);
  EXPECT_EQ(scene->nbWorldObjects, QOR_MAX_OBJECTS);
  EXPECT_EQ(world(1), o);
  EXPECT_EQ(o->nFaces, faces);
  DetachQuads(*scene, 1, 0);
  EXPECT_EQ(world(1), o);
  scene->nbWorldObjects = 4;
  // A mesh whose faces name missing vertices is left alone.
  o->Faces[0].n2 = o->nVertices;
  DetachAllFacesGroupingSelected(*scene);
  DetachQuads(*scene, 1, 0);
  EXPECT_EQ(world(1), o);
  EXPECT_EQ(scene->nbWorldObjects, 4);
  o->Faces[0].n2 = 0;
}

TEST_F(EditDetach, AddedPartsStayInTheAddedTable) {
  // The only added object: its removal leaves the added mode, the parts
  // bring it back.
  for (int i = 1; i < 4; i++) {
    solids::Release(added(i));
    added(i) = nullptr;
  }
  scene->nbAddedObjects = 1;
  solids::Release(added(0));
  added(0) = solids::ToMesh(DetachUnwelded(Interleaved()));
  TOGGLE_ADDED = 1;
  scene->SelectedObject = 0;
  DetachAllFacesGroupingSelected(*scene);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  EXPECT_EQ(scene->nbAddedObjects, 3);
  EXPECT_EQ(scene->nbWorldObjects, 4);
  for (int t = 0; t < 3; t++) EXPECT_EQ(WorldObjectSelected[t], 1);
}

TEST_F(EditDetach, CleanAllRemovesEmptyObjects) {
  // World: 0 and 1 empty, 2 vertices without faces (kept), 3 a cube.
  // Added: 1 vertices without faces (removed), 3 empty.
  for (int i : {0, 1}) world(i)->Free();
  world(2)->nFaces = 0;
  added(1)->nFaces = 0;
  added(3)->Free();
  CObject3D* keptWorld = world(2);
  CObject3D* cube = world(3);
  scene->SelectedObject = 3;
  EXPECT_EQ(CleanAll(*scene), 2);
  ASSERT_EQ(scene->nbWorldObjects, 2);
  EXPECT_EQ(world(0), keptWorld);
  EXPECT_EQ(world(1), cube);
  EXPECT_EQ(scene->nbAddedObjects, 2);
  for (int i = 0; i < 2; i++) EXPECT_GT(added(i)->nFaces, 0);
  for (int i = 2; i < 4; i++) EXPECT_EQ(world(i), nullptr);
  EXPECT_GE(scene->SelectedObject, 0);
  EXPECT_LT(scene->SelectedObject, 2);
  // Nothing to remove: nothing changes.
  EXPECT_EQ(CleanAll(*scene), 2);
  EXPECT_EQ(scene->nbWorldObjects, 2);
}

}  // namespace edit_detach_test
