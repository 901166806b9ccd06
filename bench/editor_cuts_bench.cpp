// The plane cut of a 1,000,000-face sphere against CGAL's clip by the same
// plane (one thread), and the height map of a 200,000-face height field at
// 1024 x 1024 against the same depth-only draw by Mesa's llvmpipe on one
// thread (LP_NUM_THREADS=1, GL_LESS, orthographic). Times are the CPU time
// of the whole process (llvmpipe rasterises on a thread of its own).
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Surface_mesh.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "editor/bump_from_mesh.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/cookie_cut.h"
#include "gl_depth_peer.h"
#include "platform/gl/glcontext.h"
#include "time_reporter.h"
#include "bench/smoke.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<K::Point_3>;

struct Tri {
  int a, b, c;
};

struct Soup {
  std::vector<CVector> p;
  std::vector<Tri> f;
};

// A UV sphere of about 2 rings x segments faces, poles shared.
Soup Sphere(int rings, int segments) {
  Soup s;
  s.p.push_back({0, 1, 0});
  for (int i = 1; i < rings; i++) {
    const float th = PI * float(i) / float(rings);
    for (int j = 0; j < segments; j++) {
      const float ph = TWO_PI * float(j) / float(segments);
      s.p.push_back({std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)});
    }
  }
  s.p.push_back({0, -1, 0});
  const int south = int(s.p.size()) - 1;
  auto at = [segments](int ring, int j) { return 1 + (ring - 1) * segments + (j % segments); };
  for (int j = 0; j < segments; j++) s.f.push_back({0, at(1, j + 1), at(1, j)});
  for (int i = 1; i < rings - 1; i++)
    for (int j = 0; j < segments; j++) {
      s.f.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
      s.f.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
    }
  for (int j = 0; j < segments; j++) s.f.push_back({south, at(rings - 1, j), at(rings - 1, j + 1)});
  return s;
}

// A height field of 2 k^2 faces over the unit square.
Soup Field(int k) {
  Soup s;
  for (int j = 0; j <= k; j++)
    for (int i = 0; i <= k; i++) {
      const float x = float(i) / k, z = float(j) / k;
      s.p.push_back({x, 0.2f * std::sin(9 * x) * std::cos(7 * z) + 0.3f * x, z});
    }
  for (int j = 0; j < k; j++)
    for (int i = 0; i < k; i++) {
      const int a = j * (k + 1) + i;
      s.f.push_back({a, a + 1, a + k + 2});
      s.f.push_back({a, a + k + 2, a + k + 1});
    }
  return s;
}

CObject3D* MeshOf(const Soup& s) {
  CObject3D* o = new CObject3D;
  o->Init(int(s.p.size()), int(s.f.size()));
  for (size_t i = 0; i < s.p.size(); i++) o->Vertices[i].Stok = o->Vertices[i].Calc = s.p[i];
  for (size_t i = 0; i < s.f.size(); i++) o->Faces[i].Init(s.f[i].a, s.f[i].b, s.f[i].c);
  o->SetFaces();
  return o;
}

const Soup& BigSphere() {
  static Soup s = Sphere(500, 1000);  // 998,000 faces
  return s;
}

const Soup& BigField() {
  static Soup s = Field(316);  // 199,712 faces
  return s;
}

constexpr float kA = 0.3f, kB = 0.8f, kC = 0.1f, kD = 0.15f;

void BM_CutByPlane(benchmark::State& state) {
  CObject3D* o = MeshOf(BigSphere());
  for (auto _ : state) {
    CObject3D* r = CutByPlaneSelectedFaces(o, kA, kB, kC, kD);
    benchmark::DoNotOptimize(r);
    if (r) {
      r->Free();
      delete r;
    }
  }
  o->Free();
  delete o;
}
BENCHMARK(BM_CutByPlane)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_CgalClip(benchmark::State& state) {
  const Soup& s = BigSphere();
  Mesh base;
  std::vector<Mesh::Vertex_index> v;
  for (const CVector& p : s.p) v.push_back(base.add_vertex(K::Point_3(p.x, p.y, p.z)));
  for (const Tri& t : s.f) base.add_face(v[size_t(t.a)], v[size_t(t.c)], v[size_t(t.b)]);
  for (auto _ : state) {
    state.PauseTiming();
    Mesh m = base;
    state.ResumeTiming();
    // clip keeps the negative side: the plane turned keeps the positive one.
    CGAL::Polygon_mesh_processing::clip(m, K::Plane_3(-kA, -kB, -kC, -kD));
    benchmark::DoNotOptimize(m.number_of_faces());
  }
}
BENCHMARK(BM_CgalClip)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_HeightMap(benchmark::State& state) {
  CObject3D* o = MeshOf(BigField());
  for (auto _ : state) {
    uint8_t* img = CreateBumpMapFromObject(o, 1024, 1024);
    benchmark::DoNotOptimize(img);
    free(img);
  }
  o->Free();
  delete o;
}
BENCHMARK(BM_HeightMap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_LlvmpipeHeight(benchmark::State& state) {
  static std::unique_ptr<GLContext> context(gl_create_egl_context(64, 64, false));
  if (!context || !context->make_current()) {
    state.SkipWithError("no GL 4.5 context");
    return;
  }
  constexpr int N = 1024;
  const Soup& s = BigField();
  float lo = 1e9f, hi = -1e9f;
  for (const CVector& p : s.p) lo = std::fmin(lo, p.y), hi = std::fmax(hi, p.y);
  std::vector<CVector> tris;
  for (const Tri& t : s.f)
    for (int c : {t.a, t.b, t.c}) tris.push_back({s.p[size_t(c)].x, s.p[size_t(c)].z, (s.p[size_t(c)].y - lo) / (hi - lo)});
  const GlDepthPeer peer(N, "#version 450 core\nlayout(location=0) in vec3 p;\n"
                          "void main(){ gl_Position = vec4(2.0*p.x-1.0, 2.0*p.y-1.0, p.z-1.0, 1.0); }\n",
                          tris);
  std::vector<float> back(size_t(N) * N);
  for (auto _ : state) {
    peer.Draw();
    // The height map hands its bytes back: the peer reads its depths.
    glReadPixels(0, 0, N, N, GL_DEPTH_COMPONENT, GL_FLOAT, back.data());
  }
}
BENCHMARK(BM_LlvmpipeHeight)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "1", 1);
  qor_bench::Initialize(&argc, argv);
  TimeReporter reporter;
  qor_bench::RunSpecified(&reporter);
  reporter.PrintRatio("plane cut, 1M faces", "BM_CutByPlane", "BM_CgalClip");
  reporter.PrintRatio("height map 1024^2, 200k faces", "BM_HeightMap", "BM_LlvmpipeHeight");
  benchmark::Shutdown();
  return qor_bench::Exit();
}
