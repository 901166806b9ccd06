// Script-given texts through the GUI without a GPU (the render API's bridge
// does nothing without a back end): word wrapping, completion and the
// separator padding, menu items, list rows, and a text field edited by a
// key sequence. The first byte picks the box width and the field's form;
// the rest is the text, a 0 byte, then the keys (bytes below 32 are the
// editing keys, the others typed characters).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_files.h"
#include "render/api/api.h"
#include "ui/font2d.h"
#include "ui/gui.h"

namespace {

bool ready() {
  static const bool ok = [] {
    const std::string bundle = fuzz::scratch_dir() + "/bundle";
    const std::string fonts = bundle + "/Contents/Resources/Fonts";
    if (system(("mkdir -p '" + fonts + "' && ln -sf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf '" + fonts +
                "/DejaVuSans.ttf'")
                   .c_str()) != 0)
      return false;
    // The bundle goes at exit, before the scratch folder it lies in.
    static const std::string made = bundle;
    atexit([] {
      if (system(("rm -rf '" + made + "'").c_str()) != 0) return;
    });
    SetFontsBundle(bundle.c_str());
    Render.InitVideoWindowed(320, 240, 0);
    GI.SetAPI(&Render);
    GI.SetEnv(0);
    GI.Init("DejaVuSans.ttf", 1, 96, 1);
    return GI.guiFont.height > 0;
  }();
  return ok;
}

// Each key draws the whole dialog again, whose cost is its text's length
// (under a microsecond a character drawn): the keys of an input stop when
// they would draw more than this many characters (one key at least).
constexpr size_t DRAWN_CHARACTERS = 2048;

constexpr int kKeys[] = {GUI_KEY_RETURN, GUI_KEY_UP, GUI_KEY_DOWN, GUI_KEY_LEFT, GUI_KEY_RIGHT,
                         GUI_KEY_BACKSPACE, GUI_KEY_DELETE, GUI_KEY_HOME, GUI_KEY_END};

}  // namespace

// The fonts take seconds to make: they are made before the first input, so
// that the time is not counted as that input's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ready();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || !ready()) return 0;
  const int width = 1 + data[0] % 200;
  const bool multi = data[0] & 1;
  const uint8_t* end = static_cast<const uint8_t*>(memchr(data + 1, 0, size - 1));
  const size_t tlen = end ? size_t(end - (data + 1)) : size - 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), tlen);
  const uint8_t* keys = end ? end + 1 : data + size;
  const size_t nkeys = size_t(data + size - keys);

  GuiSnapshot snap;
  GI.SetInput(snap.input());
  GI.lineScale = GI.textScale = 1;
  GI.AffStringFormat(0, 0, text.c_str(), float(width), 240, 1);
  const char* c = GI.getStringCompletion(text.c_str(), 1, width);
  if (strlen(c) >= sizeof GI.completionText && c == GI.completionText) abort();
  if (strlen(GI.ssGray(text.c_str(), width * 4)) >= sizeof GI.paddedText) abort();

  bwMenu menu;
  auto d = std::make_unique<bwDialog>(4, 4, 300, 200, text.c_str());
  auto* list = new bwListBox;
  list->Attach(d->content, 2, "", {4, 4}, {width, 60}, GUI_LISTBOX);
  size_t from = 0;
  for (size_t i = 0; i <= text.size(); i++) {
    if (i < text.size() && text[i] != '\n') continue;
    const std::string line = text.substr(from, i - from);
    menu.Append(line.c_str(), int(i), nullptr, line.size() % 2 == 0);
    list->AddRow(line.c_str());
    from = i + 1;
  }
  menu.open = 1;
  GI.DrawMenu(0, 0, &menu);
  bwTextCtrl* field = multi ? new bwTextCtrl(d->content, 1, text.c_str(), {4, 70}, {width, 80}, 1)
                            : new bwTextCtrl(d->content, 1, text.c_str(), {4, 70}, {width, 20});
  GI.focusedControl = field;
  const size_t keys_drawn = std::max<size_t>(1, DRAWN_CHARACTERS / (tlen + 64));
  for (size_t k = 0; k < nkeys && k < keys_drawn; k++) {
    const uint8_t b = keys[k];
    if (b < 32) {
      snap.keys[kKeys[b % (sizeof kKeys / sizeof kKeys[0])]] = 1;
    } else {
      snap.keyDown = 1;
      snap.lastKeyDown = b;
    }
    snap.mouseX = b;
    snap.mouseY = 70 + b % 90;
    snap.buttons[0] = b & 0x40 ? 1 : 0;
    GI.focusedControl = field;
    GI.DrawDialog(d.get());
    const size_t n = strlen(field->editText);
    if (n > GUI_TEXT || field->caret < 0 || size_t(field->caret) > n) abort();
  }
  GI.ResetInput();
  GI.focusedControl = nullptr;
  return 0;
}
