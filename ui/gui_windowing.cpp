// The windowing layer's tables, its event bindings and dispatch, and the
// per-frame pass over the toolbar, the menu bars, the dialogs and the
// context menu.
#include "ui/gui_windowing.h"

#include <cstring>
#include <set>

#include "render/api/api.h"
#include "ui/script_calls.h"

bwMenu* windowing_menus[WINDOWING_SLOTS] = {};
bwMenu* windowing_menubars[WINDOWING_SLOTS] = {};
bwDialog* windowing_dialogs[WINDOWING_SLOTS] = {};
bwEventTable events, eventsmenus, eventsmenusctxt, eventstoolbar;
Fonction* toolbarfn = nullptr;
GuiScriptCalls gui_script_calls;
int32_t CONTEXTUAL = -1, DLG_MESSAGEBOX = -1, SCENEMODULEACT = -1;
int32_t BITMAP_VIEWER_TEXTURE_NT[2048] = {};
bwToolbar toolbar;

namespace {
int32_t own_event_id = 0, own_event_sub = 0;
}  // namespace
int32_t* WindowingEventId = &own_event_id;
int32_t* WindowingEventSub = &own_event_sub;
WindowingHost windowing_host;

namespace {

template <class T>
int lowest_empty(T* (&table)[WINDOWING_SLOTS]) {
  for (int i = 0; i < WINDOWING_SLOTS; i++)
    if (!table[i]) return i;
  return -1;
}

template <class T>
T* in_slot(T* (&table)[WINDOWING_SLOTS], int n) {
  return n >= 0 && n < WINDOWING_SLOTS ? table[n] : nullptr;
}

// Every menu that hangs below m (not m itself).
void collect_submenus(const bwMenu* m, std::set<const bwMenu*>& out) {
  for (int i = 0; m && i < m->shown(); i++)
    if (const bwMenu* s = m->items[i].subMenu; s && out.insert(s).second) collect_submenus(s, out);
}

// Empties the menu slots that name one of the menus.
void forget_menus(const std::set<const bwMenu*>& gone) {
  for (bwMenu*& m : windowing_menus)
    if (m && gone.count(m)) m = nullptr;
}

void reset_events() {
  events.count = eventsmenus.count = eventsmenusctxt.count = eventstoolbar.count = 0;
  toolbarfn = nullptr;
}

void free_bitmap_textures(bwDialog* d) {
  if (!d || !d->content) return;
  for (int i = 0; i < d->content->shown(); i++) {
    const DialogItem* c = d->content->children[i];
    if (!c || c->kind != GUI_BITMAP) continue;
    const int t = static_cast<const bwBitmapButton*>(c)->texture;
    if (t >= 0 && t < 2048) BITMAP_VIEWER_TEXTURE_NT[t] = 0;
  }
}

}  // namespace

void WindowingFreeTools() {
  for (int i = 0; i < toolbar.shownTools(); i++) {
    delete toolbar.tools[i];
    toolbar.tools[i] = nullptr;
  }
  toolbar.toolCount = 0;
  eventstoolbar.count = 0;
}

int GET_NEWMENU() { return lowest_empty(windowing_menus); }
int GET_NEWMENUBAR() { return lowest_empty(windowing_menubars); }
int GET_NEWDIALOG() { return lowest_empty(windowing_dialogs); }
bwMenu* WindowingMenu(int n) { return in_slot(windowing_menus, n); }
bwMenu* WindowingMenuBar(int n) { return in_slot(windowing_menubars, n); }
bwDialog* WindowingDialog(int n) { return in_slot(windowing_dialogs, n); }

// ------------------------------------------------------------ events

bool bwEventTable::Append(int owner, int id, Fonction* f) {
  if (count < 0 || count >= WINDOWING_EVENTS) return false;
  records[count++] = {owner, id, f};
  return true;
}

void bwEventTable::RemoveOwner(int owner) {
  int kept = 0;
  for (int i = 0; i < shown(); i++)
    if (records[i].owner != owner) records[kept++] = records[i];
  count = kept;
}

