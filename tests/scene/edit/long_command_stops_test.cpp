// A stop request that comes a second into a long edit command (the
// watchdog's interrupt, timed by the watchdog itself on the thread that
// runs the command) ends the command within a second of the process's
// processor time, the pool's workers included, and leaves its objects as
// they were: a fracture of ten levels, whose cuts read the request inside
// their own loops, and a command over the selection, which stops between
// objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/edit/edit_booleans.h"
#include "scene/edit/edit_command_rebuild.h"
#include "scene/edit/edit_command.h"
#include "scene/preview_buffers.h"
#include "script/compiler/program.h"
#include "script/runtime/script_watchdog.h"
#include "tests/scene/edit/batch_scene.h"
#include "tests/support/sanitizers.h"
#include "tests/support/support.h"

namespace {

// The process's processor time when the watchdog asked the command to end.
double asked_at = -1;
void ask_to_end() {
  asked_at = qor_test::process_cpu_seconds();
  ScriptRequestInterrupt();
}

// The bound on the work after the request; a checker's build runs every
// step a few times slower.
constexpr double kMostAfter = qor_test::kAddressChecker || qor_test::kThreadChecker ? 4.0 : 1.0;

class LongCommandStops : public edit_test::LoggedBatchScene {
 protected:
  void SetUp() override {
    LoggedBatchScene::SetUp();
    EditToolboxInstall();
    BrokenNBTH = -1;  // every worker of the pool cuts
  }
  void TearDown() override {
    ScriptClearInterrupt();
    SimiliVoronoiIterations = 3;
    BrokenNBTH = -1;
    LoggedBatchScene::TearDown();
  }
  // Runs one line with the watchdog set to ask it to end after `seconds`
  // of the thread's own time: the processor time the process spent after
  // the request, or -1 when the line ended first.
  double run_stopped(const char* text, double seconds) {
    asked_at = -1;
    ScriptWatchdog dog(ask_to_end);
    dog.Arm(seconds);
    std::string copy = text;
    script_command(copy.data(), scene.get());
    const bool fired = dog.Disarm();
    const double after = qor_test::process_cpu_seconds() - asked_at;
    ScriptClearInterrupt();
    return fired && asked_at >= 0 ? after : -1;
  }
  bool said_stopped(const std::string& what) const {
    for (const std::string& s : said)
      if (s.find(what) != std::string::npos) return true;
    return false;
  }
};

// Ten levels of a sphere of 24 divisions take some twenty seconds of
// processor time: asked to end one second in, the fracture ends within a
// second of work and the sphere stays in its slot, whole.
TEST_F(LongCommandStops, AFractureEndsWithinASecondOfWork) {
  batch("ADD SPHERE 1 24");
  ASSERT_EQ(scene->nbWorldObjects, 1);
  CObject3D* sphere = scene->WorldObjects[0];
  const int faces = sphere->nFaces, vertices = sphere->nVertices;
  const double after = run_stopped("BROKEN 10", 1.0);
  ASSERT_GE(after, 0) << "the fracture ended before the request";
  printf("%.3f s of processor time after the request\n", after);
  EXPECT_LT(after, kMostAfter);
  EXPECT_EQ(scene->nbWorldObjects, 1);
  EXPECT_EQ(scene->WorldObjects[0], sphere);
  EXPECT_EQ(sphere->nFaces, faces);
  EXPECT_EQ(sphere->nVertices, vertices);
  EXPECT_TRUE(said_stopped("edit command stopped: \"BROKEN 10\"")) << testing::PrintToString(said);
}

// The rebuild of one object that takes ten milliseconds of processor
// time: a copy, made once the thread has worked that long.
CObject3D* slow_rebuild(CObject3D* o, float) {
  const double until = qor_test::thread_cpu_seconds() + 0.01;
  while (qor_test::thread_cpu_seconds() < until) {
  }
  return o->Duplicate2();
}

CObject3D* slow_optimize(CObject3D* o) { return slow_rebuild(o, 0); }

// A rebuild of 500 selected objects (OEF and OPTIMIZE, their operation ten
// milliseconds of work an object), asked to end one second in, ends within
// a second of work: each object before the one the log names was replaced,
// and every one from it on is left as it was.
TEST_F(LongCommandStops, ACommandOverTheSelectionEndsWithinASecondOfWork) {
  constexpr int kObjects = 500;
  for (const char* line : {"OEF 2", "OPTIMIZE"}) {
    SCOPED_TRACE(line);
    TearDown();
    SetUp();
    said.clear();
    std::vector<CObject3D*> before;
    for (int i = 0; i < kObjects; i++) {
      auto* o = new CObject3D();
      o->Cube2(1, 1, 1);
      scene->WorldObjects[i] = o;
      before.push_back(o);
      WorldObjectSelected[i] = 1;
    }
    scene->nbWorldObjects = kObjects;
    scene->SelectedObject = 0;
    TOGGLE_SELECTION = 1;
    CObject3D* (*const oef)(CObject3D*, float) = edit_ops::OEF;
    CObject3D* (*const optimize)(CObject3D*) = edit_ops::Optimize;
    edit_ops::OEF = slow_rebuild;
    edit_ops::Optimize = slow_optimize;
    const double after = run_stopped(line, 1.0);
    edit_ops::OEF = oef;
    edit_ops::Optimize = optimize;
    ASSERT_GE(after, 0) << "the command ended before the request";
    printf("%.3f s of processor time after the request\n", after);
    EXPECT_LT(after, kMostAfter);
    int from = -1;
    for (const std::string& s : said)
      if (sscanf(s.c_str(), "edit command stopped: the run was asked to end; the selected objects from number %d on",
                 &from) == 1)
        break;
    ASSERT_GT(from, 0) << testing::PrintToString(said);
    ASSERT_LT(from, kObjects);
    for (int i = 0; i < kObjects; i++) {
      if (i < from) {
        EXPECT_NE(scene->WorldObjects[i], before[size_t(i)]) << i;
      } else {
        EXPECT_EQ(scene->WorldObjects[i], before[size_t(i)]) << i;
      }
    }
  }
}

}  // namespace
