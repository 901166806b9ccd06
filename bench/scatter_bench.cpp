// The scatter generators: CreateGrass over a 200,000-face ground under
// 2,000 added objects beside numpy's vectorised placement of the same
// blades (bench/scatter_numpy.py), and GeneratePopulated over a
// 1,000,000-face terrain beside Embree casting the same vertical rays.
// Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <embree3/rtcore.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/time_reporter.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "scene/builtins/toolbox/toolbox_scatter.h"
#include "scene/classQOR.h"
#include "bench/smoke.h"

namespace {

void release(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

void release_scene(QOR& s) {
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) release(s.WorldObjects[i]), release(s.AddedObjects[i]);
  s.nbWorldObjects = s.nbAddedObjects = 0;
}

// A smoke run: 200 boxes over 60 x 60 cells, a terrain of 100 x 100 cells.
const int kBoxes = qor_bench::Size(2000, 200);
const int kGroundCells = qor_bench::Size(316, 60), kTerrainCells = qor_bench::Size(707, 100);

// A 316 x 316 cell ground (199,712 faces) with 2,000 unit cubes over it.
std::unique_ptr<QOR> grass_scene() {
  auto s = std::make_unique<QOR>();
  auto* g = new CObject3D();
  Grid(g, kGroundCells, kGroundCells, kGroundCells);
  g->Status = 2;
  s->WorldObjects[0] = g;
  s->nbWorldObjects = 1;
  s->SelectedObject = 0;
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> at(-150, 150);
  for (int i = 0; i < kBoxes; i++) {
    auto* c = new CObject3D();
    c->Cube(1, 1, 1);
    c->Coo = {at(rng), -0.5f, at(rng)};
    s->AddedObjects[i] = c;
  }
  s->nbAddedObjects = kBoxes;
  s->Textures[0].width = 64;
  s->Textures[0].height = 128;
  return s;
}

void BM_CreateGrass(benchmark::State& state) {
  auto s = grass_scene();
  for (auto _ : state) {
    s->SelectedObject = 0;
    CreateGrass(*s, 0, 2, 20, 10, 0, 1, 1, 500, 0);
    state.PauseTiming();
    // Blades on the ground around the boxes: one GRASS object of them.
    const int made = s->nbAddedObjects - kBoxes;
    const CObject3D* grass = made == 1 ? s->AddedObjects[kBoxes] : nullptr;
    qor_bench::Check(grass && grass->nFaces > 0 && grass->nFaces % 2 == 0, "CreateGrass made %d objects (%d faces)", made,
                     grass ? grass->nFaces : -1);
    for (int i = kBoxes; i < s->nbAddedObjects; i++) release(s->AddedObjects[i]);
    s->nbAddedObjects = kBoxes;
    state.ResumeTiming();
  }
  release_scene(*s);
}
BENCHMARK(BM_CreateGrass)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(3, 1));

// numpy's time for the same ground and boxes, in seconds; NaN without it.
double numpy_grass() {
  auto s = grass_scene();
  CObject3D* g = s->WorldObjects[0];
  g->Calculate();
  const std::string path = "/tmp/scatter_bench_grass.txt";
  {
    std::ofstream out(path);
    out << g->nFaces << " " << kBoxes << "\n";
    for (int f = 0; f < g->nFaces; f++) {
      for (int c : {g->Faces[f].n0, g->Faces[f].n1, g->Faces[f].n2})
        out << g->Vertices[c].Calc.x << " " << g->Vertices[c].Calc.y << " " << g->Vertices[c].Calc.z << " ";
      out << "\n";
    }
    for (int i = 0; i < kBoxes; i++) {
      const CVector p = s->AddedObjects[i]->Coo;
      out << p.x - 0.5f << " " << p.x + 0.5f << " " << p.z - 0.5f << " " << p.z + 0.5f << "\n";
    }
    out << 10 * 0.15f * 0.40000004f * 0.5f << "\n";
  }
  release_scene(*s);
  FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/scatter_numpy.py /tmp/scatter_bench_grass.txt 2>/dev/null", "r");
  double t = NAN;
  if (py) {
    if (std::fscanf(py, "%lf", &t) != 1) t = NAN;
    pclose(py);
  }
  std::remove(path.c_str());
  return t;
}

// A 100 x 100 terrain of 707 x 707 cells (999,698 faces), rolling.
CObject3D* terrain() {
  auto* g = new CObject3D();
  Grid(g, 100, 100, kTerrainCells);
  for (int v = 0; v < g->nVertices; v++) {
    CVector& p = g->Vertices[v].Stok;
    p.y = 2 * std::sin(p.x * 0.13f) * std::cos(p.z * 0.07f);
  }
  g->SetFaces();
  g->CalculateNormals(-1);
  g->Status = 2;
  return g;
}

