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

#include <algorithm>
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
    const int n = qor_bench::Size(500, 60), m = 2 * n;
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

const int kRepeats = qor_bench::Size(2, 1);

// A simplification of the waved sphere: about a tenth of its faces, and
// every corner still near the surface (radii 0.92 to 1.08).
void CheckSimplified(const char* who, size_t faces, const std::vector<CVector>& corners) {
  const size_t source = Source().idx.size() / 3;
  int off = 0;
  for (const CVector& q : corners) {
    const float r = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    off += !(r > 0.85f && r < 1.15f);
  }
  qor_bench::Check(faces >= source / 20 && faces <= source / 5 && off == 0,
                   "%s: %zu faces of %zu (a tenth due), %d corners off the surface", who, faces, source, off);
}

void BM_ReduceSimplyfier(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    CObject3D* o = Mesh();
    st.ResumeTiming();
    CObject3D* r = ReduceSimplyfier(o, 10);
    st.counters["faces"] = r->nFaces;
    st.PauseTiming();
    std::vector<CVector> corners;
    for (int f = 0; f < r->nFaces; f++)
      corners.insert(corners.end(), {r->Faces[f].v0->Stok, r->Faces[f].v1->Stok, r->Faces[f].v2->Stok});
    CheckSimplified("ours", size_t(r->nFaces), corners);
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
    std::vector<CVector> corners;
    for (size_t i = 0; i < n; i++) corners.push_back(s.p[out[i]]);
    CheckSimplified("meshoptimizer", n / 3, corners);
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

// The mapping each way of spreading leaves on the small grid, to compare.
std::vector<CVector2> relaxed[2];

void Relax(benchmark::State& st, int n, bool sweep, std::vector<CVector2>* keep = nullptr) {
  CObject3D* o = RelaxGrid(n);
  for (auto _ : st) {
    MP mp;
    mp.init(o);
    mp.sweep = sweep;
    mp.act(16, 4, 0, 0, 0, 1, 1);
    mp.Free();
  }
  st.counters["faces"] = o->nFaces;
  if (keep) {
    // One more relaxation from the grid's own mapping, kept.
    CObject3D* fresh = RelaxGrid(n);
    MP mp;
    mp.init(fresh);
    mp.sweep = sweep;
    mp.act(16, 4, 0, 0, 0, 1, 1);
    mp.Free();
    keep->clear();
    for (int v = 0; v < fresh->nVertices; v++) keep->push_back(fresh->Vertices[v].Map);
    fresh->Free();
    delete fresh;
  }
  o->Free();
  delete o;
}
void BM_MappingRelaxSweep50k(benchmark::State& st) { Relax(st, qor_bench::Size(158, 35), true); }
void BM_MappingRelaxSweep2k5(benchmark::State& st) { Relax(st, 35, true, &relaxed[0]); }
void BM_MappingRelaxPlain2k5(benchmark::State& st) { Relax(st, 35, false, &relaxed[1]); }

BENCHMARK(BM_MappingRelaxSweep50k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_MappingRelaxSweep2k5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(qor_bench::Size(3, 1));
BENCHMARK(BM_MappingRelaxPlain2k5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(qor_bench::Size(3, 1));
BENCHMARK(BM_ReduceSimplyfier)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_MeshoptSimplify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_CgalEdgeCollapse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  if (!relaxed[0].empty() && !relaxed[1].empty()) {
    float apart = relaxed[0].size() == relaxed[1].size() ? 0 : INFINITY;
    for (size_t v = 0; v < relaxed[0].size() && v < relaxed[1].size(); v++)
      apart = std::max({apart, std::abs(relaxed[0][v].x - relaxed[1][v].x), std::abs(relaxed[0][v].y - relaxed[1][v].y)});
    qor_bench::Check(apart <= 1e-5f, "the sorted sweeps' mapping lies %g from the plain scan's", apart);
  }
  std::printf("Simplification to 10 %% of %zu faces:\n", Source().idx.size() / 3);
  rep.PrintRatio("vs meshoptimizer", "BM_ReduceSimplyfier", "BM_MeshoptSimplify");
  rep.PrintRatio("vs CGAL edge collapse", "BM_ReduceSimplyfier", "BM_CgalEdgeCollapse");
  std::printf("Mapping relaxation:\n");
  rep.PrintRatio("sweep vs plain scan, 2.5k faces", "BM_MappingRelaxSweep2k5", "BM_MappingRelaxPlain2k5");
  return qor_bench::Exit();
}
