// The five programs of script_cases.h run through the script session, on
// the bytecode and (where it is built) on native code, and through Lua 5.4.
// Every side must leave the same result in the global "r" before it is
// timed. bench_script_luajit times the same Lua texts under LuaJIT, which
// cannot share this process with Lua 5.4: it is run as a child process
// afterwards and its times join the table.
//
// Two tables follow the runs, both as speed ratios (their time / ours,
// above 1 = ours faster):
//  - whole process: each contender runs each program in a process of its
//    own (start, compile, a fixed number of LOOPs, close), the contenders
//    in turns, best of --whole-rounds (15) wall times; with the start-up
//    time of an empty program and the secondary-scene call of
//    bench_secondary_call (five child processes: in each its repetitions
//    and Lua's interleaved; the best of each side over all);
//  - in process: Google Benchmark's CPU time per LOOP.
// A third table times the shared programs (../shared/bench-scripts) as a
// user runs them: qorscript's processes beside lua5.4's and luajit's
// (bench/script_host_programs.h).
// The aims are judged on the whole-process figures and counted on the
// last line, "N of M aims met". "Faster" and "ahead" ask for 3 % beyond
// even (kFaster): two sides running the same code differ by about that
// from run to run on a loaded machine.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/child_time.h"
#include "bench/script_cases.h"
#include "bench/script_host_programs.h"
#include "bench/smoke.h"
#include "script/compiler/diagnostics.h"
#include "script/runtime/script_session.h"
#ifdef QOR_HAVE_NATIVE
#include "script/native/region.h"
#endif

namespace {

using script_bench::Case;
using script_bench::CASES;
using script_bench::script_text;

double script_result(const ScriptProgram& s) {
  int i = s.program->QuelleVariableGlobale("r");
  if (i < 0) return NAN;
  const Variable& v = s.program->globals[i];
  return v.type == VAR_FLOAT ? v.value_float : v.value_int;
}

double lua_result(lua_State* L) {
  lua_getglobal(L, "r");
  double r = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return r;
}

void lua_loop(lua_State* L) {
  lua_getglobal(L, "LOOP");
  lua_call(L, 0, 0);
}

// Single-precision script floats against Lua's doubles: close enough.
bool same_result(double a, double b) { return std::fabs(a - b) <= 1e-3 * std::fmax(1.0, std::fabs(b)); }

// Results of the Lua side, by case, for the script side to compare with.
std::map<std::string, double>& lua_results() {
  static std::map<std::string, double> m;
  return m;
}

void BM_Lua(benchmark::State& state, const Case& c) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_dostring(L, c.lua) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  lua_loop(L);
  lua_results()[c.name] = lua_result(L);
  for (auto _ : state) lua_loop(L);
  lua_close(L);
}

void BM_Script(benchmark::State& state, const Case& c, int backend) {
  ScriptProgram s;
  if (!ScriptCompile(script_text(c), &s, backend)) {
    std::string why = s.diagnostics.empty() ? "reading stopped" : s.diagnostics[0];
    ScriptRelease(&s);
    state.SkipWithError(why.c_str());
    return;
  }
  ScriptStart(&s);
  ScriptRunOpen(&s);
  ScriptRunLoop(&s);
  auto lua = lua_results().find(c.name);
  if (lua != lua_results().end() && !same_result(script_result(s), lua->second)) {
    std::string why = "results differ: script " + std::to_string(script_result(s)) + ", Lua " +
                      std::to_string(lua->second);
    ScriptRelease(&s);
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) ScriptRunLoop(&s);
  ScriptRunClose(&s);
  ScriptRelease(&s);
  CleanDebug();
}

