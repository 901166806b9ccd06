// The fracture words as a scene script sends them through the edit batch:
// a line that breaks nothing says why in one log line and leaves the world
// table as it was; an object the fracture cannot cut stays whole and the
// line ends; the patch settings last for their line; a solid made by ADD
// then SET PLAIN breaks into closed pieces that keep its volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_booleans.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/scene/edit/batch_scene.h"
#include "tests/support/cgal/cgal_peer.h"

namespace {

class FractureWords : public edit_test::LoggedBatchScene {
 protected:
  void TearDown() override {
    SimiliVoronoiIterations = 3;
    SimiliVoronoiPatch = SimiliVoronoiPatchBroke = -1;
    LoggedBatchScene::TearDown();
  }
  // The log lines that name the line, in order.
  std::vector<std::string> said_about(const std::string& line) const {
    std::vector<std::string> out;
    for (const std::string& s : said)
      if (s.find("\"" + line + "\"") != std::string::npos) out.push_back(s);
    return out;
  }
};

// A world object of kind PLAIN with corners but no face: nothing to cut.
CObject3D* faceless() {
  auto* o = new CObject3D();
  o->Init(3, 0);
  for (int i = 0; i < 3; i++) o->Vertices[i].Stok = CVector{float(i), float(i * i), 0};
  o->Status = 1;
  return o;
}

double placed_volume(CObject3D* o) {
  o->Calculate();
  return solids::Volume(o);
}

// Each fracture line that cannot act, after the lines that set it up on a
// fresh ADD CUBE 2 2 2 (world object 0, of kind EMPTY): the table stays as
// it was and one log line names the line and the reason.
TEST_F(FractureWords, ALineThatBreaksNothingSaysWhy) {
  struct Case {
    const char* setup;
    const char* line;
    const char* why;
    int current = 0;  // SelectedObject after the setup
  };
  const Case cases[] = {
      {"", "BROKEN 3", "world object 0 is of kind EMPTY"},
      {"", "BROKE 1 3", "there is no world object 1"},
      {"", "BROKEDOWN 2 3", "there is no world object 2"},
      {"", "BROKE 0 2", "world object 0 is of kind EMPTY"},
      {"", "BROKEPATCH 0 0 1", "world object 0 is of kind EMPTY"},
      {"", "BROKEN 20", "a fracture count above 10 is refused"},
      {"", "BROKE 0 11", "a fracture count above 10 is refused"},
      {"", "BROKE x 1", "word 2 must be the number of the world object"},
      {"", "BROKEDOWN 0", "word 3 must be the fracture count"},
      {"", "BROKEPATCH 0 x 1", "word 3 must be the number of the patch object"},
      {"TOGGLE SELECTION", "BROKEN 4", "no world object is selected"},
      {"TOGGLE SELECTION\nWOS 3", "BROKEN 5", "no world object is selected"},
      {"TOGGLE SELECTION\nWOS 0", "BROKEN 6", "world object 0 is of kind EMPTY"},
      {"TOGGLE ADDED", "BROKEN 7", "the added table is active"},
      {"TOGGLE ADDED", "BROKE 0 1", "the added table is active"},
      {"SET PLAIN", "BROKEN 2", "there is no current world object", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
    batch("ADD CUBE 2 2 2\n" + std::string(c.setup));
    scene->SelectedObject = c.current;
    const int world = scene->nbWorldObjects, added = scene->nbAddedObjects;
    ASSERT_GE(world, 1);
    CObject3D* cube = scene->WorldObjects[world - 1];
    const int faces = cube->nFaces;
    said.clear();
    batch(c.line);
    EXPECT_EQ(scene->nbWorldObjects, world);
    EXPECT_EQ(scene->nbAddedObjects, added);
    EXPECT_EQ(scene->WorldObjects[world - 1], cube);
    EXPECT_EQ(cube->nFaces, faces);
    const std::vector<std::string> lines = said_about(c.line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
    EXPECT_EQ(SimiliVoronoiPatchBroke, -1);
    EXPECT_EQ(SimiliVoronoiPatch, -1);
    // Each case starts from an empty world table.
    for (int i = 0; i < scene->nbWorldObjects; i++) fx::Release(scene->WorldObjects[i]), scene->WorldObjects[i] = nullptr;
    scene->nbWorldObjects = 0;
  }
}

// An object the fracture cannot cut stays as it is, the line ends and the
// loop over the selection goes on to the next object. The patch settings
// of a BROKEPATCH line that broke nothing do not send the next fracture to
// the patch object.
TEST_F(FractureWords, AnObjectThatCannotBeCutIsLeftAndTheLineEnds) {
  CObject3D* flat = faceless();
  add_world(flat);
  batch("ADD CUBE 2 2 2\nSET PLAIN");
  ASSERT_EQ(scene->nbWorldObjects, 2);
  said.clear();
  batch("BROKEPATCH 0 1 1");
  EXPECT_EQ(SimiliVoronoiPatchBroke, -1);
  EXPECT_EQ(SimiliVoronoiPatch, -1);
  ASSERT_EQ(scene->nbWorldObjects, 2);
  EXPECT_EQ(scene->WorldObjects[0], flat);
  ASSERT_EQ(said_about("BROKEPATCH 0 1 1").size(), 1u);
  EXPECT_NE(said_about("BROKEPATCH 0 1 1")[0].find("world object 0: the object has no face"), std::string::npos);

  // Both selected: the faceless one stays, the cube breaks (two levels: up
  // to four pieces), the reason for the first is said.
  WorldObjectSelected[0] = WorldObjectSelected[1] = 1;
  TOGGLE_SELECTION = 1;
  said.clear();
  batch("BROKEN 1");
  EXPECT_EQ(scene->WorldObjects[0], flat);
  EXPECT_GE(scene->nbWorldObjects, 1 + 2);
  EXPECT_LE(scene->nbWorldObjects, 1 + 4);
  ASSERT_EQ(said_about("BROKEN 1").size(), 1u);
  EXPECT_NE(said_about("BROKEN 1")[0].find("world object 0: the object has no face"), std::string::npos);

  // Only the faceless object selected: the line ends, nothing changes.
  const int count = scene->nbWorldObjects;
  std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  WorldObjectSelected[0] = 1;
  said.clear();
  batch("BROKEN 2");
  EXPECT_EQ(scene->nbWorldObjects, count);
  EXPECT_EQ(scene->WorldObjects[0], flat);
  EXPECT_EQ(said_about("BROKEN 2").size(), 1u);
}

// ADD CUBE then SET PLAIN: BROKEN n gives at most 2^(n+1) pieces, each
// closed for CGAL, together the cube's volume.
TEST_F(FractureWords, APlainCubeBreaksIntoClosedPieces) {
  batch("ADD CUBE 2 2 2\nSET PLAIN\nBROKEN 2");
  const int pieces = scene->nbWorldObjects;
  EXPECT_GE(pieces, 4);
  EXPECT_LE(pieces, 8);
  double sum = 0;
  for (int i = 0; i < pieces; i++) {
    SCOPED_TRACE(i);
    CObject3D* p = scene->WorldObjects[i];
    EXPECT_EQ(p->Status, 1);
    EXPECT_EQ(WorldObjectSelected[i], 1);
    sum += placed_volume(p);
    EXPECT_TRUE(cgal_peer::ClosedTogether({{p, false}}));
  }
  EXPECT_NEAR(std::fabs(sum), 8.0, 1e-3);
  EXPECT_EQ(TOGGLE_SELECTION, 1);
}

// Each solid broken with BROKEN n: every piece is closed for CGAL and
// faces as the solid did (each piece's volume of the solid's sign), and
// the pieces hold the solid's volume. The box of four levels, the bevelled
// slab and the drilled slab each left a piece open along a sliver where
// two cuts met, the sphere (a cutter: its faces and its pieces' face in)
// one whose corners came together on the way out of the unit box; the
// cube made a cutter faces in, and so do its pieces.
TEST_F(FractureWords, ThePiecesAreClosedFaceAsTheSolidAndHoldItsVolume) {
  const struct {
    const char* solid;
    const char* line;
  } cases[] = {
      {"ADD CUBE 2 2 2\nSET EXTERIOR", "BROKEN 4"},
      {"ADD CUBE 2 2 2\nATTR 1", "BROKEN 3"},
      {"ADD CUBE 3 0.2 2\nBEVEL\nATTR 1", "BROKEN 3"},
      {"ADD CUBE 3 0.2 2\nADD CYLINDER 1 0.3 12\nATTR 1\nBOOLEAN SUB\nMERGE", "BROKEN 3"},
      {"ADD SPHERE 1 16", "BROKEN 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.solid) + "\n" + c.line);
    batch(c.solid);
    ASSERT_EQ(scene->nbWorldObjects, 1);
    const double volume = placed_volume(scene->WorldObjects[0]);
    batch(c.line);
    const int pieces = scene->nbWorldObjects;
    EXPECT_GT(pieces, 4);
    double sum = 0;
    for (int i = 0; i < pieces; i++) {
      SCOPED_TRACE(i);
      CObject3D* p = scene->WorldObjects[i];
      const double v = placed_volume(p);
      EXPECT_GT(v * volume, 0);
      sum += v;
      EXPECT_TRUE(cgal_peer::ClosedTogether({{p, false}}));
    }
    EXPECT_NEAR(sum, volume, 1e-4 * std::fabs(volume));
    for (int i = 0; i < QOR_MAX_OBJECTS; i++)
      if (CObject3D*& o = scene->WorldObjects[i]) fx::Release(o), o = nullptr;
    scene->nbWorldObjects = 0;
    TOGGLE_SELECTION = 0;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  }
}

}  // namespace
