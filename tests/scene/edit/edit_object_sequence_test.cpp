// Objects made, placed and converted one after another through the edit
// batch, as a scene script sends its lines: each ADD makes its world object
// current and the world table active again, so the commands after it act on
// the new object, never on the one already moved to the added table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/scene/edit/batch_scene.h"
#include "tests/scene/edit/edit_scene.h"

namespace {

constexpr double kPi = 3.14159265358979;

using ObjectSequence = edit_test::BatchScene;

double volume_of(CObject3D* o) {
  o->Calculate();
  return std::fabs(solids::Volume(o));
}

// The centre of the object's box where it stands in the world.
CVector centre_of(CObject3D* o) {
  const std::vector<CVector> at = edit_test::placed(o);
  CVector lo = at.at(0), hi = at.at(0);
  for (const CVector& p : at) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  return (lo + hi) * 0.5f;
}

struct Made {
  CVector at;
  int faces;
  double volume;
};

void expect_added(QOR& s, int i, const Made& m) {
  SCOPED_TRACE("added object " + std::to_string(i));
  ASSERT_LT(i, s.nbAddedObjects);
  CObject3D* o = s.AddedObjects[i];
  ASSERT_NE(o, nullptr);
  edit_test::expect_near(centre_of(o), m.at, 1e-4f, "where it stands");
  if (m.faces > 0) {
    EXPECT_EQ(o->nFaces, m.faces);
  }
  EXPECT_NEAR(volume_of(o), m.volume, 1e-3 * m.volume);
}

// A sphere, a cube and a cylinder, each made, moved and converted in turn:
// every one stands where its own MOVETO put it, with its own shape.
TEST_F(ObjectSequence, ThreeObjectsEachWhereTheirLinesSay) {
  batch(
      "ADD SPHERE 1 12\nMOVETO -2.5 -1 0\nCONVERT_TO_ADDED\n"
      "ADD CUBE 1.5 1.5 1.5\nMOVETO 0 -1 0\nCONVERT_TO_ADDED\n"
      "ADD CYLINDER 1 0.5 12\nMOVETO 2.5 -1 0\nCONVERT_TO_ADDED");
  EXPECT_EQ(scene->nbWorldObjects, 0);
  ASSERT_EQ(scene->nbAddedObjects, 3);
  // A 12-division sphere is a polyhedron inside the unit sphere; the
  // cylinder's 12-sided base has the area 3 r^2.
  const double sphere = volume_of(scene->AddedObjects[0]);
  EXPECT_GT(sphere, 0.85 * 4.0 / 3.0 * kPi);
  EXPECT_LT(sphere, 4.0 / 3.0 * kPi);
  expect_added(*scene, 0, {{-2.5f, -1, 0}, 0, sphere});
  expect_added(*scene, 1, {{0, -1, 0}, 12, 1.5 * 1.5 * 1.5});
  expect_added(*scene, 2, {{2.5f, -1, 0}, 48, 3 * 0.5 * 0.5 * 1.0});
  EXPECT_EQ(TOGGLE_ADDED, 1) << "the conversion leaves the added table active";
}

// MERGEADDED makes its merged added object current and the added table
// active, also when the world table was active: the MOVETO after it moves
// the merged object, not the world object of that number, and the
// make-place pattern after that puts the next world object where its
// lines say.
TEST_F(ObjectSequence, MergeAddedMakesTheAddedTableActive) {
  batch(
      "ADD CUBE 1 1 1\nMOVETO -2 0 0\nCONVERT_TO_ADDED\n"
      "ADD CUBE 1 1 1\nMOVETO 2 0 0\nCONVERT_TO_ADDED\n"
      "ADD CUBE 2 2 2\nMOVETO 0 -1 5\n"
      "SELECTED 0\nSELECTED 1\nMERGEADDED\nMOVETO 0 -3 0\n"
      "ADD CUBE 1 1 1\nMOVETO 4 0 0");
  EXPECT_EQ(TOGGLE_ADDED, 0) << "the ADD after the merge made the world table active";
  ASSERT_EQ(scene->nbAddedObjects, 1);
  ASSERT_EQ(scene->nbWorldObjects, 2);
  // The merged pair, centred at the origin, stands where its MOVETO put it.
  expect_added(*scene, 0, {{0, -3, 0}, 24, 2.0});
  const Made cubes[] = {{{0, -1, 5}, 12, 8.0}, {{4, 0, 0}, 12, 1.0}};
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE("world object " + std::to_string(i));
    CObject3D* o = scene->WorldObjects[i];
    ASSERT_NE(o, nullptr);
    edit_test::expect_near(centre_of(o), cubes[i].at, 1e-4f, "where it stands");
    EXPECT_EQ(o->nFaces, cubes[i].faces);
    EXPECT_NEAR(volume_of(o), cubes[i].volume, 1e-3);
  }
}

