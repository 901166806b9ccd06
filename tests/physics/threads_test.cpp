// A step run on a thread of its own: the world's stepDone is clear while it
// runs, and Reset waits for it before it empties the tables.
#include <thread>

#include "fixture.h"

using phys_test::Scene;

namespace {

TEST(PhysicThreads, ResetWaitsForABackgroundStep) {
  Scene s;
  phys_test::AddFloor(*s.world, 0.3f, 0.3f);
  for (int k = 0; k < 50; k++) {
    CPhysicBody* b = s.Sphere({k * 1.5f, -2, 0}, 0.5f);
    b->velocity = {0, 1, 0};
    s.Add(b);
  }
  CPhysic* w = s.world.get();
  w->fixAfterStep = 0;
  w->BeginBackgroundStep();
  std::thread t([w] {
    for (int k = 0; k < 20; k++) w->CalculateScene();
    w->EndBackgroundStep();
  });
  w->Reset();  // waits for the thread's steps to end
  EXPECT_EQ(w->stepDone.load(), 1);
  EXPECT_EQ(w->bodyCount, 0);
  t.join();
  for (auto& b : s.owned) EXPECT_EQ(b->world, nullptr);
}

}  // namespace
