// The duplicate-face selection against numpy's unique, the mirrored
// selection against scipy's cKDTree and the skeleton by edge flips on a
// 20,000-face tube against CGAL's mean-curvature-flow skeleton of it.
#include <benchmark/benchmark.h>

#define CGAL_EIGEN3_ENABLED 1
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>
#include <CGAL/extract_mean_curvature_flow_skeleton.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/toolbox/doubles.h"
#include "mesh/toolbox/medial_axis.h"
#include "mesh/toolbox/mirror_select.h"
#include "time_reporter.h"
#include "bench/smoke.h"

namespace {

void Dispose(CObject3D* o) {
  o->Free();
  delete o;
}

// 1,000,000 faces over 300,000 vertices, the last tenth rotated copies (a
// smoke run: a tenth of each).
const int kScale = qor_bench::Size(10, 1);
CObject3D* Doubled() {
  const int vertices = 30000 * kScale, faces = 100000 * kScale, copies = faces / 10;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> pick(0, vertices - 1);
  std::uniform_real_distribution<float> u(-100, 100);
  auto* o = new CObject3D;
  o->Init(vertices, faces);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = {u(rng), u(rng), u(rng)};
  for (int f = 0; f < faces - copies; f++) o->Faces[f].Init(pick(rng), pick(rng), pick(rng));
  for (int f = 0; f < copies; f++) o->Faces[faces - copies + f].Init(o->Faces[f].n2, o->Faces[f].n0, o->Faces[f].n1);
  o->SetFaces();
  return o;
}

// Mode 0 selects the later face of each pair with the same corners in the
// same cyclic order: the copies, all but those of faces that name a
// corner twice (which the weld drops), and nothing else.
void CheckDoublesSelected(const CObject3D* o) {
  const int copies = o->nFaces / 10, first = o->nFaces - copies;
  int in = 0, out = 0;
  for (int f = 0; f < o->nFaces; f++) (f >= first ? in : out) += o->Faces[f].tag2 != 0;
  qor_bench::Check(out == 0 && in >= copies * 99 / 100 && in <= copies,
                   "duplicate faces: %d of the %d copies selected, %d other faces", in, copies, out);
}

void BM_SelectDoublonsVertical(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CObject3D* o = Doubled();
    state.ResumeTiming();
    SelectDoublonsVertical(o, 0);
    state.PauseTiming();
    CheckDoublesSelected(o);
    Dispose(o);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SelectDoublonsVertical)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1))->UseRealTime();

// 200,000 vertices, half of them the mirror images of the selected half
// (a smoke run: 20,000).
CObject3D* Mirrored() {
  const int half = 10000 * kScale;
  std::mt19937 rng(6);
  std::uniform_real_distribution<float> u(-5, 5);
  auto* o = new CObject3D;
  o->Init(2 * half, 0);
  for (int i = 0; i < half; i++) {
    const CVector a{u(rng), u(rng), u(rng)};
    o->Vertices[i].Stok = a;
    o->Vertices[i].Fixed = 1;
    o->Vertices[half + i].Stok = {-a.x, a.y, a.z};
  }
  return o;
}

// The selection moved to the mirror images: as many vertices selected as
// before, each the mirror of one selected before (the vertices are
// reordered, so they are compared by place).
void CheckMirrorSelected(const CObject3D* o) {
  int selected = 0, wrong = 0;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].Fixed) selected++, wrong += !(o->Vertices[i].Stok.x != 0);
  qor_bench::Check(selected == o->nVertices / 2 && wrong == 0, "mirrored selection: %d of %d vertices selected", selected,
                   o->nVertices);
}

void BM_SymetricX(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CObject3D* o = Mirrored();
    state.ResumeTiming();
    SymetricX(o);
    state.PauseTiming();
    CheckMirrorSelected(o);
    Dispose(o);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SymetricX)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1))->UseRealTime();

// A closed tube of radius 1 and 40 x rings faces along x, `length` long.
CObject3D* Tube(int rings, float length = 50) {
  constexpr int sides = 20;
  auto* o = new CObject3D;
  o->Init(rings * sides + 2, 2 * sides * rings);
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < sides; j++) {
      const float a = TWO_PI * float(j) / sides;
      o->Vertices[i * sides + j].Stok = {-0.5f * length + length * float(i) / float(rings - 1), std::cos(a),
                                       std::sin(a)};
    }
  const int c0 = rings * sides, c1 = c0 + 1;
  o->Vertices[c0].Stok = {-0.5f * length, 0, 0};
  o->Vertices[c1].Stok = {0.5f * length, 0, 0};
  auto at = [](int i, int j) { return i * sides + (j % sides); };
  int f = 0;
  for (int i = 0; i + 1 < rings; i++)
    for (int j = 0; j < sides; j++) {
      o->Faces[f++].Init(at(i, j), at(i + 1, j + 1), at(i, j + 1));
      o->Faces[f++].Init(at(i, j), at(i + 1, j), at(i + 1, j + 1));
    }
  for (int j = 0; j < sides; j++) {
    o->Faces[f++].Init(c0, at(0, j), at(0, j + 1));
    o->Faces[f++].Init(c1, at(rings - 1, j + 1), at(rings - 1, j));
  }
  o->nFaces = f;
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

