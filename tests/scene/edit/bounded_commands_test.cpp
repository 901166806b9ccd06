// Commands whose work a few lines can make huge: a boolean of a box and a
// finely cut sphere, CUT LOCAL of objects folded and mapped again, FRACTAL
// with a deep tree. Each is bounded by what it makes and refused whole past
// the bound with a log line; a run asked to end stops the boolean at any of
// its steps and CUT LOCAL between its planes, within a second of processor
// time, with every object left as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <string>
#include <vector>

#include "foundation/work_stop.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/overlap_cut.h"
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/edit/edit_booleans.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_tools.h"
#include "script/compiler/program.h"
#include "tests/scene/edit/batch_scene.h"
#include "tests/support/support.h"

namespace {

// Where a test asks the run to end: the processor time of every thread of
// the process then (the halves of a boolean run on the pool's workers).
std::atomic<double> g_asked_at{-1};

void ask_once_to_end() {
  double none = -1;
  if (g_asked_at.compare_exchange_strong(none, qor_test::process_cpu_seconds())) ScriptRequestInterrupt();
}

// A probe that asks the run to end at its n-th call, then answers as the
// edit commands' own probe does.
std::atomic<int> g_polls{0};
int g_ask_at_poll = 0;
bool asking_probe() {
  if (++g_polls == g_ask_at_poll) ask_once_to_end();
  return ScriptInterruptRequested();
}

CObject3D* (*g_real_half)(CBSPVolumic&, CObject3D*, CObject3D*, int, float, float, bool) = nullptr;
CObject3D* (*g_real_overlap)(CObject3D*, CObject3D*, OverlapCut*) = nullptr;

enum class StopAt { InTheCut, InTheSort, AfterTheCut };
StopAt g_stop_at = StopAt::InTheCut;

std::atomic<int> g_cuts_done{0};

// A half of the boolean with the request put at a step of its own: in the
// cut, at a poll of the cut's probe; in the sort of the pieces, at a poll
// of the thread's probe (the cut reads its own); after both halves' cuts,
// as the welds and rebuilds of the later one begin.
CObject3D* half_asked_to_end(CBSPVolumic& engine, CObject3D* a, CObject3D* b, int code, float orientation, float side,
                             bool exact) {
  if (g_stop_at == StopAt::InTheCut) engine.abandon = asking_probe;
  qor::WorkStop asked(g_stop_at == StopAt::InTheSort ? asking_probe : qor::CurrentWorkStopQuestion());
  CObject3D* r = g_real_half(engine, a, b, code, orientation, side, exact);
  if (g_stop_at == StopAt::AfterTheCut && ++g_cuts_done == 2) ask_once_to_end();
  return r;
}

// The cut with the request put at a poll of its probe, read between its
// planes.
CObject3D* overlap_asked_to_end(CObject3D* a, CObject3D* b, OverlapCut* end) {
  qor::WorkStop asked(asking_probe);
  return g_real_overlap(a, b, end);
}

class BoundedCommands : public edit_test::LoggedBatchScene {
 protected:
  void SetUp() override {
    LoggedBatchScene::SetUp();
    EditToolboxInstall();
    g_real_half = EditHalfBoolean;
    g_real_overlap = edit_ops::TreatmentFacesOverlap;
    g_asked_at = -1;
    g_polls = 0;
    g_cuts_done = 0;
  }
  void TearDown() override {
    ScriptClearInterrupt();
    EditHalfBoolean = g_real_half;
    edit_ops::TreatmentFacesOverlap = g_real_overlap;
    BooleanMostMaps = 1'500'000;
    LoggedBatchScene::TearDown();
  }
  void run(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
      std::vector<char> buf(l.begin(), l.end());
      buf.push_back(0);
      script_command(buf.data(), scene.get());
    }
  }
  // The objects of both tables and their face counts, to tell that
  // nothing changed.
  struct Table {
    std::vector<CObject3D*> objects;
    std::vector<int> faces;
    bool operator==(const Table&) const = default;
  };
  Table world() const {
    Table t;
    for (auto [table, n] : {std::pair{scene->WorldObjects, scene->nbWorldObjects},
                            std::pair{scene->AddedObjects, scene->nbAddedObjects}}) {
      for (int i = 0; i < n; i++) t.objects.push_back(table[i]);
      t.objects.push_back(nullptr);  // between the tables
    }
    for (CObject3D* o : t.objects) t.faces.push_back(o ? o->nFaces : -1);
    return t;
  }
  // A case of a test of its own: a fresh scene and log.
  void fresh() {
    TearDown();
    SetUp();
    said.clear();
  }
  bool said_with(const std::string& part) const {
    for (const std::string& s : said)
      if (s.find(part) != std::string::npos) return true;
    return false;
  }
  std::string all_said() const {
    std::string t;
    for (const std::string& s : said) t += s + "\n";
    return t;
  }
};

