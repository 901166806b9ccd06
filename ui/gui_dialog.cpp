// One dialog per call: its frame, dragging by the title strip, centring by
// a double click, the keyboard focus and the lift above the on-screen
// keyboard, then every control in order (ui/gui_controls.cpp,
// ui/gui_fields.cpp). The progress dialog is drawn here as well.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "ui/gui.h"

namespace {

constexpr int kTitleStrip = 24;  // the drag and centring strip, whatever the title's height
constexpr int kDoubleClickRelease = -21;

}  // namespace

void bwGraphicalInterface::dialogDrag(bwDialog* d) {
  if (idle) return;
  if (!in.buttons[0]) {
    draggingDialog = 0;
    return;
  }
  const int mx = *in.mouseX, my = *in.mouseY;
  bwPoint& p = d->position;
  if (!draggingDialog) {
    if (mx > p.x && mx < p.x + d->size.w && my > p.y && my < p.y + kTitleStrip) {
      draggingDialog = 1;
      lastMouseX = mx;
      lastMouseY = my;
    }
    return;
  }
  p.x += mx - lastMouseX;
  p.y += my - lastMouseY;
  if (p.x < 0) p.x = 0;
  const int top = kTitleStrip * (toolbarShown + menuBarShown);
  if (p.y < top) p.y = top;
  if (p.x + d->size.w >= screenWidth) p.x = screenWidth - d->size.w - 1;
  if (p.y + d->size.h + kTitleStrip >= screenHeight) p.y = screenHeight - d->size.h - kTitleStrip - 1;
  lastMouseX = mx;
  lastMouseY = my;
}

void bwGraphicalInterface::dialogDoubleClick(bwDialog* d) {
  if (idle) return;
  if (in.buttons[0]) {
    if (clickTimer == 0) {
      clickTimer = doubleClickFrames;
      doubleClick = 0;
    } else if (clickTimer > 0) {
      clickTimer--;
    } else {
      doubleClick = 1;
      clickTimer = 1;
    }
  } else if (clickTimer > 0) {
    clickTimer = kDoubleClickRelease;
  } else if (clickTimer < 0) {
    clickTimer++;
  }
  const bwPoint& p = d->position;
  const int mx = *in.mouseX, my = *in.mouseY;
  if (doubleClick && mx > p.x && mx < p.x + d->size.w && my > p.y && my < p.y + kTitleStrip) {
    d->position = {(screenWidth - d->size.w) / 2, (screenHeight - d->size.h) / 2};
    d->homePosition = d->position;
  }
}

void bwGraphicalInterface::dialogFrame(bwDialog* d, int yd, float th) {
  const float x = float(d->position.x), w = float(d->size.w), h = float(d->size.h);
  api->SetTexture(windowTexture);
  api->Quad(x, float(yd), w, th, 0, 0, 1, 0.2f, titleColour.r, titleColour.g, titleColour.b, 0.65f);
  screenQuad(x, float(yd) + th, w, h, dialogBodyColour.r, dialogBodyColour.g, dialogBodyColour.b, 0.9f);
  QuadLine(d->position.x, yd, d->size.w, int(th + h), 0.75f, 0.75f, 0.75f);
  const float s = d->dialogTextScale * lineScale;
  const float ty = float(yd) + (d->dialogScale - d->dialogTextScale) * lineScale * fontH() / 2;
  guiFont.AffString_c2(x + 8 + (w - 16) / 2, ty, d->text, s, 1, 1, 1);
}