// CPU time per LOOP of each case under LuaJIT, read from the CSV that
// bench_script_luajit (built beside this program) prints; empty when it
// cannot be run.
std::map<std::string, double> luajit_times() {
  std::map<std::string, double> times;
#ifdef QOR_LUAJIT_BENCH
  int out[2];
  if (pipe(out) != 0) return times;
  const pid_t child = fork();
  if (child < 0) {
    close(out[0]);
    close(out[1]);
    return times;
  }
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    char* const args[] = {const_cast<char*>(QOR_LUAJIT_BENCH), const_cast<char*>("--benchmark_format=csv"), nullptr};
    execv(QOR_LUAJIT_BENCH, args);
    _exit(127);
  }
  close(out[1]);
  FILE* in = fdopen(out[0], "r");
  char line[512];
  // name,iterations,real_time,cpu_time,time_unit,...
  while (in && std::fgets(line, sizeof line, in)) {
    std::string l = line;
    if (l.rfind("\"LuaJIT/", 0) != 0) continue;
    const size_t name_end = l.find('"', 1);
    std::vector<std::string> fields;
    for (size_t at = name_end + 2; at <= l.size();) {
      const size_t comma = l.find(',', at);
      fields.push_back(l.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    if (fields.size() >= 4 && fields[3] == "us") times[l.substr(8, name_end - 8)] = std::atof(fields[2].c_str());
  }
  if (in) std::fclose(in);
  else close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
#endif
  return times;
}

// ---- whole process ----

// LOOPs per process, about 50 ms of Lua 5.4 each.
int whole_loops(const char* name) {
  static const std::map<std::string, int> loops = {
      {"fib", 100}, {"float_loop", 20}, {"array", 20}, {"text", 40}, {"vector", 25}};
  auto it = loops.find(name);
  return it == loops.end() ? 1 : it->second;
}

const char kEmptyProgram[] = "int OPEN()\n{\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";

// The child's side of a whole-process run: one program, start to close.
// Exits 0 when the program ran and left its result, 1 otherwise.
int run_whole(const char* side, const char* name, int loops) {
  if (!std::strcmp(name, "empty")) {
    ScriptProgram s;
    if (!ScriptCompile(kEmptyProgram, &s, SCRIPT_BACKEND_BYTECODE)) return 1;
    ScriptStart(&s);
    ScriptRunOpen(&s);
    ScriptRunLoop(&s);
    ScriptRunClose(&s);
    ScriptRelease(&s);
    return 0;
  }
  const Case* c = nullptr;
  for (const Case& k : CASES)
    if (!std::strcmp(k.name, name)) c = &k;
  if (!c) return 1;
  if (!std::strcmp(side, "lua")) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, c->lua) != LUA_OK) return 1;
    for (int k = 0; k < loops; k++) lua_loop(L);
    const bool ok = std::isfinite(lua_result(L));
    lua_close(L);
    return ok ? 0 : 1;
  }
  int backend = SCRIPT_BACKEND_BYTECODE;
  if (!std::strcmp(side, "native")) {
#ifdef QOR_HAVE_NATIVE
    ScriptNativeInstall();
    backend = SCRIPT_BACKEND_NATIVE;
#else
    return 1;
#endif
  }
  ScriptProgram s;
  if (!ScriptCompile(script_text(*c), &s, backend)) return 1;
  ScriptStart(&s);
  ScriptRunOpen(&s);
  for (int k = 0; k < loops; k++) ScriptRunLoop(&s);
  const bool ok = std::isfinite(script_result(s));
  ScriptRunClose(&s);
  ScriptRelease(&s);
  return ok ? 0 : 1;
}

using qor_bench::time_child;

// Best whole-process times (ms) by contender and program.
struct WholeTimes {
  std::map<std::string, std::map<std::string, double>> best;  // side -> program -> ms
  double startup = 0;
  double secondary_ns = 0, secondary_lua_ns = 0;
};

void keep_best(double* best, double t) {
  if (t >= 0 && (*best <= 0 || t < *best)) *best = t;
}

// The least nanoseconds a call of the named benchmark took over the runs
// in Google Benchmark's CSV (each repetition a row), 0 when none.
double csv_best_ns(const std::string& csv, const std::string& name) {
  const std::string key = "\"" + name + "\",";
  double best = 0;
  for (size_t at = csv.find(key); at != std::string::npos; at = csv.find(key, at + 1)) {
    // name,iterations,real_time,cpu_time,time_unit
    std::vector<std::string> f;
    size_t p = at + key.size();
    for (int k = 0; k < 4; k++) {
      const size_t comma = csv.find_first_of(",\n", p);
      f.push_back(csv.substr(p, comma - p));
      if (comma == std::string::npos) break;
      p = comma + 1;
    }
    if (f.size() < 4) continue;
    double t = std::atof(f[2].c_str());
    t = f[3] == "ns" ? t : f[3] == "us" ? t * 1e3 : f[3] == "ms" ? t * 1e6 : t;
    if (t > 0 && (best <= 0 || t < best)) best = t;
  }
  return best;
}

// Processes the secondary-scene call's repetitions are spread over.
constexpr int kSecondaryProcesses = 5;
int secondary_processes(int rounds) { return rounds < kSecondaryProcesses ? 1 : kSecondaryProcesses; }

