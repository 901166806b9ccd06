// The cleaning toolbox's heavy loops against their peers: the flattening's
// nearest-border search against scipy's cKDTree, the element grouping
// against scipy's connected components, and the exterior selection's
// segment tests against Embree's occlusion rays over the same segments.
// Prints the ratios after the table (peer time / ours).
#include <embree3/rtcore.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/exterior.h"
#include "mesh/toolbox/flatten_edges.h"

namespace {

void AddBox(std::vector<CVector>& p, std::vector<int>& idx, CVector lo, CVector hi) {
  const int base = int(p.size());
  for (int i = 0; i < 8; i++) p.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
  const int q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
  for (const auto& f : q) idx.insert(idx.end(), {base + f[0], base + f[2], base + f[1], base + f[0], base + f[3], base + f[2]});
}

CObject3D* Mesh(const std::vector<CVector>& p, const std::vector<int>& idx) {
  auto* o = new CObject3D;
  o->Init(int(p.size()), int(idx.size() / 3));
  for (size_t i = 0; i < p.size(); i++) o->Vertices[i].Stok = p[i];
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].Init(idx[size_t(3 * f)], idx[size_t(3 * f + 1)], idx[size_t(3 * f + 2)]);
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Calculate();
  return o;
}

CObject3D* Terrain(int n) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) p.push_back({float(i), 3 * std::sin(0.05f * float(i)) * std::cos(0.07f * float(j)), float(j)});
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = b + n + 1, d = a + n + 1;
      idx.insert(idx.end(), {a, c, d, a, b, c});
    }
  return Mesh(p, idx);
}

void Dispose(CObject3D* o) {
  o->Free();
  delete o;
}

// A smoke run: a 60^2 terrain and 2,000 boxes.
const int kTerrain = qor_bench::Size(300, 60), kBoxes = qor_bench::Size(20000, 2000);

void BM_FlattenEdges(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CObject3D* o = Terrain(kTerrain);
    state.ResumeTiming();
    FlattenEdges(o, 2.0f, 0);
    state.PauseTiming();
    Dispose(o);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FlattenEdges)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1))->UseRealTime();

// The weld FlattenEdges starts with, alone: the rest of its time is the
// border marking, the nearest-border search and the mapping passes.
void BM_FlattenWeld(benchmark::State& state) {
  CObject3D* o = Terrain(kTerrain);
  for (auto _ : state) {
    CObject3D* w = ConvertLinear(o, SMALLF, 100.0f, 1);
    state.PauseTiming();
    // The terrain shares its corners already: the weld keeps every vertex
    // and face.
    qor_bench::Check(w && w->nVertices == o->nVertices && w->nFaces == o->nFaces,
                     "weld of the terrain: %d vertices and %d faces of %d and %d", w ? w->nVertices : -1,
                     w ? w->nFaces : -1, o->nVertices, o->nFaces);
    Dispose(w);
    state.ResumeTiming();
  }
  Dispose(o);
}
BENCHMARK(BM_FlattenWeld)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1))->UseRealTime();

void BM_ElementGroups(benchmark::State& state) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int k = 0; k < kBoxes; k++) {
    const CVector lo{3.0f * float(k % 100), 0, 3.0f * float(k / 100)};
    AddBox(p, idx, lo, lo + CVector{1, 1, 1});
  }
  CObject3D* o = Mesh(p, idx);
  for (auto _ : state) {
    CObject3D* w = ConvertLinear(o, SMALLF, 100.0f, 1);
    const int next = w->TagSelectingFacesCloseNear();
    benchmark::DoNotOptimize(next);
    state.PauseTiming();
    // Each box, apart from the others, is one patch: numbers 1 to boxes.
    qor_bench::Check(next == kBoxes + 1, "element groups: %d patches numbered, %d boxes", next - 1, kBoxes);
    Dispose(w);
    state.ResumeTiming();
  }
  Dispose(o);
}
BENCHMARK(BM_ElementGroups)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1))->UseRealTime();

CObject3D* Town() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0, 60), s(1, 4);
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int k = 0; k < 200; k++) {
    const CVector lo{u(rng), 0, u(rng)};
    AddBox(p, idx, lo, lo + CVector{s(rng), s(rng), s(rng)});
  }
  return Mesh(p, idx);
}

void BM_SelectExterior(benchmark::State& state) {
  CObject3D* o = Town();
  for (auto _ : state) SelectExterior(o, 0);
  state.counters["faces"] = o->nFaces;
  Dispose(o);
}
BENCHMARK(BM_SelectExterior)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1))->UseRealTime();

