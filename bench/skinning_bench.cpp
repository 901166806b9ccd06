// Processor skinning of 10^5 and 10^6 vertices with four weights out of 64
// bones: SkinMesh against the same loop written with Eigen, and numpy's
// einsum (bench/skinning_numpy.py) for reference. And the script row that
// computes a posed world object's vertices (worldCalculate) on a mesh of
// 60,000 vertices and 64 bones, against the bare SkinMesh of the same mesh
// and numpy. Prints the ratios.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cstdio>
#include <random>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "mesh/object3d.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "script/runtime/registry.h"
#include <map>
#include <memory>
#include <string>
#include "bench/smoke.h"

namespace {

constexpr int kBones = 64;

struct Mesh {
  std::vector<CVector> pos, nor, outPos, outNor;
  std::vector<SkinWeights> weights;
  CMatrix palette[kBones];
};

const Mesh& MeshOf(int n) {
  static Mesh meshes[3];
  Mesh& m = meshes[n > 100000 ? 2 : (n == 100000 ? 1 : 0)];
  if (!m.pos.empty()) return m;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  std::uniform_int_distribution<int> b(0, kBones - 1);
  for (int i = 0; i < n; i++) {
    m.pos.push_back({u(rng), u(rng), u(rng)});
    m.nor.push_back({u(rng), u(rng), u(rng)});
    const uint16_t bones[4] = {(uint16_t)b(rng), (uint16_t)b(rng), (uint16_t)b(rng), (uint16_t)b(rng)};
    const float w[4] = {u(rng) + 1, u(rng) + 1, u(rng) + 1, u(rng) + 1};
    m.weights.push_back(CleanSkinWeights(bones, w, kBones));
  }
  for (CMatrix& p : m.palette) {
    p.Id();
    p.RotationDegre(u(rng) * 90, u(rng) * 90, u(rng) * 90);
    p.Translation(u(rng), u(rng), u(rng));
  }
  m.outPos.resize(n);
  m.outNor.resize(n);
  return m;
}

void BM_SkinMesh(benchmark::State& st) {
  Mesh& m = const_cast<Mesh&>(MeshOf((int)st.range(0)));
  const SkinInput in{m.pos.data(), m.nor.data(), m.weights.data(), (int)m.pos.size()};
  for (auto _ : st) {
    SkinMesh(in, m.palette, kBones, m.outPos.data(), m.outNor.data());
    benchmark::ClobberMemory();
  }
}

// The same blend and transforms with Eigen's fixed-size matrices.
void BM_Eigen(benchmark::State& st) {
  Mesh& m = const_cast<Mesh&>(MeshOf((int)st.range(0)));
  std::vector<Eigen::Matrix<float, 4, 3>> pal(kBones);
  for (int b = 0; b < kBones; b++)
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 3; c++) pal[b](r, c) = m.palette[b].m[4 * r + c];
  const int n = (int)m.pos.size();
  for (auto _ : st) {
    for (int v = 0; v < n; v++) {
      const SkinWeights& s = m.weights[v];
      Eigen::Matrix<float, 4, 3> blend = s.weight[0] * pal[s.bone[0]];
      for (int i = 1; i < 4; i++) blend.noalias() += s.weight[i] * pal[s.bone[i]];
      const Eigen::Map<const Eigen::RowVector3f> p(&m.pos[v].x), q(&m.nor[v].x);
      Eigen::Map<Eigen::RowVector3f>(&m.outPos[v].x) = p * blend.topRows<3>() + blend.row(3);
      Eigen::Map<Eigen::RowVector3f>(&m.outNor[v].x) = q * blend.topRows<3>();
    }
    benchmark::ClobberMemory();
  }
}

constexpr int kRowVertices = 60000;

