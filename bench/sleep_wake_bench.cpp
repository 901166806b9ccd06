// Sleep then wake of 1,000 meshes as jobs on the pool, against pigz -1 on
// as many threads compressing and decompressing the same bytes (the
// meshes' sleep images one after another). Wall-clock time; prints the
// ratio at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/sleep_jobs.h"
#include "bench/smoke.h"

namespace {

constexpr int kMeshes = 1000;

struct Meshes {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  Meshes() {
    q->RenderApi = nullptr;
    for (int i = 0; i < kMeshes; i++) {
      CObject3D* o = new CObject3D;
      o->Sphere(1.0f + 0.001f * float(i), 24);
      q->AddedObjects[i] = o;
    }
    q->nbAddedObjects = kMeshes;
  }
  ~Meshes() {
    WaitWorkTerminated();
    q->Clean();
  }
};

Meshes& meshes() {
  static Meshes m;
  return m;
}

int workers() { return SPAWorkerSlots(long(std::thread::hardware_concurrency())); }

// The bytes the sleep jobs compress: for each mesh the three zero flags and
// its stream.
const std::string& stream_file() {
  static const std::string path = [] {
    const std::string p = "/tmp/qor_sleep_wake_" + std::to_string(getpid()) + ".bin";
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return std::string();
    const char flags[12] = {};
    for (int i = 0; i < kMeshes; i++) {
      uint8_t* bytes = nullptr;
      int size = 0;
      meshes().q->AddedObjects[i]->storeBytes(&bytes, &size);
      std::fwrite(flags, 1, sizeof flags, f);
      if (bytes) std::fwrite(bytes, 1, size_t(size), f);
      std::free(bytes);
    }
    std::fclose(f);
    return p;
  }();
  return path;
}

double pool_seconds = 0, pigz_seconds = 0;

void BM_SleepWake1000OnPool(benchmark::State& state) {
  QOR* q = meshes().q.get();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kMeshes; i++) AddToProcess(q, i, SPA_SLEEP_ADDED);
    WaitWorkTerminated();
    for (int i = 0; i < kMeshes; i++) AddToProcess(q, i, SPA_AWAKE_ADDED);
    if (WaitWorkTerminated() != 0) state.SkipWithError("a job failed");
    pool_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["workers"] = workers();
}

void BM_Pigz1SameBytes(benchmark::State& state) {
  const std::string& in = stream_file();
  if (in.empty() || std::system("command -v pigz > /dev/null") != 0) {
    state.SkipWithError("pigz is not installed (Debian package pigz)");
    return;
  }
  const std::string n = std::to_string(workers());
  const std::string pack = "pigz -1 -p " + n + " -c " + in + " > " + in + ".gz";
  const std::string unpack = "pigz -d -p " + n + " -c " + in + ".gz > /dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(pack.c_str()) != 0 || std::system(unpack.c_str()) != 0) state.SkipWithError("pigz failed");
    pigz_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  FILE* f = std::fopen(in.c_str(), "rb");
  if (f) {
    std::fseek(f, 0, SEEK_END);
    state.counters["MB"] = double(std::ftell(f)) / 1e6;
    std::fclose(f);
  }
}

BENCHMARK(BM_SleepWake1000OnPool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(qor_bench::Size(10, 1));
BENCHMARK(BM_Pigz1SameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(qor_bench::Size(10, 1));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  qor_bench::RunSpecified();
  benchmark::Shutdown();
  if (pool_seconds > 0 && pigz_seconds > 0)
    std::printf("sleep+wake on the pool / pigz -1: %.2f (below 1 is ahead)\n", pool_seconds / pigz_seconds);
  const std::string& in = stream_file();
  if (!in.empty()) {
    std::remove(in.c_str());
    std::remove((in + ".gz").c_str());
  }
  return qor_bench::Exit();
}