void bwEventTable::Dispatch(int owner, int id, bool anyOwner) {
  const bool tools = this == &eventstoolbar;
  for (int i = 0; i < shown(); i++) {
    const bwEvent e = records[i];
    if (e.id != id || (!tools && !anyOwner && e.owner != owner)) continue;
    Fonction* f = tools ? toolbarfn : e.function;
    *WindowingEventId = id;
    if (f && gui_script_calls.run) gui_script_calls.run(f);
  }
}

Fonction* WindowingFunction(const char* name) {
  if (!name || !gui_script_calls.user_function) return nullptr;
  return gui_script_calls.user_function(name);
}

int WindowingBind(bwEventTable& table, int owner, int id, const char* name) {
  Fonction* f = WindowingFunction(name);
  return f && table.Append(owner, id, f) ? 1 : 0;
}

int WindowingBindToolbar(const char* name) {
  Fonction* f = WindowingFunction(name);
  if (!f) return 0;
  toolbarfn = f;
  return 1;
}

int ProcessMessageFromDialog(int dialog, int id) {
  events.Dispatch(dialog, id);
  return events.count;
}

// ------------------------------------------------------------ life

void INIT_WINDOWING() {
  for (int i = 0; i < WINDOWING_SLOTS; i++) {
    windowing_menus[i] = windowing_menubars[i] = nullptr;
    windowing_dialogs[i] = nullptr;
  }
  reset_events();
  for (int t = BITMAP_VIEWER_FIRST; t < BITMAP_VIEWER_FIRST + BITMAP_VIEWER_COUNT; t++) BITMAP_VIEWER_TEXTURE_NT[t] = 0;
  CONTEXTUAL = -1;
  DLG_MESSAGEBOX = -1;
}

void WindowingFreeMenu(int n, bool bar) {
  bwMenu*& slot = bar ? windowing_menubars[n < 0 || n >= WINDOWING_SLOTS ? 0 : n]
                      : windowing_menus[n < 0 || n >= WINDOWING_SLOTS ? 0 : n];
  if (n < 0 || n >= WINDOWING_SLOTS || !slot) return;
  bwMenu* m = slot;
  slot = nullptr;
  // A menu freed by its own number is let go by the items that hold it.
  for (bwMenu* const* table : {windowing_menus, windowing_menubars})
    for (int i = 0; i < WINDOWING_SLOTS; i++)
      for (int k = 0; table[i] && k < table[i]->shown(); k++)
        if (table[i]->items[k].subMenu == m) table[i]->items[k].subMenu = nullptr;
  std::set<const bwMenu*> gone{m};
  collect_submenus(m, gone);
  forget_menus(gone);
  if (CONTEXTUAL >= 0 && !WindowingMenu(CONTEXTUAL)) CONTEXTUAL = -1;
  delete m;
}

void WindowingFreeDialog(int n, bool keepBindings) {
  bwDialog* d = WindowingDialog(n);
  if (!d) return;
  if (!keepBindings) events.RemoveOwner(n);
  free_bitmap_textures(d);
  if (GI.focusedControl && d->content)
    for (int i = 0; i < d->content->shown(); i++)
      if (d->content->children[i] == GI.focusedControl) GI.focusedControl = nullptr;
  windowing_dialogs[n] = nullptr;
  delete d;
}

void FREE_WINDOWING() {
  // Menus hanging from no menu bar and no other menu are released as well;
  // every menu released with its parent leaves no slot naming it.
  std::set<const bwMenu*> attached;
  for (bwMenu* m : windowing_menubars) collect_submenus(m, attached);
  for (bwMenu* m : windowing_menus) collect_submenus(m, attached);
  for (int i = 0; i < WINDOWING_SLOTS; i++) {
    delete windowing_menubars[i];
    windowing_menubars[i] = nullptr;
  }
  for (int i = 0; i < WINDOWING_SLOTS; i++) {
    bwMenu* m = windowing_menus[i];
    if (m && !attached.count(m)) delete m;
    windowing_menus[i] = nullptr;
  }
  for (int i = 0; i < WINDOWING_SLOTS; i++) {
    free_bitmap_textures(windowing_dialogs[i]);
    delete windowing_dialogs[i];
    windowing_dialogs[i] = nullptr;
  }
  GI.focusedControl = nullptr;
  reset_events();
  WindowingFreeTools();
  toolbar.stripTexture = -1;
  CONTEXTUAL = -1;
  DLG_MESSAGEBOX = -1;
}

