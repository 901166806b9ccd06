// 10,000 inverse-kinematics solves of a 6-joint chain: DoInverseCinematic
// against the same update loop written with Eigen (chain matrices, ten
// passes of first-order quaternion turns about the parent-frame axis).
// Prints the ratio of the best processor times.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "animation/ik.h"
#include "bench/smoke.h"

namespace {

// A smoke run: 1,000 solves.
const int kSolves = qor_bench::Size(10000, 1000);
constexpr int kChain = 8;  // root, six joints, the effector

struct Setup {
  std::vector<CVector> pivots;
  std::vector<CVector> goals;  // displacements, one per solve
};

const Setup& SetupOf() {
  static Setup s;
  if (!s.pivots.empty()) return s;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1, 1);
  CVector at{0, 0, 0};
  for (int i = 0; i < kChain; i++) {
    s.pivots.push_back(at);
    at = at + CVector{1, 0.3f * u(rng), 0.3f * u(rng)};
  }
  for (int i = 0; i < kSolves; i++) s.goals.push_back({0.1f * u(rng), 0.1f * u(rng), 0.1f * u(rng)});
  return s;
}

void BuildChain(CTree& t, const Setup& s) {
  std::vector<CNode*> n;
  for (int i = 0; i < kChain; i++) {
    n.push_back(new CNode(nullptr, i));
    n[i]->pivot = s.pivots[i];
    if (i) {
      n[i]->parent = n[i - 1];
      n[i - 1]->Add(n[i]);
    }
  }
  // A second root child, so every joint between root and effector turns.
  CNode* side = new CNode(n[0], kChain);
  n[0]->Add(side);
  t.root = n[0];
  t.AllocMatrices(kChain + 1);
}

void BM_DoInverseCinematic(benchmark::State& st) {
  const Setup& s = SetupOf();
  CTree t;
  BuildChain(t, s);
  for (auto _ : st) {
    for (int i = 0; i < kSolves; i++) {
      const CVector& d = s.goals[i];
      DoInverseCinematic(&t, kChain - 1, d.x, d.y, d.z);
    }
    benchmark::ClobberMemory();
  }
}

// The same chain and updates with Eigen's fixed-size types (row vectors).
struct EigenChain {
  Eigen::RowVector3f pivot[kChain];
  Eigen::Quaternionf q[kChain];
  Eigen::Matrix4f Ms[kChain + 1];
  Eigen::RowVector3f pos[kChain];

  void Calc() {
    // Entry 0 the effector; the root's own pose left out.
    Ms[kChain].setIdentity();
    Ms[kChain - 1].setIdentity();
    for (int i = kChain - 2; i >= 0; i--) {
      const int node = kChain - 1 - i;
      Eigen::Matrix4f L = Eigen::Matrix4f::Identity();
      L.topLeftCorner<3, 3>() = q[node].toRotationMatrix().transpose();
      L.block<1, 3>(3, 0) = -pivot[node] * L.topLeftCorner<3, 3>() + pivot[node];
      Ms[i] = L * Ms[i + 1];
    }
    for (int i = 0; i < kChain; i++) {
      const int node = kChain - 1 - i;
      pos[i] = pivot[node] * Ms[i].topLeftCorner<3, 3>() + Ms[i].block<1, 3>(3, 0);
    }
  }

  void Solve(const Eigen::RowVector3f& d) {
    Calc();
    const Eigen::RowVector3f G = pos[0] + 8.0f * d;
    for (int pass = 0; pass < 10; pass++) {
      for (int j = 1; j <= kChain - 2; j++) {
        if ((G - pos[0]).norm() <= 0.001f) continue;
        Eigen::RowVector3f toGoal = G - pos[j], toEff = pos[0] - pos[j];
        Eigen::RowVector3f axis = toGoal.cross(toEff);
        toGoal.normalize();
        toEff.normalize();
        axis.normalize();
        const float angle = -std::acos(toEff.dot(toGoal));
        if (!(std::fabs(angle) > 0.001f)) continue;
        Eigen::Vector3f a = Ms[j + 1].topLeftCorner<3, 3>() * axis.transpose();
        a.normalize();
        Eigen::Quaternionf& qj = q[kChain - 1 - j];
        const Eigen::Quaternionf w(0, a.x() * angle, a.y() * angle, a.z() * angle);
        const Eigen::Quaternionf dq = w * qj;
        qj.coeffs() += 0.5f * dq.coeffs();
        qj.normalize();
        Calc();
      }
    }
  }
};

