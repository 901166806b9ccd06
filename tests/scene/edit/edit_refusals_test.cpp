// Edit lines that change nothing, as a scene script sends them through the
// edit batch: each leaves the tables as they were and logs exactly one line,
// `edit command refused: "LINE": why`, naming what is wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/edit/edit_command.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "tests/scene/edit/batch_scene.h"
#include "tests/scene/edit/edit_scene.h"

namespace {

using EditRefusals = edit_test::LoggedBatchScene;

// What the shapes below need, as their refusals say it.
constexpr const char* kTunnel =
    "these numbers make no shape: ADD TUNNEL needs a width, a height and a length, each above 0, the height at least "
    "half the width (the vault above the floor), a count and a form (form 0: count 1 to 87,380; any other form: "
    "count 3 to 174,761)";
#define STAIRS_NEEDS                                                                                                  \
  " needs a run, a slab thickness and a width (the thickness and the width above 0), a total rise (0 or above), a "   \
  "step count (2 to 47,662), a winding radius and a turn per step in degrees (a radius of 0 or below makes a "       \
  "straight staircase, its run above 0; a radius above 0 a winding one, the radius at least half the width and the " \
  "turn above 0 and below 180)"
constexpr const char* kStairs1 = "these numbers make no shape: ADD STAIRS1" STAIRS_NEEDS;
constexpr const char* kStairs2 = "these numbers make no shape: ADD STAIRS2" STAIRS_NEEDS;
#undef STAIRS_NEEDS
constexpr const char* kArc =
    "these numbers make no shape: ADD ARC needs an inner radius r and a thickness t, the band lying between the radii "
    "r and r + t (each 0 or above, t not 0), and a division count (2 to 131,070)";

TEST_F(EditRefusals, ALineThatChangesNothingSaysWhy) {
  struct Case {
    const char* setup;
    const char* line;
    const char* why;
  };
  const Case cases[] = {
      {"ADD CUBE 1 1 1", "MOVETO 1,2,3", "MOVETO needs x y z as words 2, 3 and 4, separated by blanks: word 3 is missing"},
      {"ADD CUBE 1 1 1", "MOVETO 1 2", "MOVETO needs x y z as words 2, 3 and 4, separated by blanks: word 4 is missing"},
      {"ADD CUBE 1 1 1", "EULERS 0 x 0", "EULERS needs x y z as words 2, 3 and 4, separated by blanks: word 3 is not a number"},
      {"ADD CUBE 1 1 1\nTOGGLE SELECTION", "MOVETO 4 5 6",
       "MOVETO works on the current object only: multiple selection is on"},
      {"", "MOVETO 7 8 9", "there is no current world object"},
      {"ADD CUBE 1 1 1", "ADD CUBE 0 0 0", "these numbers make no shape: ADD CUBE needs sizes x y z, each above 0"},
      {"ADD CUBE 1 1 1", "ADD CUBE -1 1 1", "these numbers make no shape: ADD CUBE needs sizes x y z, each above 0"},
      {"", "ADD SPHERE -1 12", "these numbers make no shape: ADD SPHERE needs a radius above 0 and a division count (3 to 1,023)"},
      {"", "ADD TUNNEL 4 1 10 2 0", kTunnel},   // the vault through the floor
      {"", "ADD TUNNEL 4 6 -10 2 0", kTunnel},  // mirrored: inside out
      {"", "ADD TUNNEL 4 6 10 0 0", kTunnel},   // the floor alone, twice
      {"", "ADD STAIRS1 1 0.5 2 -1 5 0 0", kStairs1},   // risers facing into the steps
      {"", "ADD STAIRS1 0 0.5 2 1 5 0 0", kStairs1},    // straight with no run: flat
      {"", "ADD STAIRS2 1 0.5 2 1 5 0.5 20", kStairs2}, // the inner side past the axis
      {"", "ADD STAIRS1 1 0.5 2 1 5 2 200", kStairs1},  // steps of more than half a turn
      {"", "ADD ARC -1 2 6", kArc},                     // the band across the axis
      {"", "ADD ARC 2 1 1", kArc},                      // one division: flat
      {"", "ADD TORUS 2 2 12",
       "these numbers make no shape: ADD TORUS needs the ring's radius and the tube's radius, each above 0, the "
       "tube's below the ring's, and a division count n (3 to 836): n around the tube, 3n/2 around the ring"},
      {"ADD CUBE 1 1 1", "ROT Z ninety", "ROT Z needs its angle in whole degrees as word 3: word 3 is not a number"},
      {"ADD CUBE 1 1 1", "ROT Q 45", "ROT takes X, Y or Z as word 2, not \"Q\""},
      {"ADD CUBE 1 1 1", "SCALE MUL x", "SCALE MUL needs its factor as word 3: word 3 is not a number"},
      {"ADD CUBE 1 1 1", "FLIP W", "FLIP needs X, Y or Z as word 2 (its first letter names the axis)"},
      {"ADD CUBE 1 1 1", "ATTR x1", "ATTR needs the kind (0 EMPTY, 1 PLAIN, 2 EXTERIOR) as word 2: word 2 is not a number"},
      {"ADD CUBE 1 1 1", "SELECTED 3",
       "there is no object 3 (the world table holds 1, the added table 0)"},
      {"ADD CUBE 1 1 1", "WOS 1", "there is no world object 1 (the world table holds 1)"},
      {"ADD CUBE 1 1 1", "TEXTURE t", "TEXTURE needs the texture number as word 2: word 2 is not a number"},
      {"ADD CUBE 1 1 1", "TEXTURE 500", "there is no texture slot 500 (the slots are 0 to 447)"},
      {"ADD CUBE 1 1 1", "BOOLEAN AND", "BOOLEAN takes ADD or SUB as word 2, not \"AND\""},
      {"ADD CUBE 1 1 1\nADD CUBE 1 1 1\nSELECTED 1", "BOOLEAN SUB",
       "BOOLEAN SUB needs two world objects, the current one and the previous one (the last two that ADD made): "
       "here world objects 1 and 1 of the 2 the world table holds"},
      {"ADD CUBE 1 1 1\nADD CUBE 1 1 1\nTOGGLE SELECTION", "BOOLEAN ADD",
       "BOOLEAN ADD works on the current and the previous world object only: multiple selection is on (TOGGLE "
       "SELECTION turns it off)"},
      {"", "TOGGLE ADD", "TOGGLE takes ADDED or SELECTION as word 2, not \"ADD\""},
      {"ADD CUBE 1 1 1", "SET EXTERIOUR",
       "SET takes EMPTY, PLAIN, EXTERIOR, TO or MAPPING as word 2, not \"EXTERIOUR\""},
      {"", "CREATETAG 4 5", "CREATETAG needs x y z as words 2, 3 and 4, separated by blanks: word 4 is missing"},
      {"", "CLOUDS 0 -2 64",
       "CLOUDS needs a width and a depth above 0 as words 3 and 4, separated by blanks (word 2 is not read)"},
      {"ADD CUBE 1 1 1", "GRID 0 -1 0 0",
       "GRID needs counts nx ny nz of 0 or more as words 3, 4 and 5 (2n + 1 copies along each axis)"},
      {"", "GRID 0 2 2 2 0 0 -1", "GRID copies nothing: there is no current object to copy"},
      {"", "POPULATED 0 2 100 0 5", "POPULATED copies nothing: there is no bank 5 (banks 0 to 3; -1 copies the current object)"},
      {"ADD CUBE 1 1 1", "GETBANK 7", "there is no bank 7 (banks 0 to 3)"},
      {"", "ADD  CUBE 1 1 1",
       "word 2 is empty (two blanks in a row make an empty word): ADD needs its shape word there, after one blank"},
      {"", "ADD VEGETAL", "ADD builds no object of the word \"VEGETAL\""},
      {"", "add cube 1 1 1", "command words are upper case: write ADD"},
      {"ADD CUBE 1 1 1", "moveto 1 2 3", "command words are upper case: write MOVETO"},
      {"ADD CUBE 1 1 1", "UNDO",
       "there is no undo: UNDO changes nothing and takes no command back (an edit log only drops an undoable line "
       "that UNDO follows when it is cleaned)"},
      {"", "CENTERED", "CENTERED is a numbered key with no command of its own"},
      {"", "NOSUCHWORD 1", "NOSUCHWORD is no edit command"},
      // A word after the last one the command reads.
      {"ADD CUBE 1 1 1\nADD CUBE 1 1 1", "DELETE 0",
       "DELETE reads no word after word 1: word 2 is one too many (DELETE acts on the current object: SELECTED 0 first "
       "makes object 0 the current one)"},
      {"ADD CUBE 1 1 1", "MOVETO 1 2 3 4", "MOVETO reads no word after word 4: word 5 is one too many"},
      {"ADD CUBE 1 1 1", "ROT X 10 20", "ROT X reads no word after word 3: word 4 is one too many"},
      {"ADD CUBE 1 1 1", "FACES SELECT 5 6", "FACES SELECT reads no word after word 2: words 3 and 4 are too many"},
      {"ADD CUBE 1 1 1", "TPOSX ++ CTRL X", "TPOSX reads no word after word 3: word 4 is one too many"},
      {"ADD CUBE 1 1 1", "SETEXTERIOR NOW", "SETEXTERIOR reads no word after word 1: word 2 is one too many"},
      {"ADD CUBE 1 1 1", "CONVERT_TO_ADDED 2",
       "CONVERT_TO_ADDED reads no word after word 1: word 2 is one too many (CONVERT_TO_ADDED acts on the current "
       "object: SELECTED 2 first makes object 2 the current one)"},
      {"", "ADD CUBE 1 1 1 1", "ADD CUBE reads no word after word 5: word 6 is one too many"},
      {"", "ADD SPHERE 1 12 4", "ADD SPHERE reads no word after word 4: word 5 is one too many"},
      // A fraction where a whole number is read.
      {"ADD CUBE 1 1 1", "ROT X 45.5", "ROT X reads word 3 as a whole number: 45.5 is not one"},
      {"", "ADD SPHERE 1 12.5", "ADD SPHERE reads word 4 as a whole number: 12.5 is not one"},
      {"ADD CUBE 1 1 1", "SELECTED 0.5", "SELECTED reads word 2 as a whole number: 0.5 is not one"},
      {"ADD CUBE 1 1 1", "TEXTURE 2e1", "TEXTURE reads word 2 as a whole number: 2e1 is not one"},
      // Lines that did nothing and said nothing.
      {"", "SHAPE 1 2", "SHAPE needs x y z as words 2, 3 and 4, separated by blanks: word 4 is missing"},
      {"ADD CUBE 1 1 1", "SMOOTHING x", "SMOOTHING needs the smoothing value as word 2: word 2 is not a number"},
      {"ADD CUBE 1 1 1\nCONVERT_TO_ADDED", "SMOOTHING 1",
       "SMOOTHING works on world objects only: the added table is active (TOGGLE ADDED switches back)"},
      {"", "SMOOTHING 1", "there is no current world object"},
      {"", "SELECTLIGHT x", "SELECTLIGHT needs the light's number as word 2: word 2 is not a number"},
      {"ADD CUBE 1 1 1\nFACES SELECT", "TAG 3 12", "there is no face 12 (the current object has 12 faces)"},
      {"ADD CUBE 1 1 1\nFACES SELECT", "UNTAG x", "UNTAG needs face numbers as words 2 on: word 2 is not a number"},
      {"ADD CUBE 1 1 1\nFACES SELECT", "TAGCLOSE -1", "there is no face -1 (the current object has 12 faces)"},
      {"ADD CUBE 1 1 1", "TAG 1",
       "TAG marks nothing: the face and the vertex selection modes are off (FACES SELECT or VERTICES SELECT turns one "
       "on)"},
      {"ADD CUBE 1 1 1", "UNTAG 1",
       "UNTAG unmarks faces only: the face selection mode is off (FACES SELECT turns it on)"},
      {"", "TAGALL", "there is no current world object"},
      {"ADD CUBE 1 1 1", "TAGS CLEAR", "TAGS takes RESET as word 2, not \"CLEAR\""},
      {"ADD CUBE 1 1 1", "CREATEFACE 0 x 2",
       "CREATEFACE needs the corners p q r as words 2, 3 and 4, separated by blanks: word 3 is not a number"},
      {"ADD CUBE 1 1 1", "CREATEFACE 0 1 99", "there is no vertex 99 (the current world object has 24)"},
      {"", "CREATEFACE 0 1 2", "there is no current world object"},
      // Commands with nothing to work on.
      {"", "BEVEL", "there is no current world object"},
      {"", "DELETE", "there is no current world object"},
      {"ADD CUBE 1 1 1\nSELECTED -1", "DELETE", "there is no current world object"},
      {"ADD CUBE 1 1 1\nTOGGLE SELECTION", "DELETE",
       "multiple selection is on and no world object is selected (WOS k selects object k)"},
      {"", "DUPLICATE", "DUPLICATE copies nothing while the world table is empty (from either table)"},
      {"ADD CUBE 1 1 1\nSELECTED -1", "DUPLICATE", "there is no current world object"},
      {"ADD CUBE 1 1 1\nTOGGLE SELECTION", "DUPLICATE STAY",
       "multiple selection is on and no world object is selected (WOS k selects object k)"},
      {"", "OPTIMIZE", "there is no current world object"},
      {"ADD CUBE 1 1 1\nTOGGLE SELECTION", "OPTIMIZE",
       "multiple selection is on and no world object is selected (WOS k selects object k)"},
      {"", "CONVERT_TO_ADDED", "there is no world object to convert (the world table is empty)"},
      {"ADD CUBE 1 1 1\nSELECTED -1", "CONVERT_TO_ADDED", "there is no current world object"},
      {"ADD CUBE 1 1 1\nTOGGLE SELECTION", "CONVERT_TO_ADDED",
       "multiple selection is on and no world object is selected (WOS k selects object k)"},
      {"ADD CUBE 1 1 1", "CONVERT_TO_WORLD", "there is no added object to convert (the added table is empty)"},
      {"", "ORIENTATION VERTICAL", "there is no current world object"},
      {"ADD CUBE 1 1 1", "ORIENTATION VERTICAL",
       "ORIENTATION VERTICAL straightens the pieces of the selected faces: the face selection mode is off (FACES "
       "SELECT turns it on)"},
      {"ADD CUBE 1 1 1\nCONVERT_TO_ADDED\nSELECTED -1", "SET PLAIN", "there is no current added object"},
      {"ADD CUBE 1 1 1\nTOGGLE SELECTION", "SET PLAIN",
       "multiple selection is on and no world object is selected (WOS k selects object k)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TearDown();
    SetUp();
    batch(c.setup);
    const int world = scene->nbWorldObjects, added = scene->nbAddedObjects;
    CObject3D* current = world > 0 ? scene->WorldObjects[world - 1] : nullptr;
    const CVector at = current ? current->Coo : CVector{0, 0, 0}, turn = current ? current->Rot : CVector{0, 0, 0};
    said.clear();
    batch(c.line);
    EXPECT_EQ(scene->nbWorldObjects, world);
    EXPECT_EQ(scene->nbAddedObjects, added);
    if (current) {
      edit_test::expect_near(current->Coo, at, 0, "position");
      edit_test::expect_near(current->Rot, turn, 0, "rotation");
    }
    // The lines that would have chosen what later lines act on say that
    // they chose nothing.
    const std::string word1 = std::string(c.line).substr(0, std::string(c.line).find(' '));
    const bool choice = word1 == "ADD" || word1 == "SELECTED" || word1 == "WOS" || word1 == "TOGGLE" ||
                        word1 == "GETBANK" || word1 == "SELECTLIGHT" || word1 == "CONVERT_TO_ADDED" ||
                        word1 == "CONVERT_TO_WORLD" || word1 == "DUPLICATE" || word1 == "CLOUDS";
    EXPECT_EQ(said, std::vector<std::string>{std::string("edit command refused: \"") + c.line + "\": " + c.why +
                                             (choice ? edit_test::kNothingChosen : "")});
  }
}

// A LOOP sends its batch every frame: a wrong line is said once in a scene
// run, and again in the next run of a scene.
TEST_F(EditRefusals, AWrongLineIsSaidOncePerSceneRun) {
  const std::vector<std::string> once{"edit command refused: \"NOSUCHWORD\": NOSUCHWORD is no edit command"};
  batch("NOSUCHWORD");
  batch("NOSUCHWORD");
  EXPECT_EQ(said, once);
  said.clear();
  SceneRunNumber++;  // what the start of a scene's script does
  batch("NOSUCHWORD");
  batch("NOSUCHWORD");
  EXPECT_EQ(said, once);
}

// GRID that meets the full world table makes the copies that fit and says
// why it stopped, as ADD with a full table does.
TEST_F(EditRefusals, GridStoppedByTheFullTableSaysWhy) {
  batch("ADD CUBE 1 1 1");
  while (scene->nbWorldObjects < QOR_MAX_OBJECTS - 2)
    scene->WorldObjects[scene->nbWorldObjects++] = edit_test::faced_cube({0, 0, 0});
  said.clear();
  batch("GRID 0 1 1 1 0 0 -1");  // 27 copies of the current object asked
  EXPECT_EQ(scene->nbWorldObjects, QOR_MAX_OBJECTS);
  EXPECT_EQ(said, std::vector<std::string>{"edit command refused: \"GRID 0 1 1 1 0 0 -1\": the world table is full: GRID "
                                           "stops at 8,192 world objects"});
  said.clear();
  batch("ADD CUBE 2 2 2");
  EXPECT_EQ(said, std::vector<std::string>{std::string("edit command refused: \"ADD CUBE 2 2 2\": the world table is "
                                                       "full (8,192 world objects)") +
                                           edit_test::kNothingChosen});
}

}  // namespace
