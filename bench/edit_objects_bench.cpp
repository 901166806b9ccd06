// IMPORT3D of a 500,000-face OBJ beside "assimp info" reading the same
// file (the peer's time includes its start-up, as a user running it sees),
// and the deletion of 1,000 selected objects of 8,192 timed alone (the
// renumbering is one pass per table, so its time is linear in the table).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_delete.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "script/runtime/script_paths.h"

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
  static const fs::path d = fs::temp_directory_path() / ("qor_edit_objects_bench_" + std::to_string(getpid()));
  return d;
}

// A grid of 500 x 500 quads: 251,001 positions and 500,000 triangles.
const std::string& obj_file() {
  static const std::string path = [] {
    fs::create_directories(folder());
    const std::string p = (folder() / "grid.obj").string();
    FILE* f = fopen(p.c_str(), "w");
    constexpr int n = 500;
    std::fprintf(f, "o grid\n");
    for (int z = 0; z <= n; z++)
      for (int x = 0; x <= n; x++) std::fprintf(f, "v %d %.3f %d\n", x, 0.01 * ((x * 7 + z * 3) % 11), z);
    for (int z = 0; z < n; z++)
      for (int x = 0; x < n; x++) {
        const int a = z * (n + 1) + x + 1, b = a + 1, c = a + n + 1, d = c + 1;
        std::fprintf(f, "f %d %d %d\nf %d %d %d\n", a, c, b, b, c, d);
      }
    fclose(f);
    return p;
  }();
  return path;
}

void run_line(QOR& s, const char* line) {
  std::string copy = line;
  script_command(copy.data(), &s);
}

void clear_world(QOR& s) {
  for (int i = 0; i < s.nbWorldObjects; i++)
    if (s.WorldObjects[i]) {
      s.WorldObjects[i]->Free();
      delete s.WorldObjects[i];
      s.WorldObjects[i] = nullptr;
    }
  s.nbWorldObjects = 0;
}

void BM_Import3D(benchmark::State& state) {
  obj_file();
  auto s = std::make_unique<QOR>();
  std::snprintf(str_directory_qor, sizeof str_directory_qor, "%s", folder().c_str());
  ScriptSetSceneRoot(folder().c_str());
  for (auto _ : state) {
    run_line(*s, "IMPORT3D OPEN (grid.obj)");
    run_line(*s, "IMPORT3D GET (grid)");
    run_line(*s, "IMPORT3D CLOSE");
    if (s->nbWorldObjects != 1 || s->WorldObjects[0]->nFaces != 500000) state.SkipWithError("import failed");
    state.PauseTiming();
    clear_world(*s);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Import3D)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1))->Repetitions(qor_bench::Size(2, 1))->UseRealTime();

void BM_AssimpInfo(benchmark::State& state) {
  const std::string cmd = "assimp info '" + obj_file() + "' >/dev/null 2>&1";
  if (std::system("assimp version >/dev/null 2>&1") != 0) return state.SkipWithError("assimp is not installed");
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("assimp failed");
}
BENCHMARK(BM_AssimpInfo)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1))->Repetitions(qor_bench::Size(2, 1))->UseRealTime();

void BM_Delete1000Of8192(benchmark::State& state) {
  auto s = std::make_unique<QOR>();
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
      auto* o = new CObject3D();
      o->Init(3, 1);
      o->Faces[0].Init(0, 1, 2);
      o->Coo = {float(i), 0, 0};
      s->WorldObjects[i] = o;
    }
    s->nbWorldObjects = QOR_MAX_OBJECTS;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
    for (int i = 0; i < 1000; i++) WorldObjectSelected[(i * 8191) % QOR_MAX_OBJECTS] = 1;
    TOGGLE_SELECTION = 1;
    TOGGLE_ADDED = 0;
    state.ResumeTiming();
    DeleteWorld(*s);
    state.PauseTiming();
    if (s->nbWorldObjects != QOR_MAX_OBJECTS - 1000) state.SkipWithError("wrong count");
    clear_world(*s);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Delete1000Of8192)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1))->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  rep.PrintRatio("IMPORT3D 500,000 faces", "BM_Import3D", "BM_AssimpInfo");
  const double d = rep.Of("BM_Delete1000Of8192");
  if (d > 0) std::printf("  %-30s %9.2f ms\n", "DELETE 1,000 of 8,192", d);
  std::error_code ec;
  fs::remove_all(folder(), ec);
  return qor_bench::Exit();
}
