// 2,000 immediate draws of an added object from a compiled script's loop
// (drawAddedSetWO, drawAddedSetMatrix, drawAddedSetShader with its
// parameter function, drawAddedDraw) against the same 2,000 draws issued
// from C++ straight through the render API (world matrix, the effect's two
// matrices, effect, buffer, draw). Prints the script's time over the
// direct draws' (the aim: within 1.2).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/program.h"
#include "script/runtime/builtin_kit.h"
#include "bench/smoke.h"

namespace {

constexpr int kW = 256, kH = 256, kDraws = 2000;

const char kEffect[] =
    "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tPSVECTOR TINT;\n"
    "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
    "\t[SHADER]\n\t\tOut = TINT;\n[END]\n";

const char kScript[] =
    "matrix m;\n"
    "int params()\n{\n  setWorld(0,\"WORLD\");\n  setViewProj(0,\"VIEWPROJ\");\n  return 0;\n}\n"
    "int frame()\n{\n  int i;\n  i = 0;\n  while (i < 2000)\n  {\n    drawAddedSetWO(0);\n"
    "    drawAddedSetMatrix(m);\n    drawAddedSetShader(0,\"params\");\n    drawAddedDraw();\n    i = i + 1;\n  }\n"
    "  return 0;\n}\n"
    "int OPEN()\n{\n  return 0;\n}\nint LOOP()\n{\n  return 0;\n}\nint CLOSE()\n{\n  return 0;\n}\n";

struct Bench {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  CVertexBuffer effect;
  Fonction* frame = nullptr;
  CMatrix world;
};

// A small quad as an added object, its buffer, slot 0's effect and the
// compiled script; null without GL or when the script does not compile.
Bench* setup() {
  static Bench* b = [] () -> Bench* {
    GLContext* c = gl_create_egl_context(kW, kH, false);
    if (!c || !MTLCreateRenderer(c)) return nullptr;
    Render.InitVideoWindowed(kW, kH, 0);
    Render.InitViewport();
    ScriptBuiltinsInstall();
    CollideBuiltinsInstall();
    PhysicsBuiltinsInstall();
    Bench* r = new Bench;
    CObject3D* o = new CObject3D();
    o->Init(4, 2);
    const float px[4] = {-0.1f, 0.1f, 0.1f, -0.1f}, py[4] = {-0.1f, -0.1f, 0.1f, 0.1f};
    for (int v = 0; v < 4; v++) {
      o->Vertices[v].Stok = {px[v], py[v], 0};
      o->Vertices[v].Norm = {0, 0, -1};
      o->Vertices[v].Map = {px[v] > 0 ? 1.0f : 0.0f, py[v] > 0 ? 1.0f : 0.0f};
    }
    o->Faces[0].Init(0, 2, 1);
    o->Faces[1].Init(0, 3, 2);
    for (int f = 0; f < 2; f++) o->Faces[f].nT = 0;
    o->SetFaces();
    r->q->AddedObjects[0] = o;
    r->q->nbAddedObjects = 1;
    r->q->AddedVB[0] = Render.CreateMultiGroupFrom(o, 0x200000 | VB_POSITION | VB_NORMAL | VB_TEX0, nullptr);
    r->effect.BasicEffect();
    if (r->effect.SetVertexProgram(kEffect)) return nullptr;
    r->effect.setVector4("TINT", {1, 0.5f, 0.25f, 1});
    r->q->LightEffects[0] = &r->effect;
    ActualScene = r->q.get();
    Text_script_anim = strdup(kScript);
    AnimScript(1);
    if (!AnimProg) return nullptr;
    r->frame = ProgramUserFunction(AnimProg, "frame");
    r->world.Id();
    r->world.m[12] = 0.2f;
    const int m = AnimProg->QuelleVariableGlobale("m");
    if (m < 0 || !AnimProg->globals[m].data_float) return nullptr;
    builtins::ToScript(r->world, AnimProg->globals[m].data_float);
    Render.SetProjectionFov(60.0f);
    CMatrix view;
    view.View({0, 0, -3}, {0, 0, 1}, 0);
    Render.LoadViewMatrix(view);
    return r->frame ? r : nullptr;
  }();
  return b;
}

void BM_ScriptLoop(benchmark::State& st) {
  Bench* b = setup();
  if (!b) {
    st.SkipWithError("no GL context or the script does not compile");
    return;
  }
  for (auto _ : st) {
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    function_in_execution = AnimProg->fn_loop;
    b->frame->intExecute(nullptr, nullptr);
    Render.END();
    Render.FlipDoubleBuffer();
  }
}

void BM_DirectDraws(benchmark::State& st) {
  Bench* b = setup();
  if (!b) {
    st.SkipWithError("no GL context or the script does not compile");
    return;
  }
  CVertexBuffer* vb = b->q->AddedVB[0];
  for (auto _ : st) {
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    for (int i = 0; i < kDraws; i++) {
      Render.LoadWorldMatrix(b->world);
      b->effect.setMatrixWorld("WORLD");
      b->effect.setMatrixViewProj("VIEWPROJ");
      Render.SetEffect(&b->effect);
      Render.SetVertexBuffer(vb);
      Render.DrawVertexBuffer();
      Render.SetEffect(nullptr);
    }
    Render.END();
    Render.FlipDoubleBuffer();
  }
}

BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_DirectDraws)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter rep;
  qor_bench::RunSpecified(&rep);
  const double script = rep.Of("BM_ScriptLoop"), direct = rep.Of("BM_DirectDraws");
  if (script > 0 && direct > 0)
    printf("\n2,000 immediate draws: script loop / direct draws = %.2f (aim: 1.2 or less)\n", script / direct);
  return qor_bench::Exit();
}
