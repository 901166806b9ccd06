// Preparing a script program (bindings, function table, compilation of
// every function) for an empty script and a 1,000-line script, beside Lua
// 5.4 loading (parsing and compiling) an equivalent chunk.
#include <benchmark/benchmark.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "script/codegen/bytecode.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/vtextfile.h"
#include "script/native/region.h"
#include "script/runtime/registry.h"
#include "bench/smoke.h"

namespace {

constexpr int LINES = 1000;

const char* EMPTY_SCRIPT = "int OPEN()\n{\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
const char* EMPTY_LUA = "function OPEN() end\nfunction LOOP() end\nfunction CLOSE() end\n";

// About LINES lines of globals, arithmetic, conditions and loops in ten
// functions, and the same program in Lua.
std::string long_script() {
  std::string s = "int g;\nfloat f;\nint t[64];\n";
  for (int fn = 0; fn < 10; fn++) {
    s += "int work" + std::to_string(fn) + "(int n)\n{\nint i;\nint k;\nfloat x;\n";
    for (int l = 0; l < 16; l++) {
      s += "k = n * " + std::to_string(l + 1) + " + g;\n";
      s += "x = x + k * 0.5;\n";
      s += "if (k > " + std::to_string(l * 3) + ") {\ng = g + 1;\n}\n";
      s += "for (i=0;i<8;i++) t[i] = t[i] + k;\n";
    }
    s += "return k;\n}\n";
  }
  s += "int OPEN()\n{\ng = work0(1) + work1(2);\n}\nint LOOP()\n{\nf = f + 1;\n}\nint CLOSE()\n{\n}\n";
  return s;
}

std::string long_lua() {
  std::string s = "g = 0\nf = 0.0\nt = {}\nfor i = 0, 63 do t[i] = 0 end\n";
  for (int fn = 0; fn < 10; fn++) {
    s += "function work" + std::to_string(fn) + "(n)\nlocal i, k, x = 0, 0, 0.0\n";
    for (int l = 0; l < 16; l++) {
      s += "k = n * " + std::to_string(l + 1) + " + g\n";
      s += "x = x + k * 0.5\n";
      s += "if k > " + std::to_string(l * 3) + " then\ng = g + 1\nend\n";
      s += "for i = 0, 7 do t[i] = t[i] + k end\n";
    }
    s += "return k\nend\n";
  }
  s += "function OPEN()\ng = work0(1) + work1(2)\nend\nfunction LOOP()\nf = f + 1\nend\nfunction CLOSE()\nend\n";
  return s;
}

Program* read(const std::string& text) {
  VirtualTextFile file;
  file.Mem(("{\n" + text + "\n}\n").c_str());
  Program* p = new Program;
  p->ReadProgramFromFile(&file);
  return p;
}

void release(Program* p) {
  p->Release();
  delete p;
  CleanDebug();
}

void prepare_only(benchmark::State& state, const std::string& text) {
  ScriptCodegenInstall();
  for (auto _ : state) {
    state.PauseTiming();
    Program* p = read(text);
    state.ResumeTiming();
    benchmark::DoNotOptimize(p->Prepare(Translate, ClassPlayRender));
    state.PauseTiming();
    release(p);
    state.ResumeTiming();
  }
}

void read_and_prepare(benchmark::State& state, const std::string& text) {
  ScriptCodegenInstall();
  for (auto _ : state) {
    Program* p = read(text);
    benchmark::DoNotOptimize(p->Prepare(Translate, ClassPlayRender));
    state.PauseTiming();
    release(p);
    state.ResumeTiming();
  }
}

void lua_load(benchmark::State& state, const std::string& text) {
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    if (luaL_loadbuffer(L, text.data(), text.size(), "chunk") != LUA_OK) state.SkipWithError("lua load failed");
    lua_pop(L, 1);
  }
  lua_close(L);
}

void BM_PrepareEmpty(benchmark::State& s) { prepare_only(s, EMPTY_SCRIPT); }
void BM_PrepareLong(benchmark::State& s) { prepare_only(s, long_script()); }
// The long script prepared at back-end switch 0 (native value code where
// the back end has it) and 1 (bytecode).
void BM_PrepareLongSwitch(benchmark::State& s) {
  ScriptNativeInstall();
  const int saved = SCRIPT_PROG_USE_BYTECODE;
  SCRIPT_PROG_USE_BYTECODE = static_cast<int>(s.range(0));
  prepare_only(s, long_script());
  SCRIPT_PROG_USE_BYTECODE = saved;
}
void BM_ReadPrepareEmpty(benchmark::State& s) { read_and_prepare(s, EMPTY_SCRIPT); }
void BM_ReadPrepareLong(benchmark::State& s) { read_and_prepare(s, long_script()); }
void BM_LuaLoadEmpty(benchmark::State& s) { lua_load(s, EMPTY_LUA); }
void BM_LuaLoadLong(benchmark::State& s) { lua_load(s, long_lua()); }

BENCHMARK(BM_PrepareEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaLoadEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareLong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaLoadLong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareLongSwitch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPrepareEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPrepareLong)->Unit(benchmark::kMicrosecond);

}  // namespace

QOR_BENCH_MAIN();