// A model 2.5 wide: 100 x 100 cells over the terrain.
CObject3D* small_model() {
  auto* o = new CObject3D();
  o->Cube(2.5f, 1, 2.5f);
  return o;
}

void BM_GeneratePopulated(benchmark::State& state) {
  auto s = std::make_unique<QOR>();
  s->WorldObjects[0] = terrain();
  s->nbWorldObjects = 1;
  CObject3D* model = small_model();
  for (auto _ : state) {
    pos_RAND = 0;
    const bool made = GeneratePopulated(*s, 0, 0, model);
    state.PauseTiming();
    // Copies of the model on a jittered grid: whole copies, each standing
    // on the terrain's rolling top (heights within -2 .. 2 and the model's).
    const CObject3D* p = made && s->nbAddedObjects == 1 ? s->AddedObjects[0] : nullptr;
    int off = 0;
    for (int v = 0; p && v < p->nVertices; v++) off += !(std::abs(p->Vertices[v].Stok.y) <= 3.5f);
    qor_bench::Check(p && p->nFaces > 0 && p->nFaces % model->nFaces == 0 && off == 0,
                     "GeneratePopulated: %s, %d faces (copies of %d), %d corners off the terrain",
                     p ? "made" : "refused", p ? p->nFaces : -1, model->nFaces, off);
    release(s->AddedObjects[0]);
    s->nbAddedObjects = 0;
    state.ResumeTiming();
  }
  release(model);
  release_scene(*s);
}
BENCHMARK(BM_GeneratePopulated)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(3, 1));

// Embree over the same terrain: the scene built, then the 10,000 vertical
// rays of the cells cast (their first hits).
void BM_EmbreePopulated(benchmark::State& state) {
  CObject3D* g = terrain();
  g->Calculate();
  CVector gmin, gmax;
  BoxCalc(g, gmin, gmax);
  for (auto _ : state) {
    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geo = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geo, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), size_t(g->nVertices)));
    for (int i = 0; i < g->nVertices; i++)
      v[3 * i] = g->Vertices[i].Calc.x, v[3 * i + 1] = g->Vertices[i].Calc.y, v[3 * i + 2] = g->Vertices[i].Calc.z;
    auto* t = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geo, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                             3 * sizeof(unsigned), size_t(g->nFaces)));
    for (int i = 0; i < g->nFaces; i++)
      t[3 * i] = unsigned(g->Faces[i].n0), t[3 * i + 1] = unsigned(g->Faces[i].n1), t[3 * i + 2] = unsigned(g->Faces[i].n2);
    rtcCommitGeometry(geo);
    rtcAttachGeometry(scene, geo);
    rtcReleaseGeometry(geo);
    rtcCommitScene(scene);
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    int hits = 0;
    for (int i = 0; i < 100; i++)
      for (int j = 0; j < 100; j++) {
        RTCRayHit h{};
        h.ray.org_x = gmin.x + (gmax.x - gmin.x) * float(i) / 100 + 0.3f;
        h.ray.org_y = gmin.y - 10;
        h.ray.org_z = gmin.z + (gmax.z - gmin.z) * float(j) / 100 + 0.3f;
        h.ray.dir_y = gmax.y - gmin.y + 20;
        h.ray.tfar = 1;
        h.ray.mask = 0xFFFFFFFF;
        h.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &ctx, &h);
        hits += h.hit.geomID != RTC_INVALID_GEOMETRY_ID;
      }
    benchmark::DoNotOptimize(hits);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
  }
  release(g);
}
BENCHMARK(BM_EmbreePopulated)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter reporter;
  qor_bench::RunSpecified(&reporter);
  const double grass = reporter.seconds["BM_CreateGrass"];
  const double np = qor_bench::Smoke() ? NAN : numpy_grass() * 1e3;
  if (grass > 0 && np > 0)
    std::printf("CreateGrass, 199,712 faces under 2,000 boxes: %.1f ms, numpy %.1f ms, ratio ours/numpy %.2f (aim <= 2)\n",
                grass, np, grass / np);
  else if (grass > 0)
    std::printf("CreateGrass, 199,712 faces under 2,000 boxes: %.1f ms (numpy not available)\n", grass);
  const double pop = reporter.seconds["BM_GeneratePopulated"], embree = reporter.seconds["BM_EmbreePopulated"];
  if (pop > 0 && embree > 0)
    std::printf("GeneratePopulated, 999,698 faces, 10,000 cells: %.1f ms, Embree %.1f ms, ratio ours/Embree %.2f (aim <= 3)\n",
                pop, embree, pop / embree);
  return qor_bench::Exit();
}