// Two walls, each with a window cut through it and merged into one solid
// before it is converted: both walls keep their own place and both have
// their window (the wall's volume less the window's).
TEST_F(ObjectSequence, TwoWallsEachWithAWindow) {
  const std::string wall = "ADD CUBE 4 2 0.2\nMOVETO X -1 0\nADD CUBE 1 1 1\nMOVETO X -1 0\nATTR 1\nBOOLEAN SUB\nMERGE\n"
                           "CONVERT_TO_ADDED\n";
  std::string lines;
  for (const char* x : {"-3", "3"}) {
    std::string one = wall;
    for (size_t at; (at = one.find('X')) != std::string::npos;) one.replace(at, 1, x);
    lines += one;
  }
  batch(lines);
  EXPECT_EQ(scene->nbWorldObjects, 0);
  ASSERT_EQ(scene->nbAddedObjects, 2);
  const double walled = 4 * 2 * 0.2 - 1 * 1 * 0.2;
  for (int i = 0; i < 2; i++) {
    CObject3D* o = scene->AddedObjects[i];
    ASSERT_NE(o, nullptr);
    EXPECT_GT(o->nFaces, 12) << "wall " << i << " has its window";
    expect_added(*scene, i, {{i ? 3.0f : -3.0f, -1, 0}, 0, walled});
  }
}

