// Iso-surfaces: 64 metaballs on a grid of about 128 cells per axis
// (CMetaballs::Calculate) against numpy sampling plus skimage's
// marching_cubes, and CVolum on a 130^3 byte volume against marching_cubes
// alone (bench/isosurface_skimage.py); the volume rows' smoothing of a
// 128^3 volume against scipy.ndimage.convolve with the same window, and
// newNurbs of X^2 + Y^2 + Z^2 from a compiled script on a 128^3 grid
// (every field value a script call) against numpy sampling plus
// marching_cubes. Prints the time ratios.
//
// The volume row is measured in turns after the benchmarks: in each round
// a fresh CVolum calculates the volume three times, then a fresh python
// process calls marching_cubes three times. Both sides give the same two
// figures: the first calculation on fresh state (what a scene's first
// calculation costs: our pages faulted in and cleared, the peer's arrays
// allocated anew) and the best of the three, the first included (a scene
// calculating a volume again keeps VOLUM's memory, as the peer's process
// keeps its heap). The row's ratio is the median over the rounds of the
// best-of-three ratios; the first calculations' ratio is printed beside it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/mesh_dump.h"
#include "bench/mesh_measures.h"
#include "bench/time_reporter.h"
#include "mesh/procedural/metaballs.h"
#include "mesh/procedural/volum.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/builtins/shapes/volume_store.h"
#include "scene/classQOR.h"
#include "script/runtime/script_session.h"
#include "bench/smoke.h"

