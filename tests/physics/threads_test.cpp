// A step run on a thread of its own: the world's stepDone is clear while it
// runs, and Reset waits for it before it empties the tables. Threaded steps
// on the worker pool against single-threaded ones, and the debug log.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <cmath>
#include <vector>
#include <string>
#include <mutex>
#include <thread>
#include <utility>

#include "fixture.h"
#include "foundation/log.h"
#include "physics/phlog.h"
#include "physics/physicthread.h"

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
  s.owned.pop_back();  // deleting a listed body waits for the step too
  EXPECT_EQ(w->stepDone.load(), 1);
  EXPECT_EQ(w->bodyCount, 49);
  w->BeginBackgroundStep();
  std::thread u([w] {
    w->CalculateScene();
    w->EndBackgroundStep();
  });
  w->Reset();  // waits for the thread's step to end
  EXPECT_EQ(w->stepDone.load(), 1);
  u.join();
  EXPECT_EQ(w->bodyCount, 0);
  t.join();
  for (auto& b : s.owned) EXPECT_EQ(b->world, nullptr);
}

TEST(PhysicThreads, PoolSizes) {
  EXPECT_EQ(PhysicWorkerCount(1), 2);
  EXPECT_EQ(PhysicWorkerCount(3), 2);
  EXPECT_EQ(PhysicWorkerCount(8), 4);
  EXPECT_EQ(PhysicWorkerCount(100), 32);
  EXPECT_GE(getNumThreads(), 1);
  // A world never stepped threaded has no pool: KillTHs leaves it so.
  CPhysic w;
  w.KillTHs();
  EXPECT_EQ(w.pool, nullptr);
}

// 150 (or `spheres`) free spheres falling onto a floor and onto each
// other, and 8 hanging chains of 6 (threaded, the last two sharing a body),
// stepped 60 (or `steps`) times on `workers` workers (0: on the stepping
// thread alone); a non-zero `seed` scatters the spheres' starts and speeds.
// Every body's position, velocity and spin afterwards.
std::vector<float> ThreadedRun(int workers, uint32_t seed = 0, int spheres = 150, int steps = 60) {
  const uint8_t toggle = PhysicMultithreadToggle;
  PhysicMultithreadToggle = workers > 0 ? 1 : 0;
  Scene s;
  s.world->threadCount = workers;
  phys_test::AddFloor(*s.world, 0.3f, 0.3f);
  uint32_t state = seed;
  auto jitter = [&](float span) {
    if (seed == 0) return 0.0f;
    state = state * 1664525u + 1013904223u;
    return span * ((float)(state >> 8) / 16777216.0f - 0.5f);
  };
  for (int k = 0; k < spheres; k++) {
    CPhysicBody* b = s.Sphere({(float)(k % 10) * 1.1f + jitter(0.3f), -1 - (float)(k / 10) * 1.2f + jitter(0.4f),
                               (float)((k / 10) % 3) * 0.3f + jitter(0.3f)},
                              0.5f);
    b->velocity = {0.01f * (float)(k % 7) + jitter(1), 0.5f + jitter(1), jitter(1)};
    s.Add(b);
  }
  std::vector<CPhysicBody*> links;
  for (int c = 0; c < 8; c++) {
    CPhysicBody* prev = nullptr;
    CPhysicJoint* head = nullptr;
    for (int k = 0; k < 6; k++) {
      CPhysicBody* b = s.Sphere({20 + 3.0f * (float)c + 0.3f * (float)k, -10 + 0.5f * (float)k, 0}, 0.2f);
      b->staticCountdown = 1000;
      b->accumulateImpulse = 1;
      b->force = {0, 9.81f, 0};
      s.world->addTemporary(b, true);
      if (!head) head = s.world->AddBaseJointFixed(b->position + CVector{0, -0.25f, 0}, b, {0, -0.25f, 0});
      else head->AddJointBall(prev, b, {0.15f, 0.25f, 0}, {-0.15f, -0.25f, 0});
      prev = b;
      links.push_back(b);
    }
    head->threaded = 1;
    if (c == 7) head->AddJointBall(links[6 * 6 + 5], links[7 * 6], {0, 0.2f, 0}, {0, -0.2f, 0});
  }
  s.Steps(steps);
  std::vector<float> out;
  for (int i = 0; i < s.world->bodyCount; i++) {
    const CPhysicBody& b = *s.world->bodies[i];
    for (const CVector& v : {b.position, b.velocity, b.angularVelocity}) out.insert(out.end(), {v.x, v.y, v.z});
  }
  PhysicMultithreadToggle = toggle;
  return out;
}

