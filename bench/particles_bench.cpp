// One step of 100,000 kind-1 (fire) and kind-7 (field-driven) particles:
// on one worker (one system, one job) and on four (four systems of a
// quarter each, four jobs of the pool), against the same law as one
// vectorised numpy pass (bench/particles_numpy.py). Prints the ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "effects/particles.h"

namespace {

// A smoke run: 20,000 particles.
const int kParticles = qor_bench::Size(100000, 20000);
// A step this small lets every particle live through all the iterations.
constexpr float kDt = 1e-4f;

std::vector<std::unique_ptr<particules>> make_systems(int kind, int systems) {
  std::vector<std::unique_ptr<particules>> out;
  const int each = kParticles / systems;
  for (int k = 0; k < systems; k++) {
    auto s = std::make_unique<particules>(each, 17u + uint32_t(k));
    s->uplimit = -1e9f;
    s->downlimit = 1e9f;
    for (int i = 0; i < each; i++) {
      const float x = float(i % 97) * 0.04f - 2, y = float(i % 89) * 0.045f - 2, z = float(i % 83) * 0.05f - 2;
      if (kind == PK_FIRE) {
        s->addfire(x, y, z, 1, 0.5f, 0.25f, 0);
      } else {
        s->addfiredt2(x, y, z, 1, 0.5f, 0.25f, 1.0f, 0);
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

void BM_Step(benchmark::State& st) {
  const int kind = int(st.range(0)), workers = int(st.range(1));
  auto systems = make_systems(kind, workers);
  const ParticleZone zone;
  for (auto _ : st) {
    for (auto& s : systems) ParticlesCalculate(s.get(), kDt, zone);
    for (auto& s : systems) s->steps.wait();
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kParticles);
}

BENCHMARK(BM_Step)
    ->ArgNames({"kind", "workers"})
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({7, 1})
    ->Args({7, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One fire step against its law, particle by particle: the previous
// position kept, the velocity lifted by 0.0035 dt (no force: the same
// float), the
// position moved by 0.035 dt times it, the life shortened by dt. And four
// systems stepped at once on the pool end as they do stepped one after
// another, for both kinds, byte for byte.
void CheckSteps() {
  auto fire = make_systems(PK_FIRE, 1);
  particules& s = *fire[0];
  const std::vector<particule> before(s.parts.begin(), s.parts.begin() + s.nbparts);
  const ParticleZone zone;
  ParticlesCalculate(&s, kDt, zone);
  s.steps.wait();
  int off = s.nbparts == int(before.size()) ? 0 : -1;
  const float k = 0.035f * kDt, lift = 0.0035f * kDt;
  const auto near = [](const CVector& a, const CVector& b) { return (a - b).Norme() <= 1e-7f * (1 + b.Norme()); };
  for (int i = 0; off >= 0 && i < s.nbparts; i++) {
    const particule &a = before[size_t(i)], &b = s.parts[size_t(i)];
    const CVector vel = a.vel - CVector{0, lift, 0};
    off += !(near(b.prev, a.pos) && b.vel.x == vel.x && b.vel.y == vel.y && b.vel.z == vel.z &&
             near(b.pos, a.pos + vel * k) &&
             std::fabs(b.life - (a.life - kDt)) <= 1e-6f * (1 + std::fabs(a.life)));
  }
  qor_bench::Check(off == 0, "fire step: %d of %d particles off the law", off, s.nbparts);

  for (int kind : {int(PK_FIRE), int(PK_FIRE_CHAOS)}) {
    auto together = make_systems(kind, 4), apart = make_systems(kind, 4);
    for (int step = 0; step < 3; step++) {
      for (auto& t : together) ParticlesCalculate(t.get(), kDt, zone);
      for (auto& t : together) t->steps.wait();
      for (auto& a : apart) {
        ParticlesCalculate(a.get(), kDt, zone);
        a->steps.wait();
      }
    }
    int differ = 0;
    for (size_t j = 0; j < 4; j++) {
      const particules &t = *together[j], &a = *apart[j];
      differ += t.nbparts != a.nbparts;
      for (int i = 0; i < t.nbparts && i < a.nbparts; i++) {
        const particule &x = t.parts[size_t(i)], &y = a.parts[size_t(i)];
        differ += std::memcmp(&x.pos, &y.pos, sizeof x.pos) != 0 || std::memcmp(&x.vel, &y.vel, sizeof x.vel) != 0 ||
                  x.life != y.life;
      }
    }
    qor_bench::Check(differ == 0, "kind %d: %d particles of four systems stepped together differ from apart", kind,
                     differ);
  }
}

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  CheckSteps();
  std::map<int, double> numpy;
  if (FILE* py = popen(("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/particles_numpy.py " + std::to_string(kParticles) + " 2>/dev/null").c_str(), "r")) {
    int kind = 0;
    double t = 0;
    while (std::fscanf(py, "%d %lf", &kind, &t) == 2) numpy[kind] = t;
    pclose(py);
  }
  std::printf("\nOne step of %d particles against one numpy pass (how many times faster):\n", kParticles);
  for (int kind : {1, 7}) {
    for (int workers : {1, 4}) {
      const std::string name =
          "BM_Step/kind:" + std::to_string(kind) + "/workers:" + std::to_string(workers) + "/real_time";
      const double ours = rep.run_seconds[name];
      if (ours <= 0 || numpy[kind] <= 0) {
        std::printf("  kind %d, %d worker(s): no numpy time\n", kind, workers);
        continue;
      }
      std::printf("  kind %d, %d worker(s): %.4f ms, numpy %.4f ms: %.2fx\n", kind, workers, ours * 1e3,
                  numpy[kind] * 1e3, numpy[kind] / ours);
    }
  }
  return qor_bench::Exit();
}
