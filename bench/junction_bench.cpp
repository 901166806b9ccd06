// The junction of two 512-point rims, with the crossing tests through the
// uniform grid and by the direct scan over every face and kept triangle,
// beside CGAL's hole filling of one 512-point rim for scale. Prints the
// ratios at the end.
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/toolbox/junction.h"
#include "tests/mesh/toolbox/junction_fixtures.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Surface = CGAL::Surface_mesh<K::Point_3>;

// A smoke run: rims of 128 points.
const int kRim = qor_bench::Size(512, 128);

struct Pair {
  CObject3D* a;
  CObject3D* b;
  Pair() {
    jfx::TubeShape sa, sb;
    sa.n = sb.n = kRim;
    sb.yNear = 1;
    sb.yFar = 3;
    sb.turn = 0.5f;
    a = jfx::Tube(sa);
    b = jfx::Tube(sb);
  }
  ~Pair() {
    fx::Release(a);
    fx::Release(b);
  }
};

int faces_made = 0;
std::vector<CVector> corners[2];  // the last junction of each mode, corner by corner
std::vector<std::array<CVector, 3>> band;  // the grid junction's faces

// The two capped tubes and the junction's band, merged at equal points,
// make one closed surface: CGAL finds no border, a valid mesh, and the
// volume of the two prisms (length 2 each) and the gap between them
// (length 1, the second rim turned half a segment) within 0.5%.
void CheckBand() {
  Pair p;
  Surface m;
  std::map<std::array<float, 3>, Surface::Vertex_index> at;
  const auto vertex = [&](const CVector& q) {
    const std::array<float, 3> k{q.x, q.y, q.z};
    auto it = at.find(k);
    if (it == at.end()) it = at.emplace(k, m.add_vertex(K::Point_3(q.x, q.y, q.z))).first;
    return it->second;
  };
  int refused = 0;
  const auto face = [&](const CVector& a, const CVector& b, const CVector& c) {
    // The engine winds faces clockwise seen from outside: reversed here.
    refused += m.add_face(vertex(a), vertex(c), vertex(b)) == Surface::null_face();
  };
  for (CObject3D* o : {p.a, p.b})
    for (int f = 0; f < o->nFaces; f++) face(o->Faces[f].v0->Stok, o->Faces[f].v1->Stok, o->Faces[f].v2->Stok);
  // The junction comes wound against the tubes (as its tests find): turned.
  for (const auto& t : band) face(t[0], t[2], t[1]);
  int border = 0;
  for (auto h : m.halfedges()) border += m.is_border(h);
  const bool closed = refused == 0 && border == 0 && CGAL::is_closed(m) && m.is_valid(false);
  const double volume = closed ? std::abs(CGAL::to_double(CGAL::Polygon_mesh_processing::volume(m))) : 0;
  const double pi = 3.14159265358979, area = 0.5 * kRim * std::sin(2 * pi / kRim);
  const double want = 5 * area;
  qor_bench::Check(closed && std::abs(volume - want) <= 0.005 * want,
                   "junction of two %d-point rims: %zu band faces, %d refused by CGAL, %d border edges, volume %.4f "
                   "(the prisms' %.4f)",
                   kRim, band.size(), refused, border, volume, want);
}

void junction(benchmark::State& state, bool grid) {
  Pair p;
  JUNK.UseGrid = grid;
  for (auto _ : state) {
    CObject3D* j = JUNK.Do(p.a, p.b);
    faces_made = j ? j->nFaces : -1;
    corners[grid].clear();
    for (int v = 0; j && v < j->nVertices; v++) corners[grid].push_back(j->Vertices[v].Stok);
    if (grid) {
      band.clear();
      for (int f = 0; j && f < j->nFaces; f++)
        band.push_back({j->Faces[f].v0->Stok, j->Faces[f].v1->Stok, j->Faces[f].v2->Stok});
    }
    fx::Release(j);
  }
  JUNK.UseGrid = true;
  state.counters["faces"] = faces_made;
}

void BM_JunctionGrid(benchmark::State& state) { junction(state, true); }
void BM_JunctionScan(benchmark::State& state) { junction(state, false); }

// An open tube of 512 segments: its rim filled by CGAL.
void BM_CgalTriangulateHole(benchmark::State& state) {
  jfx::TubeShape s;
  s.n = kRim;
  CObject3D* t = jfx::Tube(s);
  for (auto _ : state) {
    state.PauseTiming();
    Surface m;
    std::vector<Surface::Vertex_index> v;
    for (int i = 0; i < t->nVertices; i++) {
      const CVector& q = t->Vertices[i].Stok;
      v.push_back(m.add_vertex(K::Point_3(q.x, q.y, q.z)));
    }
    for (int f = 0; f < t->nFaces; f++) m.add_face(v[size_t(t->Faces[f].n0)], v[size_t(t->Faces[f].n2)], v[size_t(t->Faces[f].n1)]);
    Surface::Halfedge_index border;
    for (auto h : m.halfedges())
      if (m.is_border(h)) {
        border = h;
        break;
      }
    std::vector<Surface::Face_index> made;
    state.ResumeTiming();
    CGAL::Polygon_mesh_processing::triangulate_hole(m, border, std::back_inserter(made));
    benchmark::DoNotOptimize(made.size());
  }
  fx::Release(t);
}

BENCHMARK(BM_JunctionGrid)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(2, 1));
BENCHMARK(BM_JunctionScan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CgalTriangulateHole)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(qor_bench::Size(2, 1));

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  std::printf("junction of two %d-point rims (%d faces):\n", kRim, faces_made);
  if (!corners[0].empty() && !corners[1].empty()) {
    bool same = corners[0].size() == corners[1].size();
    for (size_t i = 0; same && i < corners[0].size(); i++)
      same = (corners[0][i] - corners[1][i]).NormeCarree() == 0;
    std::printf("  grid and scan keep the same triangles in the same order: %s\n", same ? "yes" : "NO");
    qor_bench::Check(same, "junction: the grid's crossing tests keep other triangles than the direct scan's");
  }
  CheckBand();
  rep.PrintRatio("direct scan / grid (aim >= 10)", "BM_JunctionGrid", "BM_JunctionScan");
  const double ours = rep.Of("BM_JunctionGrid"), cgal = rep.Of("BM_CgalTriangulateHole");
  if (ours > 0 && cgal > 0)
    std::printf("  for scale, CGAL fills one %d-point rim in %.1f ms: junction / CGAL time = %.0f\n", kRim, cgal, ours / cgal);
  return qor_bench::Exit();
}
