// A whole package load of a geometry-heavy scene (world objects with their
// lit copies, added objects, morph keys on a third of each), against zlib
// and libdeflate inflating the same blocks of the package on all cores.
// The load ends before the post-load steps, so what it measures is the
// reading of the sections. Prints the ratios; the aim is 1.5 or less.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/on_cores.h"
#include "bench/time_reporter.h"
#include "foundation/keepmemory.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/load_flags.h"
#include "scene/loader_threads.h"
#include "bench/smoke.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int WORLD = 400, ADDED = 400, SIDE = 24, KEYS = 4;
// Load flags: no effects, textures skipped, end before the post-load steps.
constexpr uint32_t LOAD_FLAGS = LOAD_NO_EFFECTS | LOAD_SKIP_TEXTURES | LOAD_END_BEFORE_FILES;

CObject3D* grid(int seed, bool morph) {
  const int nv = SIDE * SIDE, nf = 2 * (SIDE - 1) * (SIDE - 1);
  CObject3D* o = new CObject3D();
  o->Init(nv, nf);
  snprintf(o->Name, sizeof o->Name, "grid %d", seed);
  o->Coo = {(float)(seed % 17), 0, (float)(seed / 17)};
  for (int y = 0; y < SIDE; y++)
    for (int x = 0; x < SIDE; x++) {
      CVertex& v = o->Vertices[y * SIDE + x];
      v.Stok = {(float)x, std::sin((float)(x * y + seed)), (float)y};
      v.Map = {x / (float)SIDE, y / (float)SIDE};
    }
  int f = 0;
  for (int y = 0; y + 1 < SIDE; y++)
    for (int x = 0; x + 1 < SIDE; x++) {
      const int a = y * SIDE + x;
      o->Faces[f++].Init(a, a + 1, a + SIDE + 1);
      o->Faces[f++].Init(a, a + SIDE + 1, a + SIDE);
    }
  for (int i = 0; i < nf; i++) o->Faces[i].nT = (short)(seed % 8);
  o->SetFaces();
  if (morph && o->AllocKeys(KEYS))
    for (int k = 0; k < KEYS; k++)
      for (int v = 0; v < nv; v++) o->Keys[k][v].Stok = {o->Vertices[v].Stok.x, (float)k, o->Vertices[v].Stok.z};
  return o;
}

