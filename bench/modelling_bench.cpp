// The modelling rows on large meshes: calculateNormals and
// updateVertexBuffer on a 1,000,000-vertex added object against numpy's
// vectorised normals (bench/modelling_numpy.py; the aim is 5x ahead), and
// the split of 200,000 faces into four against one step of CGAL's Loop
// subdivision (the aim is a ratio of 1 or more). Prints both ratios.
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/subdivision_method_3.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "script/runtime/registry.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<K::Point_3>;

// An n x n grid of heights sin(0.05 x) cos(0.07 z) (the numpy side's).
CObject3D* Grid(int n) {
  CObject3D* o = new CObject3D;
  o->Init(n * n, 2 * (n - 1) * (n - 1));
  for (int z = 0; z < n; z++)
    for (int x = 0; x < n; x++)
      o->Vertices[z * n + x].Stok = {float(x), std::sin(float(x) * 0.05f) * std::cos(float(z) * 0.07f), float(z)};
  int f = 0;
  for (int z = 0; z < n - 1; z++)
    for (int x = 0; x < n - 1; x++) {
      const int a = z * n + x;
      o->Faces[f++].Init(a, a + n + 1, a + n);
      o->Faces[f++].Init(a, a + 1, a + n + 1);
    }
  o->SetFaces();
  return o;
}

IntCallback row(const char* name) { return Translate[qor::registry::find_builtin(name)].fn_int; }

// A smoke run: a 200 x 200 grid for the normals, 60 x 60 for the split.
const int kBigSide = qor_bench::Size(1000, 200);

struct Big {
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  Big() {
    scene->AddedObjects[0] = Grid(kBigSide);
    scene->nbAddedObjects = 1;
    scene->SuperRendu = 1;
    ActualScene = scene.get();
  }
};

Big& big() {
  static Big b;
  return b;
}

void BM_CalculateNormals(benchmark::State& st) {
  big();
  Variable args[2] = {};
  args[0].value_int = 0;
  row("selectObject")(args);
  const IntCallback f = row("calculateNormals");
  for (auto _ : st) benchmark::DoNotOptimize(f(args));
}

void BM_UpdateVertexBuffer(benchmark::State& st) {
  Big& b = big();
  Variable args[2] = {};
  args[0].value_int = 0;
  const IntCallback f = row("updateVertexBuffer");
  for (auto _ : st) {
    b.scene->AddedObjects[0]->Modified = 1;
    benchmark::DoNotOptimize(f(args));
  }
}

const int kTesselateSide = qor_bench::Size(317, 60);  // 199,712 faces

void BM_Tesselate(benchmark::State& st) {
  CObject3D* o = Grid(kTesselateSide);
  for (auto _ : st) {
    CObject3D* t = o->Tesselate2();
    benchmark::DoNotOptimize(t->nFaces);
    t->Free();
    delete t;
  }
  o->Free();
  delete o;
}

// The grid as CGAL's surface, its corners and faces in the engine's order.
SurfaceMesh ToSurface(const CObject3D* o) {
  SurfaceMesh m;
  std::vector<SurfaceMesh::Vertex_index> v;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    v.push_back(m.add_vertex(K::Point_3(p.x, p.y, p.z)));
  }
  for (int f = 0; f < o->nFaces; f++) m.add_face(v[o->Faces[f].n0], v[o->Faces[f].n1], v[o->Faces[f].n2]);
  return m;
}

void BM_CgalLoop(benchmark::State& st) {
  CObject3D* o = Grid(kTesselateSide);
  const SurfaceMesh base = ToSurface(o);
  o->Free();
  delete o;
  for (auto _ : st) {
    st.PauseTiming();
    SurfaceMesh m = base;
    st.ResumeTiming();
    CGAL::Subdivision_method_3::Loop_subdivision(m, CGAL::parameters::number_of_iterations(1));
    benchmark::DoNotOptimize(m.number_of_faces());
  }
}

