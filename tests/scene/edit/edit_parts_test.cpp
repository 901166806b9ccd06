// The face and vertex edits that rebuild the current object or part it
// out: VERTICES MERGE, DETACH, EXTRACT, DOUBLE, DISPATCHVERTICES and
// NORMALIZE on small cubes.
#include <cmath>
#include <string>
#include <vector>

#include "tests/scene/edit/edit_scene.h"

namespace {

using edit_test::FacedScene;
using edit_test::links_valid;

class EditParts : public FacedScene {};

TEST_F(EditParts, VerticesMergeMovesSomeTaggedVerticesToTheirAverage) {
  struct Case {
    std::vector<int> tagged;
    int vertices;  // -1: the object is left as it was
  };
  const Case cases[] = {{{0, 1, 3}, 6}, {{}, -1}, {{0, 1, 2, 3, 4, 5, 6, 7}, -1}, {{5}, 8}};
  for (const Case& k : cases) {
    TearDown();
    SetUp();
    CObject3D* o = world(1);
    for (int v : k.tagged) o->Vertices[v].tag = 1;
    o->Rot = CVector{0, 10, 0};
    o->Status = 1;
    EXPECT_EQ(run("VERTICES MERGE"), 1);
    const std::string what = std::to_string(k.tagged.size()) + " tagged";
    if (k.vertices < 0) {
      EXPECT_EQ(world(1), o) << what;
      continue;
    }
    CObject3D* m = world(1);
    EXPECT_EQ(m->nVertices, k.vertices) << what;
    EXPECT_EQ(m->nFaces, 12) << what;  // collapsed faces stay
    EXPECT_TRUE(links_valid(m)) << what;
    edit_test::expect_near(m->Coo, CVector{3, 0, 0}, 0, what);
    edit_test::expect_near(m->Rot, CVector{0, 10, 0}, 0, what);
    EXPECT_EQ(m->Status, 1) << what;
    EXPECT_EQ(m->Modified, 1) << what;
    if (k.tagged.size() == 3) {
      bool found = false;
      for (int v = 0; v < m->nVertices; v++)
        found |= (m->Vertices[v].Stok - CVector{2.0f / 3, 1.0f / 3, 0}).Norme() < 1e-6f;
      EXPECT_TRUE(found) << what;
    }
  }
}

TEST_F(EditParts, VerticesSplitSplitsTheEdgesBetweenTaggedVertices) {
  // Corners 0 and 1 tagged: the cube edge 0-1 (two faces on it) is split.
  world(1)->Vertices[0].tag = world(1)->Vertices[1].tag = 1;
  EXPECT_EQ(run("VERTICES SPLIT"), 1);
  CObject3D* m = world(1);
  EXPECT_EQ(m->nVertices, 9);
  EXPECT_EQ(m->nFaces, 14);
  EXPECT_TRUE(links_valid(m));
  for (int f = 0; f < m->nFaces; f++) EXPECT_EQ(m->Faces[f].tag2, 0);
  // No current object: nothing happens, the line is still taken.
  scene->SelectedObject = 7;
  EXPECT_EQ(run("VERTICES SPLIT"), 1);
}

TEST_F(EditParts, DetachMovesTheSelectedFacesIntoANewWorldObject) {
  for (const bool fromAdded : {false, true}) {
    TearDown();
    SetUp();
    TOGGLE_ADDED = fromAdded;
    CObject3D*& src = fromAdded ? added(1) : world(1);
    src->Faces[0].tag2 = src->Faces[1].tag2 = 1;
    src->Coo = CVector{7, 8, 9};
    EXPECT_EQ(run("DETACH"), 1);
    const std::string what = fromAdded ? "added" : "world";
    EXPECT_EQ(src->nFaces, 10) << what;
    EXPECT_TRUE(links_valid(src)) << what;
    ASSERT_EQ(scene->nbWorldObjects, 5) << what;
    CObject3D* part = world(4);
    EXPECT_EQ(part->nFaces, 2) << what;
    EXPECT_EQ(part->nVertices, 4) << what;
    EXPECT_TRUE(links_valid(part)) << what;
    EXPECT_EQ(part->Status, 0) << what;
    EXPECT_EQ(scene->SelectedObject, 4) << what;
    EXPECT_EQ(scene->PreviousSelectedObject, 1) << what;
    EXPECT_EQ(TOGGLE_ADDED, 0) << what << ": the part is current, and the world table active with it";
    // The part is placed at world object 1's position: the rest itself for
    // a world object, world cube 1 for an added one.
    edit_test::expect_near(part->Coo, fromAdded ? CVector{3, 0, 0} : CVector{7, 8, 9}, 0, what);
    for (CObject3D* o : {src, part})
      for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag2, 0) << what;
  }
}

