// Lines that choose what the later lines act on (the current object, the
// selection, the table, the light), sent through the edit batch as a scene
// script sends them: one that is refused chooses nothing, so the lines
// after it are refused in turn and change nothing, never acting on what an
// earlier line chose. And FLIP keeps a solid's outside out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/edit/edit_command.h"
#include "scene/preview_buffers.h"
#include "tests/scene/edit/batch_scene.h"
#include "tests/scene/edit/edit_scene.h"

namespace {

using EditChoice = edit_test::LoggedBatchScene;

// What the lines after a refused choice could change: each object of both
// tables, its placement and its mesh's size.
struct Object {
  float x, y, z;
  int vertices, faces;
  bool operator==(const Object&) const = default;
};

std::vector<Object> objects_of(const QOR& s) {
  std::vector<Object> out;
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < (t ? s.nbAddedObjects : s.nbWorldObjects); i++) {
      const CObject3D* o = t ? s.AddedObjects[i] : s.WorldObjects[i];
      out.push_back(o ? Object{o->Coo.x, o->Coo.y, o->Coo.z, o->nVertices, o->nFaces} : Object{0, 0, 0, -1, -1});
    }
  return out;
}

std::string refused(const std::string& line, const std::string& why) {
  return "edit command refused: \"" + line + "\": " + why;
}

