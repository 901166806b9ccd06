// 500 balls (radius 0.2) dropped in rows of 40 onto a ground box, 60 steps
// of 1/60 s in 10 sub-steps: the 2D world against Box2D stepping 1/600 s
// with 8 velocity and 3 position iterations. Both on one thread.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <memory>

#include "bench/smoke.h"
#include "physics/physic2d.h"

namespace {

const int kBalls = qor_bench::Size(500, 120), kFrames = qor_bench::Size(60, 20);
const int kBallRepeats = qor_bench::Size(3, 1);
constexpr float kBall = 0.2f;

float StartX(int k) { return -10 + 0.5f * static_cast<float>(k % 40); }
float StartY(int k) { return 0.5f + 0.5f * static_cast<float>(k / 40); }

// Every ball ended above the ground (its top at y = 0) at a finite place.
void CheckAboveGround(const char* who, int balls, int bad) {
  qor_bench::Check(balls == kBalls && bad == 0, "%s: %d of %d balls through the ground or not finite", who, bad, balls);
}
bool Placed(float x, float y) { return std::isfinite(x) && std::isfinite(y) && y >= kBall * 0.5f; }

void BM_Balls2D_Engine(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<CPhysic2D>();
    w->gravity = 9.81f;
    w->iterations = 10;
    CPhysicObject2D* ground = w->addStatic();
    ground->add(-20, 0, 20, 0);
    ground->add(20, 0, 20, -2);
    ground->add(20, -2, -20, -2);
    ground->add(-20, -2, -20, 0);
    for (int k = 0; k < kBalls; k++) {
      CPhysicObject2D* b = w->addDynamicBall(kBall);
      b->x = StartX(k);
      b->y = StartY(k);
    }
    state.ResumeTiming();
    for (int f = 0; f < kFrames; f++) w->process(1.0f / 60);
    state.PauseTiming();
    int bad = 0;
    for (int i = 0; i < w->dynamicCount; i++) bad += !Placed(w->dynamics[i]->x, w->dynamics[i]->y);
    CheckAboveGround("2D balls", w->dynamicCount, bad);
    state.ResumeTiming();
  }
}

void BM_Balls2D_Box2D(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    b2World world(b2Vec2(0, -9.81f));
    b2BodyDef groundDef;
    groundDef.position.Set(0, -1);
    b2PolygonShape groundBox;
    groundBox.SetAsBox(20, 1);
    world.CreateBody(&groundDef)->CreateFixture(&groundBox, 0);
    b2CircleShape circle;
    circle.m_radius = kBall;
    for (int k = 0; k < kBalls; k++) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.position.Set(StartX(k), StartY(k));
      world.CreateBody(&def)->CreateFixture(&circle, 1);
    }
    state.ResumeTiming();
    for (int f = 0; f < kFrames * 10; f++) world.Step(1.0f / 600, 8, 3);
    state.PauseTiming();
    int balls = 0, bad = 0;
    for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext())
      if (b->GetType() == b2_dynamicBody) {
        balls++;
        bad += !Placed(b->GetPosition().x, b->GetPosition().y);
      }
    CheckAboveGround("Box2D balls", balls, bad);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Balls2D_Engine)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kBallRepeats);
BENCHMARK(BM_Balls2D_Box2D)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kBallRepeats);

}  // namespace