const std::vector<std::string> kBoxAndSphere20 = {"ADD CUBE 2 1 1", "ADD SPHERE 1 20"};
const std::vector<std::string> kBoxAndSphere24 = {"ADD CUBE 2 1 1", "ADD SPHERE 1 24"};

// The cube's half cut along the sphere's chain of planes left a million
// slivers on the side it drops; they were carried into the result and its
// weld (a minute). Under the bound the boolean is made; past it (a finer
// sphere, or a lower bound) it is refused whole, the table as it was.
TEST_F(BoundedCommands, ABooleanOfABoxAndASphereIsMadeOrRefusedWhole) {
  struct Case {
    const char* name;
    const std::vector<std::string>* shapes;
    int64_t bound;
    bool made;
  };
  for (const Case& c : {Case{"20 segments", &kBoxAndSphere20, 1'500'000, true},
                        Case{"20 segments, a lower bound", &kBoxAndSphere20, 500'000, false},
                        Case{"24 segments", &kBoxAndSphere24, 1'500'000, false}}) {
    SCOPED_TRACE(c.name);
    fresh();
    BooleanMostMaps = c.bound;
    run(*c.shapes);
    ASSERT_EQ(scene->nbWorldObjects, 2);
    const Table before = world();
    run({"BOOLEAN ADD"});
    if (c.made) {
      EXPECT_NE(world(), before);
      EXPECT_TRUE(said.empty()) << all_said();
      for (int i = 0; i < scene->nbWorldObjects; i++) {
        const CObject3D* o = scene->WorldObjects[i];
        ASSERT_TRUE(o);
        // The result carries no vertex of the pieces it dropped.
        EXPECT_LE(o->nVertices, 3 * o->nFaces);
        EXPECT_LT(o->nFaces, 20'000);
      }
      continue;
    }
    EXPECT_EQ(world(), before);
    ASSERT_EQ(said.size(), 1u) << all_said();
    EXPECT_NE(said[0].find("edit command refused: \"BOOLEAN ADD\""), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("needs more than " + std::to_string(c.bound) + " corners or faces"), std::string::npos)
        << said[0];
  }
}

// A run asked to end a second or so into the boolean, in its cut or in
// the welds and rebuilds after it, ends it within a second of processor
// time: both objects stay, and the line says it was stopped.
TEST_F(BoundedCommands, ABooleanAskedToEndStopsAtEveryStep) {
  for (const StopAt at : {StopAt::InTheCut, StopAt::InTheSort, StopAt::AfterTheCut}) {
    SCOPED_TRACE(at == StopAt::InTheCut ? "in the cut" : at == StopAt::InTheSort ? "in the sort" : "after the cut");
    fresh();
    run(kBoxAndSphere20);
    const Table before = world();
    g_stop_at = at;
    g_ask_at_poll = 300;  // of the sphere's 760 planes, or of the sort's nodes
    EditHalfBoolean = half_asked_to_end;
    run({"BOOLEAN ADD"});
    const double end = qor_test::process_cpu_seconds();
    ScriptClearInterrupt();
    ASSERT_GE(g_asked_at.load(), 0);
    EXPECT_LT(end - g_asked_at.load(), 1.0);
    // Each step gives up at its next look: a poll or two after the one
    // that asked.
    if (at != StopAt::AfterTheCut) {
      EXPECT_LE(g_polls.load(), g_ask_at_poll + 2);
    }
    EXPECT_EQ(world(), before);
    ASSERT_EQ(said.size(), 1u) << all_said();
    EXPECT_NE(said[0].find("edit command stopped: \"BOOLEAN ADD\""), std::string::npos) << said[0];
  }
}

// Folded twice and mapped again, the objects cut each other's pieces by
// every later plane: 3.9 million faces and 3 GB. The cut is refused whole
// past its bound, and a run asked to end stops it between its planes.
TEST_F(BoundedCommands, CutLocalIsBoundedAndStops) {
  const std::vector<std::string> folded = {"ADD CUBE 1 1 1", "ADD CUBE 2 1 1", "CONVERT TO ADDED", "COMPLETE X",
                                           "COMPLETE X",     "MAPCOORD SPHERE Z", "REDUCE"};
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "asked to end" : "past the bound");
    fresh();
    run(folded);
    const Table before = world();
    ASSERT_TRUE(said.empty()) << all_said();
    if (stop) {
      g_ask_at_poll = 20;
      edit_ops::TreatmentFacesOverlap = overlap_asked_to_end;
    }
    run({"CUT LOCAL"});
    const double end = qor_test::process_cpu_seconds();
    ScriptClearInterrupt();
    EXPECT_EQ(world(), before);
    ASSERT_EQ(said.size(), 1u) << all_said();
    if (stop) {
      ASSERT_GE(g_asked_at.load(), 0);
      EXPECT_LT(end - g_asked_at.load(), 1.0);
      EXPECT_NE(said[0].find("edit command stopped: \"CUT LOCAL\""), std::string::npos) << said[0];
    } else {
      EXPECT_NE(said[0].find("edit command refused: \"CUT LOCAL\": the cut would make more than " +
                             std::to_string(kOverlapCutMostFaces) + " faces"),
                std::string::npos)
          << said[0];
    }
  }
}