TEST_F(EditParts, ExtractCopiesTheSelectedFacesIntoTheActiveTable) {
  CObject3D* o = world(1);
  EXPECT_EQ(run("EXTRACT"), 1);  // nothing selected: nothing made
  EXPECT_EQ(scene->nbWorldObjects, 4);
  o->Faces[4].tag2 = 1;
  TOGGLE_SELECTION = 0;
  EXPECT_EQ(run("EXTRACT"), 1);
  ASSERT_EQ(scene->nbWorldObjects, 5);
  EXPECT_EQ(world(1), o);
  EXPECT_EQ(o->nFaces, 12);
  EXPECT_EQ(world(4)->nFaces, 1);
  EXPECT_EQ(world(4)->nVertices, 3);
  EXPECT_EQ(world(4)->Faces[0].tag2, 0);
  EXPECT_EQ(scene->SelectedObject, 4);
  // From the added table the part stays in it.
  TOGGLE_ADDED = 1;
  scene->SelectedObject = 2;
  added(2)->Faces[0].tag2 = added(2)->Faces[1].tag2 = 1;
  EXPECT_EQ(run("EXTRACT"), 1);
  ASSERT_EQ(scene->nbAddedObjects, 5);
  EXPECT_EQ(added(4)->nFaces, 2);
  EXPECT_EQ(scene->nbWorldObjects, 5);
}

TEST_F(EditParts, DoubleTwinsTheSelectedFacesInVertexMode) {
  CObject3D* o = world(1);
  o->Faces[3].tag2 = 1;
  const CVector n = o->Faces[3].Norm;
  // Outside vertex mode the line changes nothing; either way it ends unknown.
  EXPECT_EQ(run("DOUBLE"), 0);
  EXPECT_EQ(world(1), o);
  scene->VertexSelectionMode = 1;
  EXPECT_EQ(run("DOUBLE"), 0);
  CObject3D* d = world(1);
  ASSERT_NE(d, o);
  EXPECT_EQ(d->nVertices, 11);
  EXPECT_EQ(d->nFaces, 13);
  const CFace& twin = d->Faces[12];
  EXPECT_EQ(twin.tag2, 1);
  EXPECT_EQ(d->Faces[3].tag2, 0);
  for (int v : {twin.n0, twin.n1, twin.n2}) EXPECT_GE(v, 8);
  edit_test::expect_near(twin.Norm, n * -1.0f, 1e-5f, "twin normal");
  EXPECT_TRUE(links_valid(d));
  edit_test::expect_near(d->Coo, CVector{3, 0, 0}, 0, "placement");
}

TEST_F(EditParts, DispatchVerticesGivesEachTaggedVertexOneCopyPerCorner) {
  scene->VertexSelectionMode = 1;
  CObject3D* o = world(1);
  EXPECT_EQ(run("DISPATCHVERTICES"), 0);  // nothing tagged: no result
  EXPECT_EQ(world(1), o);
  for (int v = 0; v < 8; v++) o->Vertices[v].tag = 1;
  EXPECT_EQ(run("DISPATCHVERTICES"), 0);
  EXPECT_EQ(world(1)->nVertices, 36);
  EXPECT_EQ(world(1)->nFaces, 12);
  EXPECT_TRUE(links_valid(world(1)));
  TOGGLE_SELECTION = 1;  // multiple selection: nothing
  CObject3D* d = world(1);
  EXPECT_EQ(run("DISPATCHVERTICES"), 0);
  EXPECT_EQ(world(1), d);
}

TEST_F(EditParts, NormalizePutsEveryVertexOnTheOuterSphere) {
  CObject3D* o = world(1);
  o->Vertices[0].Stok = CVector{0.2f, 0.1f, 0.1f};
  EXPECT_EQ(run("NORMALIZE"), 0);
  CObject3D* n = world(1);
  ASSERT_NE(n, o);
  for (int v = 0; v < n->nVertices; v++) EXPECT_NEAR(n->Vertices[v].Stok.Norme(), std::sqrt(3.0f), 1e-5f) << v;
  EXPECT_TRUE(links_valid(n));
  // A face naming a vertex the mesh lacks: refused, the object stays.
  n->Faces[0].n2 = 99;
  EXPECT_EQ(run("NORMALIZE"), 0);
  EXPECT_EQ(world(1), n);
  n->Faces[0].n2 = 2;
}

TEST_F(EditParts, CenterRepairsTheModifiedObjectsOfBothTables) {
  for (int i = 0; i < 4; i++) world(i)->Modified = added(i)->Modified = 0;
  const float nan = std::nanf("");
  world(2)->Vertices[7].Stok.x = nan;  // a corner of 3 faces
  world(2)->Modified = 1;
  added(0)->Coo.y = nan;
  added(0)->Modified = 1;
  world(3)->Vertices[0].Stok.x = nan;  // not modified: left
  EXPECT_EQ(run("CENTER"), 1);
  EXPECT_EQ(world(2)->nVertices, 7);
  EXPECT_EQ(world(2)->nFaces, 9);
  EXPECT_TRUE(links_valid(world(2)));
  EXPECT_EQ(added(0)->Coo.y, 0.0f);
  EXPECT_EQ(world(3)->nVertices, 8);
}

}  // namespace