int bwGraphicalInterface::DrawDialog(bwDialog* d) {
  if (!d) return -1;
  if (clickCooldown > 0) clickCooldown--;
  focusTakenThisFrame = 0;
  dialogDrag(d);
  api->SetParams(PARAM_BLEND, 1);
  dialogSlide = std::min(dialogSlide + 0.05f, 1.0f);
  const int y = d->position.y;
  int yd = y;
  if (focusedControl && virtualKeyboard) {
    const float k = float(keyboardHeight);
    const float f = float(kTitleStrip * toolbarShown + kTitleStrip * menuBarShown) + k / 2 + keyboardTargetBottom;
    if (f > float(screenHeight) - k) {
      const int t = std::min(y, int(float(screenHeight) - (f + k * keyboardSlide) + float(y)));
      yd = int(dialogSlide * float(t - y) + float(y));
    }
  } else {
    keyboardTargetBottom = 0;
  }
  dialogDoubleClick(d);
  if (!d->content) return -1;

  const float ds = d->dialogScale;
  const float th = fontH() * ds * lineScale;
  dialogFrame(d, yd, th);
  const float x = float(d->position.x);
  const float y0 = float(int(float(yd) + th));
  bwContent* c = d->content;
  const int n = c->shown();

  bool pressedOnControl = false;
  for (int i = 0; i < n; i++) {
    DialogItem* it = c->children[i];
    if (!it) continue;
    const float cx = x + float(it->position.x), cy = y0 + float(it->position.y);
    if (focusedControl && (it->kind == GUI_CHECK || it->kind == GUI_BUTTON || it->kind == GUI_SLIDER) &&
        pressed() && mouseInside(cx, cy, float(it->size.w), float(it->size.h)))
      pressedOnControl = true;
    if (it->kind == GUI_BOX) drawStaticBox(d, it, cx, cy);
  }

  if (clickCooldown == 0) {
    if (key(GUI_KEY_UP)) {
      d->focusIndex = d->focusIndex <= 0 ? 0 : d->focusIndex - 1;
      in.keys[GUI_KEY_UP] = 0;
      focusedControl = nullptr;
      clickCooldown = GUI_CLICK_COOLDOWN;
    }
    if (key(GUI_KEY_DOWN)) {
      d->focusIndex = std::min(d->focusIndex + 1, c->childCount - 1);
      in.keys[GUI_KEY_DOWN] = 0;
      focusedControl = nullptr;
      clickCooldown = GUI_CLICK_COOLDOWN;
    }
  }

  int result = -1;
  for (int i = 0; i < n; i++) {
    DialogItem* it = c->children[i];
    if (!it) continue;
    api->SetParams(PARAM_BLEND, 1);
    const int r = drawControl(d, i, it, x + float(it->position.x), y0 + float(it->position.y), pressedOnControl);
    if (r >= 0) result = r;
  }
  api->Flush();
  refreshBitmaps = 0;
  return result;
}

int bwGraphicalInterface::drawControl(bwDialog* d, int i, DialogItem* c, float x, float y, bool pressedOnControl) {
  const float w = float(c->size.w), h = float(c->size.h);
  switch (c->kind) {
    case GUI_TEXTFIELD: {
      const bool multi = static_cast<bwTextCtrl*>(c)->multiLine != 0;
      const float grey = focusedControl == c ? 0.4f + 0.1f * std::sin(caretClock * 0.94247705f) : 0.3f;
      api->SetParams(PARAM_BLEND, 104);
      screenQuad(x, y, multi ? w - 16 : w, h, grey, grey, grey, 1);
      api->SetParams(PARAM_BLEND, 1);
      break;
    }
    case GUI_BUTTON:
      texQuad(buttonTexture, x, y, w, h, buttonColour.r, buttonColour.g, buttonColour.b, 0.5f);
      break;
    case GUI_BITMAP:
    case GUI_LISTBOX:
    case 4:
      screenQuad(x, y, w, h, 0, 0, 0, 0.4f);
      break;
    default:
      break;
  }
  if (i == d->focusIndex) {
    plainQuad(x - 2, y - 2, w + 4, h + 4, 1, 0, 0, 0.25f);
    api->Flush();
  }
  switch (c->kind) {
    case GUI_STATIC: {
      const float s = d->dialogTextScale * lineScale;
      if (c->centred) guiFont.AffString_c2(x + w / 2, y, c->text, 0.9f * s, 1, 1, 1);
      else AffStringFormat(x, y, c->text, w, h, s);
      return -1;
    }
    case GUI_TEXTFIELD: return drawTextField(d, i, static_cast<bwTextCtrl*>(c), x, y);
    case GUI_CHECK: return drawCheck(d, i, c, x, y);
    case GUI_BITMAP: drawBitmap(static_cast<bwBitmapButton*>(c), x, y); return -1;
    case GUI_BUTTON: return drawButton(d, i, c, x, y);
    case GUI_SLIDER:
      SliderDraw(x, y, static_cast<bwSlider*>(c), 0, 0);
      return mouseInside(x, y, w, h) ? c->id : -1;
    case GUI_FILEPICKER:
      return drawFilePicker(d, i, static_cast<bwFileCtrl*>(c), x, y, pressedOnControl);
    case GUI_LISTBOX: return drawList(d, static_cast<bwListBox*>(c), x, y);
    case GUI_GAUGE: drawGauge(d, static_cast<bwGauge*>(c), x, y); return -1;
    default: return -1;
  }
}

