// A full tic-tac-toe alpha-beta search through script callbacks against
// Lua 5.4 running the same negamax with Lua callbacks, and the start and
// join of a script thread on an empty function against python3's
// threading (measured once in a child process and printed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "script/runtime/script_session.h"
#include "script/runtime/script_threads.h"
#include "tests/script/runtime/tictactoe.h"
#include "bench/smoke.h"

namespace {

Variable* global(ScriptProgram& s, const char* name) {
  const int i = s.program->QuelleVariableGlobale(name);
  return i >= 0 ? &s.program->globals[i] : nullptr;
}

// The same player as ttt::kScript: one board per depth, five callbacks
// and the negamax driver of the engine's search.
const char* kLua = R"LUA(
local L={{1,2,3},{4,5,6},{7,8,9},{1,4,7},{2,5,8},{3,6,9},{1,5,9},{3,5,7}}
board={} mv={} best=-1
for i=1,90 do board[i]=0 mv[i]=0 end
local DEPTH,COLOR,NUM=0,0,0
local function won(d)
  local o=d*9
  for k=1,8 do local l=L[k] local a=board[o+l[1]]
    if a~=0 and a==board[o+l[2]] and a==board[o+l[3]] then return a end end
  return 0
end
local function eval() local w=won(DEPTH) if w==1 then return 100-DEPTH elseif w==2 then return DEPTH-100 end return 0 end
local function moves() if won(DEPTH)~=0 then return 0 end local o=DEPTH*9 local n=0
  for c=0,8 do if board[o+c+1]==0 then mv[o+n+1]=c n=n+1 end end return n end
local function domove() local o=DEPTH*9 for c=1,9 do board[o+9+c]=board[o+c] end board[o+9+mv[o+NUM+1]+1]=COLOR+1 end
local function bestmove() if DEPTH==0 then best=mv[NUM+1] end end
local function nomove() if won(DEPTH)~=0 then return DEPTH-100 end return 0 end
local function search(mx,d,color,alpha,beta)
  COLOR=color DEPTH=d
  if d==mx then local e=eval() if color==1 then return -e end return e end
  local n=moves()
  if alpha>=beta or n<=0 then return nomove() end
  for i=0,n-1 do
    COLOR=color DEPTH=d NUM=i domove()
    local v=-search(mx,d+1,1-color,-beta,-alpha)
    if v>alpha then COLOR=color DEPTH=d NUM=i bestmove() alpha=v end
    if alpha>=beta then break end
  end
  return alpha
end
function LOOP() for i=1,9 do board[i]=0 end best=-1 value=search(9,0,0,-100000,100000) end
)LUA";

void BM_TicTacToeScript(benchmark::State& st) {
  ScriptProgram s;
  if (!ScriptCompile(ttt::kScript, &s)) {
    st.SkipWithError("script does not compile");
    return;
  }
  ScriptStart(&s);
  ScriptRunOpen(&s);
  for (int i = 0; i < 24; i++) global(s, "lines")->data_int[i] = ttt::kLines[i];
  global(s, "depth")->value_int = 9;
  for (auto _ : st) {
    for (int c = 0; c < 9; c++) global(s, "board")->data_int[c] = 0;
    ScriptRunLoop(&s);
  }
  if (global(s, "value")->value_int != 0) st.SkipWithError("wrong root value");
  ScriptRelease(&s);
}
BENCHMARK(BM_TicTacToeScript)->Unit(benchmark::kMillisecond);

void BM_TicTacToeLua(benchmark::State& st) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_dostring(L, kLua) != LUA_OK) {
    st.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  for (auto _ : st) {
    lua_getglobal(L, "LOOP");
    lua_call(L, 0, 0);
  }
  lua_getglobal(L, "value");
  if (lua_tointeger(L, -1) != 0) st.SkipWithError("wrong root value");
  lua_close(L);
}
BENCHMARK(BM_TicTacToeLua)->Unit(benchmark::kMillisecond);

void BM_CreateAndJoinThread(benchmark::State& st) {
  ScriptProgram s;
  if (!ScriptCompile("int t;\nint empty()\n{\n}\nint OPEN()\n{\n}\n"
                     "int LOOP()\n{\nt = createThread(\"empty\");\nthreadJoin(t);\n}\nint CLOSE()\n{\n}\n",
                     &s)) {
    st.SkipWithError("script does not compile");
    return;
  }
  INITTHREADSQOR();
  ScriptStart(&s);
  for (auto _ : st) ScriptRunLoop(&s);
  KILLTHREADSQOR();
  ScriptRelease(&s);
}
BENCHMARK(BM_CreateAndJoinThread)->Unit(benchmark::kMicrosecond);

// python3's threading.Thread start + join of an empty function, in
// microseconds per pair.
void BM_PythonThreadingReference(benchmark::State& st) {
  double us = -1;
  if (FILE* p = popen("python3 -c 'import threading,time\n"
                      "f=lambda:None\nn=2000\nt0=time.perf_counter()\n"
                      "for i in range(n):\n t=threading.Thread(target=f);t.start();t.join()\n"
                      "print((time.perf_counter()-t0)/n*1e6)'",
                      "r")) {
    if (std::fscanf(p, "%lf", &us) != 1) us = -1;
    pclose(p);
  }
  for (auto _ : st) benchmark::DoNotOptimize(us);
  st.counters["python_us_per_thread"] = us;
}
BENCHMARK(BM_PythonThreadingReference)->Iterations(1);

}  // namespace

QOR_BENCH_MAIN();
