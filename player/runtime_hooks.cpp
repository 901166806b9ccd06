// What the script runtime reads of the player and the layers below it: the
// platform layer's input (mouse, gamepad, the pointer the pad sticks move),
// the render size and the render API's surface, texture binding, the GPU
// benchmark and the random texture's upload; with them the hooks of the
// scene and GUI libraries that only the player can fill.
#include "foundation/log.h"
#include "player/runtime_hooks.h"

#include <cstdlib>
#include <cstring>

#include "animation/tree.h"
#include "foundation/textbuf.h"
#include "platform/linux/events.h"
#include "platform/linux/input.h"
#include "render/api/api.h"
#include "render/api/effect_attach.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/scene_files.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "scene/lighting/lighting_presets.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/runtime/hooks.h"
#include "script/runtime/runtime.h"
#include "ui/gui_windowing.h"

namespace {

// The key that lets a lighting preset turn the sun as well.
constexpr int kPresetSunKey = 329;

constexpr int kBenchVertices = 4 * GFLOPS_QUADS;
constexpr int kBenchIndices = 6 * GFLOPS_QUADS;
constexpr int kBenchTexture = 998;
constexpr int kBenchEnvironment = 1027;
constexpr float kBenchDepth = 0.5f;

int surface_width() { return Render.GetWidth(); }
int surface_height() { return Render.GetHeight(); }
void set_texture(int number) { Render.SetTexture(number); }

// The 16 quads of the load, each the square of side `side` at depth 0.5.
void benchmark_quads(CVertexBuffer& vb, float side) {
  vb.Type = VB_POSITION | VB_COLOR | VB_TEX0;
  vb.Init(kBenchVertices, kBenchIndices);
  const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int q = 0; q < GFLOPS_QUADS; q++) {
    for (int c = 0; c < 4; c++) {
      const int v = 4 * q + c;
      vb.SetVertex(v, corner[c][0] * side, corner[c][1] * side, kBenchDepth);
      vb.SetColor(v, 0.9f, 0.6f, 0.3f, 1.0f);
      vb.SetTexCoo(v, corner[c][0], corner[c][1]);
    }
    vb.SetIndices(2 * q, 4 * q, 4 * q + 1, 4 * q + 2);
    vb.SetIndices(2 * q + 1, 4 * q, 4 * q + 2, 4 * q + 3);
  }
  vb.UnlockVertices();
  vb.UnlockIndices();
}

// One of the two benchmark effects on a holder buffer of its own; false
// (with the reason logged) when its text does not translate.
bool benchmark_effect(CVertexBuffer& holder, int which) {
  holder.BasicEffect();
  const char* failure = holder.SetVertexProgram(gflops_effect_text(which));
  if (!failure) return holder.Program != nullptr;
  char line[256];
  qor::str_format(line, sizeof line, "getGFLOPS: the benchmark effect %d does not translate: %s", which, failure);
  qor::log_text("scene", qor::LogLevel::Error, line);
  if (std::strcmp(failure, "ERROR SHADER") != 0) std::free(const_cast<char*>(failure));
  return false;
}

void draw_with(CVertexBuffer& quads, CVertexBuffer& effect) {
  Render.SetVertexBuffer(&quads);
  Render.SetEffect(&effect);
  Render.DrawVertexBuffer();
  Render.SetEffect(nullptr);
}

// The runs of the GPU benchmark into secondary surface 1; the primary
// surface is the target again afterwards, whatever it was before.
bool benchmark_runs(float* ms, int runs) {
  TimeInitFPS();
  CVertexBuffer quads, first, second;
  const bool ready = benchmark_effect(first, 0) && benchmark_effect(second, 1);
  if (ready) {
    benchmark_quads(quads, float(Render.SecondaryWidth[0]));
    Render.BEGIN();
    for (int run = 0; run < runs; run++) {
      Render.SetParams(PARAM_TARGET, API_FIRST_SECONDARY);
      Render.SetProjection();
      Render.SetParams(PARAM_DEPTH, 1);
      Render.ClearVideoAndZBuffer();
      Render.SetParams(PARAM_DEPTH, 0);
      Render.SetParams(PARAM_BLEND, 1);
      for (CVertexBuffer* e : {&first, &second}) {
        e->setTexture("Tex", kBenchTexture);
        e->setTexture("Env", kBenchEnvironment);
        e->setMatrix("PROJ", Render.ProjMatrix);
      }
      TimeInitFPS();
      for (int j = 0; j < GFLOPS_MIXED_DRAWS; j++)
        draw_with(quads, (GFLOPS_EFFECT_PATTERN >> (j % 16)) & 1 ? first : second);
      for (int j = 0; j < GFLOPS_TAIL_DRAWS; j++) draw_with(quads, second);
      Render.Flush();
      ms[run] = TimeGetFPS();
    }
  }
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, 1);
  quads.Release();
  first.Release();
  second.Release();
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  return ready;
}

// The random texture made anew from the generator's table.
bool upload_random_texture(const uint8_t* rgba, int width, int height) {
  Render.FreeTexture(RANDOM_TEXTURE_NUMBER);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 16);
  Render.CreateTexture(RANDOM_TEXTURE_NUMBER, width, height, rgba, width, height, 0);
  return true;
}

int tree_node_slots(const CTree* tree) { return const_cast<CTree*>(tree)->NbEntries(); }

}  // namespace

void InstallRuntimeHooks() {
  engine_hooks.render_x = &RENDERX;
  engine_hooks.render_y = &RENDERY;
  engine_hooks.x_mouse = &xMouse;
  engine_hooks.y_mouse = &yMouse;
  engine_hooks.gamepad = &GAMEPAD;
  engine_hooks.virtual_x_mouse = &VIRTUALXMOUSE;
  engine_hooks.virtual_y_mouse = &VIRTUALYMOUSE;
  engine_hooks.virtual_mouse_center = &VIRTUALMOUSECENTER;
  engine_hooks.warp_mouse = WarpMouse;
  engine_hooks.key_table = TabKeys;
  engine_hooks.key_count = KEY_COUNT;
  engine_hooks.surface_width = surface_width;
  engine_hooks.surface_height = surface_height;
  engine_hooks.set_texture = set_texture;
  engine_hooks.benchmark_runs = benchmark_runs;
  engine_hooks.upload_random_texture = upload_random_texture;
  engine_hooks.log_switch = &LOGING;
  engine_hooks.restart_frame_clock = TimeInit;
  FORM_EDITOR_INPUT.button = Bouton;
  FORM_EDITOR_INPUT.x = &xMouse;
  FORM_EDITOR_INPUT.y = &yMouse;
  FORM_EDITOR_INPUT.keys = TabKeys;
  windowing_host.module_scene = [] { return SCENEMODULE != nullptr; };
  clone_tree_node_slots = tree_node_slots;
  PresetSunKeyDown = [] { return TabKeys[kPresetSunKey] != 0; };
}
