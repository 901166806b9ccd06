// One GUI frame beside Dear ImGui drawing the same widgets on the same GL
// context (Mesa llvmpipe through EGL): 32 dialogs of 20 controls (buttons,
// check boxes, sliders, static texts, gauges), a menu bar of 3 menus of 40
// items with one drop-down open, and a toolbar of 12 tools. Each frame is
// the whole pass, the flush of its draws and glFinish, so the GPU's work
// counts on both sides. ImGui gets its input through ImGuiIO directly (no
// window: its SDL back end needs one); its drop-down is a window of 40
// selectable rows, since a menu of ImGui opens only on a click. Aim: the
// engine within 1.0x of ImGui's frame time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "backends/imgui_impl_opengl3.h"
#include "bench/gui_context.h"
#include "bench/time_reporter.h"
#include "imgui.h"

namespace {

using gui_bench::kH;
using gui_bench::kW;
using gui_bench::ready;
constexpr int kDialogs = 32, kControls = 20, kMenus = 3, kItems = 40, kTools = 12;

struct EngineScene {
  std::vector<std::unique_ptr<bwDialog>> dialogs;
  bwMenu bar;
  bwToolbar tools;
  EngineScene() {
    for (int d = 0; d < kDialogs; d++) {
      auto dlg = std::make_unique<bwDialog>(10 + (d % 8) * 158, 40 + (d / 8) * 170, 150, 160, "Dialog");
      for (int c = 0; c < kControls; c++) {
        const int y = 4 + (c / 2) * 15, x = 4 + (c % 2) * 72;
        const int kinds[] = {GUI_BUTTON, GUI_CHECK, GUI_SLIDER, GUI_STATIC, GUI_GAUGE};
        const int kind = kinds[c % 5];
        DialogItem* item = kind == GUI_SLIDER ? new bwSlider : kind == GUI_GAUGE ? static_cast<DialogItem*>(new bwGauge)
                                                                                 : new DialogItem;
        item->Attach(dlg->content, c, "Item", {x, y}, {68, 13}, kind);
        item->maximum = 9;
        item->value = c % 10;
        if (kind == GUI_GAUGE) {
          static_cast<bwGauge*>(item)->range = 20;
          static_cast<bwGauge*>(item)->level = c;
        }
      }
      dialogs.push_back(std::move(dlg));
    }
    bar.isBar = 1;
    for (int m = 0; m < kMenus; m++) {
      auto* sub = new bwMenu;
      for (int i = 0; i < kItems; i++) sub->Append(("Menu item " + std::to_string(i)).c_str(), 1000 * m + i);
      sub->open = m == 0;
      bar.Append(("Menu " + std::to_string(m)).c_str(), m, sub);
    }
    tools.stripTexture = TEXTURE_WHITE;
    for (int t = 0; t < kTools; t++) tools.AddTool(t, t % 2, 0, 0, 1, 1);
  }
  void frame() {
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    GI.DrawToolbar(&tools, 1);
    GI.DrawMenu(0, 0, &bar);
    for (int i = 0; i < kDialogs; i++) {
      if (i == kDialogs - 1) GI.SetActive();
      else GI.SetIdle();
      GI.DrawDialog(dialogs[size_t(i)].get());
    }
    GI.Step(1);
    Render.Flush();
    Render.END();
    glFinish();
  }
};

void BM_GuiFrame(benchmark::State& state) {
  if (!ready()) {
    state.SkipWithError("no GL context or font");
    return;
  }
  EngineScene scene;
  GuiSnapshot snap;
  snap.mouseX = 600;
  snap.mouseY = 300;
  GI.SetInput(snap.input());
  for (auto _ : state) scene.frame();
  GI.ResetInput();
}
BENCHMARK(BM_GuiFrame)->Unit(benchmark::kMillisecond);

void BM_ImGuiFrame(benchmark::State& state) {
  if (!ready()) {
    state.SkipWithError("no GL context");
    return;
  }
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(float(kW), float(kH));
  io.IniFilename = nullptr;
  if (!ImGui_ImplOpenGL3_Init("#version 450")) {
    state.SkipWithError("ImGui's OpenGL 3 back end did not start");
    ImGui::DestroyContext();
    return;
  }
  GLuint fbo = 0, colour = 0;
  glCreateFramebuffers(1, &fbo);
  glCreateRenderbuffers(1, &colour);
  glNamedRenderbufferStorage(colour, GL_RGBA8, kW, kH);
  glNamedFramebufferRenderbuffer(fbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  bool checks[kDialogs][kControls] = {};
  int sliders[kDialogs][kControls] = {};
  for (auto _ : state) {
    io.DeltaTime = 1.0f / 60;
    io.MousePos = ImVec2(600, 300);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    if (ImGui::BeginMainMenuBar()) {
      for (int m = 0; m < kMenus; m++) {
        const std::string name = "Menu " + std::to_string(m);
        if (ImGui::BeginMenu(name.c_str())) ImGui::EndMenu();
      }
      ImGui::EndMainMenuBar();
    }
    ImGui::SetNextWindowPos(ImVec2(0, 20));
    ImGui::Begin("Drop-down", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
    for (int i = 0; i < kItems; i++) ImGui::Selectable(("Menu item " + std::to_string(i)).c_str());
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("Tools", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
    for (int t = 0; t < kTools; t++) {
      ImGui::PushID(t);
      ImGui::Button("T", ImVec2(40, 40));
      ImGui::PopID();
      ImGui::SameLine();
    }
    ImGui::End();
    for (int d = 0; d < kDialogs; d++) {
      ImGui::SetNextWindowPos(ImVec2(float(10 + (d % 8) * 158), float(40 + (d / 8) * 170)));
      ImGui::SetNextWindowSize(ImVec2(150, 160));
      const std::string title = "Dialog##" + std::to_string(d);
      ImGui::Begin(title.c_str());
      for (int c = 0; c < kControls; c++) {
        ImGui::PushID(c);
        switch (c % 5) {
          case 0: ImGui::Button("Item"); break;
          case 1: ImGui::Checkbox("Item", &checks[d][c]); break;
          case 2: ImGui::SliderInt("Item", &sliders[d][c], 0, 9); break;
          case 3: ImGui::TextUnformatted("Item"); break;
          default: ImGui::ProgressBar(float(c) / 20, ImVec2(68, 13)); break;
        }
        ImGui::PopID();
      }
      ImGui::End();
    }
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
  }
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &colour);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext();
}
BENCHMARK(BM_ImGuiFrame)->Unit(benchmark::kMillisecond);

}  // namespace

// With repetitions and random interleaving the two sides run in turns; the
// best run of each is compared.
int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  const double ours = rep.Of("BM_GuiFrame"), peer = rep.Of("BM_ImGuiFrame");
  if (ours > 0 && peer > 0)
    std::printf("GUI frame, ours / ImGui: %.2f (%.3f ms vs %.3f ms; aim: at most 1)\n", ours / peer, ours,
                peer);
  benchmark::Shutdown();
  return qor_bench::Exit();
}
