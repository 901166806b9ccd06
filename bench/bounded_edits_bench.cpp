// Edit lines whose work a few words can make huge, run as a scene script
// runs them: the boolean of a box and a sphere of 20 segments (made) and of
// 24 (refused at the boolean's bound), CUT LOCAL of two folded and mapped
// objects (refused at its bound), FRACTAL filling the world table with a
// sphere's copies (refused). Each gives its time and the peak resident
// memory it added, against its peer: the same line on a small input (a
// sphere of 8 segments, two plain boxes, a tree of four copies). The weld
// of a mesh whose vertices crowd into few cells (a cut's repeated corners)
// runs on two sizes: its peer is the half size, and a ratio near 2 says
// the work grows with the vertices. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "mesh/weld.h"
#include "scene/anim_paths.h"
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/classQOR.h"
#include "scene/edit/edit_command.h"
#include "scene/preview_buffers.h"

namespace {

// The process's resident memory now and its peak since the last reset, in
// MB (/proc/self/status); the reset (clear_refs 5) sets the peak to now.
double status_mb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::atof(line.c_str() + n) / 1024.0;
  return -1;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

QOR& scene() {
  static std::unique_ptr<QOR> s = std::make_unique<QOR>();
  return *s;
}

void clear(QOR& s) {
  for (CObject3D** table : {s.WorldObjects, s.AddedObjects})
    for (int i = 0; i < QOR_MAX_OBJECTS; i++)
      if (CObject3D*& o = table[i]) o->Free(), delete o, o = nullptr;
  s.nbWorldObjects = s.nbAddedObjects = 0;
  s.SelectedObject = s.PreviousSelectedObject = -1;
  TOGGLE_ADDED = TOGGLE_SELECTION = 0;
}

void run(QOR& s, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    std::vector<char> buf(l.begin(), l.end());
    buf.push_back(0);
    script_command(buf.data(), &s);
  }
}

int faces(const QOR& s) {
  int n = 0;
  for (int i = 0; i < s.nbWorldObjects; i++) n += s.WorldObjects[i] ? s.WorldObjects[i]->nFaces : 0;
  for (int i = 0; i < s.nbAddedObjects; i++) n += s.AddedObjects[i] ? s.AddedObjects[i]->nFaces : 0;
  return n;
}

// A line's case: the lines that set its scene up, the line timed, and
// whether it changes the faces of the scene (made) or leaves them (refused).
struct Line {
  std::vector<std::string> setup;
  std::string line;
  bool made;
};

const std::map<std::string, Line>& lines() {
  static const std::map<std::string, Line> all = {
      {"boolean_sphere8", {{"ADD CUBE 2 1 1", "ADD SPHERE 1 8"}, "BOOLEAN ADD", true}},
      {"boolean_sphere20", {{"ADD CUBE 2 1 1", "ADD SPHERE 1 20"}, "BOOLEAN ADD", true}},
      {"boolean_sphere24", {{"ADD CUBE 2 1 1", "ADD SPHERE 1 24"}, "BOOLEAN ADD", false}},
      {"cut_local_once",
       {{"ADD CUBE 1 1 1", "ADD CUBE 2 1 1", "CONVERT TO ADDED", "COMPLETE X", "REDUCE"}, "CUT LOCAL", true}},
      {"cut_local_folded",
       {{"ADD CUBE 1 1 1", "ADD CUBE 2 1 1", "CONVERT TO ADDED", "COMPLETE X", "COMPLETE X", "MAPCOORD SPHERE Z",
         "REDUCE"},
        "CUT LOCAL",
        false}},
      {"fractal_four", {{"ADD SPHERE 1 24"}, "FRACTAL 2 3 66 0 0 -1", true}},
      {"fractal_full_table", {{"ADD SPHERE 1 24"}, "FRACTAL 50 128 66 0 0 -1", false}},
  };
  return all;
}

std::map<std::string, double> peak_added_mb;

void EditLine(benchmark::State& st, const std::string& name) {
  const Line& c = lines().at(name);
  QOR& s = scene();
  double peak = 0;
  for (auto _ : st) {
    st.PauseTiming();
    clear(s);
    run(s, c.setup);
    const int before = faces(s);
    malloc_trim(0);
    const double base = status_mb("VmRSS:");
    reset_peak();
    st.ResumeTiming();
    run(s, {c.line});
    st.PauseTiming();
    peak = std::max(peak, status_mb("VmHWM:") - base);
    const int after = faces(s);
    qor_bench::Check((after != before) == c.made, "%s: %d faces before \"%s\", %d after (%s due)", name.c_str(),
                     before, c.line.c_str(), after, c.made ? "a change" : "none");
    st.counters["faces"] = after;
    clear(s);
    st.ResumeTiming();
  }
  st.counters["peak_added_MB"] = peak;
  peak_added_mb[name] = peak;
}

