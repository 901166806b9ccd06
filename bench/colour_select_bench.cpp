// The colour selection's every-face test (the cube method, strict) on a
// 300,000-face object with a 2048 x 2048 texture: on three jobs against
// one thread, and one thread against numpy's vectorised 16-sample lookup
// of the same pixels (colour_select_numpy.py). The volume selection of
// 1,000,000 vertices in a 512-face sphere against CGAL's
// Side_of_triangle_mesh on its AABB tree.
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Side_of_triangle_mesh.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/cgal_mesh.h"
#include "formats/texel_view.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/colour_select.h"
#include "mesh/toolbox/volumes.h"
#include "tests/mesh/bsp/solids.h"
#include "time_reporter.h"
#include "bench/smoke.h"

namespace {

// A smoke run: a 256^2 texture under 50 x 30 cells, 20,000 points.
const int kSide = qor_bench::Size(2048, 256), kNX = qor_bench::Size(500, 50), kNZ = qor_bench::Size(300, 30);
// The faces' tags after each way of testing them, and our lookups' count.
std::vector<int> tags_jobs, tags_one;
int lookups_passed = -1;
std::vector<int> Tags(const CObject3D* o) {
  std::vector<int> t;
  for (int f = 0; f < o->nFaces; f++) t.push_back(o->Faces[f].tag), t.push_back(o->Faces[f].tag2);
  return t;
}

struct Scene {
  std::vector<TexelView> slots = std::vector<TexelView>(448);  // a scene's table
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kSide) * kSide * 4);
  CObject3D* o = nullptr;
  COLORDATA cube;
  Scene() {
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++) {
        uint8_t* p = &pixels[4 * (size_t(y) * kSide + x)];
        p[0] = uint8_t((x / 64 * 37) % 256), p[1] = uint8_t((y / 64 * 59) % 256);
        p[2] = uint8_t(((x / 64 + y / 64) * 23) % 256), p[3] = 255;
      }
    slots[1] = {kSide, kSide, pixels.data()};
    solids::Soup s;
    for (int j = 0; j <= kNZ; j++)
      for (int i = 0; i <= kNX; i++) s.p.push_back({float(i), 0, float(j)});
    const auto at = [](int i, int j) { return j * (kNX + 1) + i; };
    for (int j = 0; j < kNZ; j++)
      for (int i = 0; i < kNX; i++)
        s.idx.insert(s.idx.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1), at(i, j), at(i + 1, j), at(i + 1, j + 1)});
    o = solids::ToMesh(s);
    for (int j = 0; j <= kNZ; j++)
      for (int i = 0; i <= kNX; i++) o->Vertices[at(i, j)].Map = {float(i) / kNX, float(j) / kNZ};
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = 1;
    o->SetF012();
    for (const Col& c : {Col{0, 0, 0}, Col{37, 59, 46}, Col{74, 118, 92}}) cube.Mark(c);
  }
  ~Scene() { solids::Release(o); }
  ColourJob Proto() {
    ColourJob j;
    j.object = o, j.slots = slots, j.cubeMode = 1, j.cube = &cube, j.normal = {0, 1, 0};
    return j;
  }
};

Scene& TheScene() {
  static Scene s;
  return s;
}

void BM_ColourFacesJobs(benchmark::State& state) {
  Scene& s = TheScene();
  FaceTheSameColorStrict = 1;
  for (auto _ : state) ColourTestFaces(s.Proto(), true);
  tags_jobs = Tags(s.o);
}
BENCHMARK(BM_ColourFacesJobs)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));

void BM_ColourFacesOneThread(benchmark::State& state) {
  Scene& s = TheScene();
  FaceTheSameColorStrict = 1;
  for (auto _ : state) ColourTestFaces(s.Proto(), false);
  tags_one = Tags(s.o);
}
BENCHMARK(BM_ColourFacesOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));

