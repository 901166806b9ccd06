// The immediate interface's DRAW pass: every item of the runtime's table
// drawn in slot order, the mouse and keys applied to it in the same pass.
// A click or key an item takes is cleared from the input snapshot, so
// nothing drawn later in the frame sees it again.
//
// The quads of all items are drawn first and their texts after them, each
// text as it stood when its item was drawn: quads take the items' texture
// and texts the fonts' pages, and every change of texture ends a batch of
// the render API, so texts drawn in between would cost a draw call per row.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "script/runtime/interface_items.h"
#include "script/runtime/registry.h"
#include "ui/fonte.h"
#include "ui/gui.h"
#include "ui/builtins/script_draw.h"

int32_t CLIGNO = 0;

namespace {

constexpr int kBlinkSteps = 10;
constexpr int kCaretShownFrom = 6;  // 4 calls in 10 show the caret
constexpr int kBarGap = 5;

struct Rgb {
  float r, g, b;
};

// The texts of a pass, copied when queued, drawn after every quad. Its
// buffers keep their room from one pass to the next.
class TextQueue {
 public:
  void clear() {
    texts_.clear();
    bytes_.clear();
  }
  void add(Fonte* f, float x, float y, float scale, const char* text) {
    texts_.push_back({f, x, y, scale, bytes_.size()});
    bytes_.insert(bytes_.end(), text, text + std::strlen(text) + 1);
  }
  // The texts of `first` come before the others: one font's page at a time.
  void draw(const Fonte* first) {
    for (int pass = 0; pass < 2; pass++)
      for (const Queued& q : texts_)
        if ((q.font == first) == (pass == 0)) q.font->AffString2(q.x, q.y, bytes_.data() + q.at, q.scale, 1, 1, 1);
  }