// Embree over the same faces: the four shield segments and the 32 escape
// segments of every face (the most the selection tests per face).
void BM_EmbreeExterior(benchmark::State& state) {
  CObject3D* o = Town();
  RTCDevice dev = rtcNewDevice(nullptr);
  RTCScene sc = rtcNewScene(dev);
  RTCGeometry g = rtcNewGeometry(dev, RTC_GEOMETRY_TYPE_TRIANGLE);
  auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, size_t(o->nVertices)));
  for (int i = 0; i < o->nVertices; i++) v[3 * i] = o->Vertices[i].Calc.x, v[3 * i + 1] = o->Vertices[i].Calc.y, v[3 * i + 2] = o->Vertices[i].Calc.z;
  auto* t = static_cast<unsigned*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, size_t(o->nFaces)));
  for (int f = 0; f < o->nFaces; f++) t[3 * f] = unsigned(o->Faces[f].n0), t[3 * f + 1] = unsigned(o->Faces[f].n1), t[3 * f + 2] = unsigned(o->Faces[f].n2);
  rtcCommitGeometry(g);
  rtcAttachGeometry(sc, g);
  rtcReleaseGeometry(g);
  rtcCommitScene(sc);
  CVector mn, mx;
  BoxCalc(o, mn, mx);
  for (auto _ : state) {
    int blocked = 0;
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      const CVector c = (F.v0->Calc + F.v1->Calc + F.v2->Calc) * 0.33333334f;
      const CVector starts[4] = {c, (c + F.v0->Calc) * 0.5f, (c + F.v1->Calc) * 0.5f, (c + F.v2->Calc) * 0.5f};
      std::vector<CVector> ends;
      for (const CVector& s0 : starts) {
        ends.push_back(s0 + F.NormCalc * 100.0f);
        for (int k = 0; k < 8; k++) ends.push_back({k & 1 ? mx.x + 10 : mn.x - 10, k & 2 ? mx.y + 10 : mn.y - 10, k & 4 ? mx.z + 10 : mn.z - 10});
        for (const CVector& e : ends) {
          RTCIntersectContext ctx;
          rtcInitIntersectContext(&ctx);
          RTCRay r{};
          r.org_x = s0.x, r.org_y = s0.y, r.org_z = s0.z;
          r.dir_x = e.x - s0.x, r.dir_y = e.y - s0.y, r.dir_z = e.z - s0.z;
          r.tnear = 1e-4f, r.tfar = 1, r.mask = 0xFFFFFFFF;
          rtcOccluded1(sc, &ctx, &r);
          blocked += r.tfar < 0;
        }
        ends.clear();
      }
    }
    benchmark::DoNotOptimize(blocked);
  }
  rtcReleaseScene(sc);
  rtcReleaseDevice(dev);
  Dispose(o);
}
BENCHMARK(BM_EmbreeExterior)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1))->UseRealTime();

void Scipy(double& flatten, double& groups) {
  flatten = groups = 0;
  if (FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/cleaning_scipy.py 2>/dev/null", "r")) {
    char name[32];
    double s;
    while (fscanf(py, "%31s %lf", name, &s) == 2) (std::string(name) == "flatten" ? flatten : groups) = s * 1000;
    pclose(py);
  }
}

}  // namespace

int main(int argc, char** argv) {
  TimeReporter reporter;
  RunBenchmarks(&argc, argv, reporter);
  double flatten = 0, groups = 0;
  if (!qor_bench::Smoke()) Scipy(flatten, groups);
  const auto ratio = [](const char* what, double ours, double peer) {
    if (ours > 0 && peer > 0) std::printf("  %-34s %9.1f ms ours, %9.1f ms peer: %.2fx\n", what, ours, peer, peer / ours);
  };
  ratio("flatten 300^2 vs cKDTree query", reporter.Of("BM_FlattenEdges"), flatten);
  ratio("flatten less its weld vs cKDTree", reporter.Of("BM_FlattenEdges") - reporter.Of("BM_FlattenWeld"), flatten);
  ratio("groups 240k faces vs components", reporter.Of("BM_ElementGroups"), groups);
  reporter.PrintRatio("exterior 2,400 faces vs Embree", "BM_SelectExterior", "BM_EmbreeExterior");
  benchmark::Shutdown();
  return qor_bench::Exit();
}