// A scene whose world object 0 holds the mesh of n vertices (bones and
// weights stored as packages store them) and a 64-bone tree posed by the
// palette above.
struct RowScene {
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  CObject3D* o = new CObject3D;
  CTree* tree = new CTree;
  Variable args[SCRIPT_MAX_PARAMS] = {};
  int row = -1;
  explicit RowScene(const Mesh& m) {
    ScriptBuiltinsInstall();
    CollideBuiltinsInstall();
    PhysicsBuiltinsInstall();
    const int n = (int)m.pos.size();
    o->Init(n, 0);
    for (int i = 0; i < n; i++) {
      CVertex& v = o->Vertices[i];
      v = CVertex{};
      v.Stok = m.pos[i];
      v.Norm = m.nor[i];
      PackBones(v.Map2, m.weights[i].bone);
      v.Diffuse = {m.weights[i].weight[0], m.weights[i].weight[1], m.weights[i].weight[2], m.weights[i].weight[3]};
    }
    o->M.Id();
    o->MR.Id();
    tree->root = new CNode(nullptr, 0);
    CNode* last = tree->root;
    for (int b = 1; b < kBones; b++) {
      CNode* c = new CNode(last, b);
      c->parent = last;
      last->Add(c);
      last = c;
    }
    tree->AllocMatrices(kBones);
    for (int b = 0; b < kBones; b++) tree->matrices[b] = m.palette[b];
    scene->WorldObjects[0] = o;
    scene->WorldTrees[0] = tree;
    scene->nbWorldObjects = 1;
    ActualScene = scene.get();
    args[0].type = VAR_INT;
    args[0].value_int = 0;
    row = qor::registry::find_builtin("worldCalculate");
  }
  ~RowScene() {
    ActualScene = nullptr;
    scene->WorldTrees[0] = nullptr;
    scene->WorldObjects[0] = nullptr;
    scene->nbWorldObjects = 0;
    delete tree;
    o->Free();
    delete o;
  }
};

// worldCalculate through its registry row, as a script calls it.
void BM_WorldCalculateRow(benchmark::State& st) {
  const Mesh& m = MeshOf((int)st.range(0));
  RowScene r(m);
  if (r.row < 0 || !Translate[r.row].fn_int) {
    st.SkipWithError("worldCalculate is not bound");
    return;
  }
  for (auto _ : st) {
    Translate[r.row].fn_int(r.args);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_SkinMesh)->Arg(kRowVertices)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Eigen)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorldCalculateRow)->Arg(kRowVertices)->Unit(benchmark::kMillisecond)->UseRealTime();


// Best real time in seconds per benchmark name with its argument.
class SizeReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate || r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      const double t = r.GetAdjustedRealTime() / 1e3;  // milliseconds
      if (!seconds.count(name) || t < seconds[name]) seconds[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  SizeReporter rep;
  qor_bench::RunSpecified(&rep);
  FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/skinning_numpy.py 60000 100000 1000000 2>/dev/null", "r");
  std::map<int, double> numpy;
  if (py) {
    int n = 0;
    double t = 0;
    while (fscanf(py, "%d %lf", &n, &t) == 2) numpy[n] = t;
    pclose(py);
  }
  printf("\nSkinMesh against Eigen and numpy einsum (time ratios, below 1 is faster):\n");
  for (int n : {100000, 1000000}) {
    const std::string arg = "/" + std::to_string(n) + "/real_time";
    const double ours = rep.seconds["BM_SkinMesh" + arg], eigen = rep.seconds["BM_Eigen" + arg];
    if (ours <= 0 || eigen <= 0) continue;
    printf("  %7d vertices: %.2fx Eigen", n, ours / eigen);
    if (numpy[n] > 0) printf(", %.3fx numpy", ours / numpy[n]);
    printf("\n");
  }
  const std::string row = "/" + std::to_string(kRowVertices) + "/real_time";
  const double calc = rep.seconds["BM_WorldCalculateRow" + row], bare = rep.seconds["BM_SkinMesh" + row];
  if (calc > 0 && bare > 0) {
    printf("worldCalculate through its row, %d vertices on %d bones: %.2fx the bare SkinMesh", kRowVertices, kBones,
           calc / bare);
    if (numpy[kRowVertices] > 0) printf(", %.3fx numpy", calc / numpy[kRowVertices]);
    printf("\n");
  }
  return qor_bench::Exit();
}
