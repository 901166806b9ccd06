// The Lua texts of script_cases.h timed under LuaJIT, so that its times
// stand beside those of bench_script_run (script, native code, Lua 5.4).
// Each text runs once before timing and must leave a number in "r".
// With --whole it runs one program start to end instead (see run_whole).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <luajit.h>
#include <lualib.h>
}

#include "bench/script_cases.h"
#include "bench/smoke.h"

namespace {

void BM_LuaJIT(benchmark::State& state, const script_bench::Case& c) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_dostring(L, c.lua) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  auto loop = [L] {
    lua_getglobal(L, "LOOP");
    lua_call(L, 0, 0);
  };
  loop();
  lua_getglobal(L, "r");
  const bool number = lua_isnumber(L, -1);
  state.counters["r"] = number ? lua_tonumber(L, -1) : 0;
  lua_pop(L, 1);
  if (!number) {
    state.SkipWithError("r is not a number");
    lua_close(L);
    return;
  }
  for (auto _ : state) loop();
  lua_close(L);
}

}  // namespace

// One program run in a process of its own for bench_script_run's
// whole-process table: --whole PROGRAM LOOPS.
static int run_whole(const char* name, int loops) {
  for (const script_bench::Case& c : script_bench::CASES) {
    if (std::strcmp(c.name, name)) continue;
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, c.lua) != 0) return 1;
    for (int k = 0; k < loops; k++) {
      lua_getglobal(L, "LOOP");
      lua_call(L, 0, 0);
    }
    lua_getglobal(L, "r");
    const bool number = lua_isnumber(L, -1);
    lua_close(L);
    return number ? 0 : 1;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "--whole")) return run_whole(argv[2], std::atoi(argv[3]));
  for (const script_bench::Case& c : script_bench::CASES)
    benchmark::RegisterBenchmark((std::string("LuaJIT/") + c.name).c_str(), BM_LuaJIT, c)
        ->Unit(benchmark::kMicrosecond);
  qor_bench::Initialize(&argc, argv);
  qor_bench::RunSpecified();
  benchmark::Shutdown();
  return qor_bench::Exit();
}
