// Menu bars, drop-down and context menus, and the toolbar: drawn and
// clicked in one pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "ui/gui.h"

namespace {

constexpr int kFarBound = 10000;

const char* text_of(const Item& it) { return it.text ? it.text : ""; }

// An open submenu that itself has an item whose submenu is open: a
// cascade two levels deep.
bool cascade_open(const bwMenu* m) {
  for (int i = 0; i < m->shown(); i++) {
    const bwMenu* s = m->items[i].subMenu;
    if (!s || !s->open) continue;
    for (int j = 0; j < s->shown(); j++)
      if (s->items[j].subMenu && s->items[j].subMenu->open) return true;
  }
  return false;
}

}  // namespace

float GuiTextWidth(const bwGraphicalInterface& gi, const char* t, float scale) {
  return gi.guiFont.LenString(t ? t : "") * scale;
}

char* bwGraphicalInterface::ssGray(const char* text, int width) {
  qor::str_copy(paddedText, text ? text : "");
  // The text's width grows by one underscore's advance a step: the sum is
  // kept instead of measuring the whole text again (the same additions in
  // the same order, so the same figure).
  const float advance = guiFont.LenString("_");
  const float bar = advance * textScale;
  float len = guiFont.LenString(paddedText);
  size_t n = strlen(paddedText);
  while (n + 1 < sizeof paddedText && len * textScale + 16 + bar < float(width)) {
    paddedText[n++] = '_';
    paddedText[n] = 0;
    len += advance;
  }
  return paddedText;
}

int bwGraphicalInterface::WidthMenu(bwMenu* m) {
  int a = 0;
  for (int i = 0; i < m->shown(); i++)
    if (m->items[i].enabled) a = std::max(a, int(GuiTextWidth(*this, text_of(m->items[i]), textScale) + 20));
  for (int i = 0; i < m->shown(); i++)
    if (!m->items[i].enabled)
      a = std::max(a, int(guiFont.LenString(ssGray(text_of(m->items[i]), a)) * textScale + 20));
  return std::max(a, screenWidth / 8);
}

int bwGraphicalInterface::HeightMenu(bwMenu* m) {
  float t = 0;
  for (int i = 0; i < m->shown(); i++) t = float(int(t + 4 + fontH() * lineScale));
  return int(t);
}

void bwGraphicalInterface::ResetMenu(bwMenu* m) {
  if (!m) return;
  m->open = 0;
  for (int i = 0; i < m->shown(); i++) ResetMenu(m->items[i].subMenu);
}

namespace {
void hide_menu(bwMenu* m) {
  if (!m) return;
  m->scroll = 0;
  m->open = 0;
  for (int i = 0; i < m->shown(); i++) hide_menu(m->items[i].subMenu);
}
}  // namespace

void bwGraphicalInterface::HideMenu(bwMenu* m) {
  popupShown = 0;
  hide_menu(m);
}

void bwGraphicalInterface::InitMenuContextual(bwMenu* m) {
  const int mx = *in.mouseX, my = *in.mouseY;
  const int w = WidthMenu(m);
  m->opensLeft = 0;
  contextMenuX = mx;
  if (mx + w > screenWidth) {
    m->opensLeft = 1;
    contextMenuX = screenWidth - w;
  }
  float t = 0;
  for (int i = 0; i < m->shown(); i++) t = float(int(t + fontH() * lineScale + 4));
  const int h = int(t);
  if (my + h <= screenHeight) {
    contextMenuY = my;
  } else {
    const int q = screenHeight / 4;
    contextMenuY = (my - (screenHeight - h) <= q) ? screenHeight - h : my - q;
    const int top = int(24 * toolbarShown + (fontH() * textScale + 16) * menuBarShown);
    if (contextMenuY < top) contextMenuY = top;
  }
  m->scroll = 0;
  m->open = 1;
  for (int i = 0; i < m->shown(); i++) ResetMenu(m->items[i].subMenu);
}

int bwGraphicalInterface::DrawMenu(int x, int y, bwMenu* menu) {
  if (!menu) return 0;
  api->SetParams(PARAM_TARGET, 20);
  api->SetViewport(0, 0, screenWidth, screenHeight);
  api->SetParams(PARAM_BLEND, 1);
  api->SetParams(PARAM_CULL, 5);
  const bool cascade = cascade_open(menu);
  idle = cascade ? 1 : 0;
  return menu->isBar ? menuBar(x, y, menu, cascade) : menuColumn(x, y, menu, cascade);
}