// Each refused choice, then MOVETO, BEVEL and DELETE: the choice says that
// nothing is chosen now, the three lines are refused with why, and no
// object of either table moved, changed or went.
TEST_F(EditChoice, ARefusedChoiceLeavesNothingForTheNextLinesToActOn) {
  const std::string world = "ADD CUBE 1 1 1\nADD CUBE 2 2 2";              // world object 1 current, 0 previous
  const std::string added = "ADD CUBE 1 1 1\nCONVERT_TO_ADDED\nSETSEL ADDED";  // added object 0 current
  const std::string selection = world + "\nTOGGLE SELECTION\nWOS 0\nWOS 1";  // both world objects selected
  const std::string none_world = "there is no current world object", none_added = "there is no current added object";
  const std::string none_selected = "multiple selection is on and no world object is selected (WOS k selects object k)";
  struct Case {
    const std::string& setup;
    const char* line;
    const char* why;
  };
  const Case cases[] = {
      {added, "SELECTED 7", "there is no object 7 (the world table holds 0, the added table 1)"},
      {world, "SELECTED 7", "there is no object 7 (the world table holds 2, the added table 0)"},
      {world, "SELECTED -2", "there is no object -2 (the world table holds 2, the added table 0)"},
      {world, "SELECTED", "SELECTED needs the object's number as word 2: word 2 is missing"},
      {world, "SELECTED one", "SELECTED needs the object's number as word 2: word 2 is not a number"},
      {world, "SELECTED 0.5", "SELECTED reads word 2 as a whole number: 0.5 is not one"},
      {world, "SELECTED 0 1", "SELECTED reads no word after word 2: word 3 is one too many"},
      {world, "SELECTED 99999999999", "the number 99999999999 is past the int range of its word"},
      {world, "WOS 5", "there is no world object 5 (the world table holds 2)"},
      {selection, "WOS 5", "there is no world object 5 (the world table holds 2)"},
      {world, "TOGGLE ADD", "TOGGLE takes ADDED or SELECTION as word 2, not \"ADD\""},
      {added, "TOGGLE", "TOGGLE needs ADDED or SELECTION as word 2"},
      {world, "SETSEL ADD", "SETSEL takes ADDED, WORLD, SELECTION, NOSELECTION or nothing as word 2, not \"ADD\""},
      {world, "SELECTLIGHT x", "SELECTLIGHT needs the light's number as word 2: word 2 is not a number"},
      {world, "GETBANK 7", "there is no bank 7 (banks 0 to 3)"},
      {world, "SELECTBYTEXTURE", "SELECTBYTEXTURE needs the texture number as word 2: word 2 is missing"},
      {added, "SELECTADDEDSTRICT NOSUCHNAME", "no added object is named \"NOSUCHNAME\""},
      {added, "SELECTADDEDBYSCRIPT SPIN", "no added object's attribute text holds \"SPIN\""},
      {added, "SELECTADDEDBYSCRIPTLESS SPIN", "no added object has an attribute text without \"SPIN\""},
      {added, "SELECTADDEDBASE", "the current added object was made from no added object"},
      {selection, "ALLWORLD NOW", "ALLWORLD reads no word after word 1: word 2 is one too many"},
      {world, "ADD SPHERE -1 12",
       "these numbers make no shape: ADD SPHERE needs a radius above 0 and a division count (3 to 1,023)"},
      {added, "ADD VEGETAL", "ADD builds no object of the word \"VEGETAL\""},
      {world, "CONVERT_TO_WORLD", "there is no added object to convert (the added table is empty)"},
      {added, "DUPLICATE", "DUPLICATE copies nothing while the world table is empty (from either table)"},
      {world, "CLOUDS 0 -2 64",
       "CLOUDS needs a width and a depth above 0 as words 3 and 4, separated by blanks (word 2 is not read)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " after " + c.setup);
    TearDown();
    SetUp();
    batch(c.setup);
    const std::vector<Object> before = objects_of(*scene);
    ASSERT_FALSE(before.empty());
    said.clear();
    batch(std::string(c.line) + "\nMOVETO 9 9 9\nBEVEL\nDELETE");
    EXPECT_EQ(objects_of(*scene), before) << "nothing moved, changed or went";
    EXPECT_EQ(scene->SelectedObject, -1);
    EXPECT_EQ(scene->PreviousSelectedObject, -1);
    const bool multiple = TOGGLE_SELECTION != 0;
    const std::string none = multiple ? none_selected : TOGGLE_ADDED ? none_added : none_world;
    const std::string moveto = multiple ? "MOVETO works on the current object only: multiple selection is on" : none;
    const std::string bevel = TOGGLE_ADDED ? none_added : none_world;  // the current object, whatever the selection
    EXPECT_EQ(said, (std::vector<std::string>{refused(c.line, c.why + std::string(edit_test::kNothingChosen)),
                                              refused("MOVETO 9 9 9", moveto), refused("BEVEL", bevel),
                                              refused("DELETE", none)}));
  }
}

// The choice lines that are not refused choose as before: the lines after
// them act on what they chose.
TEST_F(EditChoice, AChoiceThatIsTakenIsActedOn) {
  batch("ADD CUBE 1 1 1\nCONVERT_TO_ADDED\nSETSEL ADDED\nSELECTED 0\nMOVETO 9 9 9");
  ASSERT_EQ(scene->nbAddedObjects, 1);
  edit_test::expect_near(scene->AddedObjects[0]->Coo, CVector{9, 9, 9}, 0, "moved");
  batch("DELETE");
  EXPECT_EQ(scene->nbAddedObjects, 0);
  // A refusal, then a choice: the line after the choice acts on it.
  batch("ADD CUBE 1 1 1\nADD CUBE 2 2 2\nSELECTED 7\nSELECTED 0\nMOVETO 5 5 5");
  edit_test::expect_near(scene->WorldObjects[0]->Coo, CVector{5, 5, 5}, 0, "chosen again");
  edit_test::expect_near(scene->WorldObjects[1]->Coo, CVector{0, 0, 0}, 0, "left");
}

// A LOOP sends its batch every frame: the refusal is said once, but the
// refused choice chooses nothing every time it comes.
TEST_F(EditChoice, ARefusedChoiceChoosesNothingEachTimeItComes) {
  batch("ADD CUBE 1 1 1");
  for (int frame = 0; frame < 3; frame++) {
    batch("SELECTED 0\nMOVETO 1 1 1\nSELECTED 7\nMOVETO 9 9 9");
    edit_test::expect_near(scene->WorldObjects[0]->Coo, CVector{1, 1, 1}, 0, "frame " + std::to_string(frame));
    EXPECT_EQ(scene->SelectedObject, -1);
  }
  EXPECT_EQ(said.size(), 2u);
}

// A table filled to its last slot with faced cubes.
void fill_table(CObject3D** table, int& count, int upTo) {
  for (int i = count; i < upTo; i++) table[i] = edit_test::faced_cube(CVector{float(i), 0, 0});
  count = upTo;
}

// A conversion or a DUPLICATE whose objects do not all fit in the table
// they go to is refused before it takes anything out or copies anything:
// no object is lost, none copied part-way, and the log says why.
TEST_F(EditChoice, AMoveOrCopyIntoAFullTableIsRefusedWhole) {
  struct Case {
    const char* setup;
    bool fillWorld;  // else the added table
    int filledTo;
    const char* line;
    const char* why;
  };
  const Case cases[] = {
      {"ADD CUBE 1 1 1\nCONVERT_TO_ADDED\nSETSEL ADDED\nSELECTED 0", true, QOR_MAX_OBJECTS, "CONVERT_TO_WORLD",
       "the world table has room for 0 more (8,192 world objects at most), not the 1 to convert; nothing is moved"},
      {"ADD CUBE 1 1 1\nSELECTED 0", false, QOR_MAX_OBJECTS, "CONVERT_TO_ADDED",
       "the added table has room for 0 more (8,192 added objects at most), not the 1 to convert; nothing is moved"},
      {"ADD CUBE 1 1 1\nADD CUBE 1 1 1\nADD CUBE 1 1 1\nTOGGLE SELECTION\nWOS 0\nWOS 1\nWOS 2", false,
       QOR_MAX_OBJECTS - 2, "CONVERT TO ADDED FIRST",
       "the added table has room for 2 more (8,192 added objects at most), not the 3 to convert; nothing is moved"},
      {"TOGGLE SELECTION\nWOS 0\nWOS 1\nWOS 2\nWOS 3", true, QOR_MAX_OBJECTS - 2, "DUPLICATE",
       "the world table has room for 2 more (8,192 world objects at most), not the copies of the 4 selected; "
       "nothing is copied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TearDown();
    SetUp();
    if (c.fillWorld && std::string(c.line) == "DUPLICATE") fill_table(scene->WorldObjects, scene->nbWorldObjects, 4);
    batch(c.setup);
    if (c.fillWorld) fill_table(scene->WorldObjects, scene->nbWorldObjects, c.filledTo);
    else fill_table(scene->AddedObjects, scene->nbAddedObjects, c.filledTo);
    const std::vector<Object> before = objects_of(*scene);
    said.clear();
    batch(c.line);
    EXPECT_EQ(objects_of(*scene), before) << "nothing moved, lost or copied";
    EXPECT_EQ(said, (std::vector<std::string>{refused(c.line, c.why + std::string(edit_test::kNothingChosen))}));
  }
}

// CLOUDS past its bounds (a height map of 16,777,216 cells, a mesh of
// 1,500,000 faces) is refused whole: no object is made, the random
// sequence is where the line found it, and nothing is current after it.
TEST_F(EditChoice, CloudsPastTheirBoundsMakeNothing) {
  batch("ADD CUBE 1 1 1");
  const std::vector<Object> before = objects_of(*scene);
  pos_RAND = 123;
  const std::string lines[] = {"CLOUDS 0 5000 5000", "CLOUDS 0 2000 2000"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    said.clear();
    batch(line);
    EXPECT_EQ(objects_of(*scene), before);
    EXPECT_EQ(pos_RAND, 123);
    EXPECT_EQ(scene->SelectedObject, -1);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind(refused(line, "CLOUDS of "), 0), 0u) << said[0];
  }
  EXPECT_NE(said[0].find("faces, more than 1500000; nothing is made"), std::string::npos) << said[0];
  // The default map is made as before.
  batch("CLOUDS");
  EXPECT_EQ(scene->nbWorldObjects, 2);
}

// The signed volume of a closed mesh: positive one way round, negative the
// other; a mirror that keeps the winding turns its sign.
double signed_volume(const CObject3D* o) {
  double v = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CVector& a = o->Vertices[o->Faces[f].n0].Stok;
    const CVector& b = o->Vertices[o->Faces[f].n1].Stok;
    const CVector& c = o->Vertices[o->Faces[f].n2].Stok;
    v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
          double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
         6.0;
  }
  return v;
}

