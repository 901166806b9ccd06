// The file picker's dialog step: the listing in columns, its scroll bar,
// the editable path line and the label; a double click opens a folder or
// chooses a file.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "ui/gui.h"

namespace {

constexpr int kChoseFolder = 111;
constexpr int kChoseFile = 222;

bool is_full_path(const char* p) { return p[0] == '/' || p[0] == '\\'; }

}  // namespace

int bwGraphicalInterface::drawFilePicker(bwDialog* d, int, bwFileCtrl* c, float x, float y, bool pressedOnControl) {
  const float w = float(c->size.w), h = float(c->size.h);
  const float s = lineScale * d->dialogTextScale;
  const float rh = fontH() * s;
  const float listH = h - 24 - 2.6666667f * rh;
  const float colW = w / 2 - 24;
  const int R = rh > 0 ? int(listH / rh) : 0;
  const float pathTop = 24 + rh / 3 + listH;
  const float labelTop = 24 + 1.6666667f * rh + listH;

  screenQuad(x, y, w, listH + 24, 0, 1, 1, 0.25f);
  screenQuad(x + w / 2 - 8 - (w / 2 - 8) / 2, y + listH + 16 - 4, w / 2 - 8, 8, 0, 1, 1, 0.4f);
  screenQuad(x + w - 16, y, 16, listH + 24, 0, 1, 1, 0.4f);
  api->SetParams(PARAM_BLEND, 0);
  lineMode();
  api->Line(x, y, x + w, y, 1, 1, 1);
  api->Line(x, y + listH + 24, x + w, y + listH + 24, 1, 1, 1);
  api->Line(x, y, x, y + listH + 24, 1, 1, 1);
  api->Line(x + w, y, x + w, y + listH + 24, 1, 1, 1);
  api->SetParams(PARAM_BLEND, 1);
  plainQuad(x, y + pathTop, w, rh, 1, 1, 1, 0.25f);
  plainQuad(x, y + labelTop, w, rh, 1, 1, 1, 0.25f);
  QuadLine(int(x), int(y + pathTop), c->size.w, int(rh), 0.75f, 0.75f, 0.75f);

  const float blink = 0.4f + 0.1f * std::sin(caretClock * 0.94247705f);
  bool focused = focusedControl == c;
  int result = -1;
  // A choice from the path line is a whole path; one from the listing a name
  // within `directory`.
  char chosenFolder[GUI_TEXT] = {}, chosenFile[GUI_TEXT] = {};
  bool wholePath = false;
  if (focused) keyboardTargetBottom = float(d->position.y) + 0.6f * float(d->size.h);
  if (!c->multiSelect && focused) {
    const int r = FileCursor(x + 4, y + pathTop, c, blink > 0.4f, s);
    if (r == 2) qor::str_copy(chosenFolder, c->editPath);
    if (r == 1) qor::str_copy(chosenFile, c->editPath);
    wholePath = r != 0;
    if (r) {
      focusedControl = nullptr;
      if (virtualKeyboard) keyboardSlideSpeed = -0.05f;
      if (!focusTakenThisFrame) consumeClick();
    }
  }
  if (pressedOnControl) {
    chosenFolder[0] = chosenFile[0] = 0;
    if (virtualKeyboard) keyboardSlideSpeed = -0.05f;
  }
  if (!c->multiSelect && !focused) {
    api->SetParams(PARAM_TARGET, 20);
    api->SetViewport(int(x), int(y + pathTop), int(x + w), int(y + pathTop + rh));
    const float tw = guiFont.LenString(c->editPath) * s;
    guiFont.AffString2(x + 4 - std::max(0.0f, tw - (w - 32)), y + pathTop, c->editPath, s, 1, 1, 1);
    fullViewport(int(float(menuBarShown) * fontH() * lineScale));
  } else if (c->multiSelect) {
    guiFont.AffString2(x + 4, y + pathTop, c->chosenPath, s, 1, 1, 1);
  }
  focused = focusedControl == c;
  const bool onPath = mouseInside(x, y + pathTop, w, rh);
  if (onPath && pressed() && !focused && !focusTakenThisFrame) {
    takeFocus(c);
    if (!virtualKeyboard) keyboardShown = 0;
  } else if (!onPath && focused && pressed()) {
    focusedControl = nullptr;
  }
  guiFont.AffString2(x + 4, y + labelTop, c->text, s, 1, 1, 1);

  // The listing: folders, then files, down each column of R rows.
  const int dirs = std::clamp(c->dirCount, 0, GUI_ROWS), files = std::clamp(c->fileCount, 0, GUI_ROWS);
  const int total = dirs + files;
  const int columns = R > 0 ? (total + R - 1) / R : 0;
  const int perWidth = colW > 0 ? int(w / colW) : 0;
  if (c->firstColumn < 0 || c->firstColumn >= std::max(columns, 1)) c->firstColumn = 0;
  const float mx = float(*in.mouseX), my = float(*in.mouseY);
  for (int e = c->firstColumn * std::max(R, 0); R > 0 && e < total; e++) {
    const int j = e / R, r = e % R;
    if (j >= c->firstColumn + perWidth) break;
    const bool dir = e < dirs;
    const char* name = dir ? c->dirNames[e] : c->fileNames[e - dirs];
    if (!name) continue;
    const float ex = x + float(j - c->firstColumn) * colW + 1, ey = y + float(r) * rh;
    const float hx = x + rh + float(j - c->firstColumn) * colW;
    const bool hovered = !idle && mx > hx && mx < hx + colW && my > ey && my < ey + rh;
    const float f = hovered ? 0 : 1;
    if (!dir && c->multiSelect && c->fileSelected[e - dirs]) plainQuad(ex, ey, colW, rh, 1, 0.1f, 0, 0.35f);
    api->SetTexture(dir ? int(GUI_TEX_DIRECTORY) : GetTextureExt(name));
    api->Quad(ex, ey, rh, rh, 0, 0, 1, 1, 1, f, f);
    guiFont.AffString2(ex + rh, ey, getStringCompletion(name, s, int(colW - rh)), s, 1, f, f);
    if (!hovered) continue;
    if (doubleClick) {
      consumeClick();
      doubleClick = 0;
      qor::str_copy(dir ? chosenFolder : chosenFile, name);
    } else if (!dir && c->multiSelect && pressed()) {
      c->fileSelected[e - dirs] = c->fileSelected[e - dirs] ? 0 : 1;
      consumeClick();
    }
  }
  if (columns > 0) {
    plainQuad(x + float(c->firstColumn) * ((w - 17) / float(columns)) + 1, y + listH + 8, 15, 16, 0, 0, 0, 0.6f);
    if (pressed() && mx > x && mx < x + w && my > y + listH + 8 && my < y + listH + 24) {
      consumeClick();
      const int step = int(w / float(columns));
      if (step > 0) c->firstColumn = std::min(int(mx - x) / step, columns - 1);
    }
  }

  if (chosenFolder[0]) {
    if (wholePath || is_full_path(chosenFolder)) {
      c->SetDirectory(chosenFolder);
    } else if (strcmp(chosenFolder, "..") == 0) {
      c->OpenParent();
    } else {
      char joined[GUI_TEXT];
      if (qor::str_format(joined, sizeof joined, "%s/%s", c->directory, chosenFolder)) c->SetDirectory(joined);
    }
    consumeClick();
    result = c->id;
    actionId = kChoseFolder;
  } else if (chosenFile[0]) {
    char joined[GUI_TEXT];
    if (wholePath || is_full_path(chosenFile)) qor::str_copy(joined, chosenFile);
    else qor::str_format(joined, sizeof joined, "%s/%s", c->directory, chosenFile);
    qor::str_copy(c->chosenPath, joined);
    qor::str_copy(c->editPath, joined);
    c->caret = int(strlen(c->editPath));
    consumeClick();
    result = c->id;
    actionId = kChoseFile;
  }
  return result;
}