// The own test of every face alone, as numpy's lookup does it.
void BM_ColourLookupOneThread(benchmark::State& state) {
  Scene& s = TheScene();
  FaceTheSameColorStrict = 1;
  for (auto _ : state) {
    int n = 0;
    for (int f = 0; f < s.o->nFaces; f++) n += FaceTheSameColorCD1(s.o, s.slots, f, &s.cube, 0, {0, 1, 0});
    benchmark::DoNotOptimize(n);
    lookups_passed = n;
  }
}
BENCHMARK(BM_ColourLookupOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
const int kPoints = qor_bench::Size(1000000, 20000);
int selected_inside = -1, cgal_inside = -1;

struct Volume {
  CObject3D* sphere = solids::ToMesh(solids::Sphere({0, 0, 0}, 1.0f, 17, 16));
  CObject3D* points = new CObject3D;
  Volume() {
    points->Init(kPoints, 0);
    memset((void*)points->Vertices, 0, sizeof(CVertex) * kPoints);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> d(-1.3f, 1.3f);
    for (int i = 0; i < kPoints; i++) points->Vertices[i].Stok = {d(rng), d(rng), d(rng)};
    points->Calculate();
  }
  ~Volume() {
    solids::Release(sphere);
    solids::Release(points);
  }
};

Volume& TheVolume() {
  static Volume v;
  return v;
}

void BM_SelectVerticesVolum(benchmark::State& state) {
  Volume& v = TheVolume();
  for (auto _ : state) {
    for (int i = 0; i < kPoints; i++) v.points->Vertices[i].Fixed = 0;
    SelectVerticesVolum(v.points, v.sphere, 0, 0);
  }
  selected_inside = 0;
  for (int i = 0; i < kPoints; i++) selected_inside += v.points->Vertices[i].Fixed != 0;
}
BENCHMARK(BM_SelectVerticesVolum)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));

void BM_CgalSideOfTriangleMesh(benchmark::State& state) {
  Volume& v = TheVolume();
  v.sphere->Calculate();
  auto mesh = ToCgal<K>(v.sphere);
  for (auto _ : state) {
    // The tree is built inside, as the selection builds its BSP.
    CGAL::Side_of_triangle_mesh<decltype(mesh), K> side(mesh);
    int in = 0;
    for (int i = 0; i < kPoints; i++) {
      const CVector& c = v.points->Vertices[i].Calc;
      in += side(K::Point_3(c.x, c.y, c.z)) == CGAL::ON_BOUNDED_SIDE;
    }
    benchmark::DoNotOptimize(in);
    cgal_inside = in;
  }
}
BENCHMARK(BM_CgalSideOfTriangleMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));

// numpy's lookup time in milliseconds (0 when it did not run) and the
// faces it passed.
double NumpyLookup(int* passed) {
  double s = 0;
  const std::string cmd = "/usr/bin/python3 " QOR_SOURCE_DIR "/bench/colour_select_numpy.py " + std::to_string(kSide) +
                          " " + std::to_string(kNX) + " " + std::to_string(kNZ) + " 2>/dev/null";
  if (FILE* py = popen(cmd.c_str(), "r")) {
    char name[32];
    if (fscanf(py, "%31s %lf %d", name, &s, passed) != 3) s = 0;
    pclose(py);
  }
  return s * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter reporter;
  qor_bench::RunSpecified(&reporter);
  reporter.PrintRatio("300k faces, 3 jobs vs 1", "BM_ColourFacesJobs", "BM_ColourFacesOneThread");
  int numpy_passed = -1;
  const double numpy = NumpyLookup(&numpy_passed);
  if (!tags_jobs.empty() && !tags_one.empty())
    qor_bench::Check(tags_jobs == tags_one, "colour test: the jobs' face tags differ from one thread's");
  if (lookups_passed >= 0)
    qor_bench::Check(lookups_passed == numpy_passed, "colour lookups: %d faces pass, numpy's %d", lookups_passed,
                     numpy_passed);
  // Points on the sphere's surface may fall either way.
  if (selected_inside >= 0 && cgal_inside >= 0)
    qor_bench::Check(std::abs(selected_inside - cgal_inside) * 10000 <= kPoints,
                     "volume selection: %d points inside, CGAL's side test %d", selected_inside, cgal_inside);
  const double one = reporter.Of("BM_ColourFacesOneThread"), lookup = reporter.Of("BM_ColourLookupOneThread");
  if (one > 0 && numpy > 0) {
    std::printf("  %-30s %9.1f ms ours, %9.1f ms peer: %.2fx\n", "1 thread vs numpy lookup", one, numpy, numpy / one);
    std::printf("  %-30s %9.1f ms ours, %9.1f ms peer: %.2fx\n", "own lookups vs numpy", lookup, numpy, numpy / lookup);
  }
  reporter.PrintRatio("1M vertices vs CGAL", "BM_SelectVerticesVolum", "BM_CgalSideOfTriangleMesh");
  benchmark::Shutdown();
  return qor_bench::Exit();
}