// After a conversion the next ADD makes the world table active: a command
// of the current object then works on the new world object and leaves the
// converted one as it was.
TEST_F(ObjectSequence, CommandsAfterTheNextAddActOnTheNewObject) {
  struct Case {
    const char* line;
    int world;  // world objects after the line
  };
  const Case cases[] = {{"DELETE", 0}, {"BEVEL", 1}, {"MOVETO 5 5 5", 1}, {"SET PLAIN", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    batch("ADD SPHERE 1 12\nMOVETO -2.5 -1 0\nCONVERT_TO_ADDED\nADD CUBE 1 1 1");
    ASSERT_EQ(TOGGLE_ADDED, 0) << "ADD makes the world table active";
    ASSERT_EQ(scene->SelectedObject, 0);
    CObject3D* added = scene->AddedObjects[scene->nbAddedObjects - 1];
    const int faces = added->nFaces;
    const int status = added->Status;
    const CVector at = added->Coo;
    batch(c.line);
    EXPECT_EQ(scene->nbWorldObjects, c.world);
    EXPECT_EQ(scene->AddedObjects[scene->nbAddedObjects - 1], added);
    EXPECT_EQ(added->nFaces, faces);
    EXPECT_EQ(added->Status, status);
    edit_test::expect_near(added->Coo, at, 0, "the converted object stays");
    batch("DELETE");  // the world cube, if any is left
    TOGGLE_ADDED = 0;
  }
}

// Every command that makes a new world object current makes the world
// table active with it, as ADD does: after a conversion, the new object is
// the one the next MOVETO places and the next CONVERT_TO_ADDED moves, and
// the sphere converted before stays where it was. The bank copies take
// bank 0, which GETBANK fills with the sphere.
TEST_F(ObjectSequence, EveryNewCurrentWorldObjectMakesTheWorldTableActive) {
  struct Case {
    const char* made;  // the lines that make the new world object current
    bool tagFaces = false;  // two faces of the sphere marked first (DETACH)
  };
  const Case cases[] = {
      {"ADD CUBE 1 1 1"},
      {"ADD OBJ1"},
      {"CLOUDS 0 16 16 70 130 0 666 0 0"},
      {"GRID 0 0 0 0 0 0 0"},
      {"POPULATED 0 1 100 0 0"},
      {"FRACTAL 1 0 66 0 0 0"},
      {"RESETSHAPE\nSHAPE 0 0 0\nSHAPE 6 0 0\nSHAPED 0 0 0"},
      {"ADD CUBE 1 1 1\nADD CUBE 1 1 1\nTOGGLE ADDED\nMERGE"},
      {"DETACH", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    TearDown();
    SetUp();
    batch("ADD SPHERE 1 12\nMOVETO -2.5 -1 0\nCONVERT_TO_ADDED\nGETBANK 0");
    ASSERT_EQ(TOGGLE_ADDED, 1);
    CObject3D* sphere = scene->AddedObjects[0];
    if (c.tagFaces) sphere->Faces[0].tag2 = sphere->Faces[1].tag2 = 1;
    const CVector sphereAt = sphere->Coo;
    batch(c.made);
    EXPECT_EQ(TOGGLE_ADDED, 0) << "the world table is active";
    const int made = scene->SelectedObject, world = scene->nbWorldObjects;
    ASSERT_EQ(made, world - 1) << "the new world object is current";
    batch("MOVETO 4 0 0");
    CObject3D* o = scene->WorldObjects[made];
    edit_test::expect_near(o->Coo, {4, 0, 0}, 0, "the new object is placed");
    const CVector at = centre_of(o);
    batch("CONVERT_TO_ADDED");
    EXPECT_EQ(scene->nbWorldObjects, world - 1);
    ASSERT_EQ(scene->nbAddedObjects, 2);
    edit_test::expect_near(scene->AddedObjects[0]->Coo, sphereAt, 0, "the sphere converted before stays");
    edit_test::expect_near(centre_of(scene->AddedObjects[1]), at, 1e-4f, "the new object converted");
    if (Bank_Object[0]) Bank_Object[0]->Free(), delete Bank_Object[0], Bank_Object[0] = nullptr;
  }
}

// Which way the added objects face after CONVERT_TO_ADDED, as the
// reference tells a newcomer: an ADD shape keeps its inward faces, as do
// the pieces of a body broken and moved under the selection, and
// INVNORMALS then turns them out; the pieces of a sphere (a cutter) arrive
// facing out. Faces out give a positive volume.
TEST_F(ObjectSequence, WhichConvertedObjectsFaceOut) {
  struct Case {
    const char* lines;
    bool out;  // every added object faces out after the conversion
    int least = 1;  // added objects made (the fracture's pieces)
  };
  const Case cases[] = {
      {"ADD CUBE 1 1 1\nCONVERT_TO_ADDED", false},
      {"ADD CUBE 1 1 1\nSET PLAIN\nCONVERT_TO_ADDED", true},
      {"ADD CUBE 1 1 1\nBEVEL\nATTR 1\nBROKEN 1\nCONVERT_TO_ADDED", false, 2},
      {"ADD SPHERE 1 12\nBROKEN 1\nCONVERT_TO_ADDED", true, 2},
      {"ADD CONE 1 1 8\nBROKEN 1\nCONVERT_TO_ADDED", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TearDown();
    SetUp();
    batch(c.lines);
    ASSERT_GE(scene->nbAddedObjects, c.least);
    const auto each_faces = [&](bool out) {
      for (int i = 0; i < scene->nbAddedObjects; i++) {
        CObject3D* o = scene->AddedObjects[i];
        o->Calculate();
        EXPECT_EQ(solids::Volume(o) > 0, out) << "added object " << i;
      }
    };
    each_faces(c.out);
    batch("INVNORMALS");
    each_faces(!c.out);
  }
}

}  // namespace
