// The windowing layer's message box, the flattened context menu of module
// scenes, and the fonts list with its menu. The fonts folder is listed by
// its path: the working folder never changes.
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "ui/font2d.h"
#include "ui/gui_windowing.h"

ContextMenuTmpItem ContextMenuTmpItems[CONTEXT_ITEMS];
int32_t nContextMenuTmpItems = 0, id_grayed = 0;
char* fontfiles[FONT_FILES] = {};
int32_t nfontfiles = 0;
char dirfontfiles[GUI_TEXT] = {};

// ------------------------------------------------------------ message box

int WindowingMessageBox(const char* title, const char* message) {
  if (!WindowingFunction("MessageBoxHandlingEvents")) return -1;
  const int slot = GET_NEWDIALOG();
  if (slot < 0) return -1;
  const int width = GI.api->GetWidth(), height = GI.api->GetHeight();
  const int w = int(GI.guiFont.LenString(message ? message : "") * 0.9f * GI.lineScale);
  int h = int(GI.fontH() * GI.lineScale);
  if (width / 2 < w) h *= 2;
  auto* d = new bwDialog(0, 0, w, h + 80, title);
  auto* text = new DialogItem;
  text->Attach(d->content, -1, message, {20, 10}, {w - 40, h}, GUI_STATIC);
  text->changed = 1;
  auto* ok = new DialogItem;
  ok->Attach(d->content, MESSAGEBOX_OK_ID, "Ok", {25, h + 40}, {w - 50, 20}, GUI_BUTTON);
  const float s = std::max(windowing_host.desktop_scale * 1.2f, 0.1f);
  d->dialogScale = s;
  for (DialogItem* c : {text, ok}) {
    c->position = {int(float(c->savedPosition.x) * s), int(float(c->savedPosition.y) * s)};
    c->size = {int(float(c->savedSize.w) * s), int(float(c->savedSize.h) * s)};
  }
  d->size = {int(float(d->savedSize.w) * s), int(float(d->savedSize.h) * s)};
  d->position = {(width - d->size.w) / 2, (height - d->size.h) / 2};
  d->savedPosition = d->homePosition = d->position;
  windowing_dialogs[slot] = d;
  DLG_MESSAGEBOX = slot;
  *WindowingEventId = -1;
  WindowingBind(events, slot, MESSAGEBOX_OK_ID, "MessageBoxHandlingEvents");
  return slot;
}

int MessageBoxHandlingEvents() {
  if (*WindowingEventId != MESSAGEBOX_OK_ID || DLG_MESSAGEBOX < 0) return 0;
  WindowingFreeDialog(DLG_MESSAGEBOX);
  DLG_MESSAGEBOX = -1;
  return 1;
}

// ------------------------------------------------------------ context menus

namespace {

void append_item(int id, const char* text, uint8_t kind, uint8_t opens, uint8_t grayed) {
  // The list has room for 4,096 entries; a longer menu is cut there.
  if (nContextMenuTmpItems < 0 || nContextMenuTmpItems >= CONTEXT_ITEMS) return;
  ContextMenuTmpItem& e = ContextMenuTmpItems[nContextMenuTmpItems++];
  e.id = id;
  qor::str_copy(e.text, text ? text : "");
  e.kind = kind;
  e.opensSubmenu = opens;
  e.grayed = grayed;
}

void flatten(const bwMenu* m, int depth) {
  for (int i = 0; i < m->shown(); i++) {
    const Item& it = m->items[i];
    if (it.subMenu && depth < 64) {
      append_item(MODULE_CHOICE_BASE + id_grayed++, it.text, 0, 1, 0);
      flatten(it.subMenu, depth + 1);
      append_item(MODULE_CHOICE_BASE + id_grayed++, "", 1, 1, 0);
    } else if (it.enabled) {
      append_item(MODULE_CHOICE_BASE + it.id, it.text, 0, 0, 0);
    } else {
      append_item(MODULE_GRAYED_BASE + id_grayed++, it.text, 0, 0, 1);
    }
  }
}

}  // namespace

void recProcessContextMenu(bwMenu* menu) {
  id_grayed = 0;
  nContextMenuTmpItems = 0;
  if (!menu) return;
  flatten(menu, 0);
  append_item(MODULE_CHOICE_BASE + id_grayed++, "", 2, 0, 0);
}

int DrawNewContextMenu(bwMenu* menu) {
  recProcessContextMenu(menu);
  return nContextMenuTmpItems;
}

void addItemCMTI(uint8_t kind, int id, const char* text, int grayed, int opens) {
  const int n = grayed ? MODULE_GRAYED_BASE + id_grayed++ : MODULE_CHOICE_BASE + id;
  append_item(n, text, kind, uint8_t(opens != 0), uint8_t(grayed != 0));
}

// ------------------------------------------------------------ fonts

void ReadFontsFiles() {
  for (int i = 0; i < nfontfiles && i < FONT_FILES; i++) free(fontfiles[i]);
  nfontfiles = 0;
  GetDirectoryFonts(dirfontfiles, sizeof dirfontfiles);
  DIR* d = opendir(dirfontfiles);
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    if (!strstr(e->d_name, ".ttf")) continue;
    if (nfontfiles >= FONT_FILES) break;
    if (char* copy = strdup(e->d_name)) fontfiles[nfontfiles++] = copy;
  }
  closedir(d);
}

bool alphabet(const char* c, char first, char last) {
  if (!c) return false;
  const char u = c[0];
  return (u >= first && u <= last) || (u >= first - 'A' + 'a' && u <= last - 'A' + 'a');
}

int WindowingFontsMenu(int menuNumber, int contextual, const char* func) {
  bwMenu* target = WindowingMenu(menuNumber);
  if (!target) return -1;
  ReadFontsFiles();
  const int fontsSlot = GET_NEWMENU();
  if (fontsSlot < 0) return -1;
  auto* fonts = new bwMenu;
  windowing_menus[fontsSlot] = fonts;
  if (nfontfiles <= 16) {
    for (int i = 0; i < nfontfiles; i++) fonts->Append(fontfiles[i], FONT_ID_BASE + i);
  } else {
    static const struct {
      const char* title;
      char first, last;
    } kGroups[] = {{"A to C", 'A', 'C'}, {"D to G", 'D', 'G'}, {"H to M", 'H', 'M'},
                   {"N to P", 'N', 'P'}, {"Q to T", 'Q', 'T'}, {"U to Z", 'U', 'Z'}};
    for (const auto& g : kGroups) {
      const int slot = GET_NEWMENU();
      if (slot < 0) break;
      auto* group = new bwMenu;
      windowing_menus[slot] = group;
      for (int i = 0; i < nfontfiles; i++)
        if (alphabet(fontfiles[i], g.first, g.last)) group->Append(fontfiles[i], FONT_ID_BASE + i);
      char title[32];
      qor::str_format(title, sizeof title, "%-16s", g.title);
      if (!fonts->Append(title, -1, group)) {
        windowing_menus[slot] = nullptr;
        delete group;
      }
    }
  }
  if (!target->Append("Fonts", -1, fonts)) {
    WindowingFreeMenu(fontsSlot, false);  // with its groups and their slots
    return -1;
  }
  if (Fonction* f = WindowingFunction(func))
    for (int i = 0; i < nfontfiles; i++) {
      target->Enable(FONT_ID_BASE + i, true);
      eventsmenusctxt.Append(contextual, FONT_ID_BASE + i, f);
    }
  return nfontfiles;
}
