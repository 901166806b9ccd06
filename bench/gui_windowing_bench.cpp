// What scripts draw of the GUI, beside Dear ImGui drawing the same widgets
// with C++ callbacks on the same GL context (Mesa llvmpipe through EGL):
//
//  - InterfaceFrame: one DRAW of the immediate interface's 512 slots, 128
//    each of lists (5 rows of 10 lines, so each has its scroll bar), check
//    boxes, sliders and buttons, against one ImGui window of the same 512
//    widgets at the same places. Aim: within 1.0x of ImGui's frame time.
//  - WindowingFrame: the windowing pass over 16 dialogs of 8 controls and
//    a menu bar, with 2,048 bindings (the four event tables full), against
//    16 ImGui windows and a main menu bar whose events walk 2,048 C++
//    callback records. A click is a pressed frame and a released one; each
//    click on the active dialog's button runs 64 handlers (the engine's are
//    script functions run by the interpreter), 32 a frame. Times are per
//    click (two frames). Aim: within 1.5x of ImGui.
//
// The two sides run alternately (bench/frame_timing.h), so a change in the
// machine's load reaches both alike; each frame ends with glFinish, so the
// GPU's work counts on both sides.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/imgui_impl_opengl3.h"
#include "bench/frame_timing.h"
#include "bench/gui_context.h"
#include "imgui.h"
#include "script/runtime/interface_items.h"
#include "script/runtime/script_session.h"
#include "ui/builtins/gui_builtins.h"
#include "ui/gui_windowing.h"
#include "ui/builtins/script_draw.h"
#include "bench/smoke.h"

namespace {

using gui_bench::kH;
using gui_bench::kW;

// ImGui with its OpenGL 3 back end drawing into a frame buffer of its own,
// the engine's frame buffer bound again afterwards.
struct ImGuiSide {
  GLuint fbo = 0, colour = 0;
  bool ok = false;
  ImGuiSide() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(kW), float(kH));
    io.IniFilename = nullptr;
    ok = ImGui_ImplOpenGL3_Init("#version 450");
    glCreateFramebuffers(1, &fbo);
    glCreateRenderbuffers(1, &colour);
    glNamedRenderbufferStorage(colour, GL_RGBA8, kW, kH);
    glNamedFramebufferRenderbuffer(fbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  }
  ~ImGuiSide() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    if (ok) ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
  }
  void begin(ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
  }
  void end() {
    ImGui::Render();
    GLint engine_fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &engine_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(engine_fbo));
    glFinish();
  }
};

void engine_begin() {
  Render.BEGIN();
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
}
void engine_end() {
  Render.Flush();
  Render.END();
  glFinish();
}

void report(const char* what, double qor_ms, double imgui_ms, double aim) {
  std::printf("%s: engine %.3f ms, ImGui %.3f ms, ratio %.2f (aim %.1f)\n", what, qor_ms, imgui_ms,
              imgui_ms > 0 ? qor_ms / imgui_ms : 0, aim);
}

// ------------------------------------------------------------ the interface

constexpr int kCells = 128, kColumns = 16, kCellW = kW / kColumns, kCellH = kH / (kCells / kColumns);
constexpr int kLines = 10, kRows = 5;

int32_t iface(int n, int value, int code, const char* text = "") {
  Variable v[4];
  for (int i = 0; i < 3; i++) v[i].type = VAR_INT;
  v[0].value_int = n;
  v[1].value_int = value;
  v[2].value_int = code;
  v[3].type = VAR_TEXT;
  v[3].text = const_cast<char*>(text);
  v[3].length = int32_t(std::strlen(text)) + 1;
  return script_interface(v);
}

std::string rect(int x, int y, int w, int h, int grey) {
  return std::to_string(x) + ":" + std::to_string(y) + ":" + std::to_string(w) + ":" + std::to_string(h) + ":" +
         std::to_string(grey) + ":" + std::to_string(grey) + ":" + std::to_string(255 - grey);
}

