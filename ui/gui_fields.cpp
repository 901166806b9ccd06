// Text fields: their dialog step, the drawing of the text with its caret
// and line scroll bar, and editing from the keyboard.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "ui/gui.h"

namespace {

constexpr float kBlinkRate = 0.94247705f;

// Line boundaries of an edited text: the first character of each line and
// its terminating line break (or the text end). Only the first GUI_LINES
// lines are laid out; the rest are neither drawn nor reached by the caret
// keys, but stay in the text.
struct Lines {
  int start[GUI_LINES];
  int end[GUI_LINES];
  int count = 0;
  explicit Lines(const char* t) {
    int s = 0;
    const int n = int(strlen(t));
    while (count < GUI_LINES) {
      int e = s;
      while (e < n && t[e] != '\n') e++;
      start[count] = s;
      end[count] = e;
      count++;
      if (e >= n) break;
      s = e + 1;
    }
  }
  // The line holding text index i (the last laid-out line past them).
  int of(int i) const {
    for (int k = 0; k < count; k++)
      if (i <= end[k]) return k;
    return count - 1;
  }
};

// Inserts c at *caret when the text (of capacity cap bytes) has room.
bool insert_at(char* text, size_t cap, int* caret, char c) {
  const size_t n = strlen(text);
  if (n + 1 >= cap || *caret < 0 || size_t(*caret) > n) return false;
  memmove(text + *caret + 1, text + *caret, n - size_t(*caret) + 1);
  text[*caret] = c;
  (*caret)++;
  return true;
}

void erase_at(char* text, int i) {
  const int n = int(strlen(text));
  if (i < 0 || i >= n) return;
  memmove(text + i, text + i + 1, size_t(n - i));
}

// Copies without carriage returns, cut to cap - 1 bytes.
void copy_without_cr(char* dst, size_t cap, const char* src) {
  size_t n = 0;
  for (const char* p = src ? src : ""; *p && n + 1 < cap; p++)
    if (*p != '\r') dst[n++] = *p;
  dst[n] = 0;
}

// Left, right, backspace, delete, home and end on one line of text; true
// when the key was one of them.
bool line_keys(bwGraphicalInterface& gi, char* text, int* caret, int lineStart, int lineEnd) {
  const int n = int(strlen(text));
  if (gi.key(GUI_KEY_LEFT)) {
    gi.takeKey(GUI_KEY_LEFT);
    *caret = std::max(0, *caret - 1);
  } else if (gi.key(GUI_KEY_RIGHT)) {
    gi.takeKey(GUI_KEY_RIGHT);
    *caret = std::min(n, *caret + 1);
  } else if (gi.key(GUI_KEY_BACKSPACE)) {
    gi.takeKey(GUI_KEY_BACKSPACE);
    if (*caret > 0) {
      erase_at(text, *caret - 1);
      (*caret)--;
    }
  } else if (gi.key(GUI_KEY_DELETE)) {
    gi.takeKey(GUI_KEY_DELETE);
    erase_at(text, *caret);
  } else if (gi.key(GUI_KEY_END)) {
    gi.takeKey(GUI_KEY_END);
    *caret = lineEnd;
  } else if (gi.key(GUI_KEY_HOME)) {
    gi.takeKey(GUI_KEY_HOME);
    *caret = lineStart;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// ------------------------------------------------------------ records

void bwTextCtrl::Build(DialogItem* p, int itemId, const char* t, bwPoint pos, bwSize sz, int multi) {
  copy_without_cr(editText, sizeof editText, t);
  Attach(p, itemId, editText, pos, sz, GUI_TEXTFIELD);
  caret = int(strlen(editText));
  firstLine = 0;
  multiLine = multi;
  changed = 1;
}

bwTextCtrl::bwTextCtrl(DialogItem* p, int itemId, const char* t, bwPoint pos, bwSize sz, int) {
  Build(p, itemId, t, pos, sz, 1);
}

bwTextCtrl::bwTextCtrl(DialogItem* p, int itemId, const char* t, bwPoint pos, bwSize sz) {
  Build(p, itemId, t, pos, sz, 0);
}

void bwTextCtrl::SetText(const char* t) {
  copy_without_cr(editText, sizeof editText, t);
  caret = std::min(caret, int(strlen(editText)));
  changed = 1;
}

// ------------------------------------------------------------ focus

void bwGraphicalInterface::takeFocus(DialogItem* c) {
  focusTakenThisFrame = 1;
  consumeClick();
  focusedControl = c;
  dialogSlide = 0;
  keyboardSlide = 0;
  if (virtualKeyboard) keyboardSlideSpeed = 0.05f;
  keyboardShown = 1;
}

int bwGraphicalInterface::drawTextField(bwDialog* d, int i, bwTextCtrl* c, float x, float y) {
  const float w = float(c->size.w), h = float(c->size.h);
  const bool active = focusedControl == c;
  const float blink = 0.4f + 0.1f * std::sin(caretClock * kBlinkRate);
  const float s = lineScale * d->dialogTextScale;
  const float r = float(reliefSize);
  EditCursor(x + 4 + r, y + 2 + r, c, active && blink > 0.4f, s, active);
  QuadLine(int(x), int(y), c->size.w, c->size.h, 0.8f, 0.8f, 0.8f);
  if (focusedControl != c && i == d->focusIndex && (!virtualKeyboard || !focusedControl)) focusedControl = c;
  int result = -1;
  const bool inside = mouseInside(x, y, w, h);
  if (focusedControl != c && !focusTakenThisFrame && ((pressed() && inside) || focusedByIndex(d, i))) takeFocus(c);
  if (focusedControl == c && !inside && pressed()) {
    if (!focusTakenThisFrame) {
      if (virtualKeyboard) keyboardSlideSpeed = -0.05f;
      consumeClick();
    }
    focusedControl = nullptr;
    result = c->id;
  }
  if (focusedControl == c) {
    keyboardTargetBottom = float(c->position.y + c->size.h);
    result = c->id;
    if (key(GUI_KEY_RETURN)) {
      in.keys[GUI_KEY_RETURN] = 0;
      consumeClick();
      focusedControl = nullptr;
      if (virtualKeyboard && !keyboardRequested) keyboardSlideSpeed = -0.05f;
    }
  }
  return result;
}

// ------------------------------------------------------------ the edited text

void bwGraphicalInterface::EditCursor(float x, float y, bwTextCtrl* f, int blinkOn, float s, bool focused) {
  const float w = float(f->size.w), h = float(f->size.h);
  const float lh = fontH() * s;
  const int visible = lh > 0 ? int(h / lh) : 0;
  const float off = std::max(0.0f, f->scrollX - (w - 16));
  if (f->multiLine) screenQuad(x + w - 20, y - 2, 16, h, 0, 1, 1, 0.4f);
  api->SetParams(PARAM_TARGET, 20);
  api->SetViewport(int(x), int(y), int(x + w - 20), int(y + h));
  api->SetParams(PARAM_BLEND, 1);
  if (focused && !f->multiLine && key(GUI_KEY_RETURN)) in.keys[GUI_KEY_RETURN] = 0;
  if (f->firstLine < 0) f->firstLine = 0;

  const Lines lines(f->editText);
  const int caretLine = lines.of(f->caret);
  const float mx = float(*in.mouseX), my = float(*in.mouseY);
  const bool clickable = focused && pressed();
  for (int li = f->firstLine; li < lines.count && li < f->firstLine + visible; li++) {
    const float top = y + float(li - f->firstLine) * lh;
    float pen = x;
    float caretX = li == caretLine && f->caret == lines.start[li] ? pen : -1;
    for (int k = lines.start[li]; k < lines.end[li]; k++) {
      const char c = f->editText[k];
      const float from = pen;
      if (c == ' ') pen += std::trunc(guiFont.espace * s);
      else
        pen += std::trunc(guiFont.AffCaractere1(pen - off, top, c, s, 1, 1, 1) + guiFont.espacement * s);
      if (clickable && mx > from - 2 - off && mx < pen + 4 - off && my > top && my < top + lh) {
        f->caret = k;
        consumeClick();
      }
      if (li == caretLine && f->caret == k + 1) caretX = pen;
    }
    if (clickable && mx > pen - 2 - off && mx < x + w - 16 && my > top && my < top + lh) {
      f->caret = lines.end[li];
      consumeClick();
    }
    if (focused && blinkOn && caretX >= 0) {
      api->SetParams(PARAM_BLEND, 0);
      const float grey = f->caret == 0 ? 0.15f : 1.0f;
      plainQuad(caretX - off, top + 0.2f * lh, 1, (f->caret == 0 ? 0.9f : 0.7f) * lh, grey, grey, grey, 1);
      api->SetParams(PARAM_BLEND, 1);
    }
    if (focused && caretX >= 0) f->scrollX = caretX - x;
  }
  fullViewport(int(float(menuBarShown) * fontH() * lineScale));
  api->SetParams(PARAM_BLEND, 1);

  if (f->multiLine) {
    const int last = lines.count - 1;
    const int n = std::max(1, last - visible);
    if (last < visible) {
      f->firstLine = 0;
    } else if (pressed() && mx > x + w - 20 && mx < x + w - 4 && my > y - 1 && my < y + 2 + h) {
      consumeClick();
      const int step = int(h / float(n + 2));
      if (step > 0) f->firstLine = std::min(std::max(0, last - visible) + 1, int(my - y) / step);
    }
    if (last > 0) {
      const int m = int((h - 1) / float(n + 1));
      const float p = std::max(0.0f, float(f->firstLine) * (h - 1 - 2 * float(m)) / float(n));
      plainQuad(x + w - 20, y - 1 + p, 16, float(m + 1), 0, 0, 0, 0.6f);
    }
  }
  if (!focused) return;

  char* t = f->editText;
  const int line = lines.of(f->caret);
  const int column = f->caret - lines.start[line];
  if (key(GUI_KEY_RETURN)) {
    takeKey(GUI_KEY_RETURN);
    if (f->multiLine) {
      consumeClick();
      if (insert_at(t, sizeof f->editText, &f->caret, '\n') && line + 1 >= f->firstLine + visible) f->firstLine++;
    }
  } else if (f->multiLine && key(GUI_KEY_UP)) {
    takeKey(GUI_KEY_UP);
    if (line == 0) {
      f->caret = 0;
    } else {
      f->caret = std::min(lines.start[line - 1] + column, lines.end[line - 1]);
      if (line - 1 < f->firstLine) f->firstLine = line - 1;
    }
  } else if (f->multiLine && key(GUI_KEY_DOWN)) {
    takeKey(GUI_KEY_DOWN);
    if (line + 1 >= lines.count) {
      f->caret = int(strlen(t));
    } else {
      f->caret = std::min(lines.start[line + 1] + column, lines.end[line + 1]);
      if (line == f->firstLine + visible - 1) f->firstLine++;
    }
  } else if (line_keys(*this, t, &f->caret, f->multiLine ? lines.start[line] : 0,
                       f->multiLine ? lines.end[line] : int(strlen(t)))) {
    const int now = Lines(t).of(f->caret);
    if (now < f->firstLine) f->firstLine = now;
  } else if (*in.keyDown) {
    *in.keyDown = 0;
    // A full field refuses the character.
    if (KeyAllowed(*in.lastKeyDown)) insert_at(t, sizeof f->editText, &f->caret, char(*in.lastKeyDown));
  }
}

// ------------------------------------------------------------ the path line

int bwGraphicalInterface::FileCursor(float x, float y, bwFileCtrl* p, int blinkOn, float s) {
  const float w = float(p->size.w);
  const float lh = fontH() * s;
  const float off = std::max(0.0f, p->scrollX - (w - 32));
  api->SetParams(PARAM_TARGET, 20);
  api->SetViewport(int(x), int(y), int(x - 20 + w), int(y + lh));
  api->SetParams(PARAM_BLEND, 1);
  if (p->caret == 0) {
    if (blinkOn) plainQuad(x - off, y + 0.2f * lh, 3, 0.7f * lh, 0.15f, 0.15f, 0.15f, 1);
    p->scrollX = 0;
  }
  float pen = x;
  const int n = int(strlen(p->editPath));
  for (int k = 0; k < n; k++) {
    const char c = p->editPath[k];
    if (c == ' ') pen += guiFont.espace * s;
    else pen += guiFont.AffCaractere1(pen - off, y, c, s, 1, 1, 1) + guiFont.espacement * s;
    if (k + 1 == p->caret) {
      if (blinkOn) plainQuad(pen - off, y + 0.2f * lh, 1, 0.7f * lh, 1, 1, 1, 1);
      p->scrollX = pen - x;
    }
  }
  fullViewport(int(float(menuBarShown) * fontH() * lineScale));
  p->caret = std::clamp(p->caret, 0, n);
  if (!line_keys(*this, p->editPath, &p->caret, 0, n) && *in.keyDown) {
    *in.keyDown = 0;
    const int c = *in.lastKeyDown;
    if (c > 0 && c < 256 && isfilekeyallowed(char(c))) insert_at(p->editPath, sizeof p->editPath, &p->caret, char(c));
  }
  qor::str_copy(p->chosenPath, p->editPath);
  if (!key(GUI_KEY_RETURN)) return 0;
  in.keys[GUI_KEY_RETURN] = 0;
  return p->Confirm();
}
