// The five programs of script_cases.h run through the script session, on
// the bytecode and (where it is built) on native code, and through Lua 5.4.
// Every side must leave the same result in the global "r" before it is
// timed. After the runs the CPU time ratios (script / Lua, below 1 is
// faster than Lua) are printed. bench_script_luajit times the same Lua
// texts under LuaJIT, which cannot share this process with Lua 5.4.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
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

// Collects the real time per iteration of every run to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\n%-12s %12s %12s %12s %10s %10s\n", "program", "bytecode", "native", "Lua 5.4", "bc/Lua",
                "native/Lua");
    for (const Case& c : CASES) {
      auto s = times_.find(std::string("Script/") + c.name);
      auto n = times_.find(std::string("Native/") + c.name);
      auto l = times_.find(std::string("Lua/") + c.name);
      if (s == times_.end() || l == times_.end()) continue;
      const bool native = n != times_.end();
      std::printf("%-12s %12.1f %12.1f %12.1f %10.2f %10.2f\n", c.name, s->second, native ? n->second : 0.0, l->second,
                  s->second / l->second, native ? n->second / l->second : 0.0);
    }
    std::printf("(CPU time per LOOP in microseconds; ratio = script / Lua; native 0: not built)\n");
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
