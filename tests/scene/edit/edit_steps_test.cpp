// The numbered commands of the editing language: the dispatch of keys and
// the step moves and rotations of the current object, the multiple
// selection and the tagged vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/edit/edit_transforms.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "script/runtime/hooks.h"
#include "scene/shaping.h"
#include "tests/scene/edit/edit_scene.h"
#include "tests/support/support.h"

namespace {

using edit_test::corners;
using edit_test::expect_near;
using edit_test::placed;
using EditSteps = edit_test::EditScene;

TEST_F(EditSteps, NumberedKeysWithoutAHandlerAreUnknown) {
  for (const char* line : {"CENTERED", "UNDO", "TPOSW", "tposx"})
    EXPECT_EQ(run(line), 0) << line;
  EXPECT_EQ(run("TPOSX"), 1);
  EXPECT_EQ(run("RNEGZ"), 1);
}

// The move steps and their signs: a small step of 0.05 against the axis's
// direction, a large one of 1 with "++" or "SPACE".
TEST_F(EditSteps, MovesOfTheCurrentObject) {
  struct Case {
    const char* line;
    CVector move;
  };
  const Case cases[] = {
      {"TPOSX", {-0.05f, 0, 0}}, {"TPOSX ++", {-1, 0, 0}},  {"TNEGY SPACE", {0, 1, 0}},
      {"TNEGX", {0.05f, 0, 0}},  {"TPOSZ X", {0, 0, -0.05f}}, {"TNEGZ ++", {0, 0, 1}},
  };
  for (const Case& c : cases) {
    const CVector before = world(1)->Coo;
    world(1)->Modified = 0;
    EXPECT_EQ(run(c.line), 1) << c.line;
    expect_near(world(1)->Coo - before, c.move, 1e-6f, c.line);
    EXPECT_EQ(world(1)->Modified, 1) << c.line;
    EXPECT_FLOAT_EQ(world(2)->Coo.x, 6.0f) << c.line;  // the others stay
  }
  // Added objects while TOGGLE_ADDED; no current object: nothing moves.
  TOGGLE_ADDED = 1;
  run("TPOSY ++");
  expect_near(added(1)->Coo, CVector{0, 2, 0}, 1e-6f, "added");
  for (int bad : {4, -1, 1 << 30}) {
    scene->SelectedObject = bad;
    EXPECT_EQ(run("TPOSY ++"), 1);
    EXPECT_EQ(run("RPOSY"), 1);
  }
  for (int i = 0; i < 4; i++) expect_near(added(i)->Coo, CVector{0, i == 1 ? 2.0f : float(3 * i), 0}, 1e-6f, "kept");
}

TEST_F(EditSteps, RotationsOfTheCurrentObjectInWholeDegrees) {
  struct Case {
    const char* line;
    CVector turn;
  };
  const Case cases[] = {{"RPOSY", {0, -1, 0}}, {"RPOSY ++", {0, -10, 0}}, {"RNEGX", {1, 0, 0}},
                        {"RNEGZ SPACE", {0, 0, 10}}};
  for (const Case& c : cases) {
    const CVector before = world(1)->Rot;
    EXPECT_EQ(run(c.line), 1) << c.line;
    expect_near(world(1)->Rot - before, c.turn, 0, c.line);
    expect_near(world(1)->Coo, CVector{3, 0, 0}, 0, c.line);
  }
}

// An object drawn from a fixed matrix: a command's move and turn reach the
// matrix. A matrix built from the placement becomes the new placement's; a
// matrix of its own (scaled here) takes the same world change after it.
TEST_F(EditSteps, MovesAndTurnsReachAFixedMatrix) {
  CObject3D* o = world(1);
  o->M = o->PlacementMatrix();
  o->Placed = MATRIX_MODE_STORED;
  CObject3D* other = world(2);
  CMatrix own;
  own.Id();
  own.Scaling(2, 2, 2);
  own.Translation(5, 1, 0);
  other->M = other->MR = own;
  other->Placed = MATRIX_MODE_STORED;
  run("ROT Y 45");
  run("TPOSX ++");
  const CMatrix want = o->PlacementMatrix();
  for (int k = 0; k < 16; k++) EXPECT_NEAR(o->M.m[k], want.m[k], 1e-5f) << k;
  EXPECT_EQ(o->Placed, MATRIX_MODE_STORED);
  EXPECT_EQ(other->M.m[12], 5.0f) << "an object the commands did not move keeps its matrix";

  scene->SelectedObject = 2;
  const CVector model{0.5f, 0.25f, -1};
  const CVector before = model * other->M;
  const CMatrix was = other->PlacementMatrix();
  run("RPOSY ++");
  run("TNEGZ ++");
  // The placed model point moved as the placement moved it.
  const CVector moved = (model * own) * was.Inverse4x4() * other->PlacementMatrix();
  expect_near(model * other->M, moved, 1e-4f, "own matrix");
  EXPECT_GT(std::fabs((model * other->M - before).z), 0.5f);
}

// Under multiple selection each selected object moves once; the current
// object number comes back.
TEST_F(EditSteps, SelectionMovesEachMemberOnce) {
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[2] = 1;
  WorldObjectSelected[9] = 1;  // no object there
  EXPECT_EQ(run("TNEGX ++"), 1);
  EXPECT_EQ(scene->SelectedObject, 1);
  const float want[4] = {1, 3, 7, 9};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(world(i)->Coo.x, want[i]) << i;
}

// A selection turn is baked into the members' vertices about the middle of
// their common box: their placed vertices end where the turn takes them,
// with no rotation left.
TEST_F(EditSteps, SelectionTurnsAsOneGroup) {
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[3] = 1;
  world(3)->Rot = CVector{0, 0, 30};
  const std::vector<CVector> a = placed(world(0)), b = placed(world(3));
  // The box of both: x from 0 to about 10, y and z from 0 to 1.
  CVector lo = a[0], hi = a[0];
  for (const auto* set : {&a, &b})
    for (const CVector& p : *set) {
      lo = CVector{std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
      hi = CVector{std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
  const CVector centre = (lo + hi) * 0.5f;
  EXPECT_EQ(run("RPOSY ++"), 1);  // -10 degrees about y
  CMatrix turn;
  turn.Id();
  turn.RotationDegre(0, -10, 0);
  for (int k : {0, 3}) {
    CObject3D* o = world(k);
    EXPECT_EQ(o->Modified, 1);
    expect_near(o->Rot, CVector{0, 0, 0}, 0, "rotation");
    const std::vector<CVector> before = k == 0 ? a : b, after = placed(o);
    for (size_t i = 0; i < after.size(); i++) {
      const CVector want = Rotated(before[i] - centre, turn) + centre;
      expect_near(after[i], want, 1e-4f, "vertex " + std::to_string(i));
      // A turn about y keeps heights and distances from the y axis through the centre.
      EXPECT_NEAR(after[i].y, before[i].y, 1e-4f);
      EXPECT_NEAR(std::hypot(after[i].x - centre.x, after[i].z - centre.z),
                  std::hypot(before[i].x - centre.x, before[i].z - centre.z), 1e-4f);
    }
  }
  expect_near(placed(world(1))[7], CVector{4, 1, 1}, 0, "not selected");
}

// Vertex mode: the tagged vertices move by a quarter of the step, in the
// world, whatever the object's rotation, and turn about their mean.
TEST_F(EditSteps, VertexModeMovesAndTurnsTaggedVertices) {
  scene->VertexSelectionMode = 1;
  CObject3D* o = world(1);
  o->Rot = CVector{0, 90, 0};
  for (int i = 0; i < 8; i++) o->Vertices[i].tag = i < 4 ? 1 : 0;  // the z = 0 face
  const std::vector<CVector> start = placed(o);
  EXPECT_EQ(run("TPOSX ++"), 1);
  std::vector<CVector> now = placed(o);
  for (int i = 0; i < 8; i++)
    expect_near(now[i] - start[i], i < 4 ? CVector{-0.25f, 0, 0} : CVector{0, 0, 0}, 1e-5f, std::to_string(i));
  expect_near(o->Coo, CVector{3, 0, 0}, 0, "object stays");
  // The second vertex move, in the vertices' normal frame: the same
  // quarter step, turned into that frame.
  EXPECT_EQ(run("TPOSX X CTRL"), 1);
  const std::vector<CVector> before = now;
  now = placed(o);
  for (int i = 0; i < 8; i++) EXPECT_NEAR((now[i] - before[i]).Norme(), i < 4 ? 0.0125f : 0.0f, 1e-6f) << i;
  EXPECT_EQ(run("TNEGY CTRL"), 1);
  // +1 degree about y through the tagged vertices' mean, in model space.
  o->Rot = CVector{0, 0, 0};
  CVector centre;
  ASSERT_TRUE(TaggedCentre(o, centre));
  std::vector<CVector> model;
  for (int i = 0; i < 8; i++) model.push_back(o->Vertices[i].Stok);
  EXPECT_EQ(run("RPOSY"), 1);
  for (int i = 0; i < 8; i++) {
    const CVector p = o->Vertices[i].Stok;
    if (i >= 4) {
      expect_near(p, model[i], 0, "untagged");
      continue;
    }
    const CVector u = model[i] - centre, v = p - centre;
    EXPECT_NEAR(p.y, model[i].y, 1e-6f);
    const float turned = std::atan2(u.x * v.z - u.z * v.x, u.x * v.x + u.z * v.z);
    EXPECT_NEAR(std::fabs(turned), 0.017453294f, 1e-5f) << i;
  }
  expect_near(o->Rot, CVector{0, 0, 0}, 0, "rotation untouched");
  // No tagged vertex: nothing turns; no current object: nothing either.
  for (int i = 0; i < 8; i++) o->Vertices[i].tag = 0;
  model.clear();
  for (int i = 0; i < 8; i++) model.push_back(o->Vertices[i].Stok);
  EXPECT_EQ(run("RNEGX ++"), 1);
  scene->SelectedObject = 7;
  EXPECT_EQ(run("TPOSX"), 1);
  EXPECT_EQ(run("RPOSX"), 1);
  for (int i = 0; i < 8; i++) expect_near(o->Vertices[i].Stok, model[i], 0, "still");
}

// The vertex move carries into each morph key in the key's own normal
// frame: a move along the vertex normal goes along the key's normal.
TEST_F(EditSteps, VertexMovesFollowTheMorphKeysNormals) {
  CObject3D* o = world(0);
  ASSERT_TRUE(o->AllocKeys(2));
  for (int i = 0; i < 8; i++) {
    o->Vertices[i].tag = i == 5 ? 1 : 0;
    for (int k = 0; k < 2; k++) {
      o->Keys[k][i].Stok = CVector{0, 0, 0};
      o->Keys[k][i].Norm = k == 0 ? CVector{0, 2, 0} : CVector{1, 0, 0};
    }
  }
  script_MoveVertices(o, CVector{0, 4, 0});
  expect_near(o->Vertices[5].Stok, CVector{1, 1, 1}, 1e-6f, "vertex");  // from (1, 0, 1)
  expect_near(o->Keys[0][5].Stok, CVector{0, 1, 0}, 1e-6f, "key 0");
  expect_near(o->Keys[1][5].Stok, CVector{1, 0, 0}, 1e-6f, "key 1");
  expect_near(o->Keys[1][4].Stok, CVector{0, 0, 0}, 0, "untagged key vertex");
  script_MoveVertices(nullptr, CVector{1, 1, 1});  // no object: nothing
}

// The second vertex step reads left Shift from the key table once and
// hands it with the key shown (Key1) to the move: with Shift only that key
// moves (none when it is not a key of the mesh) and, on a mesh without
// keys, the untagged ring follows by half.
TEST_F(EditSteps, VertexStepPassesShiftAndTheShownKey) {
  const int* keptTable = engine_hooks.key_table;
  const int keptCount = engine_hooks.key_count;
  std::vector<int> table(512, 0);
  engine_hooks.key_table = table.data();
  engine_hooks.key_count = 512;
  scene->VertexSelectionMode = 1;
  struct Case {
    const char* what;
    bool shift;
    int keys, shown;
    bool key0, key1, ring;
  } cases[] = {
      {"no Shift: every key", false, 2, 1, true, true, false},
      {"Shift: the key shown", true, 2, 1, false, true, false},
      {"Shift, shown key outside the keys: none", true, 2, 5, false, false, false},
      {"Shift without keys: the ring follows", true, 0, 0, false, false, true},
      {"no Shift, no keys: the ring stays", false, 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    CObject3D*& slot = scene->WorldObjects[1];
    slot->Free();
    delete slot;
    CObject3D* o = slot = edit_test::faced_cube(CVector{3, 0, 0});
    o->Vertices[7].tag = 1;  // corner (1, 1, 1); 3, 5 and 6 share faces with it
    if (c.keys) {
      ASSERT_TRUE(o->AllocKeys(c.keys));
      for (int k = 0; k < c.keys; k++)
        for (int i = 0; i < 8; i++) o->Keys[k][i].Stok = CVector{0, 0, 0}, o->Keys[k][i].Norm = CVector{0, 1, 0};
    }
    o->Key1 = c.shown;
    std::vector<CVector> start, normal;
    for (int i = 0; i < 8; i++) start.push_back(o->Vertices[i].Stok), normal.push_back(o->Vertices[i].Norm);
    table[329] = c.shift ? 1 : 0;
    EXPECT_EQ(run("TPOSY CTRL"), 1) << c.what;
    // A step of -0.05 along y, a quarter of it along each normal.
    expect_near(o->Vertices[7].Stok, start[7] - normal[7] * 0.0125f, 1e-6f, c.what);
    for (int k = 0; k < c.keys; k++) {
      const bool moves = k == 0 ? c.key0 : c.key1;
      expect_near(o->Keys[k][7].Stok, CVector{0, moves ? -0.0125f : 0.0f, 0}, 1e-6f, std::string(c.what) + " key");
      expect_near(o->Keys[k][3].Stok, CVector{0, 0, 0}, 0, std::string(c.what) + " untagged key vertex");
    }
    for (int i : {3, 5, 6})
      expect_near(o->Vertices[i].Stok, c.ring ? start[size_t(i)] - normal[size_t(i)] * 0.00625f : start[size_t(i)], 1e-6f,
                  std::string(c.what) + " ring " + std::to_string(i));
    expect_near(o->Vertices[0].Stok, start[0], 0, std::string(c.what) + " off the ring");
    EXPECT_TRUE(o->Modified) << c.what;
  }
  engine_hooks.key_table = keptTable;
  engine_hooks.key_count = keptCount;
}

// The object table commands: copies appended to their table, the status,
// the option switches and the exchange of two entries.
TEST_F(EditSteps, CopiesStatusSwitchesAndExchange) {
  world(1)->Coo = CVector{3, 2, 1};
  EXPECT_EQ(run("DUPLICATE"), 1);
  ASSERT_EQ(scene->nbWorldObjects, 5);
  expect_near(world(4)->Coo, CVector{3, 3, 1}, 0, "raised copy");
  EXPECT_EQ(world(4)->nVertices, 8);
  EXPECT_NE(world(4)->Vertices, world(1)->Vertices);  // a copy of its own
  EXPECT_EQ(scene->SelectedObject, 4);
  EXPECT_EQ(scene->PreviousSelectedObject, 1);
  run("DUPLICATE STAY");
  expect_near(world(5)->Coo, world(4)->Coo, 0, "copy in place");
  // Multiple selection on the added table: each selected object once.
  TOGGLE_ADDED = TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[3] = 1;
  WorldObjectSelected[4] = 1;  // the first copy's number: not copied again
  run("DUPLICATE");
  ASSERT_EQ(scene->nbAddedObjects, 6);
  expect_near(added(4)->Coo, added(0)->Coo, 0, "copy of 0");
  expect_near(added(5)->Coo, added(3)->Coo, 0, "copy of 3");
  // A full table takes no copy.
  const int kept = scene->nbAddedObjects;
  scene->nbAddedObjects = QOR_MAX_OBJECTS;
  run("DUPLICATE");
  scene->nbAddedObjects = kept;
  TOGGLE_ADDED = TOGGLE_SELECTION = 0;
  // ATTR sets the current object's status; no number, nothing.
  scene->SelectedObject = 2;
  EXPECT_EQ(run("ATTR 7"), 1);
  EXPECT_EQ(world(2)->Status, 7);
  EXPECT_EQ(run("ATTR"), 1);
  EXPECT_EQ(world(2)->Status, 7);
  scene->SelectedObject = 40;
  EXPECT_EQ(run("ATTR 3"), 1);
  // GHOST and FULLBOOL flip their switch.
  GHOST_MANIA = 0;
  FULLBOOL_MANIA = 3;
  run("GHOST");
  run("FULLBOOL");
  EXPECT_EQ(GHOST_MANIA + FULLBOOL_MANIA, 1);
  run("GHOST");
  EXPECT_EQ(GHOST_MANIA, 0);
  // XCHG swaps the current and the previous entry and ends unknown.
  scene->SelectedObject = 1;
  scene->PreviousSelectedObject = 3;
  CObject3D* one = world(1);
  CObject3D* three = world(3);
  EXPECT_EQ(run("XCHG"), 0);
  EXPECT_EQ(world(1), three);
  EXPECT_EQ(world(3), one);
  TOGGLE_SELECTION = 1;
  run("XCHG");
  EXPECT_EQ(world(1), three);
  TOGGLE_SELECTION = 0;
  scene->PreviousSelectedObject = 9;
  run("XCHG");
  EXPECT_EQ(world(1), three);
  // The copies go with the fixture's tables.
  for (int i = 4; i < 6; i++)
    for (CObject3D** o : {&scene->WorldObjects[i], &scene->AddedObjects[i]}) {
      (*o)->Free();
      delete *o;
      *o = nullptr;
    }
  scene->nbWorldObjects = scene->nbAddedObjects = 4;
}

// Every step word in vertex mode, slow and fast, against the numpy
// reference of the transforms: moves in the turned object's own frame,
// turns of the tagged vertices about their mean.
TEST_F(EditSteps, VertexStepsMatchNumpy) {
  const char* const words[] = {"TPOSX", "TNEGX", "TPOSY", "TNEGY", "TPOSZ", "TNEGZ",
                               "RPOSX", "RNEGX", "RPOSY", "RNEGY", "RPOSZ", "RNEGZ"};
  const CVector rot{20, 35, -50};
  scene->VertexSelectionMode = 1;
  std::string input;
  std::vector<std::vector<CVector>> got;
  for (int code = 0; code < 12; code++)
    for (int fast = 0; fast < 2; fast++) {
      CObject3D* o = world(1);
      for (int v = 0; v < 8; v++) {
        o->Vertices[v].Stok = CVector{float(v & 1) * 2, float((v >> 1) & 1) * 3, float((v >> 2) & 1)};
        o->Vertices[v].tag = v == 0 || v == 3 || v == 5 || v == 6;
      }
      o->Rot = rot;
      std::ostringstream line;
      line.precision(9);
      line << code << ' ' << fast << ' ' << rot.x << ' ' << rot.y << ' ' << rot.z << " 8";
      for (int v = 0; v < 8; v++) {
        const CVector& p = o->Vertices[v].Stok;
        line << ' ' << p.x << ' ' << p.y << ' ' << p.z << ' ' << o->Vertices[v].tag;
      }
      input += line.str() + "\n";
      EXPECT_EQ(run((std::string(words[code]) + (fast ? " ++" : "")).c_str()), 1);
      got.emplace_back();
      for (int v = 0; v < 8; v++) got.back().push_back(o->Vertices[v].Stok);
    }
  scene->VertexSelectionMode = 0;
  const std::string path = testing::TempDir() + "edit_steps_cases.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(input.c_str(), f);
  std::fclose(f);
  const std::string out = qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR
                                               "/tests/scene/edit/edit_steps_reference.py < '" + path + "'");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-numpy missing");
  std::istringstream in(out);
  for (size_t c = 0; c < got.size(); c++)
    for (size_t v = 0; v < 8; v++) {
      CVector want;
      ASSERT_TRUE(in >> want.x >> want.y >> want.z);
      expect_near(got[c][v], want, 1e-5f, std::string(words[c / 2]) + (c % 2 ? " ++" : "") + ", vertex " +
                                                std::to_string(v));
    }
}

// The path mode hands the step to the player's path tool (before the
// shaping mode); the shaping mode to the shaping tool; neither moves the
// objects.
struct StepPathCall {
  int code, object;
};
std::vector<StepPathCall> step_path_calls;

TEST_F(EditSteps, PathAndShapingModesTakeTheStep) {
  void (*kept)(int, int) = PathToolStep;
  PathToolStep = [](int code, int object) { step_path_calls.push_back({code, object}); };
  step_path_calls.clear();
  TOGGLE_SELECTPATHS = 1;
  TOGGLE_SELECTSHAPE = 1;
  TOGGLE_SELECTPATHS_OBJECT = 7;
  const CVector before = world(1)->Coo;
  EXPECT_EQ(run("TPOSZ"), 1);
  EXPECT_EQ(run("RNEGY ++"), 1);
  ASSERT_EQ(step_path_calls.size(), 2u);
  EXPECT_EQ(step_path_calls[0].code, 4);
  EXPECT_EQ(step_path_calls[1].code, 9);
  EXPECT_EQ(step_path_calls[0].object, 7);
  expect_near(world(1)->Coo, before, 0, "the path mode moves no object");
  // Without the player's tool the step is taken and does nothing.
  PathToolStep = nullptr;
  EXPECT_EQ(run("TPOSX"), 1);
  expect_near(world(1)->Coo, before, 0, "no path tool");
  PathToolStep = kept;
  TOGGLE_SELECTPATHS = 0;

  // The shaping tool with the step's code: RNEGX is code 7, a turn of the
  // selected points about the shape's centre, as a direct call gives.
  const std::vector<CVector> shape = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {-1, -1, 0}};
  const auto load = [&] {
    SHAPING.Free();
    for (const CVector& p : shape) SHAPING.Add(p);
    ResetShapping();
    tags_shaping[0] = tags_shaping[2] = 1;
  };
  load();
  DoACTShaping(7, false);
  std::vector<CVector> want;
  for (CElement<CVector>* e = SHAPING.first; e; e = e->next) want.push_back(e->data);
  load();
  EXPECT_EQ(run("RNEGX"), 1);
  int i = 0;
  for (CElement<CVector>* e = SHAPING.first; e; e = e->next, i++)
    expect_near(e->data, want[size_t(i)], 0, "shaping point " + std::to_string(i));
  EXPECT_NE(want[0].y, shape[0].y) << "the selected point turned";
  expect_near(want[1], shape[1], 0, "an unselected point stays");
  expect_near(world(1)->Coo, before, 0, "the shaping mode moves no object");
  TOGGLE_SELECTSHAPE = 0;
  SHAPING.Free();
  ResetShapping();
}

}  // namespace