void bwGraphicalInterface::drawStaticBox(bwDialog* d, DialogItem* c, float x, float y) {
  const float dts = d->dialogTextScale;
  const float w = float(c->size.w), h = float(c->size.h);
  const float hw = d->homeSize.w > 0 ? float(d->homeSize.w) : 1, hh = d->homeSize.h > 0 ? float(d->homeSize.h) : 1;
  api->SetTexture(windowTexture);
  api->Quad(x, y, w, h, 0, 0, float(c->savedSize.w) / hw, float(c->savedSize.h) / hh, 0.3f, 0.3f, 0.3f, 0.5f);
  api->SetParams(PARAM_BLEND, 0);
  const float ls = 0.8f * dts * lineScale;
  const float lw = guiFont.LenString(c->text) * ls;
  const float g = 0.75f;
  lineMode();
  api->Line(x, y + h, x + w, y + h, g, g, g);
  api->Line(x, y, x, y + h, g, g, g);
  api->Line(x + w, y, x + w, y + h, g, g, g);
  api->Line(x, y, x + 24 * dts, y, g, g, g);
  api->Line(x + 40 * dts + lw, y, x + w, y, g, g, g);
  // The label's tab: a band over the gap with a slanted end on each side.
  const float top = y - 1 - fontH() * dts * lineScale / 3;
  const float th3 = float(int(ls * fontH() + 1));
  const float bl = x + 32 * dts, br = bl + lw;
  plainQuad(bl, top, lw, th3, 0, 0.3f, 0.3f, 1);
  api->QuadDef(x + 16 * dts, y, bl, top, bl, top + th3, bl, top + th3, 0, 0, 1, 1, 0, 0.3f, 0.3f, 1);
  api->QuadDef(br, top, br + 16 * dts, y, br, top + th3, br, top + th3, 0, 0, 1, 1, 0, 0.3f, 0.3f, 1);
  api->SetParams(PARAM_BLEND, 1);
  guiFont.AffString2(x + 30 * dts, top + (th3 - fontH() * ls) / 2, c->text, ls, 1, 1, 1);
}

void bwGraphicalInterface::DrawDialog(bwGenericProgressDialog* p) {
  if (!p) return;
  const float s = p->scale;
  const float th = fontH() * s * lineScale;
  const int top = int(float(menuBarShown) * fontH() * lineScale);
  fullViewport(top);
  const float x = float(p->x), y = float(p->y), w = float(p->w), h = float(p->h);
  screenQuad(x, y, w, th, titleColour.r, titleColour.g, titleColour.b, 0.65f);
  screenQuad(x, y + th, w, h, dialogBodyColour.r, dialogBodyColour.g, dialogBodyColour.b, 0.9f);
  if (outlines) {
    lineMode();
    api->Line(x, y, x + w, y, 0.75f, 0.75f, 0.75f);
    api->Line(x, y + th + h, x + w, y + th + h, 0.75f, 0.75f, 0.75f);
    api->Line(x, y, x, y + th + h, 0.75f, 0.75f, 0.75f);
    api->Line(x + w, y, x + w, y + th + h, 0.75f, 0.75f, 0.75f);
  }
  const float ts = s * lineScale;
  guiFont.AffString_c2(x + w / 2, y, p->title, ts, 1, 1, 1);
  const int percent = p->range != 0 ? int(int64_t(p->value) * 100 / p->range) : 100;
  char pc[32];
  qor::str_format(pc, sizeof pc, "%d%%", percent);
  const float bw = 0.8f * w, bh = 0.4f * h, bx = x + (w - bw) / 2, by = y + th + 24 * s;
  guiFont.AffString_c2(x + w / 2, by - fontH() * ts, pc, ts, 1, 1, 1);
  screenQuad(bx, by, bw, bh, 0, 0, 0, 0.5f);
  const float fill = p->range != 0 ? bw * float(p->value) / float(p->range) - 6 : bw - 6;
  plainQuad(bx + 3, by + 3, std::max(0.0f, fill), bh - 6, 0, 1, 0, 0.5f);
  guiFont.AffString2(bx, by, p->line, ts, 1, 1, 1);
  guiFont.AffString_c2(bx + bw / 2, by + (bh - fontH() * ts) / 2, p->barText, ts, 1, 1, 1);
  api->Flush();
  fullViewport();
}