// FRACTAL is bounded by the faces of its copies: a tree that would fill
// the world table with a sphere's copies is refused whole, its settings
// not kept; a smaller tree is made.
TEST_F(BoundedCommands, FractalIsBoundedByTheFacesOfItsCopies) {
  run({"ADD SPHERE 1 24"});
  const Table before = world();
  const int32_t settings[4] = {FRACTAL_DEPTH, FRACTAL_NUMBERS, FRACTAL_PERCENT, FRACTAL_SEED};
  run({"FRACTAL 50 128 66 0 0 -1"});
  EXPECT_EQ(world(), before);
  EXPECT_EQ(FRACTAL_DEPTH, settings[0]);
  EXPECT_EQ(FRACTAL_NUMBERS, settings[1]);
  EXPECT_EQ(FRACTAL_PERCENT, settings[2]);
  EXPECT_EQ(FRACTAL_SEED, settings[3]);
  ASSERT_EQ(said.size(), 1u) << all_said();
  EXPECT_NE(said[0].find("edit command refused: \"FRACTAL 50 128 66 0 0 -1\": FRACTAL would make up to"),
            std::string::npos)
      << said[0];
  EXPECT_TRUE(said_with("more than 1500000 faces")) << said[0];
  // Two levels of three children: the root and its three, in place of the
  // sphere.
  said.clear();
  run({"FRACTAL 2 3 66 0 0 -1"});
  EXPECT_TRUE(said.empty()) << all_said();
  EXPECT_EQ(scene->nbWorldObjects, 4);
}

// GRID, POPULATED and SHAPED copy their model as many times as the table
// holds: past the bound on the copies' faces each line makes nothing and
// keeps no setting of its own; a small line still makes its copies.
TEST_F(BoundedCommands, TheOtherGeneratorsAreBoundedByTheFacesOfTheirCopies) {
  struct Case {
    std::vector<std::string> setup;
    std::string line, says, small;
    int made;  // world objects after the small line
  };
  const Case cases[] = {
      {{}, "GRID 0 30 30 0 0 0 -1", "GRID would make up to", "GRID 0 1 1 0 0 0 -1", 9},
      {{}, "POPULATED 0 30 50 0 -1", "POPULATED would make up to", "POPULATED 0 2 50 0 -1", 4},
      {{"RESETSHAPE", "SHAPE 0 0 0", "SHAPE 20000 0 0"}, "SHAPED -1 -99 0", "SHAPED would make up to", "SHAPED -1 99900 0", 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fresh();
    run({"ADD SPHERE 1 24"});
    run(c.setup);
    const Table before = world();
    const int32_t populated[4] = {POPULATED_scale, POPULATED_numbers, POPULATED_density, POPULATED_seed};
    const int32_t bank = BANK_OBJ_NUMBER;
    said.clear();
    run({c.line});
    EXPECT_EQ(world(), before);
    EXPECT_EQ(BANK_OBJ_NUMBER, bank);
    EXPECT_EQ(POPULATED_numbers, populated[1]);
    EXPECT_EQ(POPULATED_density, populated[2]);
    ASSERT_EQ(said.size(), 1u) << all_said();
    EXPECT_NE(said[0].find("edit command refused: \"" + c.line + "\": " + c.says), std::string::npos) << said[0];
    EXPECT_TRUE(said_with("more than 1500000 faces")) << said[0];
    said.clear();
    run({c.small});
    EXPECT_TRUE(said.empty()) << all_said();
    if (c.made > 0) {
      EXPECT_EQ(scene->nbWorldObjects, c.made);
    }
  }
}

}  // namespace