int bwGraphicalInterface::menuBar(int x, int y, bwMenu* menu, bool cascade) {
  const float bh = fontH() * textScale;
  const int mx = *in.mouseX, my = *in.mouseY;
  boundsMinX = boundsMinY = kFarBound;
  boundsMaxX = boundsMaxY = -kFarBound;
  menuBarHeight = int(bh);
  float x0 = float(x);
  for (int i = 0; i < menu->shown(); i++) {
    Item& it = menu->items[i];
    const int w = int(GuiTextWidth(*this, text_of(it), textScale) + 8);
    const bool hovered = float(mx) > x0 && float(mx) < x0 + float(w) && my > y;
    float alpha = 0.75f;
    if (hovered) alpha = my < int(float(y) + bh + 2) ? 0.9f : 0.75f;
    if (it.subMenu && it.subMenu->open) alpha = 0.9f;
    Quad(x0, float(y), float(w), bh, 0, 0, 0, 0, menuColour.r, menuColour.g, menuColour.b, alpha);
    if (alpha >= 0.8f) queueText(x0 + 4, float(y), text_of(it), 1, 1, 0.5f);
    else queueText(x0 + 4, float(y), text_of(it), 1, 1, 1);
    it.x = int(x0);
    it.y = y;
    it.width = w;
    it.bottom = int(float(y) + bh);
    x0 += float(w);
  }
  PollArrayStr();
  screenQuad(x0, float(y), float(screenWidth) - x0, bh, menuColour.r, menuColour.g, menuColour.b, 0.75f);
  int result = zone(boundsMinX, boundsMinY, boundsMaxX, boundsMaxY) ? 1 : 0;
  x0 = float(x);
  for (int i = 0; i < menu->shown(); i++) {
    Item& it = menu->items[i];
    const int w = int(GuiTextWidth(*this, text_of(it), textScale) + 16);
    const bool clicked = float(mx) > x0 && float(mx) < x0 + float(w) && my > y && my < int(bh + float(y)) &&
                         !cascade && in.buttons[0] != 0;
    if (it.subMenu) {
      if (clicked) {
        const bool wasOpen = it.subMenu->open != 0;
        ResetMenu(menu);
        menu->open = 1;
        if (!wasOpen) it.subMenu->open = 1;
        consumeClick();
      }
      result += DrawMenu(int(x0), int(bh + float(y)), it.subMenu);
    } else if (clicked) {
      actionId = it.id;
    }
    x0 += float(w);
  }
  return result >= 1 ? 1 : 0;
}

