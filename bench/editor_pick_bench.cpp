// The object under the mouse on a scene of 500 objects of about 2,000 faces
// each, against Embree on the same placed triangles: its tree built and one
// ray cast on one thread (each pick places the meshes again, so the build
// is part of the peer's cost). Prints Embree's time over ours (aim >= 1).
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "bench/time_reporter.h"
#include "editor/editor_input.h"
#include "editor/picking.h"
#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "bench/smoke.h"

namespace {

// A smoke run: 100 objects.
const int kObjects = qor_bench::Size(500, 100);
constexpr int kW = 640, kH = 480;
int mouse_x = kW / 2, mouse_y = kH / 2;

void scene() {
  static bool done = false;
  if (done) return;
  done = true;
  EditorInput.mouseX = &mouse_x;
  EditorInput.mouseY = &mouse_y;
  RENDERX = kW;
  RENDERY = kH;
  Camera = {0, 20, -60};
  CMatrix v;
  v.Id();
  v.View(Camera, CVector{0, 0, 0} - Camera, 0);
  Render.EffectView = v;
  CMatrix p;
  p.Id();
  const float f = 1.0f / std::tan(0.5f * 60.0f * DEG_TO_RAD);
  p.m[0] = f * float(kH) / float(kW);
  p.m[5] = f;
  p.m[11] = 1;
  p.m[14] = -0.1f;
  p.m[15] = 0;
  Render.EffectProj = p;
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-40, 40), a(0, 360);
  Scene.CurrentLayer = 0;
  Scene.LayerVisibility[0] = -1;
  for (int i = 0; i < kObjects; i++) {
    auto* o = new CObject3D();
    o->Sphere(1.5f, 32);  // 1,984 faces
    o->Coo = {u(rng), u(rng) * 0.25f, u(rng)};
    o->Rot = {a(rng), a(rng), 0};
    o->Radius = o->CalculateRadius();
    Scene.WorldObjects[i] = o;
    Scene.WorldRadiusCalc[i] = o->Radius;
  }
  Scene.nbWorldObjects = kObjects;
  Scene.nbAddedObjects = 0;
}

void BM_GetObjectMouseCloser(benchmark::State& state) {
  scene();
  int r = 0;
  for (auto _ : state) benchmark::DoNotOptimize(r = GetObjectMouseCloser(Scene, 1));
  state.counters["object"] = r;
}
BENCHMARK(BM_GetObjectMouseCloser)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1));

CVector embree_D;
void facing(const RTCFilterFunctionNArguments* args) {
  const auto* normals = (const CVector*)args->geometryUserPtr;
  const RTCHit* h = (const RTCHit*)args->hit;
  if (!(dot(normals[h->primID], embree_D) < 0)) args->valid[0] = 0;
}

// Embree's tree of the placed triangles; `normals` holds each object's
// placed face normals for the filter, which lets only the faces turned
// toward the ray hit.
RTCScene EmbreeScene(RTCDevice device, std::vector<std::vector<CVector>>& normals) {
  RTCScene s = rtcNewScene(device);
  for (int i = 0; i < kObjects; i++) {
    const CObject3D* o = Scene.WorldObjects[i];
    const CMatrix M = o->PlacementMatrix();
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* v = (float*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12,
                                               (size_t)o->nVertices);
    for (int k = 0; k < o->nVertices; k++) {
      const CVector q = o->Vertices[k].Stok * M;
      v[3 * k] = q.x;
      v[3 * k + 1] = q.y;
      v[3 * k + 2] = q.z;
    }
    unsigned* t = (unsigned*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12,
                                                     (size_t)o->nFaces);
    std::vector<CVector>& n = normals[(size_t)i];
    n.resize((size_t)o->nFaces);
    for (int f = 0; f < o->nFaces; f++) {
      t[3 * f] = (unsigned)o->Faces[f].n0;
      t[3 * f + 1] = (unsigned)o->Faces[f].n1;
      t[3 * f + 2] = (unsigned)o->Faces[f].n2;
      const CVector& m = o->Faces[f].Norm;
      n[(size_t)f] = {m.x * M.m[0] + m.y * M.m[4] + m.z * M.m[8], m.x * M.m[1] + m.y * M.m[5] + m.z * M.m[9],
                      m.x * M.m[2] + m.y * M.m[6] + m.z * M.m[10]};
    }
    rtcSetGeometryUserData(g, n.data());
    rtcSetGeometryIntersectFilterFunction(g, facing);
    rtcCommitGeometry(g);
    rtcAttachGeometry(s, g);
    rtcReleaseGeometry(g);
  }
  rtcCommitScene(s);
  return s;
}

// The object Embree's ray along the mouse's line of sight hits first, -1
// when none.
int EmbreePick(RTCScene s) {
  const PickLine L = PickLineOfSight();
  embree_D = L.D;
  RTCIntersectContext ctx;
  rtcInitIntersectContext(&ctx);
  RTCRayHit h{};
  h.ray.org_x = L.A.x;
  h.ray.org_y = L.A.y;
  h.ray.org_z = L.A.z;
  h.ray.dir_x = L.B.x - L.A.x;
  h.ray.dir_y = L.B.y - L.A.y;
  h.ray.dir_z = L.B.z - L.A.z;
  h.ray.tfar = 1;
  h.ray.mask = ~0u;
  h.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rtcIntersect1(s, &ctx, &h);
  return h.hit.geomID == RTC_INVALID_GEOMETRY_ID ? -1 : (int)h.hit.geomID;
}

void BM_EmbreeBuildAndRay(benchmark::State& state) {
  scene();
  RTCDevice device = rtcNewDevice("threads=1");
  std::vector<std::vector<CVector>> normals((size_t)kObjects);
  int r = 0;
  for (auto _ : state) {
    RTCScene s = EmbreeScene(device, normals);
    r = EmbreePick(s);
    rtcReleaseScene(s);
  }
  rtcReleaseDevice(device);
  state.counters["object"] = r;
}
BENCHMARK(BM_EmbreeBuildAndRay)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1));

// The object picked under a 16 x 12 grid of mouse positions over the
// view, against Embree's first hit along the same line: the same object
// (or none) at each, and some objects hit.
void CheckPicks() {
  scene();
  RTCDevice device = rtcNewDevice("threads=1");
  std::vector<std::vector<CVector>> normals((size_t)kObjects);
  RTCScene s = EmbreeScene(device, normals);
  int differ = 0, hits = 0, at = 0;
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 16; x++) {
      mouse_x = (2 * x + 1) * kW / 32;
      mouse_y = (2 * y + 1) * kH / 24;
      const int ours = GetObjectMouseCloser(Scene, 1), theirs = EmbreePick(s);
      hits += theirs >= 0;
      if (ours != theirs && differ++ == 0) at = y * 16 + x;
    }
  mouse_x = kW / 2;
  mouse_y = kH / 2;
  rtcReleaseScene(s);
  rtcReleaseDevice(device);
  qor_bench::Check(differ == 0 && hits >= 10,
                   "picks at 192 mouse positions: %d differ from Embree's first hit (the first at %d), %d hits", differ,
                   at, hits);
}

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter rep;
  qor_bench::RunSpecified(&rep);
  CheckPicks();
  const double ours = rep.Of("BM_GetObjectMouseCloser"), peer = rep.Of("BM_EmbreeBuildAndRay");
  if (ours > 0 && peer > 0)
    std::printf("GetObjectMouseCloser, %d objects: ours %.3f ms, Embree build + ray %.3f ms: ours / Embree = %.2e "
                "(aim <= 1.0)\n", kObjects, ours, peer, ours / peer);
  return qor_bench::Exit();
}
