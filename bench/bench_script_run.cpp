// The five programs of script_cases.h run through the script session, on
// the bytecode and (where it is built) on native code, and through Lua 5.4.
// Every side must leave the same result in the global "r" before it is
// timed. After the runs the CPU time ratios (script / Lua, below 1 is
// faster than Lua) are printed. bench_script_luajit times the same Lua
// texts under LuaJIT, which cannot share this process with Lua 5.4: it is
// run as a child process afterwards and its times join the table.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/script_cases.h"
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

// Collects the real time per iteration of every run to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    const std::map<std::string, double> jit = luajit_times();
    std::printf("\n%-12s %10s %10s %10s %10s %8s %10s %11s\n", "program", "bytecode", "native", "Lua 5.4", "LuaJIT",
                "bc/Lua", "native/Lua", "native/LJIT");
    for (const Case& c : CASES) {
      auto s = times_.find(std::string("Script/") + c.name);
      auto n = times_.find(std::string("Native/") + c.name);
      auto l = times_.find(std::string("Lua/") + c.name);
      auto j = jit.find(c.name);
      if (s == times_.end() || l == times_.end()) continue;
      const double native = n != times_.end() ? n->second : 0.0;
      const double luajit = j != jit.end() ? j->second : 0.0;
      std::printf("%-12s %10.1f %10.1f %10.1f %10.1f %8.2f %10.2f %11.2f\n", c.name, s->second, native, l->second,
                  luajit, s->second / l->second, native / l->second, luajit > 0 ? native / luajit : 0.0);
    }
    std::printf("(CPU time per LOOP in microseconds; ratio = script / Lua; native 0: not built; LuaJIT 0: "
                "bench_script_luajit not run)\n");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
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
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