void BM_Eigen(benchmark::State& st) {
  const Setup& s = SetupOf();
  EigenChain c;
  for (int i = 0; i < kChain; i++) {
    c.pivot[i] = {s.pivots[i].x, s.pivots[i].y, s.pivots[i].z};
    c.q[i].setIdentity();
  }
  for (auto _ : st) {
    for (int i = 0; i < kSolves; i++) c.Solve({s.goals[i].x, s.goals[i].y, s.goals[i].z});
    benchmark::DoNotOptimize(c.q[1].coeffs());
    benchmark::ClobberMemory();
  }
}

// Each of the first solves from the same start as the Eigen loop's, both
// carried on from their own results: the two run the same update in a
// different order of float operations, so their paths part slightly, but
// ours ends as near the goal (its posed start + 8 x the displacement) as
// Eigen's does: within 1.5 x Eigen's distance + 0.002.
void CheckSolves() {
  const Setup& s = SetupOf();
  CTree t;
  BuildChain(t, s);
  EigenChain c;
  for (int i = 0; i < kChain; i++) {
    c.pivot[i] = {s.pivots[i].x, s.pivots[i].y, s.pivots[i].z};
    c.q[i].setIdentity();
  }
  const int solves = 200;
  int off = 0, first = -1;
  double ours_sum = 0, eigen_sum = 0;
  for (int i = 0; i < solves; i++) {
    const CVector& d = s.goals[i];
    IkChain chain;
    chain.Build(t, kChain - 1);
    chain.CalcMatricesAndLengthsIC();
    const CVector G = chain.positions[0] + d * 8.0f;
    c.Calc();
    const Eigen::RowVector3f eigen_goal = c.pos[0] + 8.0f * Eigen::RowVector3f(d.x, d.y, d.z);
    DoInverseCinematic(&t, kChain - 1, d.x, d.y, d.z);
    c.Solve({d.x, d.y, d.z});
    chain.CalcMatricesAndLengthsIC();
    c.Calc();
    const double ours = (chain.positions[0] - G).Norme(), eigen = (c.pos[0] - eigen_goal).norm();
    ours_sum += ours;
    eigen_sum += eigen;
    if (!(ours <= 1.5 * eigen + 0.002) && off++ == 0) first = i;
  }
  qor_bench::Check(off == 0,
                   "IK solves: %d of %d end farther from the goal than Eigen's (the first at %d); mean distance ours "
                   "%.4g, Eigen %.4g",
                   off, solves, first, ours_sum / solves, eigen_sum / solves);
}

// Processor time, best of ten: the machine is shared, and a loaded core
// inflates real time far more than it does processor time.
BENCHMARK(BM_DoInverseCinematic)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(10, 1));
BENCHMARK(BM_Eigen)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(10, 1));

class BestReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate || r.error_occurred) continue;
      const double t = r.GetAdjustedCPUTime();
      std::string name = r.benchmark_name();
      name = name.substr(0, name.find('/'));
      if (!ms.count(name) || t < ms[name]) ms[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  BestReporter rep;
  qor_bench::RunSpecified(&rep);
  CheckSolves();
  const double ours = rep.ms["BM_DoInverseCinematic"], eigen = rep.ms["BM_Eigen"];
  if (ours > 0 && eigen > 0)
    printf("\n%d solves of a 6-joint chain: %.2fx Eigen's time (below 1 is faster)\n", kSolves, ours / eigen);
  return qor_bench::Exit();
}