const Bytes& Package() {
  static Bytes bytes = [] {
    auto s = std::make_unique<QOR>();
    s->RenderApi = nullptr;
    for (int i = 0; i < WORLD; i++) {
      s->WorldObjects[i] = grid(i, i % 3 == 0);
      s->WorldPrecalcObjects[i] = grid(i + 1, false);
    }
    s->nbWorldObjects = WORLD;
    for (int i = 0; i < ADDED; i++) s->AddedObjects[i] = grid(i + 7, i % 3 == 0);
    s->nbAddedObjects = ADDED;
    const std::string path = "/tmp/bench_load_geometry_" + std::to_string(getpid()) + ".qor";
    Bytes out;
    if (s->Save(path.c_str(), true, 0, false, QOR_SAVE_NO_LIGHTMAPS) == QOR_SAVE_OK) {
      std::ifstream in(path, std::ios::binary);
      out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    remove(path.c_str());
    s->Clean();
    return out;
  }();
  return bytes;
}

// A compressed block of the package: its raw DEFLATE bytes and its size.
struct Block {
  const uint8_t* data;
  uint32_t packed, raw;
};

// Every block of the package, found by walking the bytes: at each offset a
// (packed, raw) size pair followed by a DEFLATE stream that inflates to
// exactly `raw` bytes is a block, and the walk steps over it.
const std::vector<Block>& Blocks() {
  static std::vector<Block> blocks = [] {
    std::vector<Block> out;
    const Bytes& p = Package();
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    Bytes scratch;
    for (size_t at = sizeof(QORHeader); at + 8 <= p.size();) {
      uint32_t P, R;
      memcpy(&P, &p[at], 4);
      memcpy(&R, &p[at + 4], 4);
      size_t got = 0;
      const bool plausible = P >= 2 && P <= p.size() - at - 8 && R > 16 && R <= (1u << 28) && R / 1100 <= P;
      if (plausible) {
        scratch.resize(R);
        if (libdeflate_deflate_decompress(d, &p[at + 8], P, scratch.data(), R, &got) == LIBDEFLATE_SUCCESS &&
            got == R) {
          out.push_back({&p[at + 8], P, R});
          at += 8 + P;
          continue;
        }
      }
      at++;
    }
    libdeflate_free_decompressor(d);
    return out;
  }();
  return blocks;
}

int Cores() { return LoaderCores(); }

// CPU time of every thread of the process, in seconds.
double ProcessSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The CPU time of every thread per iteration, as a counter and, the least
// of the runs, by name for the ratios: on a busy machine the wall times
// follow the cores a run gets, the CPU times much less.
std::map<std::string, double> cpuMs;

void CountCpu(benchmark::State& st, const char* name, double seconds) {
  const double ms = seconds * 1e3 / (double)st.iterations();
  st.counters["all_threads_cpu_ms"] = benchmark::Counter(ms);
  if (!cpuMs.count(name) || ms < cpuMs[name]) cpuMs[name] = ms;
}

double CpuOf(const char* name) { return cpuMs.count(name) ? cpuMs[name] : NAN; }

void BM_Load(benchmark::State& st) {
  // The player's own allocator setting, for the second line of the report:
  // it stays set for the rest of the process, so this case runs last.
  if (st.range(0)) KeepFreedMemoryInProcess();
  auto s = std::make_unique<QOR>();
  s->RenderApi = nullptr;
  s->BuildWorldBuffersOnLoad = 0;
  const Bytes& p = Package();
  double cpu = 0;
  for (auto _ : st) {
    const double t0 = ProcessSeconds();
    s->Load("bench", (const char*)p.data(), (int)p.size(), LOAD_FLAGS);
    cpu += ProcessSeconds() - t0;
    if (s->LoadError[0]) st.SkipWithError(s->LoadError);
    st.PauseTiming();
    s->ResetWorldObjectsAnd(1);
    st.ResumeTiming();
  }
  CountCpu(st, st.range(0) ? "kept" : "load", cpu);
  s->Clean();
}

// What the scene's records cost before any byte is read: the vertex, face
// and morph-key arrays of the package's 1,200 meshes, allocated fresh,
// written once element by element and freed, on all cores. No load of
// this package can take less.
void BM_FreshRecords_AllCores(benchmark::State& st) {
  const int nv = SIDE * SIDE, nf = 2 * (SIDE - 1) * (SIDE - 1), meshes = 2 * WORLD + ADDED;
  std::vector<CVertex*> v(meshes);
  std::vector<CFace*> f(meshes);
  std::vector<CShortVertex*> k((size_t)meshes * KEYS);
  for (auto _ : st) {
    OnCores(meshes, Cores(), [&](int i) {
      v[i] = new CVertex[nv];
      f[i] = new CFace[nf];
      for (int j = 0; j < nv; j++) v[i][j].Stok = {(float)j, 0, 0};
      for (int j = 0; j < nf; j++) f[i][j].n0 = j;
      const bool morph = (i < 2 * WORLD ? i / 2 : i - 2 * WORLD) % 3 == 0 && i % 2 == 0;
      for (int n = 0; morph && n < KEYS; n++) {
        CShortVertex* key = k[(size_t)i * KEYS + n] = new CShortVertex[nv];
        for (int j = 0; j < nv; j++) key[j].Stok = {(float)j, 0, 0};
      }
    });
    benchmark::DoNotOptimize(v.data());
    st.PauseTiming();
    for (int i = 0; i < meshes; i++) {
      delete[] v[i];
      delete[] f[i];
    }
    for (CShortVertex*& key : k) {
      delete[] key;
      key = nullptr;
    }
    st.ResumeTiming();
  }
}

void BM_Inflate_Zlib_AllCores(benchmark::State& st) {
  const int n = (int)Blocks().size();
  const double t0 = ProcessSeconds();
  for (auto _ : st)
    OnCores(n, Cores(), [](int i) {
      const Block& b = Blocks()[i];
      Bytes out(b.raw);
      z_stream z{};
      inflateInit2(&z, -15);
      z.next_in = const_cast<Bytef*>(b.data);
      z.avail_in = b.packed;
      z.next_out = out.data();
      z.avail_out = b.raw;
      inflate(&z, Z_FINISH);
      inflateEnd(&z);
      benchmark::DoNotOptimize(out.data());
    });
  CountCpu(st, "zlib", ProcessSeconds() - t0);
}

void BM_Inflate_Libdeflate_AllCores(benchmark::State& st) {
  const int n = (int)Blocks().size();
  const double t0 = ProcessSeconds();
  for (auto _ : st)
    OnCores(n, Cores(), [](int i) {
      thread_local libdeflate_decompressor* d = libdeflate_alloc_decompressor();
      const Block& b = Blocks()[i];
      Bytes out(b.raw);
      libdeflate_deflate_decompress(d, b.data, b.packed, out.data(), b.raw, nullptr);
      benchmark::DoNotOptimize(out.data());
    });
  CountCpu(st, "libdeflate", ProcessSeconds() - t0);
}

BENCHMARK(BM_Load)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Inflate_Zlib_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Inflate_Libdeflate_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreshRecords_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load)->Name("BM_Load_KeptMemory")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  Blocks();  // the package and its blocks are made before any timing
  TimeReporter rep;
  qor_bench::RunSpecified(&rep);
  size_t raw = 0;
  for (const Block& b : Blocks()) raw += b.raw;
  printf("\n%d cores; package of %zu bytes, %zu blocks inflating to %zu bytes\n", Cores(), Package().size(),
         Blocks().size(), raw);
  printf("load / zlib inflate, all cores:        %.2f (aim: 1.5 or less)\n",
         rep.Of("BM_Load") / rep.Of("BM_Inflate_Zlib_AllCores"));
  printf("load / libdeflate inflate, all cores:  %.2f\n", rep.Of("BM_Load") / rep.Of("BM_Inflate_Libdeflate_AllCores"));
  printf("fresh records / zlib inflate:          %.2f (the floor the records set)\n",
         rep.Of("BM_FreshRecords_AllCores") / rep.Of("BM_Inflate_Zlib_AllCores"));
  printf("load / fresh records:                  %.2f\n", rep.Of("BM_Load") / rep.Of("BM_FreshRecords_AllCores"));
  printf("with the player's allocator setting (KeepFreedMemoryInProcess), load / zlib inflate: %.2f\n",
         rep.Of("BM_Load_KeptMemory") / rep.Of("BM_Inflate_Zlib_AllCores"));
  printf("CPU of all threads, load / zlib inflate: %.2f; with the allocator setting: %.2f\n",
         CpuOf("load") / CpuOf("zlib"), CpuOf("kept") / CpuOf("zlib"));
  return qor_bench::Exit();
}