// A soup in which every position repeats: `n` vertices at n / 64 places
// along a line, each place's 64 corners in one cell, mapped alike.
CObject3D* crowded(int n) {
  CObject3D* o = new CObject3D;
  o->Init(n, n / 3);
  std::memset(static_cast<void*>(o->Vertices), 0, sizeof(CVertex) * size_t(n));
  std::memset(static_cast<void*>(o->Faces), 0, sizeof(CFace) * size_t(n / 3));
  for (int i = 0; i < n; i++) o->Vertices[i].Stok.Init(0.01f * float(i / 64), 0, 1e-6f * float(i % 64));
  for (int f = 0; f < n / 3; f++) o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
  o->SetFaces();
  return o;
}

std::map<int, double> weld_ms;

void BM_WeldCrowded(benchmark::State& st) {
  const int n = int(st.range(0));
  CObject3D* o = crowded(n);
  const int w = o->ReorderY();
  WeldRule rule;
  rule.posTol2 = SMALLF * SMALLF;
  rule.mapTol2 = SMALLF2;
  std::vector<int> rep;
  int kept = 0;
  for (auto _ : st) kept = WeldVertices(o, w, rule, rep);
  qor_bench::Check(kept == (n + 63) / 64, "crowded weld of %d vertices: %d kept, %d places", n, kept, (n + 63) / 64);
  st.counters["kept"] = kept;
  o->Free();
  delete o;
}

const int kWeldHalf = qor_bench::Size(1 << 20, 1 << 16);

void register_all() {
  for (const auto& [name, c] : lines())
    benchmark::RegisterBenchmark(("BM_Edit/" + name).c_str(),
                                 [name = name](benchmark::State& st) { EditLine(st, name); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(qor_bench::Size(3, 1))
        ->UseRealTime();
  benchmark::RegisterBenchmark("BM_WeldCrowded", BM_WeldCrowded)
      ->Arg(kWeldHalf)
      ->Arg(2 * kWeldHalf)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void print_pair(const TimeReporter& rep, const char* what, const std::string& ours, const std::string& peer) {
  const auto seconds = [&](const std::string& name) {
    for (const auto& [full, s] : rep.run_seconds)
      if (full.rfind("BM_Edit/" + name, 0) == 0) return s;
    return -1.0;
  };
  const double a = seconds(ours), b = seconds(peer);
  if (a <= 0 || b <= 0) return;
  std::printf("  %-34s %8.1f ms, peak +%6.1f MB; peer %s %8.1f ms, +%6.1f MB: time %.1fx, memory %.1fx the peer's\n",
              what, 1e3 * a, peak_added_mb[ours], peer.c_str(), 1e3 * b, peak_added_mb[peer], a / b,
              peak_added_mb[peer] > 0 ? peak_added_mb[ours] / peak_added_mb[peer] : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  EditToolboxInstall();
  register_all();
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  std::printf("ratios (ours / peer):\n");
  print_pair(rep, "boolean, sphere of 20 (made)", "boolean_sphere20", "boolean_sphere8");
  print_pair(rep, "boolean, sphere of 24 (refused)", "boolean_sphere24", "boolean_sphere8");
  print_pair(rep, "CUT LOCAL, folded (refused)", "cut_local_folded", "cut_local_once");
  print_pair(rep, "FRACTAL, full table (refused)", "fractal_full_table", "fractal_four");
  double weld[2] = {-1, -1};
  for (const auto& [full, s] : rep.run_seconds) {
    if (full.rfind("BM_WeldCrowded/" + std::to_string(kWeldHalf) + "/", 0) == 0) weld[0] = s;
    if (full.rfind("BM_WeldCrowded/" + std::to_string(2 * kWeldHalf) + "/", 0) == 0) weld[1] = s;
  }
  if (weld[0] > 0 && weld[1] > 0)
    std::printf("  crowded weld, %d vertices against %d: %.2fx the time (2x: it grows with the vertices)\n",
                2 * kWeldHalf, kWeldHalf, weld[1] / weld[0]);
  return qor_bench::Exit();
}
