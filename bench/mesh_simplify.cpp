// Quadric simplification of a one-million-face bumpy sphere to 10 % of its
// faces, beside meshoptimizer's simplifier and CGAL's edge collapse with
// Garland-Heckbert plane quadrics. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_ratio_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/GarlandHeckbert_plane_policies.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/editing/mapping_relax.h"
#include "mesh/editing/simplify.h"
#include "mesh/object3d.h"

namespace {

struct Sphere {
  std::vector<CVector> p;
  std::vector<unsigned> idx;
};

// Rings 1 .. n - 1 of 2n vertices between two poles: 4n(n - 1) faces.
const Sphere& Source() {
  static Sphere s = [] {
    Sphere r;
    const int n = 500, m = 2 * n;
    r.p.push_back(CVector{0, 1, 0});
    r.p.push_back(CVector{0, -1, 0});
    for (int i = 1; i < n; i++)
      for (int j = 0; j < m; j++) {
        const float t = PI * i / n, f = TWO_PI * j / m;
        r.p.push_back(CVector{std::sin(t) * std::cos(f), std::cos(t), std::sin(t) * std::sin(f)});
      }
    for (CVector& q : r.p) q = q * (1 + 0.08f * std::sin(5 * q.x) * std::cos(4 * q.y) * std::sin(3 * q.z + 1));
    auto R = [m](int i, int j) { return (unsigned)(2 + (i - 1) * m + (j % m)); };
    for (int j = 0; j < m; j++) {
      r.idx.insert(r.idx.end(), {0u, R(1, j + 1), R(1, j)});
      r.idx.insert(r.idx.end(), {1u, R(n - 1, j), R(n - 1, j + 1)});
      for (int i = 1; i < n - 1; i++) {
        r.idx.insert(r.idx.end(), {R(i, j), R(i, j + 1), R(i + 1, j)});
        r.idx.insert(r.idx.end(), {R(i, j + 1), R(i + 1, j + 1), R(i + 1, j)});
      }
    }
    return r;
  }();
  return s;
}

CObject3D* Mesh() {
  const Sphere& s = Source();
  CObject3D* o = new CObject3D;
  o->Init((int)s.p.size(), (int)s.idx.size() / 3);
  for (size_t i = 0; i < s.p.size(); i++) o->Vertices[i].Stok = s.p[i];
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].Init((int)s.idx[3 * f], (int)s.idx[3 * f + 1], (int)s.idx[3 * f + 2]);
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

void BM_ReduceSimplyfier(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    CObject3D* o = Mesh();
    st.ResumeTiming();
    CObject3D* r = ReduceSimplyfier(o, 10);
    st.counters["faces"] = r->nFaces;
    st.PauseTiming();
    r->Free();
    delete r;
    o->Free();
    delete o;
    st.ResumeTiming();
  }
}

void BM_MeshoptSimplify(benchmark::State& st) {
  const Sphere& s = Source();
  std::vector<unsigned> out(s.idx.size());
  for (auto _ : st) {
    const size_t n = meshopt_simplify(out.data(), s.idx.data(), s.idx.size(), &s.p[0].x, s.p.size(), sizeof(CVector),
                                      s.idx.size() / 10, 1.0f, 0, nullptr);
    st.counters["faces"] = (double)(n / 3);
  }
}

using K = CGAL::Simple_cartesian<double>;
using SM = CGAL::Surface_mesh<K::Point_3>;
namespace SMS = CGAL::Surface_mesh_simplification;

void BM_CgalEdgeCollapse(benchmark::State& st) {
  const Sphere& s = Source();
  for (auto _ : st) {
    st.PauseTiming();
    SM m;
    std::vector<SM::Vertex_index> v;
    for (const CVector& q : s.p) v.push_back(m.add_vertex(K::Point_3(q.x, q.y, q.z)));
    // Our winding is clockwise seen from outside; CGAL's counter-clockwise.
    for (size_t t = 0; t < s.idx.size(); t += 3) m.add_face(v[s.idx[t]], v[s.idx[t + 2]], v[s.idx[t + 1]]);
    st.ResumeTiming();
    SMS::GarlandHeckbert_plane_policies<SM, K> gh(m);
    SMS::Count_ratio_stop_predicate<SM> stop(0.1);
    SMS::edge_collapse(m, stop, CGAL::parameters::get_cost(gh.get_cost()).get_placement(gh.get_placement()));
    st.counters["faces"] = (double)m.number_of_faces();
  }
}

// The relaxation of a 50,000-face grid's mapping (squeezed columns), the
// spreading passes as sorted sweeps, and the plain scan on a grid of a
// twentieth of that for scale.
CObject3D* RelaxGrid(int n) {
  CObject3D* o = new CObject3D;
  o->Init((n + 1) * (n + 1), 2 * n * n);
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      CVertex& v = o->Vertices[j * (n + 1) + i];
      v.Stok = CVector{(float)i / n, 0, (float)j / n};
      v.Map.Init(i % 7 == 0 ? (float)i / n * 0.9f : (float)i / n, (float)j / n);
    }
  int f = 0;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      o->Faces[f++].Init(a, c, b);
      o->Faces[f++].Init(b, c, d);
    }
  o->SetFaces();
  return o;
}

void Relax(benchmark::State& st, int n, bool sweep) {
  CObject3D* o = RelaxGrid(n);
  for (auto _ : st) {
    MP mp;
    mp.init(o);
    mp.sweep = sweep;
    mp.act(16, 4, 0, 0, 0, 1, 1);
    mp.Free();
  }
  st.counters["faces"] = o->nFaces;
  o->Free();
  delete o;
}
void BM_MappingRelaxSweep50k(benchmark::State& st) { Relax(st, 158, true); }
void BM_MappingRelaxSweep2k5(benchmark::State& st) { Relax(st, 35, true); }
void BM_MappingRelaxPlain2k5(benchmark::State& st) { Relax(st, 35, false); }

BENCHMARK(BM_MappingRelaxSweep50k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);
BENCHMARK(BM_MappingRelaxSweep2k5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MappingRelaxPlain2k5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReduceSimplyfier)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);
BENCHMARK(BM_MeshoptSimplify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);
BENCHMARK(BM_CgalEdgeCollapse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  std::printf("Simplification to 10 %% of %zu faces:\n", Source().idx.size() / 3);
  rep.PrintRatio("vs meshoptimizer", "BM_ReduceSimplyfier", "BM_MeshoptSimplify");
  rep.PrintRatio("vs CGAL edge collapse", "BM_ReduceSimplyfier", "BM_CgalEdgeCollapse");
  std::printf("Mapping relaxation:\n");
  rep.PrintRatio("sweep vs plain scan, 2.5k faces", "BM_MappingRelaxSweep2k5", "BM_MappingRelaxPlain2k5");
  return qor_bench::Exit();
}