TEST(PhysicThreads, ThreadedStepsEqualTheSingleThreadedStep) {
  const std::vector<float> one = ThreadedRun(0);
  ASSERT_EQ(one.size(), 198u * 9);
  for (int workers : {1, 2, 4}) {
    SCOPED_TRACE(workers);
    const std::vector<float> many = ThreadedRun(workers);
    ASSERT_EQ(many.size(), one.size());
    EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(float)), 0);
  }
}

// Enough bodies that every per-body phase and the broad phase's sweep go
// to the pool.
TEST(PhysicThreads, ALargeSceneOnWorkersEqualsOneThread) {
  const std::vector<float> one = ThreadedRun(0, 3, 420, 30);
  ASSERT_EQ(one.size(), 468u * 9);
  const std::vector<float> many = ThreadedRun(3, 3, 420, 30);
  ASSERT_EQ(many.size(), one.size());
  EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(float)), 0);
}

// Scattered scenes on worker counts whose runs split unevenly: the runs
// taken in any order by any thread step the world as one thread does.
TEST(PhysicThreads, ScatteredScenesOnAnyWorkerCountEqualOneThread) {
  for (const auto& [seed, workers] : {std::pair{1u, 3}, std::pair{2u, 7}}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", workers " << workers);
    const std::vector<float> one = ThreadedRun(0, seed);
    const std::vector<float> many = ThreadedRun(workers, seed);
    ASSERT_EQ(many.size(), one.size());
    EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(float)), 0);
  }
}

TEST(PhysicThreads, AWorldDeletedWithItsPoolWaitsForIt) {
  // No KillTHs: the destructor stops the pool before the tables go.
  const uint8_t toggle = PhysicMultithreadToggle;
  PhysicMultithreadToggle = 1;
  {
    Scene s;
    s.world->threadCount = 4;
    phys_test::AddFloor(*s.world, 0.3f, 0.3f);
    for (int k = 0; k < 40; k++) s.Add(s.Sphere({(float)k * 1.1f, -1, 0}, 0.5f));
    s.Steps(5);
    ASSERT_NE(s.world->pool, nullptr);
    EXPECT_EQ(s.world->pool->workerCount, 4);
  }
  PhysicMultithreadToggle = toggle;
}