// Cell c holds slots 4c .. 4c + 3: a list, a check box, a slider, a button.
void interface_slots() {
  interface_items_reset();
  for (int c = 0; c < kCells; c++) {
    const int x = (c % kColumns) * kCellW + 2, y = (c / kColumns) * kCellH + 2, grey = 60 + c % 120;
    iface(4 * c, INTERFACE_LIST, INTERFACE_SET, rect(x, y, 60, 10, grey).c_str());
    iface(4 * c, kRows, INTERFACE_LENGTH);
    for (int l = 0; l < kLines; l++) iface(4 * c, l, INTERFACE_FILL, ("Line " + std::to_string(l)).c_str());
    iface(4 * c + 1, INTERFACE_CHECK, INTERFACE_SET, rect(x, y + 54, 0, 10, grey).c_str());
    iface(4 * c + 1, c % 2, INTERFACE_SETCHECK);
    iface(4 * c + 2, INTERFACE_SLIDER, INTERFACE_SET, rect(x + 14, y + 54, 60, 10, grey).c_str());
    iface(4 * c + 2, c % 101, INTERFACE_SETSLIDER);
    iface(4 * c + 3, INTERFACE_BUTTON, INTERFACE_SET, rect(x, y + 68, 72, 14, grey).c_str());
    iface(4 * c + 3, 0, INTERFACE_SETNAME, "Item");
  }
}

void BM_InterfaceFrame(benchmark::State& state) {
  if (!gui_bench::ready()) {
    state.SkipWithError("no GL context or font");
    return;
  }
  ImGuiSide imgui;
  if (!imgui.ok) {
    state.SkipWithError("ImGui's OpenGL 3 back end did not start");
    return;
  }
  ImGui::GetStyle().FramePadding = ImVec2(2, 1);
  ImGui::GetStyle().ItemSpacing = ImVec2(2, 1);
  interface_slots();
  script_draw_fonts = {&GI.guiFont, &GI.guiFont, &GI.guiFontDark};
  GuiSnapshot snap;
  snap.mouseX = 600;
  snap.mouseY = 300;
  GI.SetInput(snap.input());
  std::vector<std::string> lines;
  for (int l = 0; l < kLines; l++) lines.push_back("Line " + std::to_string(l));
  std::vector<int> selected(kCells, -1), sliders(kCells);
  std::vector<char> checks(kCells);
  for (int c = 0; c < kCells; c++) {
    sliders[size_t(c)] = c % 101;
    checks[size_t(c)] = char(c % 2);
  }
  auto engine = [&] {
    engine_begin();
    iface(0, 0, INTERFACE_DRAW);
    engine_end();
  };
  auto other = [&] {
    imgui.begin(ImVec2(600, 300), false);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(float(kW), float(kH)));
    ImGui::Begin("Interface", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    for (int c = 0; c < kCells; c++) {
      const float x = float((c % kColumns) * kCellW + 2), y = float((c / kColumns) * kCellH + 2);
      ImGui::PushID(c);
      ImGui::SetCursorPos(ImVec2(x, y));
      if (ImGui::BeginListBox("##list", ImVec2(70, 50))) {
        for (int l = 0; l < kLines; l++)
          if (ImGui::Selectable(lines[size_t(l)].c_str(), selected[size_t(c)] == l)) selected[size_t(c)] = l;
        ImGui::EndListBox();
      }
      ImGui::SetCursorPos(ImVec2(x, y + 54));
      bool on = checks[size_t(c)] != 0;
      if (ImGui::Checkbox("Basic", &on))  // the label SET gives a check box checks[size_t(c)] = on ? 1 : 0;
      ImGui::SetCursorPos(ImVec2(x + 14, y + 54));
      ImGui::SetNextItemWidth(60);
      ImGui::SliderInt("##slider", &sliders[size_t(c)], 0, 100);
      ImGui::SetCursorPos(ImVec2(x, y + 68));
      ImGui::Button("Item", ImVec2(72, 14));
      ImGui::PopID();
    }
    ImGui::End();
    imgui.end();
  };
  double qor_ms = 0, imgui_ms = 0;
  AlternateFrames(state, engine, other, "qor_ms", "imgui_ms", &qor_ms, &imgui_ms);
  report("512 interface slots", qor_ms, imgui_ms, 1.0);
  GI.ResetInput();
  script_draw_fonts = {};
  interface_items_reset();
}
BENCHMARK(BM_InterfaceFrame)->Unit(benchmark::kMillisecond)->MinTime(qor_bench::Size(3.0, 1e-6));