// The tube of the skeleton rows: 500 rings (20,000 faces) with the ring
// spacing of the 100-ring tube 50 long, 0.505, so 252 long.
const int kLongRings = qor_bench::Size(500, 50);
const float kLongLength = 50.0f * float(kLongRings - 1) / 99.0f;

void BM_ObjectMedialAxis(benchmark::State& state) {
  CObject3D* o = state.range(1) ? Tube(int(state.range(0)), kLongLength) : Tube(int(state.range(0)));
  for (auto _ : state) {
    CVector Pw;
    state.counters["segments"] = MedialAxisFlips(o, 1, false, Pw);
  }
  state.counters["faces"] = o->nFaces;
  Dispose(o);
}
// 1,000 to 10,000 faces on a tube 50 long, then the 20,000-face tube of the
// peer row. (On 500 rings over 50 the flips undo and redo one another
// until the walk's depth bound: the store fills and a run takes minutes.)
BENCHMARK(BM_ObjectMedialAxis)
    ->Args({25, 0})
    ->Args({50, 0})
    ->Args({100, 0})
    ->Args({250, 0})
    ->Args({kLongRings, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

using SkelKernel = CGAL::Simple_cartesian<double>;
using SkelMesh = CGAL::Surface_mesh<SkelKernel::Point_3>;
using Skeletonization = CGAL::Mean_curvature_flow_skeletonization<SkelMesh>;

// The same tube as a CGAL surface, faces wound outward as CGAL wants them
// (turned when the engine's winding encloses a negative volume).
SkelMesh CgalTube(const CObject3D* o) {
  double volume = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    volume += double(o->Vertices[F.n0].Stok.dot(cross(o->Vertices[F.n1].Stok, o->Vertices[F.n2].Stok)));
  }
  SkelMesh m;
  std::vector<SkelMesh::Vertex_index> v;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    v.push_back(m.add_vertex({p.x, p.y, p.z}));
  }
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (volume >= 0) m.add_face(v[size_t(F.n0)], v[size_t(F.n1)], v[size_t(F.n2)]);
    else m.add_face(v[size_t(F.n0)], v[size_t(F.n2)], v[size_t(F.n1)]);
  }
  return m;
}

void BM_CgalSkeleton(benchmark::State& state) {
  CObject3D* o = Tube(int(state.range(0)), kLongLength);
  const SkelMesh m = CgalTube(o);
  if (!CGAL::is_closed(m) || !CGAL::is_triangle_mesh(m)) state.SkipWithError("the tube is not a closed CGAL mesh");
  for (auto _ : state) {
    Skeletonization::Skeleton skeleton;
    CGAL::extract_mean_curvature_flow_skeleton(m, skeleton);
    state.counters["edges"] = double(num_edges(skeleton));
  }
  state.counters["faces"] = o->nFaces;
  Dispose(o);
}
BENCHMARK(BM_CgalSkeleton)->Arg(kLongRings)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void Peers(double& unique, double& kdtree) {
  unique = kdtree = 0;
  if (FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/selection_tools_numpy.py 2>/dev/null", "r")) {
    char name[32];
    double s;
    while (fscanf(py, "%31s %lf", name, &s) == 2) {
      if (name[0] == 'u') unique = s * 1000;
      if (name[0] == 'k') kdtree = s * 1000;
    }
    pclose(py);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter reporter;
  qor_bench::RunSpecified(&reporter);
  // numpy and cKDTree time the full sizes alone.
  double unique = 0, kdtree = 0;
  if (!qor_bench::Smoke()) Peers(unique, kdtree);
  const double doubles = reporter.Of("BM_SelectDoublonsVertical"), mirror = reporter.Of("BM_SymetricX");
  if (doubles > 0 && unique > 0)
    std::printf("  %-34s %9.1f ms ours, %9.1f ms numpy unique: %.2fx\n", "duplicate faces, 1M faces", doubles, unique,
                unique / doubles);
  if (mirror > 0 && kdtree > 0)
    std::printf("  %-34s %9.1f ms ours, %9.1f ms cKDTree: %.2fx\n", "mirrored selection, 200k vertices", mirror,
                kdtree, kdtree / mirror);
  for (const auto& [run, s] : reporter.run_seconds)
    if (run.rfind("BM_ObjectMedialAxis", 0) == 0 && run.find("/1/") == std::string::npos)
      std::printf("  %-44s %9.1f ms\n", run.c_str(), s * 1000);
  const auto long_run = reporter.run_seconds.find("BM_ObjectMedialAxis/" + std::to_string(kLongRings) +
                                                   "/1/iterations:1/real_time");
  const double flips = long_run == reporter.run_seconds.end() ? 0.0 : long_run->second * 1000;
  const double mcf = reporter.Of("BM_CgalSkeleton");
  if (flips > 0 && mcf > 0)
    std::printf("  %-34s %9.1f ms ours, %9.1f ms CGAL mean-curvature skeleton: %.2fx\n", "skeleton by flips, 20k faces",
                flips, mcf, mcf / flips);
  benchmark::Shutdown();
  return qor_bench::Exit();
}
