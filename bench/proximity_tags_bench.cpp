// The face-selection growers on a 999,698-face sheet beside scipy's
// connected components of the same face graph (bench/proximity_tags_scipy.py),
// and the silhouette highlight of a 499,000-face sphere timed alone.
// TagCloseFaces and TagCloseFacesZ walk adjacency already built, as scipy's
// labelling walks a graph already built; SelectContinuousSameNormals builds its adjacency by
// coinciding positions first, which its time includes. Prints scipy's time
// over ours (the aim: 1 or more) and the highlight's time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/editing/proximity_tags.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/highlight.h"
#include "tests/mesh/bsp/solids.h"

namespace {

// A gently waving sheet of n x n quads with shared corners.
solids::Soup WavySheet(int n) {
  solids::Soup s;
  s.p.reserve(size_t(n + 1) * size_t(n + 1));
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      const float x = 20.0f * float(i) / float(n), z = 20.0f * float(j) / float(n);
      s.p.push_back({x, 0.3f * std::sin(x) * std::cos(1.3f * z), z});
    }
  s.idx.reserve(size_t(n) * size_t(n) * 6);
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = b + n + 1, d = a + n + 1;
      solids::Quad(s, a, d, c, b);
    }
  return s;
}

// A smoke run: a sheet of 100 x 100 quads, a sphere of 60 x 60.
const int kSheet = qor_bench::Size(707, 100), kSphere = qor_bench::Size(500, 60);

CObject3D* Sheet() {
  static CObject3D* sheet = nullptr;
  if (!sheet) {
    sheet = solids::ToMesh(WavySheet(kSheet));
    sheet->SetF012();
  }
  return sheet;
}

void BM_TagCloseFaces(benchmark::State& st) {
  CObject3D* o = Sheet();
  for (auto _ : st) {
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
    TagCloseFaces(o, 0);
    benchmark::DoNotOptimize(o->Faces[o->nFaces - 1].tag);
  }
}
BENCHMARK(BM_TagCloseFaces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(qor_bench::Size(3, 1))->Repetitions(qor_bench::Size(2, 1));

// The normal-continuous walk alone, over the adjacency already built.
void BM_TagCloseFacesZ(benchmark::State& st) {
  CObject3D* o = Sheet();
  for (auto _ : st) {
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
    TagCloseFacesZ(o, o->Faces[0].Norm, 0);
    benchmark::DoNotOptimize(o->Faces[o->nFaces - 1].tag);
  }
}
BENCHMARK(BM_TagCloseFacesZ)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(qor_bench::Size(3, 1))->Repetitions(qor_bench::Size(2, 1));

void BM_SelectContinuousSameNormals(benchmark::State& st) {
  CObject3D* o = Sheet();
  for (auto _ : st) {
    st.PauseTiming();
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = f == o->nFaces / 2 ? 1 : 0;
    st.ResumeTiming();
    SelectContinuousSameNormals(o);
    benchmark::DoNotOptimize(o->Faces[0].tag2);
  }
  o->SetF012();  // the links by shared corners again, for the peer's graph
}
BENCHMARK(BM_SelectContinuousSameNormals)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(qor_bench::Size(2, 1));

void BM_GenHighlightObj(benchmark::State& st) {
  CObject3D* sphere = solids::ToMesh(solids::Sphere({0, 0, 0}, 1, kSphere, kSphere));
  const HighlightLight light{HighlightLight::Point, CVector{3, 4, -5}};
  for (auto _ : st) {
    CObject3D* h = GenHighlightObj(sphere, light, 0.5f);
    benchmark::DoNotOptimize(h);
    solids::Release(h);
  }
  st.counters["faces"] = double(sphere->nFaces);
  solids::Release(sphere);
}
BENCHMARK(BM_GenHighlightObj)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(qor_bench::Size(2, 1));

// scipy's labelling time; TagCloseFaces from face 0 is checked against
// its component of face 0 (the same count of faces), on the graph with
// every 50th face cut loose (its links and those to it dropped).
double ScipySeconds(CObject3D* o) {
  for (int f = 7; f < o->nFaces; f += 50) {
    CFace& F = o->Faces[f];
    for (int g : {F.nf01, F.nf12, F.nf20}) {
      if (g < 0) continue;
      CFace& G = o->Faces[g];
      for (int* l : {&G.nf01, &G.nf12, &G.nf20})
        if (*l == f) *l = -1;
    }
    F.nf01 = F.nf12 = F.nf20 = -1;
  }
  const std::string path = "/tmp/bench_proximity_tags.bin";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  const int32_t n = o->nFaces;
  fwrite(&n, 4, 1, f);
  for (int i = 0; i < n; i++) {
    const int32_t l[3] = {o->Faces[i].nf01, o->Faces[i].nf12, o->Faces[i].nf20};
    fwrite(l, 4, 3, f);
  }
  fclose(f);
  FILE* py = popen(("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/proximity_tags_scipy.py " + path + " 5 2>/dev/null").c_str(), "r");
  double s = 0;
  int component = -1;
  if (py) {
    if (fscanf(py, "%lf %d", &s, &component) != 2) s = 0;
    pclose(py);
  }
  if (s > 0) {
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
    TagCloseFaces(o, 0);
    int tagged = 0;
    for (int f = 0; f < o->nFaces; f++) tagged += o->Faces[f].tag == 1;
    qor_bench::Check(tagged == component && component < o->nFaces,
                     "TagCloseFaces: %d faces tagged from face 0, scipy's component %d of %d", tagged, component,
                     o->nFaces);
  }
  o->SetF012();
  std::remove(path.c_str());
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  const double scipy = ScipySeconds(Sheet());
  const double tag = rep.run_seconds["BM_TagCloseFaces/iterations:3/repeats:2/real_time"];
  const double walk = rep.run_seconds["BM_TagCloseFacesZ/iterations:3/repeats:2/real_time"];
  const double grow = rep.run_seconds["BM_SelectContinuousSameNormals/iterations:1/repeats:2/real_time"];
  const double highlight = rep.run_seconds["BM_GenHighlightObj/iterations:1/repeats:2/real_time"];
  std::printf("\n%d faces\n", Sheet()->nFaces);
  if (scipy > 0) {
    std::printf("TagCloseFaces %.1f ms, scipy connected_components %.1f ms: scipy / ours = %.2f (aim: 1 or more)\n",
                tag * 1e3, scipy * 1e3, scipy / tag);
    std::printf("TagCloseFacesZ %.1f ms: scipy / ours = %.2f\n", walk * 1e3, scipy / walk);
    std::printf("SelectContinuousSameNormals %.1f ms (its adjacency by positions built inside): scipy / ours = %.2f\n",
                grow * 1e3, scipy / grow);
  } else {
    std::printf("TagCloseFaces %.1f ms, SelectContinuousSameNormals %.1f ms; scipy not available\n", tag * 1e3,
                grow * 1e3);
  }
  std::printf("GenHighlightObj on 499,000 faces: %.1f ms\n", highlight * 1e3);
  solids::Release(Sheet());
  return qor_bench::Exit();
}