void RELOAD_WINDOWING() {
  if (GI.used) GI.Reload();
}

int GETBITMAPTEXTURE() {
  for (int t = BITMAP_VIEWER_FIRST; t < BITMAP_VIEWER_FIRST + BITMAP_VIEWER_COUNT; t++)
    if (!BITMAP_VIEWER_TEXTURE_NT[t]) {
      BITMAP_VIEWER_TEXTURE_NT[t] = 1;
      return t;
    }
  return BITMAP_VIEWER_FALLBACK;
}

void CLEANTEXTUREBITMAP(bwDialog* d) { free_bitmap_textures(d); }

void SetColorMenuPopup() { GI.textColour.Init(1, 1, 1); }

bool isThereDialog() {
  for (const bwDialog* d : windowing_dialogs)
    if (d) return true;
  return false;
}

// ------------------------------------------------------------ the pass

void PROCESS_WINDOWING(int mode) {
  const bool dispatch = mode <= 0;
  C3DAPIBASE* api = GI.api;
  GI.textColour.Init(1, 1, 1);
  GI.screenWidth = api->GetWidth();
  GI.screenHeight = api->GetHeight();
  bool menuOpen = CONTEXTUAL >= 0;
  for (const bwMenu* b : windowing_menubars)
    if (b && b->open) menuOpen = true;
  GI.DrawKeyboard(menuOpen ? 1 : 0);

  GI.toolbarShown = 0;
  if (toolbar.stripTexture >= 0) {
    GI.toolbarShown = 1;
    const int tool = GI.DrawToolbar(&toolbar, 1.0f);
    if (tool >= 0 && dispatch) eventstoolbar.Dispatch(WINDOWING_TOOLBAR_OWNER, tool);
  }

  GI.menuBarShown = 0;
  for (int i = 0; i < WINDOWING_SLOTS; i++) {
    bwMenu* bar = windowing_menubars[i];
    if (!bar) continue;
    GI.menuBarShown = 1;
    GI.actionId = -1;
    if (GI.DrawMenu(0, 0, bar) == 0 && GI.GetActionKb()) GI.HideMenu(bar);
    if (dispatch && GI.actionId > 0) eventsmenus.Dispatch(i, GI.actionId);
  }

  int active = -1;
  for (int i = 0; i < WINDOWING_SLOTS; i++)
    if (windowing_dialogs[i]) active = i;
  const int top = int(float(GI.menuBarShown) * GI.fontH() * GI.lineScale);
  api->SetParams(PARAM_TARGET, 20);
  api->SetViewport(0, top, api->GetWidth(), api->GetHeight());
  for (int i = 0; i < WINDOWING_SLOTS; i++) {
    bwDialog* d = windowing_dialogs[i];  // looked up again: a handler may have freed it
    if (!d) continue;
    if (i == active) GI.SetActive();
    else GI.SetIdle();
    const int id = GI.DrawDialog(d);
    *WindowingEventSub = GI.actionId;
    if (dispatch && id > 0) events.Dispatch(i, id);
  }
  api->SetViewport(0, 0, api->GetWidth(), api->GetHeight());

  const bool module = windowing_host.module_scene && windowing_host.module_scene();
  if (module && SCENEMODULEACT > 0) {
    eventsmenusctxt.Dispatch(0, SCENEMODULEACT - MODULE_CHOICE_BASE, true);
    SCENEMODULEACT = -1;
  }
  if (bwMenu* ctx = WindowingMenu(CONTEXTUAL)) {
    if (!module) {
      GI.actionId = -1;
      const int owner = CONTEXTUAL;
      if (GI.DrawMenu(GI.contextMenuX, GI.contextMenuY, ctx) == 0 && GI.GetActionKb()) {
        GI.HideMenu(ctx);
        CONTEXTUAL = -1;
      }
      if (dispatch && GI.actionId > 0) eventsmenusctxt.Dispatch(owner, GI.actionId);
    } else if (nContextMenuTmpItems == 0 && SCENEMODULEACT < 0) {
      recProcessContextMenu(ctx);
      CONTEXTUAL = -1;
    }
  }
  GI.Step(1.0f);
  if (!menuOpen) GI.DrawKeyboard(1);
  api->Flush();
}
