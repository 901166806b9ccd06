// The selection and tagging commands of the editing language: object
// flags by name, texture, attribute text and kind, the toggles they set,
// and the face and vertex marks of the current object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "tests/scene/edit/edit_scene.h"

namespace {

class EditSelect : public edit_test::EditScene {
 protected:
  void SetUp() override {
    EditScene::SetUp();
    const char* world_names[4] = {"WALL01", "DOOR", "WALL02", "ROOF"};
    const char* added_names[4] = {"LAMP", "CHAIR", "LAMP", "TABLE"};
    for (int i = 0; i < 4; i++) {
      std::strcpy(world(i)->Name, world_names[i]);
      std::strcpy(added(i)->Name, added_names[i]);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 4; i++) {
      std::free(added(i)->AnimString);
      added(i)->AnimString = nullptr;
    }
    EditScene::TearDown();
  }
  std::vector<int> flags(int n = 4) const {
    return std::vector<int>(WorldObjectSelected, WorldObjectSelected + n);
  }
  void give_faces(CObject3D* o, const std::vector<short>& textures) {
    char name[MESH_NAME_SIZE];
    std::memcpy(name, o->Name, sizeof name);
    o->Free();
    o->Cube2(1, 1, 1);
    std::memcpy(o->Name, name, sizeof name);
    for (size_t f = 0; f < textures.size(); f++) o->Faces[f].nT = textures[f];
  }
  void unmark() {
    for (int i = 0; i < 4; i++) world(i)->Modified = added(i)->Modified = 0;
  }
};

using V = std::vector<int>;
using edit_test::expect_near;

TEST_F(EditSelect, ByNameSelectsTheObjectsWithoutThePattern) {
  WorldObjectSelected[5] = 1;  // past the table: kept
  unmark();
  EXPECT_EQ(run("SELECTBYNAMES WALL"), 1);
  EXPECT_EQ(flags(6), (V{0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(TOGGLE_SELECTION, 1);
  EXPECT_EQ(TOGGLE_ADDED, 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(world(i)->Modified, 1) << i;  // all redrawn
  run("SELECTADDEDBYNAMES LAMP");
  EXPECT_EQ(flags(), (V{0, 1, 0, 1}));
  EXPECT_EQ(TOGGLE_ADDED, 0);  // the table is not switched
  run("SELECTBYNAMES");  // an absent word: every name holds it
  EXPECT_EQ(flags(), (V{0, 0, 0, 0}));
  run(("SELECTBYNAMES " + std::string(300, 'W')).c_str());  // over-long: no word, same as absent
  EXPECT_EQ(flags(), (V{0, 0, 0, 0}));
}

TEST_F(EditSelect, ByTextureAndByStrictName) {
  give_faces(world(1), {3, 3, 7});
  give_faces(added(2), {7});
  run("SELECTBYTEXTURE 7");
  EXPECT_EQ(flags(), (V{0, 1, 0, 0}));
  run("SELECTADDEDBYTEXTURE 7");
  EXPECT_EQ(flags(), (V{0, 0, 1, 0}));
  EXPECT_EQ(run("SELECTBYTEXTURE"), 1);  // no number: refused, nothing chosen
  EXPECT_EQ(flags(), (V{0, 0, 0, 0}));
  EXPECT_EQ(scene->SelectedObject, -1);
  // Two LAMPs: both flagged, the later one current, multiple selection on.
  TOGGLE_SELECTION = 0;
  run("SELECTADDEDSTRICT LAMP");
  EXPECT_EQ(flags(), (V{1, 0, 1, 0}));
  EXPECT_EQ(scene->SelectedObject, 2);
  EXPECT_EQ(TOGGLE_SELECTION, 1);
  // One TABLE: current, but no flag left and the toggle untouched.
  TOGGLE_SELECTION = 0;
  run("SELECTADDEDSTRICT TABLE");
  EXPECT_EQ(flags(), (V{0, 0, 0, 0}));
  EXPECT_EQ(scene->SelectedObject, 3);
  EXPECT_EQ(TOGGLE_SELECTION, 0);
  run("SELECTADDEDSTRICT lamp");  // case counts: no match, so no object current
  EXPECT_EQ(scene->SelectedObject, -1);
}

TEST_F(EditSelect, ByAttributeText) {
  added(1)->AnimString = strdup("speed 4; SPIN");
  added(3)->AnimString = strdup("walk");
  unmark();
  run("SELECTADDEDBYSCRIPT SPIN");
  EXPECT_EQ(flags(), (V{0, 1, 0, 0}));
  EXPECT_EQ(scene->SelectedObject, 1);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  EXPECT_EQ(TOGGLE_SELECTION, 1);
  EXPECT_EQ(world(0)->Modified, 1);
  run("SELECTADDEDBYSCRIPT");  // absent word: every object with a text
  EXPECT_EQ(flags(), (V{0, 1, 0, 1}));
  EXPECT_EQ(scene->SelectedObject, 3);
  run("SELECTADDEDBYSCRIPTLESS SPIN");
  EXPECT_EQ(flags(), (V{0, 0, 0, 1}));
  run("SELECTADDEDWITHOUTSCRIPT");
  EXPECT_EQ(flags(), (V{1, 0, 1, 0}));
  EXPECT_EQ(scene->SelectedObject, 2);
  // Nothing passes: the flags clear, the toggles and the current object stay.
  TOGGLE_ADDED = TOGGLE_SELECTION = 0;
  run("SELECTADDEDBYSCRIPT NOWHERE");
  EXPECT_EQ(flags(), (V{0, 0, 0, 0}));
  EXPECT_EQ(TOGGLE_ADDED + TOGGLE_SELECTION, 0);
}

TEST_F(EditSelect, WholeTablesAndTheInversion) {
  world(1)->Status = world(3)->Status = 2;
  run("ALLINTERIOR");
  EXPECT_EQ(flags(), (V{1, 0, 1, 0}));
  run("INVSELECTION");
  EXPECT_EQ(flags(), (V{0, 1, 0, 1}));
  run("ALLADDED");
  EXPECT_EQ(flags(), (V{1, 1, 1, 1}));
  EXPECT_EQ(TOGGLE_ADDED, 1);
  WorldObjectSelected[2] = 3;  // only the low bit counts
  run("INVSELECTION");
  EXPECT_EQ(flags(), (V{0, 0, 0, 0}));
  run("ALLWORLD");
  EXPECT_EQ(flags(), (V{1, 1, 1, 1}));
  EXPECT_EQ(TOGGLE_ADDED, 0);
  EXPECT_EQ(TOGGLE_SELECTION, 1);
  // An empty slot gets no flag and is skipped.
  world(2)->Free();
  delete world(2);
  scene->WorldObjects[2] = nullptr;
  run("ALLWORLD");
  EXPECT_EQ(flags(), (V{1, 1, 0, 1}));
  scene->WorldObjects[2] = edit_test::corners(CVector{0, 0, 0});
}

TEST_F(EditSelect, TagsOfFacesAndVertices) {
  CObject3D* o = world(1);
  give_faces(o, {});
  scene->VertexSelectionMode = 1;
  // A line with a word that names no vertex is refused whole (the table
  // of refusals holds its log lines).
  for (const char* line : {"TAG 0 2 x", "TAG 0 -1", "TAG 0 24", "TAG 2147483647"}) {
    EXPECT_EQ(run(line), 1) << line;
    for (int v = 0; v < 24; v++) EXPECT_EQ(o->Vertices[v].tag, 0) << line << " " << v;
  }
  EXPECT_EQ(run("TAG 0 2"), 1);
  for (int v = 0; v < 24; v++) EXPECT_EQ(o->Vertices[v].tag, v == 0 || v == 2 ? 1 : 0) << v;
  for (int f = 0; f < 12; f++) EXPECT_EQ(o->Faces[f].tag2, 0) << f;
  scene->FaceSelectionMode = 1;
  run("TAG 11 3");
  EXPECT_EQ(o->Faces[11].tag2 + o->Faces[3].tag2, 2);
  EXPECT_EQ(o->Vertices[11].tag, 1);  // both passes read the words
  run("UNTAG 11 12");  // face 12 is not there: nothing is untagged
  EXPECT_EQ(o->Faces[11].tag2, 1);
  run("UNTAG 11");
  EXPECT_EQ(o->Faces[11].tag2, 0);
  EXPECT_EQ(o->Vertices[11].tag, 1);  // vertices are never untagged
  scene->VertexSelectionMode = 0;
  run("TAGALL");
  for (int f = 0; f < 12; f++) EXPECT_EQ(o->Faces[f].tag2, 1);
  EXPECT_EQ(o->Vertices[5].tag, 0);
  // TAGS with another word changes nothing (and says so); TAGS RESET clears
  // both tables.
  added(0)->Vertices[3].tag = 1;
  run("TAGS CLEAR");
  EXPECT_EQ(o->Faces[0].tag2, 1);
  run("TAGS RESET");
  EXPECT_EQ(o->Faces[0].tag2 + o->Vertices[0].tag + added(0)->Vertices[3].tag, 0);
  // No current object: nothing (the log says so), and no crash.
  scene->SelectedObject = 9;
  EXPECT_EQ(run("TAGALL"), 1);
  EXPECT_EQ(run("TAG 1"), 1);
}

// The cube's sides have vertices of their own: grown by vertex numbers a
// side stays alone; grown by coincident edge ends it reaches every side.
TEST_F(EditSelect, TagCloseGrowsByVertexNumbersOrByPlace) {
  CObject3D* o = world(1);
  give_faces(o, {});
  EXPECT_EQ(run("TAGCLOSE 4"), 1);
  for (int f = 0; f < 12; f++) EXPECT_EQ(o->Faces[f].tag2, f / 2 == 2 ? 1 : 0) << f;
  run("TAGS RESET");
  run("FULLTAGCLOSE 4");
  for (int f = 0; f < 12; f++) EXPECT_EQ(o->Faces[f].tag2, 1) << f;
  // The links by place clear the face tags first: walls (faces 4 to 11)
  // tagged 5 do not stop the walk, which takes exactly the whole piece.
  run("TAGS RESET");
  for (int f = 4; f < 12; f++) o->Faces[f].tag = 5;
  run("FULLTAGCLOSE 0");
  for (int f = 0; f < 12; f++) EXPECT_EQ(o->Faces[f].tag2, 1) << f;
  for (int f = 0; f < 12; f++) EXPECT_EQ(o->Faces[f].tag, 1) << f;
  // By vertex numbers the tags stand: a face tagged 1 beforehand seeds
  // too (the top, 2 and 3, joins the floor's side 4 and 5).
  run("TAGS RESET");
  o->Faces[2].tag = 1;
  run("TAGCLOSE 4");
  for (int f = 0; f < 12; f++) EXPECT_EQ(o->Faces[f].tag2, f >= 2 && f <= 5 ? 1 : 0) << f;
  run("TAGS RESET");
  for (const char* bad : {"TAGCLOSE 12", "TAGCLOSE -1", "TAGCLOSE", "FULLTAGCLOSE x"}) {
    EXPECT_EQ(run(bad), 1) << bad;
    for (int f = 0; f < 12; f++) EXPECT_EQ(o->Faces[f].tag2, 0) << bad;
  }
}

// Three faces about the plane x = 0: A reaches x = -1, B x = 1, C lies
// within 1e-5 of the plane. The u of the corners: 0.4 on A's far corner,
// exactly 0.5 - 1e-5 on the shared corner 1, 0.5 and more elsewhere.
CObject3D* three_faces() {
  auto* o = new CObject3D();
  o->Init(5, 3);
  const float xyz[5][3] = {{-1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0.000005f, 0, 1}};
  const float u[5] = {0.4f, 0.5f - 0.00001f, 0.7f, 0.5f, 0.5f};
  for (int i = 0; i < 5; i++) {
    o->Vertices[i].Stok = CVector{xyz[i][0], xyz[i][1], xyz[i][2]};
    o->Vertices[i].Map.x = u[i];
    o->Vertices[i].Map.y = 0.6f;
  }
  o->Faces[0].Init(0, 1, 2);
  o->Faces[1].Init(1, 3, 2);
  o->Faces[2].Init(1, 2, 4);
  o->SetFaces();
  return o;
}

TEST_F(EditSelect, FacesByTheirCorners) {
  world(1)->Free();
  delete world(1);
  scene->WorldObjects[1] = three_faces();
  CObject3D* o = world(1);
  auto selected = [o] { return V{o->Faces[0].tag2, o->Faces[1].tag2, o->Faces[2].tag2}; };
  // The selections let the line go on, and no later command takes it.
  EXPECT_EQ(run("COOXPOS"), 0);
  EXPECT_EQ(selected(), (V{0, 1, 0}));
  EXPECT_EQ(scene->FaceSelectionMode, 1);
  run("COOXNEG");
  EXPECT_EQ(selected(), (V{1, 1, 0}));  // marks add up
  EXPECT_EQ(run("CLEAR TAG FACES"), 1);
  EXPECT_EQ(selected(), (V{0, 0, 0}));
  run("MAPXINF05");  // the corner at exactly 0.5 - 1e-5 does not count
  EXPECT_EQ(selected(), (V{1, 0, 0}));
  run("CLEAR TAG FACES");
  run("MAPXSUP05");
  EXPECT_EQ(selected(), (V{1, 1, 1}));
  run("CLEAR TAG FACES");
  run("MAPYINF05");
  EXPECT_EQ(selected(), (V{0, 0, 0}));
  run("MAPYSUP05");
  EXPECT_EQ(selected(), (V{1, 1, 1}));
  // Multiple selection: the selections do not match, the clearing matches
  // and does nothing.
  TOGGLE_SELECTION = 1;
  scene->FaceSelectionMode = 0;
  run("CLEAR TAG FACES");
  EXPECT_EQ(selected(), (V{1, 1, 1}));
  EXPECT_EQ(run("COOYNEG"), 0);
  EXPECT_EQ(scene->FaceSelectionMode, 0);
  TOGGLE_SELECTION = 0;
  o->Vertices[3].tag = 1;
  EXPECT_EQ(run("CLEAR TAG VERTICES"), 1);
  EXPECT_EQ(o->Vertices[3].tag, 0);
  EXPECT_EQ(run("CLEAR TAG EDGES"), 0);
  // An object without faces still turns the face mode on; no object: nothing.
  scene->SelectedObject = 0;
  scene->FaceSelectionMode = 0;
  run("COOZPOS");
  EXPECT_EQ(scene->FaceSelectionMode, 1);
  scene->SelectedObject = 4;
  scene->FaceSelectionMode = 0;
  run("COOZPOS");
  EXPECT_EQ(scene->FaceSelectionMode, 0);
}

TEST_F(EditSelect, MappingScaledOverTheActiveTable) {
  for (int i = 0; i < 4; i++)
    for (CObject3D* o : {world(i), added(i)}) o->Vertices[2].Map = CVector2{0.25f, 0.5f};
  unmark();
  EXPECT_EQ(run("MAPPERFULLSCENESCALING 2"), 1);
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(world(i)->Vertices[2].Map.x, 0.5f);
    EXPECT_FLOAT_EQ(world(i)->Vertices[2].Map.y, 1.0f);
    EXPECT_EQ(world(i)->Modified, 1);
    EXPECT_FLOAT_EQ(added(i)->Vertices[2].Map.x, 0.25f);  // another table
  }
  // Multiple selection on the added table; a word without a number uses
  // the last factor again.
  TOGGLE_ADDED = TOGGLE_SELECTION = 1;
  WorldObjectSelected[3] = 1;
  run("MAPPERFULLSCENESCALING x");
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(added(i)->Vertices[2].Map.x, i == 3 ? 0.5f : 0.25f) << i;
  SCALING_FACTOR = 1.0f;
}

TEST_F(EditSelect, MarksSwitchBetweenFacesAndVertices) {
  CObject3D* o = world(1);
  give_faces(o, {});
  o->Faces[4].tag2 = 1;  // side 2: vertices 8 to 11
  scene->FaceSelectionMode = 1;
  o->Vertices[0].tag = 1;
  EXPECT_EQ(run("VERTICES SELECT"), 1);
  for (int v = 0; v < 24; v++) EXPECT_EQ(o->Vertices[v].tag, v == 8 || v == 9 || v == 10 ? 1 : 0) << v;
  EXPECT_EQ(scene->VertexSelectionMode, 1);
  EXPECT_EQ(scene->FaceSelectionMode, 0);
  // Back to faces: every face touching a tagged vertex.
  EXPECT_EQ(run("FACES SELECT"), 1);
  for (int f = 0; f < 12; f++) EXPECT_EQ(o->Faces[f].tag2, f == 4 || f == 5 ? 1 : 0) << f;
  EXPECT_EQ(scene->FaceSelectionMode, 1);
  EXPECT_EQ(scene->VertexSelectionMode, 0);
  // Twice from no mode: the vertex mode comes back, the marks stay.
  scene->FaceSelectionMode = 0;
  run("VERTICES SELECT");
  run("VERTICES SELECT");
  EXPECT_EQ(scene->VertexSelectionMode, 0);
  EXPECT_EQ(o->Vertices[8].tag, 1);
  EXPECT_EQ(run("VERTICES SPIN"), 0);
}

TEST_F(EditSelect, TaggedVerticesCopiedAtTheEnd) {
  CObject3D* o = world(1);
  give_faces(o, {});
  ASSERT_TRUE(o->AllocKeys(1));
  for (int v = 0; v < 24; v++) o->Keys[0][v].Stok = CVector{float(v), 0, 0};
  o->Vertices[3].tag = o->Vertices[17].tag = 1;
  const CVector third = o->Vertices[3].Stok;
  EXPECT_EQ(run("VERTICES DUPLICATE"), 1);
  ASSERT_EQ(o->nVertices, 26);
  for (int v = 0; v < 26; v++) EXPECT_EQ(o->Vertices[v].tag, v >= 24 ? 1 : 0) << v;
  expect_near(o->Vertices[24].Stok, third, 0, "copy of 3");
  EXPECT_FLOAT_EQ(o->Keys[0][25].Stok.x, 17.0f);  // the key grew with its vertex
  for (int f = 0; f < 12; f++) EXPECT_EQ(o->Faces[f].v0, &o->Vertices[o->Faces[f].n0]);  // faces relinked
  run("VERTICES DUPLICATE");  // the copies are tagged: copied again
  EXPECT_EQ(o->nVertices, 28);
  scene->SelectedObject = -1;
  EXPECT_EQ(run("VERTICES DUPLICATE"), 1);
}

TEST_F(EditSelect, SelectedFacesRemovedOrSubdivided) {
  CObject3D* o = world(1);
  give_faces(o, {});
  o->Coo = CVector{1, 2, 3};
  o->Status = 2;
  EXPECT_EQ(run("FACES DEL"), 1);  // nothing selected: a plain copy
  ASSERT_NE(world(1), o);
  o = world(1);
  EXPECT_EQ(o->nFaces, 12);
  o->Faces[0].tag2 = o->Faces[7].tag2 = 1;
  run("FACES DEL");
  o = world(1);
  EXPECT_EQ(o->nFaces, 10);
  expect_near(o->Coo, CVector{1, 2, 3}, 0, "placement");
  EXPECT_EQ(o->Status, 2);
  o->Faces[2].tag2 = 1;
  run("FACES TESSELATE");
  EXPECT_GT(world(1)->nFaces, 10);
  for (int f = 0; f < world(1)->nFaces; f++) world(1)->Faces[f].tag2 = 1;
  run("FACES DEL");
  EXPECT_EQ(world(1)->nFaces, 0);
  scene->SelectedObject = 4;
  EXPECT_EQ(run("FACES DEL"), 1);
}

}  // namespace