WholeTimes run_whole_processes(const std::string& self, int rounds) {
  WholeTimes w;
  std::vector<std::string> sides = {"bytecode", "lua"};
#ifdef QOR_HAVE_NATIVE
  sides.insert(sides.begin() + 1, "native");
#endif
  for (int round = 0; round < rounds; round++) {
    keep_best(&w.startup, time_child({self, "--whole", "bytecode", "empty", "1"}));
    for (const Case& c : CASES) {
      const std::string loops = std::to_string(whole_loops(c.name));
      for (const std::string& side : sides) keep_best(&w.best[side][c.name], time_child({self, "--whole", side, c.name, loops}));
#ifdef QOR_LUAJIT_BENCH
      keep_best(&w.best["luajit"][c.name], time_child({QOR_LUAJIT_BENCH, "--whole", c.name, loops}));
#endif
    }
  }
#ifdef QOR_SECONDARY_BENCH
  // Both sides in turns (interleaved repetitions), the best of each, over
  // several processes: a process's own best differs from the next one's
  // by more than the repetitions within it do (mostly on Lua's side), so
  // the best of one process alone reads whichever placement it got.
  const int processes = secondary_processes(rounds);
  const std::string reps = "--benchmark_repetitions=" + std::to_string(std::max(1, rounds / processes));
  for (int run = 0; run < processes; run++) {
    std::string csv;
    if (time_child({QOR_SECONDARY_BENCH, "--benchmark_format=csv", reps, "--benchmark_min_time=0.2",
                    "--benchmark_enable_random_interleaving=true"},
                   &csv) < 0)
      continue;
    // (0: the benchmark left no row, kept out of the best.)
    const double ours = csv_best_ns(csv, "BM_SecondarySceneExecuteMethod"), lua = csv_best_ns(csv, "BM_Lua");
    if (ours > 0) keep_best(&w.secondary_ns, ours);
    if (lua > 0) keep_best(&w.secondary_lua_ns, lua);
  }
#endif
  return w;
}

// Speed of ours against theirs from two times: theirs / ours, 0 when
// either is missing.
double speed(double ours, double theirs) { return ours > 0 && theirs > 0 ? theirs / ours : 0.0; }

constexpr double kFaster = 1.03;

struct AimCount {
  int met = 0, total = 0;
  const char* mark(bool known, bool met_it) {
    total++;
    if (known && met_it) met++;
    return !known ? "?" : met_it ? "met" : "NOT met";
  }
};

void print_whole(const WholeTimes& w, int rounds, AimCount* aims) {
  auto at = [&](const char* side, const char* name) {
    auto s = w.best.find(side);
    if (s == w.best.end()) return 0.0;
    auto t = s->second.find(name);
    return t == s->second.end() ? 0.0 : t->second;
  };
  std::printf("\nWhole process, best of %d wall times in ms (contenders in turns), speed = their time / ours:\n",
              rounds);
  std::printf("%-12s %5s %9s %9s %9s %9s | %11s %11s %11s %11s\n", "program", "LOOPs", "bytecode", "native",
              "Lua 5.4", "LuaJIT", "bc/Lua5.4", "native/Lua", "native/LJIT", "native/bc");
  for (const Case& c : CASES) {
    const double bc = at("bytecode", c.name), nat = at("native", c.name), lua = at("lua", c.name),
                 jit = at("luajit", c.name);
    std::printf("%-12s %5d %9.1f %9.1f %9.1f %9.1f | %11.2f %11.2f %11.2f %11.2f\n", c.name, whole_loops(c.name), bc,
                nat, lua, jit, speed(bc, lua), speed(nat, lua), speed(nat, jit), speed(nat, bc));
  }
  std::printf("%-12s empty program, start-up %.2f ms best (aim < 5 ms)\n", "start-up", w.startup);
  if (w.secondary_ns > 0)
    std::printf("%-12s secondary-scene method call %.1f ns, Lua call %.1f ns (best of %d processes x %d): %.2f of a Lua call's speed (aim 0.67)\n",
                "secondary", w.secondary_ns, w.secondary_lua_ns, secondary_processes(rounds),
                std::max(1, rounds / secondary_processes(rounds)), speed(w.secondary_ns, w.secondary_lua_ns));
  std::printf("\nAims (whole process):\n");
  for (const Case& c : CASES) {
    const double bc = at("bytecode", c.name), lua = at("lua", c.name);
    std::printf("  %-10s bytecode ahead of Lua 5.4 (%.2f >= %.2f): %s\n", c.name, speed(bc, lua), kFaster,
                aims->mark(bc > 0 && lua > 0, speed(bc, lua) >= kFaster));
  }
  for (const Case& c : CASES) {
    const double bc = at("bytecode", c.name), nat = at("native", c.name);
    std::printf("  %-10s native faster than the bytecode (%.2f >= %.2f): %s\n", c.name, speed(nat, bc), kFaster,
                aims->mark(bc > 0 && nat > 0, speed(nat, bc) >= kFaster));
  }
  for (const char* name : {"fib", "float_loop"}) {
    const double nat = at("native", name), jit = at("luajit", name);
    std::printf("  %-10s native at half of LuaJIT's speed (%.2f >= 0.5): %s\n", name, speed(nat, jit),
                aims->mark(nat > 0 && jit > 0, speed(nat, jit) >= 0.5));
  }
  std::printf("  %-10s empty program starts in under 5 ms (%.2f ms): %s\n", "start-up", w.startup,
              aims->mark(w.startup > 0, w.startup < 5.0));
  const double sec = speed(w.secondary_ns, w.secondary_lua_ns);
  std::printf("  %-10s secondary-scene call at 0.67 of a Lua call's speed (%.2f): %s\n", "secondary", sec,
              aims->mark(sec > 0, sec >= 0.67));
}

