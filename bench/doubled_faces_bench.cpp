// The doubled-face selection's 54 views of 2048 x 2048 cells on a
// 200,000-face doubled sphere, beside Embree casting the same 54 x 2048²
// rays through the cell centres on one thread, each view's scene build
// included. Prints the ratio at the end.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/doubled_faces.h"

namespace {

// A UV sphere of radius r, 224 stacks by 224 slices (99,904 faces; 32 by
// 32 in a smoke run), shared vertices, appended to p and t, wound outward
// or inward.
const int kStacks = qor_bench::Size(224, 32);
void AddSphere(std::vector<CVector>& p, std::vector<int>& t, float r, bool inward) {
  const int stacks = kStacks, slices = kStacks, b = int(p.size());
  p.push_back({0, -r, 0});
  for (int i = 1; i < stacks; i++)
    for (int j = 0; j < slices; j++) {
      const float th = PI * float(i) / stacks, ph = TWO_PI * float(j) / slices;
      p.push_back({r * std::sin(th) * std::cos(ph), -r * std::cos(th), r * std::sin(th) * std::sin(ph)});
    }
  p.push_back({0, r, 0});
  const int top = int(p.size()) - 1;
  auto ring = [&](int i, int j) { return b + 1 + (i - 1) * slices + (j % slices); };
  auto add = [&](int a, int c, int d) {
    const CVector n = cross(p[size_t(c)] - p[size_t(a)], p[size_t(d)] - p[size_t(a)]);
    if ((dot(n, p[size_t(a)] + p[size_t(c)] + p[size_t(d)]) > 0) == inward) std::swap(c, d);
    t.insert(t.end(), {a, c, d});
  };
  for (int j = 0; j < slices; j++) {
    add(b, ring(1, j), ring(1, j + 1));
    add(top, ring(stacks - 1, j + 1), ring(stacks - 1, j));
    for (int i = 1; i + 1 < stacks; i++) {
      add(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
      add(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
    }
  }
}

struct Doubled {
  std::vector<CVector> p;
  std::vector<int> t;
  Doubled() {
    AddSphere(p, t, 1, false);
    AddSphere(p, t, 0.9f, true);
  }
  CObject3D* Make() const {
    CObject3D* o = new CObject3D;
    o->Init(int(p.size()), int(t.size() / 3));
    for (size_t v = 0; v < p.size(); v++) o->Vertices[v].Stok = p[v];
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].Init(t[3 * size_t(f)], t[3 * size_t(f) + 1], t[3 * size_t(f) + 2]);
    o->SetFaces();
    o->CalculateNormals(-1);
    return o;
  }
};

const Doubled& Mesh() {
  static const Doubled d;
  return d;
}

void BM_SelectDoublonsDiscrim(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    CObject3D* o = Mesh().Make();
    st.ResumeTiming();
    SelectDoublonsDiscrim(o, 0);
    st.PauseTiming();
    int selected = 0;
    for (int f = 0; f < o->nFaces; f++) selected += o->Faces[f].tag2;
    st.counters["faces"] = o->nFaces;
    st.counters["selected"] = selected;
    // One sphere's worth of faces stays selected, the other's goes: the
    // selection keeps one face of each back-to-back pair.
    qor_bench::Check(selected == o->nFaces / 2, "%d faces selected, %d due", selected, o->nFaces / 2);
    o->Free();
    delete o;
    st.ResumeTiming();
  }
}

// The same views as rays: per view the turned positions, a scene built
// from them and one ray along +y through each cell centre of the view's
// box, 16 at a time.
void BM_EmbreeViews(benchmark::State& st) {
  const Doubled& d = Mesh();
  RTCDevice device = rtcNewDevice("threads=1");
  const int n = DOUBLED_VIEW_GRID;
  long long hits = 0;
  for (auto _ : st) {
    // A smoke run casts the first view's rays alone.
    for (int gamma = -72; gamma <= (qor_bench::Smoke() ? -72 : 72); gamma += 18)
      for (int beta = 0; beta < (qor_bench::Smoke() ? 1 : 360); beta += 60) {
        CMatrix M;
        M.Id();
        M.RotationDegre(0, float(beta), float(gamma));
        RTCScene scene = rtcNewScene(device);
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        float* v = (float*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, d.p.size());
        CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (size_t i = 0; i < d.p.size(); i++) {
          const CVector q = d.p[i] * M;
          v[3 * i] = q.x, v[3 * i + 1] = q.y, v[3 * i + 2] = q.z;
          lo = CVector{std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
          hi = CVector{std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        }
        unsigned* ix = (unsigned*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, d.t.size() / 3);
        for (size_t i = 0; i < d.t.size(); i++) ix[i] = unsigned(d.t[i]);
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene, g);
        rtcReleaseGeometry(g);
        rtcCommitScene(scene);
        RTCIntersectContext ctx;
        rtcInitIntersectContext(&ctx);
        const float sx = (hi.x - lo.x) / float(n - 1), sz = (hi.z - lo.z) / float(n - 1);
        int valid[16];
        for (int& k : valid) k = -1;
        for (int j = 0; j < n; j++)
          for (int i0 = 0; i0 < n; i0 += 16) {
            RTCRayHit16 rh;
            for (int k = 0; k < 16; k++) {
              rh.ray.org_x[k] = lo.x + (float(i0 + k) + 0.5f) * sx;
              rh.ray.org_y[k] = lo.y - 1;
              rh.ray.org_z[k] = lo.z + (float(j) + 0.5f) * sz;
              rh.ray.dir_x[k] = 0, rh.ray.dir_y[k] = 1, rh.ray.dir_z[k] = 0;
              rh.ray.tnear[k] = 0, rh.ray.tfar[k] = hi.y - lo.y + 2;
              rh.ray.mask[k] = 0xFFFFFFFF, rh.ray.time[k] = 0, rh.ray.flags[k] = 0;
              rh.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
            }
            rtcIntersect16(valid, scene, &ctx, &rh);
            for (int k = 0; k < 16; k++) hits += rh.hit.geomID[k] != RTC_INVALID_GEOMETRY_ID;
          }
        rtcReleaseScene(scene);
      }
  }
  st.counters["hits"] = double(hits);
  rtcReleaseDevice(device);
}

}  // namespace

BENCHMARK(BM_SelectDoublonsDiscrim)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EmbreeViews)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  std::printf("\nRatio (199,808 faces, 54 views of 2048 x 2048; ours over Embree's, at or below 1 means ours is faster):\n");
  const double ours = rep.Of("BM_SelectDoublonsDiscrim"), peer = rep.Of("BM_EmbreeViews");
  if (ours > 0 && peer > 0) std::printf("  SelectDoublonsDiscrim vs Embree one-thread rays: %.3gx\n", ours / peer);
  return qor_bench::Exit();
}