int bwGraphicalInterface::menuColumn(int x, int y, bwMenu* menu, bool cascade) {
  if (!menu->open) return 0;
  popupShown = 1;
  bool clickable = !cascade && in.buttons[0] != 0;
  const float fh = fontH() * textScale;
  const int mx = *in.mouseX, my = *in.mouseY;
  const int count = menu->shown();
  const int w = WidthMenu(menu);
  if (x + w > screenWidth) x = screenWidth - w;
  float t = 0;
  for (int i = 0; i < count; i++) t = float(int(t + 4 + fh));
  const int h = int(t);
  if (y + h > screenHeight) y = screenHeight - h;
  if (y < 8) y = 8;
  boundsMinX = boundsMinY = kFarBound;
  boundsMaxX = boundsMaxY = -kFarBound;
  auto row_hovered = [&](float top) {
    return mx > x && mx < x + w && float(my) > top && my < int(top + 4 + fh);
  };
  float yr = float(y);
  int first = 0, last = count, visible = count;
  if (y + h > screenHeight) {
    visible = int(float(screenHeight - y) / (fh + 4));
    if (menu->scroll > 0) {
      const bool hovered = row_hovered(yr);
      if (hovered && !cascade && in.buttons[0] != 0) {
        menu->scroll = std::max(menu->scroll - 1, 0);
        consumeClick();
      }
      if (hovered) clickable = false;
      Quad(float(x), yr, float(w), fh + 4, 0, 0, 0, 0, menuColour.r, menuColour.g, menuColour.b,
           hovered ? 0.9f : 0.75f);
      const float c = hovered ? 0.8f : 0.5f;
      queueText(float(x) + float(w) / 2 + 4 - GuiTextWidth(*this, "<<<", textScale) / 2, yr + 2, "<<<", c, 0.5f,
                0.2f);
      yr = float(int(yr + 4 + fh));
      visible -= 1;
    }
    first = std::min(std::max(menu->scroll, 0), count);
    last = first + std::max(visible, 0);
    if (last < count) last -= 1;
    last = std::max(first, std::min(last, count));
  }
  float rowTop[GUI_MENU_ITEMS] = {};
  bool anyOpen = false;
  for (int i = first; i < last; i++) {
    Item& it = menu->items[i];
    const float next = float(int(yr + 4 + fh));
    const float rh = next - yr;
    rowTop[i] = yr;
    const bool hovered = row_hovered(yr);
    bool clicked = false;
    if (hovered && clickable) {
      if (!it.subMenu) {
        ResetMenu(menu);
        menu->open = 1;
        actionId = it.id;
      }
      clicked = true;
      consumeClick();
      clickable = false;
    }
    float alpha = (hovered && it.enabled) ? 0.9f : 0.75f;
    CRGBA colour{1, 1, 1, 1};
    if (hovered) colour = {1, 1, 0.5f, 1};
    if (!it.subMenu) {
      Quad(float(x), yr, float(w), rh, 0, 0, 0, 0, menuColour.r, menuColour.g, menuColour.b, alpha);
    } else {
      if (it.subMenu->open) alpha = 0.9f;
      growBounds(float(x), yr, float(w), rh);
      plainQuad(float(x), yr, float(w), rh, col_popup.r, col_popup.g, col_popup.b, alpha);
      colour = textColour;
    }
    if (it.enabled) {
      queueText(float(x) + 8, yr + 2, text_of(it), colour.r, colour.g, alpha > 0.8f ? colour.b * 0.6f : colour.b);
    } else {
      queueText(float(x) + 8, yr + 2, ssGray(text_of(it), w), colour.r * 0.4f, colour.g * 0.4f, colour.b * 0.4f);
    }
    if (it.subMenu) queueText(float(x + w + 3) - fh, yr + 2, ">", 1, 1, 1);
    it.x = x;
    it.y = int(yr);
    it.width = int(GuiTextWidth(*this, text_of(it), textScale) + 8);
    it.bottom = int(fh + yr);
    if (clicked && it.subMenu) {
      const bool wasOpen = it.subMenu->open != 0;
      ResetMenu(menu);
      menu->open = 1;
      if (!wasOpen) it.subMenu->open = 1;
    }
    if (it.subMenu && it.subMenu->open) anyOpen = true;
    yr = next;
  }
  PollArrayStr();
  api->Flush();
  if (last < count) {
    const bool hovered = row_hovered(yr) && !anyOpen;
    if (hovered && in.buttons[0] != 0 && !cascade) {
      consumeClick();
      menu->scroll = std::min(menu->scroll + 1, count - visible);
    }
    Quad(float(x), yr, float(w), fh + 4, 0, 0, 0, 0, menuColour.r, menuColour.g, menuColour.b,
         hovered ? 0.7f : 0.5f);
    queueText(float(x) + float(w) / 2 + 4 - GuiTextWidth(*this, ">>>", textScale) / 2, yr + 2, ">>>",
              hovered ? 0.8f : 0.5f, 0.5f, 0.2f);
    PollArrayStr();
  }
  const int bx0 = boundsMinX, by0 = boundsMinY, bx1 = boundsMaxX, by1 = boundsMaxY;
  lineMode();
  api->Line(float(bx0), float(by0), float(bx1), float(by0), 0.65f, 0.65f, 0.65f);
  api->Line(float(bx0), float(by1), float(bx1), float(by1), 0.65f, 0.65f, 0.65f);
  api->Line(float(bx0), float(by0), float(bx0), float(by1), 0.65f, 0.65f, 0.65f);
  api->Line(float(bx1), float(by0), float(bx1), float(by1), 0.65f, 0.65f, 0.65f);
  const bool inside = zone(bx0, by0, bx1, by1);
  int result = inside ? 1 : 0;
  for (int i = first; i < last; i++) {
    bwMenu* sub = menu->items[i].subMenu;
    if (!sub) continue;
    const int sw = WidthMenu(sub);
    if (x + w + sw > screenWidth || menu->opensLeft) {
      sub->opensLeft = 1;
      result += DrawMenu(x - sw, int(rowTop[i]), sub);
    } else {
      sub->opensLeft = 0;
      result += DrawMenu(x + w, int(rowTop[i]), sub);
    }
  }
  if (inside && *in.wheel != 0) {
    if (*in.wheel > 0) menu->scroll = std::min(menu->scroll + 1, count - visible);
    else menu->scroll = std::max(menu->scroll - 1, 0);
    if (menu->scroll < 0) menu->scroll = 0;
    *in.wheel = 0;
  }
  return result >= 1 ? 1 : 0;
}