// Collects the real time per iteration of every run to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: the table is often read from a pipe.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    const std::map<std::string, double> jit = luajit_times();
    std::printf("\nIn process, CPU us per LOOP, speed = their time / ours:\n");
    std::printf("%-12s %10s %10s %10s %10s | %9s %10s %11s %9s\n", "program", "bytecode", "native", "Lua 5.4",
                "LuaJIT", "bc/Lua", "native/Lua", "native/LJIT", "native/bc");
    for (const Case& c : CASES) {
      auto s = times_.find(std::string("Script/") + c.name);
      auto n = times_.find(std::string("Native/") + c.name);
      auto l = times_.find(std::string("Lua/") + c.name);
      auto j = jit.find(c.name);
      if (s == times_.end() || l == times_.end()) continue;
      const double native = n != times_.end() ? n->second : 0.0;
      const double luajit = j != jit.end() ? j->second : 0.0;
      std::printf("%-12s %10.1f %10.1f %10.1f %10.1f | %9.2f %10.2f %11.2f %9.2f\n", c.name, s->second, native,
                  l->second, luajit, speed(s->second, l->second), speed(native, l->second), speed(native, luajit),
                  speed(native, s->second));
    }
    std::printf("(native 0: not built; LuaJIT 0: bench_script_luajit not run; ratio 0: a side missing)\n");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // A child of the whole-process table: --whole SIDE PROGRAM LOOPS.
  if (argc == 5 && !std::strcmp(argv[1], "--whole")) return run_whole(argv[2], argv[3], std::atoi(argv[4]));
  int rounds = qor_bench::Size(15, 1);
  for (int k = 1; k < argc; k++)
    if (!std::strncmp(argv[k], "--whole-rounds=", 15)) {
      rounds = std::atoi(argv[k] + 15);
      for (int j = k; j + 1 < argc; j++) argv[j] = argv[j + 1];
      argc--;
      break;
    }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string self_path = n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]);
#ifdef QOR_HAVE_NATIVE
  ScriptNativeInstall();
#endif
  for (const Case& c : CASES) {
    benchmark::RegisterBenchmark((std::string("Lua/") + c.name).c_str(), BM_Lua, c)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("Script/") + c.name).c_str(), BM_Script, c, 1)
        ->Unit(benchmark::kMicrosecond);
#ifdef QOR_HAVE_NATIVE
    benchmark::RegisterBenchmark((std::string("Native/") + c.name).c_str(), BM_Script, c, 0)
        ->Unit(benchmark::kMicrosecond);
#endif
  }
  qor_bench::Initialize(&argc, argv);
  RatioReporter reporter;
  qor_bench::RunSpecified(&reporter);
  reporter.PrintRatios();
  AimCount aims;
  if (rounds > 0) {
    const WholeTimes w = run_whole_processes(self_path, rounds);
    print_whole(w, rounds, &aims);
    qor_bench::RunHostPrograms({QOR_QORSCRIPT, QOR_BENCH_SCRIPTS, QOR_LUA54_PROGRAM, QOR_LUAJIT_PROGRAM}, rounds,
                               &aims.met, &aims.total);
    std::printf("\n%d of %d aims met\n", aims.met, aims.total);
  }
  benchmark::Shutdown();
  return qor_bench::Exit();
}
