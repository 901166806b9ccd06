// Whole GUI frames read back from the GPU against the drawing rules
// computed on their own in python3-numpy (tests/ui/gui_reference.py).
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "foundation/textbuf.h"
#include "gui_fixture.h"
#include "tests/script/prepare_fixture.h"
#include "ui/gui_windowing.h"

namespace {

class GuiPixels : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    if (!qor_test::run("/usr/bin/python3 -c 'import numpy'")) QOR_SKIP_OR_FAIL("python3-numpy is needed");
    GI.guiFont.SetAlpha(0);  // texts drawn invisible: the reference has no glyphs
  }
  void TearDown() override {
    GI.guiFont.SetAlpha(1);
    GuiTest::TearDown();
  }
  // Runs the reference on the description and the frame; its report on failure.
  static void compare(const std::string& description, const Frame& f) {
    const std::string base = std::string(QOR_BINARY_DIR) + "/gui_pixels_" + std::to_string(getpid());
    std::ofstream(base + ".txt") << "screen " << f.w << " " << f.h << "\n" << description;
    std::ofstream(base + ".raw", std::ios::binary).write(reinterpret_cast<const char*>(f.px.data()),
                                                         std::streamsize(f.px.size()));
    const std::string cmd = "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/ui/gui_reference.py " + base + ".txt " + base + ".raw";
    const std::string out = qor_test::run_output(cmd + " 2>&1; echo rc=$?");
    unlink((base + ".txt").c_str());
    unlink((base + ".raw").c_str());
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
  }
};

// Where a control goes: its kind and its rectangle in the dialog.
struct Placement {
  int kind, x, y, w, h;
};

TEST_F(GuiPixels, DialogWithAControlOfEveryKind) {
  GI.lineScale = 0.5f;
  bwDialog d(4, 4, 248, 112, "Every control");
  std::ostringstream desc;
  const float th = GI.fontH() * GI.lineScale;
  desc << "dialog 4 4 248 112 " << th << "\n";
  auto add = [&](DialogItem* c, const Placement& s, const char* text) {
    c->Attach(d.content, 10 + s.kind, text, {s.x, s.y}, {s.w, s.h}, s.kind);
    desc << "kind " << s.kind << " x " << s.x << " y " << s.y << " w " << s.w << " h " << s.h;
  };
  auto* check = new DialogItem;
  add(check, {GUI_CHECK, 4, 4, 60, 14}, "check");
  check->value = 1;
  desc << " value 1\n";
  add(new DialogItem, {GUI_BUTTON, 4, 24, 60, 16}, "OK");
  desc << "\n";
  auto* gauge = new bwGauge;
  add(gauge, {GUI_GAUGE, 4, 46, 100, 14}, "");
  gauge->range = 10;
  gauge->level = 5;
  desc << " range 10 level 5\n";
  auto* slider = new bwSlider;
  add(slider, {GUI_SLIDER, 4, 66, 100, 12}, "");
  slider->maximum = 9;
  slider->value = 3;
  desc << " min 0 max 9 value 3\n";
  auto* field = new bwTextCtrl(d.content, 16, "abc", {4, 84}, {100, 16});
  (void)field;
  desc << "kind 1 x 4 y 84 w 100 h 16\n";
  auto* box = new DialogItem;
  add(box, {GUI_BOX, 118, 60, 120, 40}, "Box");
  desc << " labelw " << GuiTextWidth(GI, "Box", 0.8f * GI.lineScale) << " fonth " << GI.fontH() * GI.lineScale << "\n";
  auto* list = new bwListBox;
  add(list, {GUI_LISTBOX, 118, 4, 120, 40}, "");
  for (const char* r : {"one", "two", "three"}) list->AddRow(r);
  list->selection = 1;
  desc << " rows 3 selection 1 rowh " << GI.fontH() * GI.lineScale << "\n";
  move(0, 127);
  begin();
  GI.DrawDialog(&d);
  const Frame f = end();
  compare(desc.str(), f);
}

TEST_F(GuiPixels, MenuBarWithAnOpenDropDownOverTheToolbar) {
  GI.textScale = 0.75f;
  GI.toolbarShown = 1;
  const int strip = 1500;
  std::vector<uint8_t> white(16 * 16 * 4, 255), grey(16 * 16 * 4, 128);
  for (size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;
  Render.CreateTexture(strip, 16, white.data(), 16, 0);
  Render.CreateTexture(strip + 1, 16, grey.data(), 16, 0);
  bwToolbar tools;
  tools.stripTexture = strip;
  tools.AddTool(1, 0, 0, 0, 1, 1);
  tools.AddTool(2, 1, 0, 0, 1, 1)->toggleState = 1;
  tools.AddTool(3, 0, 0, 0, 1, 1)->enabled = 0;
  bwMenu bar;
  bar.isBar = 1;
  auto* file = new bwMenu;
  file->Append("Open", 11);
  file->Append("", 12, nullptr, false);
  file->Append("Quit", 13);
  file->open = 1;
  bar.Append("File", 1, file);
  bar.Append("Help", 2);
  bar.open = 1;
  move(250, 127);
  begin();
  GI.DrawToolbar(&tools, 1);
  GI.DrawMenu(0, 0, &bar);
  const Frame f = end();
  std::ostringstream desc;
  desc << "menus " << GI.fontH() * GI.textScale << "\nwidths";
  for (const char* t : {"File", "Help"}) desc << " " << int(GuiTextWidth(GI, t, GI.textScale) + 8);
  desc << "\ncolumn " << GI.WidthMenu(file) << " 3 0\n";
  desc << "tool 1 0\ntool 1 1\ntool 0 0\n";
  compare(desc.str(), f);
}

int32_t message_box_events(Variable*, ...) { return MessageBoxHandlingEvents(); }

// The message box as the windowing pass draws it: its dialog scaled by the
// desktop scale, the text row (no quad of its own) and the Ok button.
TEST_F(GuiPixels, MessageBoxOfTheWindowingPass) {
  static TranslationVars rows[] = {
      {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {TR_BUILTIN, "int MessageBoxHandlingEvents()", nullptr, nullptr, message_box_events, nullptr, nullptr},
      {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  prep_test::Prepared p(std::string("int OPEN()\n{\n}\n") + prep_test::MAINS, rows);
  ASSERT_TRUE(p.messages.empty()) << p.all();
  function_in_execution = p.fn("OPEN");
  INIT_WINDOWING();
  const int slot = WindowingMessageBox("Note", "Saved the scene");
  ASSERT_GE(slot, 0);
  const bwDialog* d = windowing_dialogs[slot];
  std::ostringstream desc;
  desc << "dialog " << d->position.x << " " << d->position.y << " " << d->size.w << " " << d->size.h << " "
       << GI.fontH() * d->dialogScale * GI.lineScale << "\n";
  for (const DialogItem* c : {d->content->children[0], d->content->children[1]})
    desc << "kind " << c->kind << " x " << c->position.x << " y " << c->position.y << " w " << c->size.w << " h "
         << c->size.h << "\n";
  move(0, 0);
  begin();
  PROCESS_WINDOWING(1);
  const Frame f = end();
  compare(desc.str(), f);
  FREE_WINDOWING();
  function_in_execution = nullptr;
}

}  // namespace