 private:
  struct Queued {
    Fonte* font;
    float x, y, scale;
    size_t at;
  };
  std::vector<Queued> texts_;
  std::vector<char> bytes_;
};

struct Pass {
  GuiInput in;
  Fonte* font;
  Fonte* fontz;
  TextQueue* texts;
  float mx() const { return static_cast<float>(*in.mouseX); }
  float my() const { return static_cast<float>(*in.mouseY); }
  bool left_click() const { return in.buttons[0] == 1; }
  void consume() const { in.buttons[0] = 0; }
  bool key(int k) const {
    if (!in.keys[k]) return false;
    in.keys[k] = 0;
    return true;
  }
};

void quad(const InterfaceItem& it, float x, float y, float w, float h, Rgb c) {
  Render.SetTexture(it.texture);
  Render.Quad(x, y, w, h, 0, 0, 1, 1, c.r, c.g, c.b, 1);
}

// The scale and top of a text in a box of height h at y.
float text_scale(const Fonte* f, int h) {
  const float hf = f ? static_cast<float>(f->height) : 0.0f;
  return hf > 2 ? static_cast<float>(h) / (hf - 2) : 1.0f;
}
float text_top(const Fonte* f, float y, int h) {
  const float s = text_scale(f, h);
  return y + static_cast<float>(h) / 2 - 0.5f * s * static_cast<float>(f ? f->height : 0);
}

void label(const Pass& p, Fonte* f, float x, float y, int h, const char* text, bool centred) {
  if (!f) return;
  const float s = text_scale(f, h), top = text_top(f, y, h);
  p.texts->add(f, centred ? std::trunc(x - f->LenStrings(text, s) / 2) : x, top, s, text);
}

void draw_check(InterfaceItem& it, const Pass& p, Rgb col, Rgb inv) {
  const float x = static_cast<float>(it.x), y = static_cast<float>(it.y), h = static_cast<float>(it.height);
  quad(it, x, y, h, h, col);
  if (it.check) quad(it, x + 2, y + 2, h - 4, h - 4, inv);
  label(p, p.font, x + h + 2, y, it.height, it.label, false);
  if (p.left_click() && zone_at(p.mx(), p.my(), it.x + 2, it.y + 2, it.height - 4, it.height - 4)) {
    p.consume();
    it.check = it.check ? 0 : 1;
  }
}

void draw_slider(InterfaceItem& it, const Pass& p, Rgb col, Rgb inv) {
  const float x = static_cast<float>(it.x), y = static_cast<float>(it.y);
  const int travel = it.width - it.height;
  quad(it, x, y, static_cast<float>(it.width), static_cast<float>(it.height), col);
  quad(it, x + 1 + static_cast<float>(travel) * 0.01f * static_cast<float>(it.slider), y + 2,
       static_cast<float>(it.height - 4), static_cast<float>(it.height - 4), inv);
  if (travel > 0 && p.left_click() && zone_at(p.mx(), p.my(), it.x, it.y, travel, it.height)) {
    p.consume();
    const float v = std::floor(p.mx() - (x + 1)) * 100.0f / static_cast<float>(travel);
    it.slider = std::clamp(static_cast<int>(v), 0, 100);
  }
}

void draw_button(InterfaceItem& it, const Pass& p, Rgb col, Rgb inv) {
  const float x = static_cast<float>(it.x), y = static_cast<float>(it.y);
  const bool down = it.state == 1;
  quad(it, x, y, static_cast<float>(it.width), static_cast<float>(it.height), down ? inv : col);
  label(p, down ? p.fontz : p.font, x + static_cast<float>(it.width) / 2, y, it.height, it.label, true);
  it.state = 0;
  if (p.left_click() && zone_at(p.mx(), p.my(), it.x, it.y, it.width, it.height)) {
    p.consume();
    it.state = 1;
  }
}

int last_line(const InterfaceItem& it) {
  for (int i = INTERFACE_ROWS - 1; i >= 0; i--)
    if (it.entries[i]) return i;
  return 0;
}

char* line_at(InterfaceItem& it, long long L) {
  return L >= 0 && L < INTERFACE_ROWS ? it.entries[L] : nullptr;
}

void scroll_bar(InterfaceItem& it, const Pass& p, int rows, int last, Rgb col, Rgb inv) {
  const int h = it.height;
  const float bx = static_cast<float>(it.x + it.width + kBarGap);
  quad(it, bx, static_cast<float>(it.y), static_cast<float>(h), static_cast<float>(rows * h), col);
  quad(it, bx + 2,
       static_cast<float>(it.y) + 2 + static_cast<float>(it.position) * static_cast<float>((rows - 1) * h) /
                                          static_cast<float>(last),
       static_cast<float>(h - 4), static_cast<float>(h - 4), inv);
  const int span = (rows - 1) * h;
  if (p.in.buttons[0] && span > 0 && zone_at(p.mx(), p.my(), it.x + it.width + kBarGap, it.y, h, rows * h)) {
    p.consume();
    const float at = (p.my() - static_cast<float>(it.y + 2)) * static_cast<float>(last) / static_cast<float>(span);
    it.position = std::clamp(static_cast<int>(at), 0, last);
  }
}

// A line that is not editable: cut from its end to fit the row.
void plain_row(InterfaceItem& it, const Pass& p, int k, float yk, const char* line, Rgb col, Rgb inv) {
  const bool selected = k == it.first;
  Fonte* f = selected ? p.fontz : p.font;
  quad(it, static_cast<float>(it.x), yk, static_cast<float>(it.width), static_cast<float>(it.height),
       selected ? inv : col);
  if (f) {
    char shown[INTERFACE_ROW_TEXT];
    qor::str_copy(shown, line);
    const float s = text_scale(f, it.height);
    size_t n = std::strlen(shown);
    while (n > 0 && f->LenStrings(shown, s) > static_cast<float>(it.width)) shown[--n] = 0;
    p.texts->add(f, static_cast<float>(it.x + 4), text_top(f, yk, it.height), s, shown);
  }
  if (p.left_click() && zone_at(p.mx(), p.my(), it.x, static_cast<int>(yk), it.width, it.height)) {
    p.consume();
    it.first = k;
  }
}

// An editable line: drawn character by character with the caret of the
// selected row; a click puts the caret on the character under it.
void editable_row(InterfaceItem& it, const Pass& p, int k, float yk, const char* line) {
  Fonte* f = p.font;
  const bool selected = k == it.first;
  const int len = static_cast<int>(std::strlen(line));
  const int caret = std::clamp(it.state, 0, len);
  char shown[INTERFACE_ROW_TEXT + 2];
  if (selected && CLIGNO >= kCaretShownFrom) {
    std::memcpy(shown, line, static_cast<size_t>(caret));
    shown[caret] = '|';
    std::memcpy(shown + caret + 1, line + caret, static_cast<size_t>(len - caret) + 1);
  } else {
    std::memcpy(shown, line, static_cast<size_t>(len) + 1);
  }
  const float s = text_scale(f, it.height), top = text_top(f, yk, it.height);
  float px = static_cast<float>(it.x + 2);
  const bool click = p.left_click();
  bool taken = false;
  for (int i = 0; f && shown[i]; i++) {
    const char one[2] = {shown[i], 0};
    const float adv = f->LenStrings(one, s);
    if (px + adv >= static_cast<float>(it.width)) break;
    p.texts->add(f, px, top, s, one);
    if (click && !taken && zone_at(p.mx(), p.my(), static_cast<int>(px), static_cast<int>(yk),
                                   static_cast<int>(adv), it.height)) {
      taken = true;
      it.first = k;
      it.state = std::min(i, len);
    }
    if (shown[i] != '|' || !selected) px += adv;
  }
  if (click && !taken && p.mx() >= px && p.mx() <= static_cast<float>(it.width) && p.my() >= yk &&
      p.my() <= yk + static_cast<float>(it.height)) {
    taken = true;
    it.first = k;
    it.state = len;
  }
  if (taken) p.consume();
}

bool typable(int c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ') return true;
  return c > 0 && c < 128 && std::strchr("+*-&$%<>()][=!?;:,.'/\\\"", c) != nullptr;
}

// The keys on the selected row's line.
void list_keys(InterfaceItem& it, const Pass& p, int rows) {
  char* line = line_at(it, static_cast<long long>(it.position) + it.first);
  if (!line || it.first < 0) return;
  auto len = [&] { return static_cast<int>(std::strlen(line)); };
  auto clamp_caret = [&] {
    if (char* now = line_at(it, static_cast<long long>(it.position) + it.first))
      it.state = std::clamp(it.state, 0, static_cast<int>(std::strlen(now)));
  };
  if (p.key(GUI_KEY_RETURN)) {
    it.first++;
    it.state = len();
  }
  if (p.key(GUI_KEY_UP)) {
    it.first = std::max(it.first - 1, 0);
    clamp_caret();
  }
  if (p.key(GUI_KEY_DOWN)) {
    it.first = std::min(it.first + 1, rows - 1);
    clamp_caret();
  }
  if (p.key(GUI_KEY_LEFT)) it.state = std::max(it.state - 1, 0);
  if (p.key(GUI_KEY_RIGHT)) it.state = std::min(it.state + 1, len());
  const int caret = std::clamp(it.state, 0, len());
  if (p.key(GUI_KEY_DELETE) && caret > 0) {
    std::memmove(line + caret - 1, line + caret, static_cast<size_t>(len() - caret) + 1);
    it.state = caret - 1;
  }
  if (*p.in.keyDown && it.first >= 0 && it.first < rows) {
    *p.in.keyDown = 0;
    const int c = *p.in.lastKeyDown;
    const int at = std::clamp(it.state, 0, len());
    if (typable(c) && len() < INTERFACE_ROW_TEXT - 1) {
      std::memmove(line + at + 1, line + at, static_cast<size_t>(len() - at) + 1);
      line[at] = static_cast<char>(c);
      it.state = at + 1;
    }
  }
}

void draw_list(InterfaceItem& it, const Pass& p, Rgb col, Rgb inv) {
  const int rows = std::clamp(it.length, 0, INTERFACE_ROWS);
  const int last = last_line(it);
  if (rows < last) scroll_bar(it, p, rows, last, col, inv);
  else it.position = 0;
  bool shows_line = false;
  for (int k = 0; k < rows; k++) {
    const float yk = static_cast<float>(it.y) + static_cast<float>(k) * static_cast<float>(it.height);
    const char* line = line_at(it, static_cast<long long>(it.position) + k);
    if (!line) {
      quad(it, static_cast<float>(it.x), yk, static_cast<float>(it.width), static_cast<float>(it.height), col);
      continue;
    }
    shows_line = true;
    if (it.editable[it.position + k]) editable_row(it, p, k, yk, line);
    else plain_row(it, p, k, yk, line, col, inv);
  }
  if (shows_line) list_keys(it, p, rows);
}

void draw_pass() {
  static TextQueue texts;  // main thread only
  texts.clear();
  Pass p{GI.in, script_draw_fonts.normal, script_draw_fonts.selected, &texts};
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, 1);
  Render.SetTexture(TEXTURE_WHITE);
  for (int n = 0; n < INTERFACE_ITEMS; n++) {
    const InterfaceItem* seen = interface_peek(n);
    if (!seen || seen->kind < INTERFACE_LIST || seen->kind > INTERFACE_BUTTON) continue;
    InterfaceItem& it = *interface_item(n);
    const Rgb col{static_cast<float>(it.red) / 255.0f, static_cast<float>(it.green) / 255.0f,
                  static_cast<float>(it.blue) / 255.0f};
    const Rgb inv{1 - col.r, 1 - col.g, 1 - col.b};
    switch (it.kind) {
      case INTERFACE_CHECK: draw_check(it, p, col, inv); break;
      case INTERFACE_SLIDER: draw_slider(it, p, col, inv); break;
      case INTERFACE_BUTTON: draw_button(it, p, col, inv); break;
      case INTERFACE_LIST: draw_list(it, p, col, inv); break;
    }
  }
  texts.draw(p.font);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_BLEND, 0);
}

}  // namespace

int32_t script_interface(Variable* v) {
  CLIGNO = (CLIGNO + 1) % kBlinkSteps;
  int32_t r = -1;
  if (v[2].value_int == INTERFACE_DRAW) draw_pass();
  else r = moulinette(v[0].value_int, v[1].value_int, v[2].value_int, v[3].text ? &v[3] : nullptr);
  Render.Flush();
  return r;
}

int ScriptDrawBuiltinsInstall() {
  using qor::registry_rows::as_int;
  int bound = 0;
  bound += qor::registry::bind_builtin("drawConsole", as_int<script_draw_console>) ? 1 : 0;
  bound += qor::registry::bind_builtin("drawConsoleBorder", as_int<script_draw_console_WH>) ? 1 : 0;
  bound += qor::registry::bind_builtin("setFont", as_int<script_setfonte>) ? 1 : 0;
  bound += qor::registry::bind_builtin("interface", as_int<script_interface>) ? 1 : 0;
  return bound;
}
