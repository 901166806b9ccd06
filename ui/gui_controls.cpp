// The dialog controls that take no typed text: check boxes, bitmaps,
// buttons, sliders, list boxes and gauges. Each draws itself and handles
// its press in the same pass; the result is the id to report or -1.
#include <algorithm>
#include <cstdint>

#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "ui/gui.h"

bool bwGraphicalInterface::focusedByIndex(bwDialog* d, int i) const {
  return i == d->focusIndex && !idle && ((key(GUI_KEY_SPACE) && clickCooldown == 0) || in.buttons[0] != 0);
}

int bwGraphicalInterface::drawCheck(bwDialog* d, int i, DialogItem* c, float x, float y) {
  const float ds = d->dialogScale;
  const float h = float(c->size.h);
  const float box = 18 * ds, top = y + (h - box) / 2;
  screenQuad(x, top, box, box, 0, 0.5f, 0, 0.5f);
  int result = -1;
  if (pressed() && mouseInside(x, y, h, h) && !focusTakenThisFrame) {
    c->value = (!c->value) & 1;
    consumeClick();
    result = c->id;
  }
  if (focusedByIndex(d, i)) {
    c->value = (!c->value) & 1;
    consumeClick();
    result = c->id;
  }
  const float on = c->value == 1 ? 1.0f : 0.0f;
  screenQuad(x + 2 * ds, top + 2 * ds, 14 * ds, 14 * ds, on, 0, 0, 0.5f);
  guiFont.AffString2(x + 24 * ds, y, c->text, 0.9f * d->dialogTextScale * lineScale, 1, 1, 1);
  return result;
}

void bwGraphicalInterface::drawBitmap(bwBitmapButton* c, float x, float y) {
  bwPicture* p = c->image;
  if (c->texture >= 0 && p && p->pixels && (c->changed || refreshBitmaps)) {
    c->changed = 0;
    if (api->IsActiveTexture(c->texture)) api->FreeTexture(c->texture);
    api->CreateTexture(c->texture, p->size.w, p->size.h, p->pixels, p->size.w, p->size.h, 0);
  }
  api->SetParams(PARAM_BLEND, 0);
  if (c->texture >= 0) {
    api->SetTexture(c->texture);
    api->Quad(x, y, float(c->size.w), float(c->size.h), 0, 0, 1, 1, 1, 1, 1);
  }
  QuadLine(int(x), int(y), c->size.w, c->size.h, 1, 1, 1);
}

int bwGraphicalInterface::drawButton(bwDialog* d, int i, DialogItem* c, float x, float y) {
  const float w = float(c->size.w), h = float(c->size.h);
  const float s = d->dialogTextScale * lineScale;
  const bool over = mouseInside(x, y, w, h);
  guiFont.AffString_c2(x + w / 2, y + (h - fontH() * s) / 2, c->text, s, 1, 1, over ? 0.5f : 1);
  int result = -1;
  if (over && pressed() && !focusTakenThisFrame) {
    result = c->id;
    consumeClick();
    if (!keyboardRequested) keyboardSlideSpeed = -0.05f;
  }
  if (focusedByIndex(d, i)) {
    result = c->id;
    consumeClick();
  }
  const float o = 0.3f;
  QuadLine(int(x), int(y), c->size.w, c->size.h, buttonColour.r * o + 0.5f, buttonColour.g * o + 0.5f,
           buttonColour.b * o + 0.5f);
  return result;
}

