// Long edit commands, bounded and stopped. Fracture lines found by fuzzing
// whose plane cuts ran for tens of seconds (the T-junction repair measuring
// every open corner against every edge, pass after pass) or grew the cap's
// boolean to hundreds of megabytes run on the fuzz harness's scene, from
// its seeds: the repair's work is counted in corners measured, and every
// object left is sound. A run asked to end (the interrupt request of the
// watchdog or of a quit) stops a fracture, a boolean and a command over
// the selection, each object left as it was, with a log line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "mesh/bsp/plane_cut.h"
#include "mesh/object3d.h"
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/edit/edit_booleans.h"
#include "scene/edit/edit_command.h"
#include "scene/preview_buffers.h"
#include "script/compiler/program.h"
#include "tests/scene/edit/batch_scene.h"

namespace {

std::vector<std::string>* g_long_said = nullptr;

std::string seed(const char* name) {
  std::ifstream in(std::string(QOR_SOURCE_DIR "/fuzz/seeds/edit_command/") + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LongCommands : public edit_test::BatchScene {
 protected:
  void SetUp() override {
    BatchScene::SetUp();
    EditToolboxInstall();
    g_long_said = &said;
    qor::set_log_sink([](const char*, qor::LogLevel, const char* line) { g_long_said->push_back(line); });
  }
  // The harness's scene: four boxes in each table, the second current.
  void fill() {
    for (CObject3D** table : {scene->WorldObjects, scene->AddedObjects})
      for (int i = 0; i < QOR_MAX_OBJECTS; i++)
        if (CObject3D*& o = table[i]) o->Free(), delete o, o = nullptr;
    for (int i = 0; i < 4; i++)
      for (const bool added : {false, true}) {
        auto* o = new CObject3D();
        o->Cube2(1.0f + float(i + added), 1.0f, 1.0f);
        o->Status = (i + added) % 3;
        (added ? scene->AddedObjects : scene->WorldObjects)[i] = o;
      }
    scene->nbWorldObjects = scene->nbAddedObjects = 4;
    scene->SelectedObject = 1;
    scene->PreviousSelectedObject = 0;
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
    SimiliVoronoiIterations = 3;
    BrokenNBTH = 2;
  }
  void TearDown() override {
    qor::set_log_sink(nullptr);
    g_long_said = nullptr;
    SimiliVoronoiIterations = 3;
    SimiliVoronoiPatch = SimiliVoronoiPatchBroke = -1;
    BrokenNBTH = -1;
    BatchScene::TearDown();
  }
  // The seed's lines after its mode byte, each run as the harness runs it.
  void run_seed(const std::string& text) {
    size_t start = 1;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start).c_str();
      std::vector<char> buf(line.begin(), line.end());
      buf.push_back(0);
      script_command(buf.data(), scene.get());
      start = end + 1;
    }
  }
  bool said_given_up() const {
    for (const std::string& s : said)
      if (s.find("plane cuts gave up") != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> said;
};

bool sound(const CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++)
    for (int v : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2})
      if (v < 0 || v >= o->nVertices) return false;
  return true;
}

// The repair measured each open corner against each twinless edge: four
// cubes' clouds merged took 2.2 * 10^9 measures, a boolean's object with
// folded faces 1.9 * 10^8 before its cap's boolean grew past 700 MB. (The
// long seed of many lines is left to the harness, which skips some lines.)
TEST_F(LongCommands, TheRepairMeasuresOnlyCornersNearAnEdge) {
  struct Case {
    const char* seed;
    uint64_t most;  // corners measured, over the whole input
    bool givesUp;   // a cut gives up and leaves its piece whole
  };
  for (const Case& c : {Case{"cut_clouds_merge_broken", 20'000'000, false},
                        Case{"cut_nurbs_merge_broken", 1'000'000, true}, Case{"cut_cap_boolean_room", 1'000'000, true}}) {
    SCOPED_TRACE(c.seed);
    said.clear();
    fill();
    const std::string text = seed(c.seed);
    ASSERT_GT(text.size(), 1u);
    const uint64_t before = PlaneCutPointTests.load();
    run_seed(text);
    EXPECT_LE(PlaneCutPointTests.load() - before, c.most);
    EXPECT_EQ(said_given_up(), c.givesUp);
    ASSERT_GT(scene->nbWorldObjects, 0);
    for (int i = 0; i < scene->nbWorldObjects; i++) ASSERT_TRUE(sound(scene->WorldObjects[i])) << i;
  }
}

// A run asked to end (the watchdog's or a quit's interrupt request) stops a
// fracture before its next cut: the object stays as it was, in its slot,
// and the line says so; a batch runs no line then.
TEST_F(LongCommands, AFractureAskedToEndLeavesItsObjectWhole) {
  fill();
  scene->SelectedObject = 2;
  CObject3D* before = scene->WorldObjects[2];
  const int faces = before->nFaces;
  ScriptRequestInterrupt();
  char line[] = "BROKEN 10";
  script_command(line, scene.get());
  batch("DELETE");
  ScriptClearInterrupt();
  EXPECT_EQ(scene->nbWorldObjects, 4);
  EXPECT_EQ(scene->WorldObjects[2], before);
  EXPECT_EQ(before->nFaces, faces);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[0].find("edit command stopped: \"BROKEN 10\""), std::string::npos) << said[0];
  EXPECT_NE(said[1].find("edit batch stopped"), std::string::npos) << said[1];
}

// A command over the selected objects stops between them: those not yet
// reached are left as they were, and the log says from which one on.
TEST_F(LongCommands, ACommandOverTheSelectionStopsBetweenObjects) {
  fill();
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[1] = WorldObjectSelected[2] = 1;
  CObject3D* before[2] = {scene->WorldObjects[1], scene->WorldObjects[2]};
  ScriptRequestInterrupt();
  char line[] = "RTPATCH";
  script_command(line, scene.get());
  ScriptClearInterrupt();
  EXPECT_EQ(scene->WorldObjects[1], before[0]);
  EXPECT_EQ(scene->WorldObjects[2], before[1]);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("the selected objects from number 1 on are left as they were"), std::string::npos) << said[0];
}

// A boolean whose cut sees the request is abandoned: both operands stay as
// they were, and the line says it was stopped rather than out of room.
TEST_F(LongCommands, ABooleanAskedToEndIsNotMade) {
  fill();
  CObject3D* before[2] = {scene->WorldObjects[0], scene->WorldObjects[1]};
  const int faces[2] = {before[0]->nFaces, before[1]->nFaces};
  ScriptRequestInterrupt();
  char line[] = "BOOLEAN SUB";
  script_command(line, scene.get());
  ScriptClearInterrupt();
  EXPECT_EQ(scene->nbWorldObjects, 4);
  for (int k = 0; k < 2; k++) {
    EXPECT_EQ(scene->WorldObjects[k], before[k]);
    EXPECT_EQ(before[k]->nFaces, faces[k]);
  }
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("edit command stopped: \"BOOLEAN SUB\""), std::string::npos) << said[0];
}

}  // namespace