TEST(PhysicThreads, DebugLog) {
  PH_ClearLog();
  PH_SetContext("ctx");
  PH_Log("x", 3);
  PH_Log("f", 1.5f);
  PH_Log("v", CVector{1, 2, 3});
  PH_Log("q", CQuaternion{1, {0, 0.5f, 0}});
  PH_Log("plain");
  const std::string longText(2000, 'a');
  PH_SetContext(longText.c_str());
  EXPECT_EQ(std::strlen(PH_Context), (size_t)PH_CONTEXT_SIZE - 1);
  PH_Log(longText.c_str(), 7);
  ASSERT_EQ(Log_Physic.count, 6);
  EXPECT_STREQ(Log_Physic.first->data, "[ctx]: x (3)");
  EXPECT_STREQ(Log_Physic.first->next->data, "[ctx]: f (1.500)");
  EXPECT_STREQ(Log_Physic.first->next->next->data, "[ctx]: v (1.000,2.000,3.000)");
  EXPECT_STREQ(Log_Physic.first->next->next->next->data, "[ctx]: q (1.000,0.000,0.500,0.000)");
  EXPECT_EQ(std::strlen(Log_Physic.last->data), (size_t)PH_LINE_SIZE - 1);
  EXPECT_EQ(PH_WriteLog("/nonexistent-dir/ph.log"), 0);
  EXPECT_EQ(Log_Physic.count, 6);
  const std::string path = testing::TempDir() + "ph_log.txt";
  EXPECT_EQ(PH_WriteLog(path.c_str()), 0);
  std::ifstream in(path);
  std::stringstream read;
  read << in.rdbuf();
  const std::string text = read.str();
  EXPECT_EQ(text.substr(0, 30), "[ctx]: x (3)\n[ctx]: f (1.500)\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
  PH_ClearLog();
  PH_SetContext("");
}

// What a step has to say while its phases run on workers (bodies that
// turned non-finite, found by the correction phase; joint chains without a
// solution, by the joints' phase) reaches the log's sink on the stepping
// thread: the sink is the program's own, a callback that runs on no
// worker. Enough bodies and chains that both phases go to the pool, and
// bad ones spread over every run; a few worlds in a row, as which thread
// takes which run varies.
TEST(PhysicThreads, WarningsOfSharedPhasesReachTheLogOnTheSteppingThread) {
  struct Said {
    std::mutex lock;
    std::vector<std::thread::id> threads;
    std::vector<std::string> texts;
  };
  static Said said;
  const uint8_t toggle = PhysicMultithreadToggle;
  PhysicMultithreadToggle = 1;
  for (int world = 0; world < 3; world++) {
    Scene s;
    s.world->threadCount = 4;
    phys_test::AddFloor(*s.world, 0.3f, 0.3f);
    std::vector<CPhysicBody*> bad, chained;
    for (int k = 0; k < 300; k++) {
      CPhysicBody* b = s.Sphere({(float)(k % 20) * 1.5f, -1 - (float)(k / 20) * 1.5f, 0}, 0.5f);
      if (k % 3 == 0) bad.push_back(b);
      s.Add(b);
    }
    for (int c = 0; c < 8; c++) {
      CPhysicBody* b = s.Sphere({40 + 2.0f * (float)c, -5, 0}, 0.3f);
      b->staticCountdown = 1000;
      s.world->addTemporary(b, true);
      CPhysicJoint* head = s.world->AddBaseJointFixed(b->position + CVector{0, -0.5f, 0}, b, {0, -0.5f, 0});
      ASSERT_NE(head, nullptr);
      head->threaded = 1;
      b->accumulateImpulse = 1;
      chained.push_back(b);
    }
    for (CPhysicBody* b : bad) b->velocity = {0, NAN, 0};
    for (CPhysicBody* b : chained) b->force = {NAN, 9.81f, 0};
    {
      std::lock_guard<std::mutex> hold(said.lock);
      said.threads.clear();
      said.texts.clear();
    }
    const qor::LogSink was = qor::set_log_sink([](const char*, qor::LogLevel, const char* text) {
      std::lock_guard<std::mutex> hold(said.lock);
      said.threads.push_back(std::this_thread::get_id());
      said.texts.emplace_back(text);
    });
    s.Steps(1);
    qor::set_log_sink(was);
    std::lock_guard<std::mutex> hold(said.lock);
    int bodies = 0, chains = 0;
    for (const std::string& t : said.texts) {
      bodies += t.find("body's state was not finite") != std::string::npos;
      chains += t.find("no finite solution") != std::string::npos;
    }
    EXPECT_EQ(bodies, (int)bad.size()) << "world " << world << ": one warning a body";
    EXPECT_EQ(chains, 1) << "world " << world << ": one for the world's chains";
    int elsewhere = 0;
    for (const std::thread::id& id : said.threads) elsewhere += id != std::this_thread::get_id();
    EXPECT_EQ(elsewhere, 0) << "world " << world << ": warnings logged on a worker";
  }
  PhysicMultithreadToggle = toggle;
}

}  // namespace
