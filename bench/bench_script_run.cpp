// Five small programs run through the script session and through Lua 5.4
// with the same work sizes: recursive fib, a float arithmetic loop, array
// fill and sum, text building and comparison, and vector maths. Each LOOP
// does one unit of work; both sides must leave the same result in the
// global "r" before they are timed. After the runs the time ratios
// of CPU time (script / Lua, below 1 is faster than Lua) are printed.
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

#include "script/compiler/diagnostics.h"
#include "script/runtime/script_session.h"

namespace {

struct Case {
  const char* name;
  const char* script;  // the script's globals and LOOP
  const char* lua;     // the same in Lua, with a global LOOP and a result r
};

const Case CASES[] = {
    {"fib",
     "int r;\n"
     "int fib(int n)\n{\n  if (n < 2) {\n    return n;\n  }\n  return fib(n - 1) + fib(n - 2);\n}\n"
     "int LOOP()\n{\n  r = fib(20);\n}\n",
     "r = 0\n"
     "local function fib(n)\n  if n < 2 then return n end\n  return fib(n - 1) + fib(n - 2)\nend\n"
     "function LOOP()\n  r = fib(20)\nend\n"},
    {"float_loop",
     "float r;\n"
     "int LOOP()\n{\n  int i;\n  float x;\n  x = 0.5;\n  r = 0;\n"
     "  for (i=0;i<100000;i++)\n  {\n    x = x * 1.0001 + 0.25;\n    r = r + x * 0.5 - x / 3.0;\n"
     "    if (x > 1000.0) {\n      x = x - 1000.0;\n    }\n  }\n}\n",
     "r = 0.0\n"
     "function LOOP()\n  local x = 0.5\n  local acc = 0.0\n"
     "  for i = 0, 99999 do\n    x = x * 1.0001 + 0.25\n    acc = acc + x * 0.5 - x / 3.0\n"
     "    if x > 1000.0 then x = x - 1000.0 end\n  end\n  r = acc\nend\n"},
    {"array",
     "int t[10000];\nint r;\n"
     "int LOOP()\n{\n  int i;\n  int k;\n  r = 0;\n"
     "  for (k=0;k<10;k++)\n  {\n    for (i=0;i<10000;i++) t[i] = i * 3 + k;\n"
     "    for (i=0;i<10000;i++) r = r + t[i];\n  }\n}\n",
     "r = 0\nlocal t = {}\n"
     "function LOOP()\n  local s = 0\n"
     "  for k = 0, 9 do\n    for i = 1, 10000 do t[i] = (i - 1) * 3 + k end\n"
     "    for i = 1, 10000 do s = s + t[i] end\n  end\n  r = s\nend\n"},
    {"text",
     "char * s;\nchar * u;\nint r;\n"
     "int OPEN()\n{\n  s = malloc(64);\n  u = malloc(64);\n}\n"
     "int LOOP()\n{\n  int i;\n  r = 0;\n"
     "  for (i=0;i<2000;i++)\n  {\n    sprintf(s, \"item %d of %d\", i, 2000);\n"
     "    sprintf(u, \"item %d of %d\", i % 10, 2000);\n"
     "    if (strcmp(s, u) == 0) {\n      r = r + strlen(s);\n    }\n  }\n}\n",
     "r = 0\n"
     "function LOOP()\n  local n = 0\n"
     "  for i = 0, 1999 do\n    local s = string.format(\"item %d of %d\", i, 2000)\n"
     "    local u = string.format(\"item %d of %d\", i % 10, 2000)\n"
     "    if s == u then n = n + #s end\n  end\n  r = n\nend\n"},
    {"vector",
     "vector p;\nvector v;\nvector g;\nfloat r;\n"
     "int LOOP()\n{\n  int i;\n  p.x = 0; p.y = 10; p.z = 0;\n  v.x = 1; v.y = 2; v.z = 3;\n"
     "  g.x = 0; g.y = -0.01; g.z = 0;\n  r = 0;\n"
     "  for (i=0;i<10000;i++)\n  {\n    v = v + g;\n    p = p + v * 0.01;\n"
     "    r = r + p.x * v.x + p.y * v.y + p.z * v.z;\n  }\n}\n",
     "r = 0.0\n"
     "function LOOP()\n  local p = {x = 0.0, y = 10.0, z = 0.0}\n  local v = {x = 1.0, y = 2.0, z = 3.0}\n"
     "  local g = {x = 0.0, y = -0.01, z = 0.0}\n  local d = 0.0\n"
     "  for i = 0, 9999 do\n    v.x = v.x + g.x; v.y = v.y + g.y; v.z = v.z + g.z\n"
     "    p.x = p.x + v.x * 0.01; p.y = p.y + v.y * 0.01; p.z = p.z + v.z * 0.01\n"
     "    d = d + p.x * v.x + p.y * v.y + p.z * v.z\n  end\n  r = d\nend\n"},
};

std::string script_text(const Case& c) {
  std::string s = c.script;
  if (s.find("int OPEN()") == std::string::npos) s += "int OPEN()\n{\n}\n";
  return s + "int CLOSE()\n{\n}\n";
}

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

void BM_Script(benchmark::State& state, const Case& c) {
  ScriptProgram s;
  if (!ScriptCompile(script_text(c), &s)) {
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
    std::printf("\n%-12s %14s %14s %10s\n", "program", "script", "Lua 5.4", "ratio");
    for (const Case& c : CASES) {
      auto s = times_.find(std::string("Script/") + c.name);
      auto l = times_.find(std::string("Lua/") + c.name);
      if (s == times_.end() || l == times_.end()) continue;
      std::printf("%-12s %14.1f %14.1f %10.2f\n", c.name, s->second, l->second, s->second / l->second);
    }
    std::printf("(CPU time per LOOP in microseconds; ratio = script / Lua)\n");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : CASES) {
    benchmark::RegisterBenchmark((std::string("Lua/") + c.name).c_str(), BM_Lua, c)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("Script/") + c.name).c_str(), BM_Script, c)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