void bwGraphicalInterface::SliderDraw(float sx, float sy, bwSlider* s, int, float) {
  const int w = s->size.w, h = s->size.h;
  const float diag = 0.70710677f * float(h);
  screenQuad(sx + diag, sy + float(h / 3), float(w) - 2 * diag, float(h / 3), 1, 0, 0, 0.5f);
  // The number of positions; a slider with none, or no width, moves nothing.
  const int64_t steps = int64_t(s->maximum) - int64_t(s->minimum) + 1;
  if (steps != 0) {
    const float cx = sx + float(w) * float(2 * (int64_t(s->value) - s->minimum) + 1) / float(2 * steps);
    const float half = float(h / 2) / 2;
    api->SetTexture(windowTexture);
    api->QuadRot(cx, sy + float(h) / 2, half, half, 45, 0, 0, 1, 1, 0, 1, 0, 0.5f);
  }
  if (!pressed()) return;
  const float mx = float(*in.mouseX), my = float(*in.mouseY);
  if (!(my > sy && my < sy + float(h))) return;
  if (mx > sx - 5 && mx < sx) {
    s->value = s->minimum;
    consumeClick();
  } else if (mx > sx + float(w) && mx < sx + float(w) + 5) {
    s->value = s->maximum;
    consumeClick();
  } else if (mx > sx && mx < sx + float(w)) {
    if (w != 0 && steps != 0) s->value = int(float(s->minimum) + (mx - sx) * float(steps) / float(w));
    consumeClick();
  }
}

int bwGraphicalInterface::drawList(bwDialog* d, bwListBox* c, float x, float y) {
  const float ds = d->dialogScale, w = float(c->size.w), h = float(c->size.h);
  const float rh = fontH() * lineScale * ds;
  const int visible = rh > 0 ? int(h / rh) : 0;
  const int rows = c->shownRows();
  if (c->firstRow < 0) c->firstRow = 0;
  screenQuad(x, y, w, h, 0, 1, 1, 0.25f);
  screenQuad(x + w - 16 * ds, y, 16 * ds, h, 0, 1, 1, 0.4f);
  QuadLine(int(x), int(y), c->size.w, c->size.h, 1, 1, 1);
  const float mx = float(*in.mouseX), my = float(*in.mouseY);
  const float ts = d->dialogTextScale * lineScale;
  int result = -1;
  for (int r = c->firstRow; r < rows && r < c->firstRow + visible; r++) {
    const float top = y + float(r - c->firstRow) * rh;
    const bool hovered = !idle && mx > x + rh && mx < x + w - 16 && my > top && my < top + rh;
    const bool selected = c->multiSelect ? c->rowSelected[r] != 0 : r == c->selection;
    if (selected) plainQuad(x + 1, top, w, rh, 1, 0.1f, 0, 0.35f);
    const char* t = getStringCompletion(c->rows[r] ? c->rows[r] : "", ts, int(w) - 16);
    guiFont.AffString2(x, top, t, ts, 1, hovered ? 0 : 1, hovered ? 0 : 1);
    if (!hovered) continue;
    if (doubleClick) {
      consumeClick();
      doubleClick = 0;
      c->selection = r;
      result = c->id;
    } else if (c->multiSelect && pressed()) {
      c->rowSelected[r] = c->rowSelected[r] ? 0 : 1;
      consumeClick();
    }
  }
  const int n = std::max(1, rows - visible);
  if (pressed() && mx > x + w - 16 && mx < x + w && my > y + 1 && my < y + 1 + h) {
    consumeClick();
    // A box too short for its rows has no step: the click moves nothing.
    const int step = int(h / float(n + 1));
    if (step > 0) c->firstRow = std::min(std::max(rows - visible, 0), int(my - y) / step);
  }
  if (rows > 0) {
    const float thumb = float(int((h - 1) / float(n)));
    const float top = y + 1 + std::max(0.0f, float(c->firstRow) / float(n) * (h - 1 - thumb));
    plainQuad(x + w - 16 * ds, top, 15 * ds, thumb, 0, 0, 0, 0.6f);
  }
  return result;
}

void bwGraphicalInterface::drawGauge(bwDialog* d, bwGauge* c, float x, float y) {
  const float w = float(c->size.w), h = float(c->size.h);
  screenQuad(x, y, w, h, 0, 0, 0, 0.3f);
  const float bar = c->range != 0 ? w * float(c->level) / float(c->range) - 6 : w - 6;
  screenQuad(x + 3, y + 3, bar, h - 6, 0, 1, 0, 0.5f);
  const int percent = c->range != 0 ? int(int64_t(c->level) * 100 / c->range) : 100;
  char t[32];
  qor::str_format(t, sizeof t, "%d%%", percent);
  const float s = d->dialogTextScale * lineScale;
  guiFont.AffString_c2(x + w / 2, y + (h - fontH() * s) / 2, t, s, 1, 1, 1);
}
