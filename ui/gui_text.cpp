// The GUI's text services: word-wrapped text in a box and the tooltip box
// around it, texts shortened from the front to fit a width, the typed
// character sets, and the on-screen keyboard (display only).
#include <algorithm>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "ui/gui.h"

namespace {

constexpr char kTextKeys[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:;,.!? $*%^|&+-/\\()[]{}_=$<>#\"'";
constexpr char kFileKeys[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789. _+-/\\()!?";

constexpr int kKeyRows = 4, kKeysPerRow = 18;
const unsigned char kKeyboard[kKeyRows][kKeysPerRow + 1] = {
    "1234567890_$[](){}",
    "AZERTYUIOP+-\"'^#\xA3\xB5",
    "QSDFGHJKLM/*|&<>\xF4\xEF",
    "\xE0WXCVBN .,;:\\!?\xE9\xF9\xE8",
};
constexpr unsigned char kTabKey = 0xB5;

// Word wrapping of a text into a box width: the text without carriage
// returns, measured as it is drawn (glyphs by their width, blanks by the
// blank width, tabs by 7.2 blanks at the unreduced scale).
struct Wrap {
  const Fonte& font;
  float s, scale;
  float advance(char c) const {
    if (c == '\t') return font.espace * 7.2f * scale;
    if (c == ' ') return font.espace * s;
    return float(font.glyph(c).width) * s;
  }
  float width(const char* t, int a, int b) const {
    float w = 0;
    for (int i = a; i < b; i++) w += advance(t[i]);
    return w;
  }
  // The end of the line that starts at `start` within [start, end): the
  // last blank or tab at which what comes before fits, else (a first word
  // wider than the box) as many characters as fit, at least one.
  int lineEnd(const char* t, int start, int end, float w) const {
    float pen = 0;
    int lastBreak = -1;
    for (int i = start; i < end; i++) {
      const char c = t[i];
      if ((c == ' ' || c == '\t') && i > start) lastBreak = i;
      pen += advance(c);
      if (pen > w && c != ' ' && c != '\t') {
        if (lastBreak > start) return lastBreak;
        return i > start ? i : start + 1;
      }
    }
    return end;
  }
};

bool is_break(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool iskeyallowed(char c) { return c != 0 && strchr(kTextKeys, c) != nullptr; }
bool KeyAllowed(int c) { return c > 0 && c < 256 && iskeyallowed(char(c)); }
bool isfilekeyallowed(char c) { return c != 0 && strchr(kFileKeys, c) != nullptr; }

// Lays the text out line by line; draw(first, end, lineTop) for each line
// whose top lies within the box. Returns the bottom of the last line and
// the widest line's width.
template <class Draw>
static void wrap_text(const Fonte& font, const char* text, float y, float w, float h, float scale, Draw draw,
                      float* bottom, float* widest) {
  char buf[GUI_TEXT];
  int n = 0;
  for (const char* p = text ? text : ""; *p && n < GUI_TEXT - 1; p++)
    if (*p != '\r') buf[n++] = *p;
  buf[n] = 0;
  const Wrap wr{font, 0.9f * scale, scale};
  const float lh = float(font.height) * wr.s;
  float cy = y, wide = 0;
  int pos = 0;
  while (pos <= n && cy <= y + h) {
    int para = pos;
    while (para < n && buf[para] != '\n') para++;
    int start = pos;
    do {
      const int end = wr.lineEnd(buf, start, para, w);
      if (cy > y + h) break;
      draw(buf, start, end, cy);
      wide = std::max(wide, wr.width(buf, start, end));
      cy += lh;
      // The break character is not drawn.
      start = (end < para && is_break(buf[end])) ? end + 1 : end;
    } while (start < para);
    if (para >= n) break;
    pos = para + 1;
  }
  if (bottom) *bottom = cy;
  if (widest) *widest = wide;
}

void bwGraphicalInterface::AffStringFormat(float x, float y, const char* text, float w, float h, float scale) {
  const float s = 0.9f * scale;
  Fonte& f = guiFont;
  wrap_text(
      f, text, y, w, h, scale,
      [&](const char* t, int a, int b, float cy) {
        float pen = x;
        for (int i = a; i < b; i++) {
          const char c = t[i];
          if (c == '\t') pen += f.espace * 7.2f * scale;
          else if (c == ' ') pen += f.espace * s;
          else pen += f.AffCaractere1(pen, cy, c, s, 1, 1, 1) + f.espacement * s;
        }
      },
      nullptr, nullptr);
}

void bwGraphicalInterface::AffStringFormatTooltip(float x, float y, const char* text, float w, float scale) {
  float bottom = y, widest = 0;
  const float unbounded = 1e9f;
  wrap_text(guiFont, text, y, w, unbounded, scale, [](const char*, int, int, float) {}, &bottom, &widest);
  float left = x - 5, top = y - 5, right = x + widest + 5, low = bottom + 5;
  float dx = 0, dy = 0;
  if (right > float(screenWidth) - 5) dx = right - (float(screenWidth) - 5);
  if (low > float(screenHeight) - 5) dy = low - (float(screenHeight) - 5);
  left -= dx;
  right -= dx;
  top -= dy;
  low -= dy;
  api->SetParams(PARAM_DEPTH, 0);
  api->SetParams(PARAM_BLEND, 1);
  plainQuad(left, top, right - left, low - top, 0, 0, 0, 0.5f);
  AffStringFormat(x - dx, y - dy, text, w, unbounded, scale);
  api->SetParams(PARAM_BLEND, 0);
  api->SetParams(PARAM_DEPTH, 1);
}

const char* bwGraphicalInterface::getStringCompletion(const char* text, float scale, int width) {
  if (!text) text = "";
  const float total = guiFont.LenString(text) * scale;
  if (total <= float(width)) return text;
  // "..." then the text without its first k characters, for the smallest
  // k that fits; "" when even "..." alone does not.
  const float dots = guiFont.LenString("...") * scale;
  float rest = total;
  const size_t n = strlen(text);
  for (size_t k = 0; k <= n; k++) {
    if (dots + rest <= float(width)) {
      qor::str_format(completionText, sizeof completionText, "...%s", text + k);
      return completionText;
    }
    const char one[2] = {text[k], 0};
    if (k < n) rest -= guiFont.LenStrings(one, scale);
  }
  completionText[0] = 0;
  return completionText;
}

void bwGraphicalInterface::DrawKeyboard(int draw) {
  if (!virtualKeyboard) return;
  const float a = float(keyboardHeight) * keyboardSlide;
  const float top = float(screenHeight) - a;
  if (!draw) return;
  if (!keyboardShown || guiFontSymbols.height < 0.01f) return;
  const float k = a / 4;
  const float left0 = (float(screenWidth) - 4.5f * a) / 2;
  const float ls = a / 384;
  api->SetParams(PARAM_BLEND, 1);
  for (int r = 0; r < kKeyRows; r++) {
    const float rowTop = top + float(r) * k;
    for (int j = 0; j < kKeysPerRow; j++) {
      const float left = left0 + float(j) * k;
      const unsigned char key = kKeyboard[r][j];
      api->SetTexture(GUI_TEX_KEY);
      api->Quad(left, rowTop, k, k, 0, 0, 1, 1, 1, 1, 1, 0.5f);
      if (key == kTabKey) {
        guiFontSymbols.AffString_c2(left + k / 2, rowTop + a / 12, "Tab", a * 0.00091145834f, 1, 0, 1);
      } else if (key > 127) {
        // The arrow and action keys: a coloured diamond over the key.
        api->SetTexture(TEXTURE_WHITE);
        const float hue = float(key & 7) / 7;
        api->QuadRot(left + k / 2, rowTop + k / 2, k / 5, k / 5, 45, 0, 0, 1, 1, hue, 1 - hue, 0.5f, 1);
      } else {
        char c = char(key);
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c == '$') c = '=';
        const char label[2] = {c, 0};
        guiFontSymbols.AffString_c2(left + k / 2, rowTop + (k - float(guiFontSymbols.height) * ls) / 2, label, ls,
                                    0, 0, 0);
      }
    }
  }
  api->SetParams(PARAM_BLEND, 0);
}