// ------------------------------------------------------------ the windowing pass

constexpr int kDialogs = 16, kControls = 8, kPerClick = 64;

const char* kHandlers =
    "int clicks;\n"
    "int onClick()\n{\nclicks = clicks + 1;\n}\n"
    "int OPEN()\n{\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";

struct Binding {
  int owner, id;
  std::function<void()> fn;
};

// Runs every record of (owner, id): ImGui's side of a dispatch.
void dispatch(const std::vector<Binding>& table, int owner, int id) {
  for (const Binding& b : table)
    if (b.owner == owner && b.id == id) b.fn();
}

// The control kinds of a dialog, in order: button, check box, slider,
// static text, twice; ids 1..8 at (4 + 140 column, 4 + 18 row).
const int kKinds[kControls] = {GUI_BUTTON, GUI_CHECK, GUI_SLIDER, GUI_STATIC,
                               GUI_BUTTON, GUI_CHECK, GUI_SLIDER, GUI_STATIC};

void windowing_scene() {
  INIT_WINDOWING();
  for (int d = 0; d < kDialogs; d++) {
    auto* dlg = new bwDialog(10 + (d % 4) * 315, 40 + (d / 4) * 170, 300, 160, "Dialog");
    for (int c = 0; c < kControls; c++) {
      DialogItem* item = kKinds[c] == GUI_SLIDER ? new bwSlider : new DialogItem;
      item->Attach(dlg->content, c + 1, "Item", {4 + (c % 2) * 140, 4 + (c / 2) * 18}, {136, 16}, kKinds[c]);
      item->maximum = 9;
    }
    windowing_dialogs[d] = dlg;
  }
  auto* bar = new bwMenu;
  bar->isBar = 1;
  auto* file = new bwMenu;
  for (int i = 0; i < 8; i++) file->Append(("Item " + std::to_string(i)).c_str(), 100 + i);
  bar->Append("File", 1, file);
  windowing_menubars[0] = bar;
  windowing_menus[0] = file;
  auto* ctx = new bwMenu;
  for (int i = 0; i < 8; i++) ctx->Append(("Item " + std::to_string(i)).c_str(), 200 + i);
  windowing_menus[1] = ctx;
}

// The records of the four tables, 512 each; the first 64 dialog records
// are the clicked button's (dialog 15, id 1), the others name controls
// that are not clicked. bind(table, owner, id) makes one.
template <class Bind>
void all_bindings(Bind bind) {
  for (int i = 0; i < WINDOWING_EVENTS; i++) {
    if (i < kPerClick) bind(0, kDialogs - 1, 1);
    else bind(0, i % kDialogs, 2 + i % (kControls - 1));
    bind(1, 0, 100 + i % 8);
    bind(2, 1, 200 + i % 8);
    bind(3, WINDOWING_TOOLBAR_OWNER, i);
  }
}