// How the vertex normals lie against the faces' winding: 1 when, on every
// face, its corners' normals point along its cross product, -1 when they
// all point against it, 0 when the faces disagree.
int normals_against_winding(const CObject3D* o) {
  int along = 0, against = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CVector& a = o->Vertices[o->Faces[f].n0].Stok;
    const CVector& b = o->Vertices[o->Faces[f].n1].Stok;
    const CVector& c = o->Vertices[o->Faces[f].n2].Stok;
    const CVector u = b - a, w = c - a;
    const CVector n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    CVector m{0, 0, 0};
    for (int k : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) m += o->Vertices[k].Norm;
    (n.x * m.x + n.y * m.y + n.z * m.z > 0 ? along : against)++;
  }
  return against == 0 ? 1 : along == 0 ? -1 : 0;
}

// FLIP mirrors the object and turns its faces with the mirror: the signed
// volume keeps its sign and size, and the normals follow the faces, on the
// current object and on each selected one.
TEST_F(EditChoice, FlipKeepsTheOutsideOut) {
  batch("ADD CUBE 1 2 3\nMOVETO 0 0 0\nADD SPHERE 1 12");
  for (const char* line : {"FLIP X", "FLIP Y", "FLIP Z", "TOGGLE SELECTION\nWOS 0\nWOS 1\nFLIP X"}) {
    SCOPED_TRACE(line);
    double volume[2];
    int normals[2];
    for (int i = 0; i < 2; i++) {
      volume[i] = signed_volume(scene->WorldObjects[i]);
      normals[i] = normals_against_winding(scene->WorldObjects[i]);
      ASSERT_NE(normals[i], 0) << i;
    }
    batch(line);
    const int first = TOGGLE_SELECTION ? 0 : 1;  // the sphere alone is current
    for (int i = first; i < 2; i++) {
      const CObject3D* o = scene->WorldObjects[i];
      EXPECT_NEAR(signed_volume(o), volume[i], 1e-4 * std::fabs(volume[i])) << i;
      EXPECT_EQ(normals_against_winding(o), normals[i]) << i;
    }
  }
}

}  // namespace