int bwGraphicalInterface::DrawToolbar(bwToolbar* bar, float size) {
  if (!bar) return -1;
  fullViewport();
  api->SetParams(PARAM_BLEND, 1);
  const int n = bar->shownTools();
  const float s = size * 20;
  // A toolbar without tools has no tool size: it draws its strip only.
  const int k = n > 0 ? screenWidth / ((int(s) + 10) * n) : 0;
  const int d = int(std::floor(s * float(k)));
  toolbarHeight = int(fontH() * textScale);
  const float y0 = fontH() * float(menuBarShown) * textScale;
  const float sw = float(screenWidth);
  api->SetTexture(GUI_TEX_SELECTION);
  api->Quad(0, y0, 8, float(d + 8), 0, 0, 0.2f, 1, 1, 1, 1);
  api->Quad(8, y0, sw - 16, float(d + 8), 0.2f, 0, 0.8f, 1, 1, 1, 1);
  api->Quad(sw - 8, y0, 8, float(d + 8), 0.8f, 0, 1, 1, 1, 1, 1);
  const int mx = *in.mouseX, my = *in.mouseY;
  const int l = d + int(std::floor(8.0f * float(k)));
  int result = -1;
  int X = 0;
  for (int i = 0; i < n; i++) {
    bwTool* t = bar->tools[i];
    if (!t) continue;
    const bool hovered = mx > X && mx < X + l && my > int(y0) && my < int(y0) + l;
    if (t->press > 0) t->press = std::max(0.0f, t->press - 0.1f);
    const float fx = float(X);
    if (t->enabled && t->press <= 0.001f) {
      api->SetTexture(GUI_TEX_SELECTION);
      if (t->toggleState == 1) {
        const float m = hovered ? 0.15f : 0;
        api->Quad(fx, y0, float(l), float(l), 0, 0, 1, 1, 0.8f, 0.9f - m, 1 - m);
      } else if (hovered) {
        api->Quad(fx, y0, float(l), float(l), 1, 1, 0, 0, 1, 0.95f, 0.95f);
      }
    }
    api->SetTexture(t->enabled ? bar->stripTexture : bar->stripTexture + 1);
    if (t->press > 0.001f) {
      const float g = std::sin(t->press * PI);
      api->Quad(fx + 3 - 5 * g, y0 - 5 * g, float(d) + 10 * g, float(d) + 10 * g, t->u0, t->v0, t->u1, t->v1, 1,
                1, 1);
    } else if (t->toggleState == 1) {
      api->Quad(fx + 5, y0 + 3, float(d), float(d), t->u0, t->v0, t->u1, t->v1, 1, 1, 1);
    } else {
      api->Quad(fx + 3, y0 + 3, float(d), float(d), t->u0, t->v0, t->u1, t->v1, 0.9f, 0.9f, 0.9f);
    }
    if (t->enabled && hovered && !idle && in.buttons[0] != 0) {
      consumeClick();
      result = t->id;
      if (t->style == 0) t->press = 1;
      else t->toggleState = t->toggleState ? 0 : 1;
    }
    X += k * 10 + d;
  }
  api->SetParams(PARAM_BLEND, 0);
  return result;
}

// ------------------------------------------------------------ arrow marks

namespace {

struct GlyphRect {
  float w, h, u0, v0, u1, v1;
  int texture;
};

GlyphRect symbol(const Fonte& f, char c) {
  const FonteGlyph& g = f.glyph(c);
  const float p = float(FONTE_PAGE_SIDE), rows = f.page_height(g);
  return {float(g.width), float(f.height), float(g.tx) / p, float(g.ty) / rows, float(g.tx + g.width) / p,
          float(g.ty + f.height) / rows, g.texture};
}

}  // namespace

void bwGraphicalInterface::AffBack(float x, float y, float s) {
  const GlyphRect g = symbol(guiFontSymbols, '<');
  api->SetTexture(g.texture);
  api->Quad(x - 0.75f * g.w * s, y, 1.5f * g.w * s, s * g.h, g.u0, g.v0, g.u1, g.v1, 1, 0, 0);
}

void bwGraphicalInterface::AffDel(float x, float y, float s) {
  const GlyphRect g = symbol(guiFontSymbols, '^');
  api->SetTexture(g.texture);
  api->Quad(x - 0.75f * g.w * s, y, 1.5f * g.w * s, s * g.h, g.u0, g.v1, g.u1, g.v0, 1, 0, 0);
}

void bwGraphicalInterface::AffUpDown(float x, float y, float s, int down) {
  const GlyphRect g = symbol(guiFontSymbols, '<');
  const float hw = 0.25f * g.w * s, hh = 0.25f * g.h * s;
  api->SetTexture(g.texture);
  api->QuadRot(x, y + hh, hw, hh, float(down * 180 + 90), g.u0, g.v1, g.u1, g.v0, 1, 0, 1, 1);
}