void BM_WindowingFrame(benchmark::State& state) {
  if (!gui_bench::ready()) {
    state.SkipWithError("no GL context or font");
    return;
  }
  ImGuiSide imgui;
  if (!imgui.ok) {
    state.SkipWithError("ImGui's OpenGL 3 back end did not start");
    return;
  }
  ScriptProgram s;
  if (!ScriptCompile(kHandlers, &s)) {
    state.SkipWithError("the handlers did not compile");
    return;
  }
  ScriptStart(&s);
  ScriptRunOpen(&s);
  GuiWindowingHooksInstall();  // the bindings find and run the handlers through it
  function_in_execution = s.program->fn_open;
  windowing_scene();
  bwEventTable* tables[] = {&events, &eventsmenus, &eventsmenusctxt, &eventstoolbar};
  int bound = 0;
  all_bindings([&](int t, int owner, int id) { bound += WindowingBind(*tables[t], owner, id, "onClick"); });
  function_in_execution = nullptr;
  int imgui_clicks = 0;
  std::vector<Binding> imgui_tables[4];
  all_bindings([&](int t, int owner, int id) {
    imgui_tables[t].push_back({owner, id, [&imgui_clicks] { imgui_clicks++; }});
  });
  if (bound != 4 * WINDOWING_EVENTS) {
    state.SkipWithError("the event tables did not take 2,048 bindings");
    return;
  }

  GuiSnapshot snap;
  const bwDialog* active = windowing_dialogs[kDialogs - 1];
  snap.mouseX = active->position.x + 4 + 68;
  snap.mouseY = int(float(active->position.y) + GI.fontH() * active->dialogScale * GI.lineScale) + 4 + 8;
  GI.SetInput(snap.input());
  auto engine = [&] {
    for (int frame = 0; frame < 2; frame++) {
      snap.buttons[0] = frame == 0 ? 1 : 0;
      GI.clickCooldown = 0;  // a click every other frame, faster than a hand
      engine_begin();
      PROCESS_WINDOWING(0);
      engine_end();
    }
  };

  ImVec2 button(0, 0);  // the clicked button's centre, known after a frame
  bool checks[kDialogs][kControls] = {};
  int sliders[kDialogs][kControls] = {};
  auto other_frame = [&](bool down) {
    imgui.begin(button, down);
    if (ImGui::BeginMainMenuBar()) {
      if (ImGui::BeginMenu("File")) {
        for (int i = 0; i < 8; i++)
          if (ImGui::MenuItem(("Item " + std::to_string(i)).c_str())) dispatch(imgui_tables[1], 0, 100 + i);
        ImGui::EndMenu();
      }
      ImGui::EndMainMenuBar();
    }
    for (int d = 0; d < kDialogs; d++) {
      ImGui::SetNextWindowPos(ImVec2(float(10 + (d % 4) * 315), float(40 + (d / 4) * 170)));
      ImGui::SetNextWindowSize(ImVec2(300, 160));
      if (d == kDialogs - 1) ImGui::SetNextWindowFocus();
      ImGui::Begin(("Dialog##" + std::to_string(d)).c_str());
      for (int c = 0; c < kControls; c++) {
        ImGui::PushID(c);
        if (c % 2) ImGui::SameLine(144);
        bool event = false;
        switch (kKinds[c]) {
          case GUI_BUTTON: event = ImGui::Button("Item", ImVec2(136, 16)); break;
          case GUI_CHECK: event = ImGui::Checkbox("Item", &checks[d][c]); break;
          case GUI_SLIDER:
            ImGui::SetNextItemWidth(136);
            event = ImGui::SliderInt("##s", &sliders[d][c], 0, 9);
            break;
          default: ImGui::TextUnformatted("Item"); break;
        }
        if (d == kDialogs - 1 && c == 0) {
          const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
          button = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
        }
        if (event) dispatch(imgui_tables[0], d, c + 1);
        ImGui::PopID();
      }
      ImGui::End();
    }
    imgui.end();
  };
  other_frame(false);  // places the button
  imgui_clicks = 0;
  auto other = [&] {
    other_frame(true);
    other_frame(false);
  };
  double qor_ms = 0, imgui_ms = 0;
  AlternateFrames(state, engine, other, "qor_ms", "imgui_ms", &qor_ms, &imgui_ms);
  const int i = s.program->QuelleVariableGlobale("clicks");
  const int qor_runs = i >= 0 ? s.program->globals[i].value_int : -1;
  state.counters["qor_runs"] = qor_runs;
  state.counters["imgui_runs"] = imgui_clicks;
  std::printf("handlers run: engine %d, ImGui %d (%d a click)\n", qor_runs, imgui_clicks, kPerClick);
  if (qor_runs != imgui_clicks) state.SkipWithError("the two sides ran different numbers of handlers");
  report("windowing pass, a click of two frames", qor_ms, imgui_ms, 1.5);
  GI.ResetInput();
  FREE_WINDOWING();
  ScriptRelease(&s);
}
BENCHMARK(BM_WindowingFrame)->Unit(benchmark::kMillisecond)->MinTime(qor_bench::Size(3.0, 1e-6));

}  // namespace

QOR_BENCH_MAIN();
