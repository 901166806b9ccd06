// A method of a secondary scene called with three arguments through
// secondarySceneExecuteMethod (the slot's world entered and left around
// the call), against Lua 5.4 calling the same function with lua_getglobal
// and lua_pcall. Both sides must give the same result before they are
// timed. Aim: within 1.5 times Lua's time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/secondary_scenes.h"
#include "script/runtime/registry.h"
#include "bench/smoke.h"

namespace {

constexpr char kScript[] =
    "int OPEN()\n{\n  return 0;\n}\nint LOOP()\n{\n  return 0;\n}\nint CLOSE()\n{\n  return 0;\n}\n"
    "int f(int a,int b,int c)\n{\n  return a + (b * c);\n}\n";
constexpr char kLua[] = "function f(a, b, c) return a + b * c end";
constexpr int kSlot = 1;

// The records a compiled "..." call hands over: slot, name, three numbers.
std::vector<Variable> call_records(char* name) {
  std::vector<Variable> v(SCRIPT_MAX_PARAMS);
  v[0].type = VAR_INT;
  v[0].value_int = kSlot;
  v[1].type = VAR_TEXT;
  v[1].text = name;
  for (int k = 0; k < 3; k++) {
    v[2 + k].type = VAR_FLOAT;
    v[2 + k].value_float = float(k + 2);
    v[2 + k].value_int = k + 2;
  }
  return v;
}

void BM_SecondarySceneExecuteMethod(benchmark::State& state) {
  ScriptBuiltinsInstall();
  CollideBuiltinsInstall();
  PhysicsBuiltinsInstall();
  ActualScene = &Scene;
  SecondaryScenesInit();
  if (secondarySceneClassFromText(kSlot, kScript) != 0) {
    state.SkipWithError("the class does not load");
    return;
  }
  const int row = qor::registry::find_builtin("secondarySceneExecuteMethod");
  char name[] = "f";
  std::vector<Variable> v = call_records(name);
  if (row < 0 || Translate[row].fn_int(v.data()) != 2 + 3 * 4) {
    state.SkipWithError("the method does not answer 14");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Translate[row].fn_int(v.data()));
  CleanSecondariesFromMain();
}

void BM_Lua(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_dostring(L, kLua);
  auto call = [L] {
    lua_getglobal(L, "f");
    lua_pushinteger(L, 2);
    lua_pushinteger(L, 3);
    lua_pushinteger(L, 4);
    lua_pcall(L, 3, 1, 0);
    const lua_Integer r = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return r;
  };
  if (call() != 14) state.SkipWithError("Lua does not answer 14");
  for (auto _ : state) benchmark::DoNotOptimize(call());
  lua_close(L);
}

BENCHMARK(BM_SecondarySceneExecuteMethod);
BENCHMARK(BM_Lua);

}  // namespace

QOR_BENCH_MAIN();