// The normals the row leaves on the grid against the height field's own
// (-dy/dx, 1, -dy/dz) at every inner vertex, up to the sign the winding
// gives (within 0.2 degree); the split's face and vertex counts against
// CGAL's Loop step on the same grid.
void CheckResults() {
  Big& b = big();
  Variable args[2] = {};
  args[0].value_int = 0;
  row("selectObject")(args);
  row("calculateNormals")(args);
  const CObject3D* o = b.scene->AddedObjects[0];
  const int n = kBigSide;
  int off = 0;
  for (int z = 1; z + 1 < n; z++)
    for (int x = 1; x + 1 < n; x++) {
      const double dx = 0.05 * std::cos(0.05 * x) * std::cos(0.07 * z), dz = -0.07 * std::sin(0.05 * x) * std::sin(0.07 * z);
      const double len = std::sqrt(dx * dx + 1 + dz * dz);
      const CVector& m = o->Vertices[z * n + x].Norm;
      const double d = (-dx * m.x + m.y - dz * m.z) / len;
      off += !(std::fabs(d) > std::cos(0.2 * 3.14159265358979 / 180) && std::fabs(m.Norme() - 1) < 1e-3f);
    }
  qor_bench::Check(off == 0, "calculateNormals: %d of %d inner vertices off the height field's normal", off,
                   (n - 2) * (n - 2));

  CObject3D* g = Grid(kTesselateSide);
  SurfaceMesh m = ToSurface(g);
  CGAL::Subdivision_method_3::Loop_subdivision(m, CGAL::parameters::number_of_iterations(1));
  CObject3D* t = g->Tesselate2();
  qor_bench::Check(size_t(t->nFaces) == m.number_of_faces() && size_t(t->nVertices) == m.number_of_vertices(),
                   "tesselate: %d faces and %d vertices, CGAL's Loop step %zu and %zu", t->nFaces, t->nVertices,
                   size_t(m.number_of_faces()), size_t(m.number_of_vertices()));
  t->Free();
  delete t;
  g->Free();
  delete g;
}

BENCHMARK(BM_CalculateNormals)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1));
BENCHMARK(BM_UpdateVertexBuffer)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1));
BENCHMARK(BM_Tesselate)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1));
BENCHMARK(BM_CgalLoop)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1));

}  // namespace

int main(int argc, char** argv) {
  ScriptBuiltinsInstall();
  CollideBuiltinsInstall();
  PhysicsBuiltinsInstall();
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  CheckResults();
  double numpy = 0;
  // The numpy side times its 1,000,000 vertices alone: not in a smoke run.
  if (FILE* py = qor_bench::Smoke() ? nullptr : popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/modelling_numpy.py 2>/dev/null", "r")) {
    char name[64];
    double t = 0;
    while (std::fscanf(py, "%63s %lf", name, &t) == 2) numpy = t;
    pclose(py);
  }
  // The reporter keeps the benchmarks' own unit, milliseconds here.
  const double normals = rep.Of("BM_CalculateNormals") * 1e-3, update = rep.Of("BM_UpdateVertexBuffer") * 1e-3;
  const double ours = rep.Of("BM_Tesselate") * 1e-3, cgal = rep.Of("BM_CgalLoop") * 1e-3;
  std::printf("\nAgainst the peers (peer time / ours, above 1 is ahead):\n");
  if (numpy > 0) {
    std::printf("  calculateNormals, 1,000,000 vertices: %.1f ms ours, %.1f ms numpy: %.2fx\n", normals * 1e3,
                numpy * 1e3, numpy / normals);
    std::printf("  updateVertexBuffer, 1,000,000 vertices: %.1f ms ours, %.1f ms numpy normals: %.2fx\n",
                update * 1e3, numpy * 1e3, numpy / update);
  } else {
    std::printf("  no numpy time\n");
  }
  std::printf("  tesselate, 199,712 faces: %.1f ms ours, %.1f ms CGAL Loop step: %.2fx\n", ours * 1e3, cgal * 1e3,
              cgal / ours);
  big().scene->AddedObjects[0]->Free();
  delete big().scene->AddedObjects[0];
  big().scene->AddedObjects[0] = nullptr;
  big().scene->nbAddedObjects = 0;
  return qor_bench::Exit();
}