namespace {

constexpr int kBalls = 64;
constexpr float kLevel = 1;
// The byte volume's side and the metaballs' cells per axis (a smoke run:
// 30).
constexpr int kSide = 130;
const float kBallCells = qor_bench::Size(122.0f, 30.0f);
// Our volume surface's area, for skimage's to compare.
double volume_area = -1;

struct Ball {
  float x, y, z, s;
};

const std::vector<Ball>& Balls() {
  static std::vector<Ball> balls = [] {
    std::vector<Ball> b;
    unsigned seed = 12345;
    auto next = [&] {
      seed = seed * 1103515245u + 12345u;
      return (float)((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int i = 0; i < kBalls; i++) b.push_back({12 * next() - 6, 12 * next() - 6, 12 * next() - 6, 0.3f + 0.7f * next()});
    return b;
  }();
  return balls;
}

std::unique_ptr<CMetaballs> Field() {
  auto m = std::make_unique<CMetaballs>();
  m->useVB = 0;
  m->centring = 0;
  for (const Ball& b : Balls()) {
    CVector c;
    c.Init(b.x, b.y, b.z);
    m->AddMetaball(c, b.s);
  }
  m->SetEquipotentielle(kLevel, 0);
  // About 128 cells per axis over the sampling box.
  m->step = 1;
  m->Init();
  m->step = (m->boxMax.x - m->boxMin.x) / kBallCells;
  m->Init();
  return m;
}

const std::vector<unsigned char>& Bytes() {
  static std::vector<unsigned char> v = [] {
    std::vector<unsigned char> b((size_t)kSide * kSide * kSide);
    for (int z = 0; z < kSide; z++)
      for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
          float f = 0;
          for (const Ball& ball : Balls()) {
            float dx = x / 10.0f - 6.5f - ball.x, dy = y / 10.0f - 6.5f - ball.y, dz = z / 10.0f - 6.5f - ball.z;
            f += ball.s / std::fmax(dx * dx + dy * dy + dz * dz, 1e-6f);
          }
          b[(size_t)x + kSide * ((size_t)y + kSide * z)] = (unsigned char)std::fmin(f * 60, 255.0f);
        }
    return b;
  }();
  return v;
}

void BM_Metaballs(benchmark::State& st) {
  auto m = Field();
  for (auto _ : st) {
    m->Free();
    benchmark::DoNotOptimize(m->Calculate());
  }
  st.counters["triangles"] = m->mesh.nFaces;
  st.counters["cells"] = m->nCells;
  BenchDumpMesh(m->mesh, "metaballs");
}

void BM_Volum(benchmark::State& st) {
  std::vector<unsigned char> bytes = Bytes();
  CVolum v;
  v.SetVolum(bytes.data(), kSide);
  v.SetEquipotentielle(60.1f, 0);
  v.step = 1;
  for (auto _ : st) {
    v.Init();
    benchmark::DoNotOptimize(v.Calculate());
  }
  st.counters["triangles"] = v.mesh.nFaces;
  volume_area = qor_bench::StoredArea(&v.mesh);
  BenchDumpMesh(v.mesh, "volum");
}

const int kSmoothSide = qor_bench::Size(128, 32);

void BM_VolumSmooth(benchmark::State& st) {
  std::vector<unsigned char> bytes((size_t)kSmoothSide * kSmoothSide * kSmoothSide);
  unsigned seed = 7;
  for (auto& b : bytes) b = (unsigned char)((seed = seed * 1103515245u + 12345u) >> 24);
  for (auto _ : st) benchmark::DoNotOptimize(SmoothVolum(kSmoothSide, bytes.data()));
}

// OPEN builds the surface: the box -6.4 .. 6.4 at step 0.1 is 128 cells
// per axis.
const char kNurbsScript[] =
    "int sphere()\n{\n  FXYZ=(X*X)+(Y*Y)+(Z*Z);\n  return 0;\n}\n"
    "int OPEN()\n{\n  borneInf(-6.4,-6.4,-6.4);\n  borneSup(6.4,6.4,6.4);\n"
    "  return newNurbs(0.0,16.1,\"sphere\");\n}\n"
    "int LOOP()\n{\n  return 0;\n}\nint CLOSE()\n{\n  return 0;\n}\n";

void BM_NewNurbs(benchmark::State& st) {
  ScriptBuiltinsInstall();
  CollideBuiltinsInstall();
  PhysicsBuiltinsInstall();
  auto owned = std::make_unique<QOR>();  // too large for the stack
  QOR& scene = *owned;
  QOR* saved = ActualScene;
  ActualScene = &scene;
  ScriptProgram p;
  if (!ScriptCompile(kNurbsScript, &p)) {
    st.SkipWithError("the script does not compile");
    ActualScene = saved;
    return;
  }
  for (auto _ : st) {
    ScriptStart(&p);
    const int n = ScriptRunOpen(&p);
    if (n < 0 || n >= scene.nbAddedObjects) {
      st.SkipWithError("newNurbs refused");
      break;
    }
    st.counters["triangles"] = scene.AddedObjects[n]->nFaces;
    scene.AddedObjects[n]->Free();
    delete scene.AddedObjects[n];
    scene.AddedObjects[n] = nullptr;
    scene.nbAddedObjects = 0;
  }
  ScriptRelease(&p);
  ActualScene = saved;
}

// One turn of our side of the volume row: a fresh CVolum's first
// calculation and the best of three, in seconds.
void VolumTurn(double& first, double& best) {
  std::vector<unsigned char> bytes = Bytes();
  auto v = std::make_unique<CVolum>();
  v->SetVolum(bytes.data(), kSide);
  v->SetEquipotentielle(60.1f, 0);
  v->step = 1;
  best = 1e9;
  for (int r = 0; r < 3; r++) {
    const auto t0 = std::chrono::steady_clock::now();
    v->Init();
    benchmark::DoNotOptimize(v->Calculate());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r == 0) first = s;
    best = std::min(best, s);
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The volume row in turns (see the top of the file); prints the row's line.
void VolumInTurns(const std::string& volumeFile) {
  const int kRounds = qor_bench::Size(5, 1);
  std::vector<double> bestRatio, firstRatio;
  printf("\nVolume %d^3 in turns, ms (first calculation on fresh state / best of 3):\n", kSide);
  for (int r = 0; r < kRounds; r++) {
    double oursFirst = 0, oursBest = 0, peerFirst = 0, peerBest = 0;
    VolumTurn(oursFirst, oursBest);
    char cmd[1024];
    snprintf(cmd, sizeof cmd, "/usr/bin/python3 %s/bench/isosurface_skimage.py --volume %s %d 60.1 2>/dev/null",
             QOR_SOURCE_DIR, volumeFile.c_str(), kSide);
    if (FILE* py = popen(cmd, "r")) {
      char name[32];
      double t;
      while (fscanf(py, "%31s %lf", name, &t) == 2) {
        if (std::string(name) == "volume_first") peerFirst = t;
        if (std::string(name) == "volume") peerBest = t;
      }
      pclose(py);
    }
    if (!(peerFirst > 0 && peerBest > 0)) {
      printf("  skimage did not run\n");
      return;
    }
    bestRatio.push_back(oursBest / peerBest);
    firstRatio.push_back(oursFirst / peerFirst);
    printf("  round %d: ours %.1f / %.1f, skimage %.1f / %.1f: %.2fx / %.2fx\n", r + 1, 1e3 * oursFirst, 1e3 * oursBest,
           1e3 * peerFirst, 1e3 * peerBest, firstRatio.back(), bestRatio.back());
  }
  printf("  volume:    %.2fx marching_cubes (median of best of 3; first calculations %.2fx)\n", Median(bestRatio),
         Median(firstRatio));
}

BENCHMARK(BM_Metaballs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VolumSmooth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NewNurbs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Volum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter rep;  // times in the benchmarks' unit, milliseconds
  qor_bench::RunSpecified(&rep);
  std::string dir = "/tmp/qor_iso_bench_" + std::to_string(getpid());
  std::string balls = dir + "_balls.txt", vol = dir + "_volume.bin";
  FILE* f = fopen(balls.c_str(), "w");
  if (!f) return 1;
  for (const Ball& b : Balls()) fprintf(f, "%.9g %.9g %.9g %.9g\n", b.x, b.y, b.z, b.s);
  fclose(f);
  f = fopen(vol.c_str(), "wb");
  if (!f) return 1;
  fwrite(Bytes().data(), 1, Bytes().size(), f);
  fclose(f);
  auto m = Field();
  char cmd[1024];
  snprintf(cmd, sizeof cmd,
           "/usr/bin/python3 %s/bench/isosurface_skimage.py %s %g %.9g %.9g %d %s %d 60.1 %d 2>/dev/null",
           QOR_SOURCE_DIR, balls.c_str(), kLevel, m->step, (float)(m->start[0] - 3) * m->step,
           m->end[0] - m->start[0] + 6, vol.c_str(), kSide, kSmoothSide);
  std::map<std::string, double> ref;
  if (FILE* py = popen(cmd, "r")) {
    char name[32];
    double t;
    while (fscanf(py, "%31s %lf", name, &t) == 2) ref[name] = t;
    pclose(py);
  }
  remove(balls.c_str());
  // The same surface: the area of skimage's marching cubes on the same
  // bytes, within a twentieth (our corners are placed apart from skimage's
  // interpolation: 3.7 % less area on this volume). The metaballs' field
  // is not skimage's sampled one: their areas are not compared.
  auto same_area = [&](const char* what, double ours, const char* key) {
    const double peer = ref[key];
    qor_bench::Check(ours > 0 && peer > 0 && std::abs(ours - peer) <= 0.05 * peer, "%s: area %.4f, skimage's %.4f", what,
                     ours, peer);
  };
  if (volume_area >= 0) same_area("volume", volume_area, "volume_area");
  printf("\nAgainst skimage (time ratios, below 1 is faster):\n");
  if (ref["metaballs"] > 0)
    printf("  metaballs: %.2fx numpy sampling + marching_cubes\n", rep.seconds["BM_Metaballs"] / 1e3 / ref["metaballs"]);
  if (ref["smooth"] > 0)
    printf("  volumSmooth 128^3: %.2fx scipy.ndimage.convolve\n", rep.seconds["BM_VolumSmooth"] / 1e3 / ref["smooth"]);
  if (ref["nurbs"] > 0)
    printf("  newNurbs 128^3:    %.2fx numpy sampling + marching_cubes\n", rep.seconds["BM_NewNurbs"] / 1e3 / ref["nurbs"]);
  if (rep.seconds.count("BM_Volum")) VolumInTurns(vol);
  remove(vol.c_str());
  return qor_bench::Exit();
}
