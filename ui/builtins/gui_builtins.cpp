// The GUI built-ins: each takes its arguments as consecutive Variable
// records. Menu, menu-bar and dialog numbers name slots of the windowing
// tables; a number outside 0..511 or an empty slot answers -1.
#include "ui/builtins/gui_builtins.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "formats/png.h"
#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "script/compiler/program.h"
#include "script/compiler/readscript.h"
#include "script/runtime/registry.h"
#include "script/runtime/script_globals.h"
#include "script/runtime/script_paths.h"
#include "ui/builtins/gui_builtins_rows.h"
#include "ui/gui_windowing.h"
#include "ui/builtins/script_draw.h"
#include "ui/script_calls.h"

GuiHost gui_host;

namespace {

using qor::registry_rows::as_int;

constexpr int kDefaultTexture = 998;
constexpr int kToolbarTexture = 2035;

const char* text_of(const Variable& v) { return v.text ? v.text : ""; }
int texture_or_default(int nt) { return nt < 0 ? kDefaultTexture : nt; }

// ---- set-up and look

int32_t init_windowing(Variable* v) {
  GI.windowTexture = GI.buttonTexture = texture_or_default(v[0].value_int);
  GI.SetEnv(0);
  const float h = float(GI.api->GetHeight());
  const float ppi = gui_host.inches_h > 0 ? h / gui_host.inches_h : 0;
  GI.Init(text_of(v[2]), v[1].value_float, ppi, windowing_host.desktop_scale);
  return 0;
}
int32_t texture_windowing(Variable* v) {
  GI.windowTexture = texture_or_default(v[0].value_int);
  return 0;
}
int32_t texture_windowing_button(Variable* v) {
  GI.buttonTexture = texture_or_default(v[0].value_int);
  return 0;
}
int32_t color_windowing(Variable* v) {
  CRGBA* c[] = {&GI.menuColour, &GI.titleColour, &GI.dialogBodyColour, &GI.buttonColour};
  if (v[0].value_int >= 0 && v[0].value_int < 4) c[v[0].value_int]->Init(v[1].value_float, v[2].value_float, v[3].value_float);
  return 0;
}
int32_t quad_lines(Variable* v) {
  GI.outlines = v[0].value_int != 0;
  return 0;
}
int32_t quad_lines_black(Variable* v) {
  GI.blackOutlines = v[0].value_int != 0;
  return 0;
}
int32_t quad_lines_relief(Variable* v) {
  GI.reliefSize = v[0].value_int;
  return 0;
}
int32_t kill_windowing(Variable*) {
  GI.Free();
  return 0;
}
int32_t refresh_windowing(Variable*) {
  for (bwMenu* b : windowing_menubars)
    if (b) GI.ResetMenu(b);
  return 0;
}
int32_t draw_and_manage(Variable*) {
  C3DAPIBASE* api = GI.api;
  api->SetParams(PARAM_DEPTH, 0);
  api->SetParams(PARAM_CULL, 1);
  api->SetParams(PARAM_CULL, 5);
  PROCESS_WINDOWING(0);
  api->Flush();
  api->SetParams(PARAM_DEPTH, 1);
  return 0;
}

// The render surface has no backing scale here (always 1): no high-density
// screen.
int32_t is_retina(Variable*) { return 0; }
int32_t is_high_res(Variable*) { return gui_host.window_width && *gui_host.window_width >= 2101 ? 1 : 0; }

// ---- events

int32_t set_event(Variable* v) {
  WindowingBind(events, v[0].value_int, v[1].value_int, v[2].text);
  return 0;
}
int32_t set_event_menu(Variable* v) {
  WindowingBind(eventsmenus, v[0].value_int, v[1].value_int, v[2].text);
  return 0;
}
int32_t set_event_menu_ctx(Variable* v) {
  WindowingBind(eventsmenusctxt, v[0].value_int, v[1].value_int, v[2].text);
  return 0;
}
int32_t reset_events(Variable*) { return events.count = 0; }
int32_t reset_events_menus(Variable*) { return eventsmenus.count = 0; }
int32_t reset_events_ctx(Variable*) { return eventsmenusctxt.count = 0; }
int32_t reset_events_toolbar(Variable*) { return eventstoolbar.count = 0; }

// ---- menus

int new_menu_in(bool bar) {
  const int n = bar ? GET_NEWMENUBAR() : GET_NEWMENU();
  if (n < 0) return -1;
  auto* m = new bwMenu;
  m->isBar = bar ? 1 : 0;
  (bar ? windowing_menubars : windowing_menus)[n] = m;
  return n;
}
int32_t new_menu(Variable*) { return new_menu_in(false); }
int32_t new_menu_bar(Variable*) { return new_menu_in(true); }
int32_t free_menu(Variable* v) {
  WindowingFreeMenu(v[0].value_int, false);
  return 0;
}
int32_t free_menu_bar(Variable* v) {
  WindowingFreeMenu(v[0].value_int, true);
  return 0;
}
int32_t free_all_menus(Variable*) {
  for (int i = 0; i < WINDOWING_SLOTS; i++) WindowingFreeMenu(i, false);
  return 0;
}
int32_t free_all_menu_bars(Variable*) {
  for (int i = 0; i < WINDOWING_SLOTS; i++) WindowingFreeMenu(i, true);
  return 0;
}
int32_t hide_menu(Variable* v) {
  if (bwMenu* m = WindowingMenu(v[0].value_int)) GI.HideMenu(m);
  return v[0].value_int;
}
int32_t hide_menu_bar(Variable* v) {
  if (bwMenu* m = WindowingMenuBar(v[0].value_int)) GI.HideMenu(m);
  return v[0].value_int;
}
// A full menu (512 items) refuses the item: -1.
int32_t menu_append(Variable* v) {
  bwMenu* m = WindowingMenu(v[0].value_int);
  if (!m || !m->Append(text_of(v[2]), v[1].value_int)) return -1;
  m->Enable(v[1].value_int, v[3].value_int == 1);
  return 0;
}
// Attaching a menu under another takes it out of its slot's ownership: the
// holder releases it. A menu attached twice, or under itself, is refused.
int attach(bwMenu* parent, int sub, const char* text) {
  if (!parent) return -1;
  bwMenu* s = WindowingMenu(sub);
  if (s == parent) return -1;
  for (bwMenu* b : windowing_menubars)
    for (int i = 0; s && b && i < b->shown(); i++)
      if (b->items[i].subMenu == s) return -1;
  for (bwMenu* b : windowing_menus)
    for (int i = 0; s && b && i < b->shown(); i++)
      if (b->items[i].subMenu == s) return -1;
  return parent->Append(text, -1, s) ? 0 : -1;
}
int32_t menu_append_sub(Variable* v) { return attach(WindowingMenu(v[0].value_int), v[1].value_int, text_of(v[2])); }
int32_t menu_bar_append(Variable* v) {
  bwMenu* m = WindowingMenuBar(v[0].value_int);
  return m && m->Append(text_of(v[2]), v[1].value_int) ? 0 : -1;
}
int32_t menu_bar_append_sub(Variable* v) {
  return attach(WindowingMenuBar(v[0].value_int), v[1].value_int, text_of(v[2]));
}
int32_t menu_append_fonts(Variable* v) { return WindowingFontsMenu(v[0].value_int, v[1].value_int, v[2].text); }
int font_selected(Variable* v, bool path) {
  const int i = v[0].value_int - FONT_ID_BASE;
  if (i < 0 || i >= nfontfiles || !v[1].text) return 0;
  char out[GUI_TEXT * 2];
  if (path) qor::str_format(out, sizeof out, "%s/%s", dirfontfiles, fontfiles[i]);
  else qor::str_copy(out, fontfiles[i]);
  GuiCopyOut(v[1], out);
  return 0;
}
int32_t read_path_font(Variable* v) { return font_selected(v, true); }
int32_t read_name_font(Variable* v) { return font_selected(v, false); }

// ---- context menus

int32_t refresh_contextual(Variable* v) {
  CONTEXTUAL = v[0].value_int;
  if (bwMenu* m = WindowingMenu(CONTEXTUAL)) {
    GI.InitMenuContextual(m);
    GI.in.buttons[0] = GI.in.buttons[1] = 0;
  }
  return 0;
}
int32_t is_context_drawn(Variable*) { return CONTEXTUAL >= 0 ? 1 : 0; }
int32_t is_context_activated(Variable*) { return GI.in.buttons[1] == 1 ? 1 : 0; }

// ---- toolbar

int32_t new_toolbar(Variable* v) {
  IMAGE_DATAS img;
  // The strip file is a script's name: read only where the resolver allows.
  char path[GUI_TEXT];
  if (!v[0].text || !ScriptResolvePath(path, sizeof path, SCENE_FOLDER_PREFIX, v[0].text)) return 0;
  if (READ_PNG(path, &img, 0) != 0 || !img.data) return 0;
  uint8_t* grey = GrayToAlpha(img.data, img.width, img.height);
  GI.api->CreateTexture(kToolbarTexture, img.width, img.height, img.data, img.width, img.height, 0);
  if (grey) GI.api->CreateTexture(kToolbarTexture + 1, img.width, img.height, grey, img.width, img.height, 0);
  free(grey);
  free(img.data);
  WindowingFreeTools();  // a new bar starts without the tools of the last
  toolbar.stripTexture = kToolbarTexture;
  toolbar.size = {v[1].value_int, v[2].value_int};
  toolbar.savedSize = {img.width, img.height};
  toolbar.position = {v[3].value_int, v[4].value_int};
  return 0;
}
int32_t free_toolbar(Variable*) {
  GI.api->FreeTexture(kToolbarTexture);
  GI.api->FreeTexture(kToolbarTexture + 1);
  toolbar.stripTexture = -1;
  WindowingFreeTools();
  return 0;
}
int32_t set_tool(Variable* v) {
  const int i = toolbar.shownTools();
  const float cw = float(toolbar.size.w), pw = toolbar.savedSize.w > 0 ? float(toolbar.savedSize.w) : 1;
  const bool toggle = v[1].value_int != 0;
  bwTool* t = toggle ? toolbar.AddTool(v[0].value_int, 1, (cw * float(i) + 0.2f) / pw, 0.02f,
                                       (cw * float(i + 1) - 0.2f) / pw, 0.98f)
                     : toolbar.AddTool(v[0].value_int, 0, cw * float(i) / pw, 0, cw * float(i + 1) / pw, 1);
  if (!t) return -1;  // the 129th tool
  t->position = {toolbar.position.x * i, toolbar.position.y * i};
  t->size = {toolbar.position.x, toolbar.position.y};
  eventstoolbar.Append(WINDOWING_TOOLBAR_OWNER, v[0].value_int, nullptr);
  return 0;
}
bwTool* first_tool(int id) {
  for (int i = 0; i < toolbar.shownTools(); i++)
    if (toolbar.tools[i] && toolbar.tools[i]->id == id) return toolbar.tools[i];
  return nullptr;
}
int32_t enable_tool(Variable* v) {
  if (bwTool* t = first_tool(v[0].value_int)) t->enabled = v[1].value_int != 0;
  return 0;
}
int32_t toggle_tool(Variable* v) {
  if (bwTool* t = first_tool(v[0].value_int)) t->toggleState = v[1].value_int != 0;
  return 0;
}
int32_t is_tool_enabled(Variable* v) {
  const bwTool* t = first_tool(v[0].value_int);
  return t && t->enabled == 1 ? 1 : 0;
}
int32_t is_tool_checked(Variable* v) {
  const bwTool* t = first_tool(v[0].value_int);
  return t && t->toggleState == 1 ? 1 : 0;
}
int32_t function_toolbar(Variable* v) {
  WindowingBindToolbar(v[0].text);
  return 0;
}

// ---- message box and dialogs

int32_t new_message_box(Variable* v) { return WindowingMessageBox(text_of(v[0]), text_of(v[1])); }
int32_t message_box_events(Variable*) { return MessageBoxHandlingEvents(); }
int32_t message_box_active(Variable*) { return DLG_MESSAGEBOX >= 0 ? 1 : 0; }

int32_t new_dialog(Variable* v) {
  const int n = GET_NEWDIALOG();
  if (n < 0) return -1;
  windowing_dialogs[n] = new bwDialog(v[1].value_int, v[2].value_int, v[3].value_int, v[4].value_int, text_of(v[0]));
  return n;
}
int32_t free_dialog(Variable* v) {
  const int n = v[0].value_int;
  if (WindowingDialog(n)) WindowingFreeDialog(n);
  else events.RemoveOwner(n);
  return 0;
}
// The bindings stay attached to the numbers later dialogs reuse.
int32_t free_all_dialogs(Variable*) {
  for (int i = 0; i < WINDOWING_SLOTS; i++) WindowingFreeDialog(i, true);
  return 0;
}
int32_t set_dialog_xy(Variable* v) {
  bwDialog* d = WindowingDialog(v[0].value_int);
  if (!d) return -1;
  d->position = {v[1].value_int, v[2].value_int};
  return 0;
}
int32_t set_dialog_wh(Variable* v) {
  bwDialog* d = WindowingDialog(v[0].value_int);
  if (!d) return -1;
  d->size = {v[1].value_int, v[2].value_int};
  return 0;
}
int32_t dialog_x(Variable* v) { return WindowingDialog(v[0].value_int) ? WindowingDialog(v[0].value_int)->position.x : -1; }
int32_t dialog_y(Variable* v) { return WindowingDialog(v[0].value_int) ? WindowingDialog(v[0].value_int)->position.y : -1; }
int32_t dialog_w(Variable* v) { return WindowingDialog(v[0].value_int) ? WindowingDialog(v[0].value_int)->size.w : -1; }
int32_t dialog_h(Variable* v) { return WindowingDialog(v[0].value_int) ? WindowingDialog(v[0].value_int)->size.h : -1; }
int32_t center_dialog(Variable* v) {
  bwDialog* d = WindowingDialog(v[0].value_int);
  if (!d) return -1;
  d->position = {(GI.api->GetWidth() - d->size.w) / 2, (GI.api->GetHeight() - d->size.h) / 2};
  d->homePosition = d->position;
  return 0;
}
int32_t scale_dialog(Variable* v) {
  bwDialog* d = WindowingDialog(v[0].value_int);
  if (!d) return -1;
  if (windowing_host.module_scene && windowing_host.module_scene()) return 0;
  const float s = std::max(v[1].value_float, 0.1f);
  d->dialogScale = s;
  for (int i = 0; d->content && i < d->content->shown(); i++) {
    DialogItem* c = d->content->children[i];
    c->position = {int(float(c->savedPosition.x) * s), int(float(c->savedPosition.y) * s)};
    c->size = {int(float(c->savedSize.w) * s), int(float(c->savedSize.h) * s)};
  }
  d->size = {int(float(d->homeSize.w) * s), int(float(d->homeSize.h) * s)};
  return 0;
}
int32_t draw_single_dialog(Variable* v) {
  bwDialog* d = WindowingDialog(v[0].value_int);
  if (!d) return 0;
  if (v[1].value_int) GI.SetActive();
  else GI.SetIdle();
  const int id = GI.DrawDialog(d);
  EVENT_SUB = GI.actionId;
  events.Dispatch(v[0].value_int, id);
  return 0;
}
int32_t is_a_dialog_drawn(Variable*) { return isThereDialog() ? 1 : 0; }

using Row = qor::registry::BuiltinRow<IntCallback>;

const Row kRows[] = {
    {"initWindowing", as_int<init_windowing>},
    {"textureWindowing", as_int<texture_windowing>},
    {"textureWindowingButton", as_int<texture_windowing_button>},
    {"colorWindowing", as_int<color_windowing>},
    {"quadLinesWindowing", as_int<quad_lines>},
    {"quadLinesBlackWindowing", as_int<quad_lines_black>},
    {"quadLinesReliefWindowing", as_int<quad_lines_relief>},
    {"killWindowing", as_int<kill_windowing>},
    {"refreshWindowing", as_int<refresh_windowing>},
    {"drawAndManageWindowing", as_int<draw_and_manage>},
    {"isRetina", as_int<is_retina>},
    {"isHighRes", as_int<is_high_res>},
    {"setEvent", as_int<set_event>},
    {"setEventMenu", as_int<set_event_menu>},
    {"setEventMenuContextual", as_int<set_event_menu_ctx>},
    {"resetEvents", as_int<reset_events>},
    {"resetEventsMenus", as_int<reset_events_menus>},
    {"resetEventsMenusContextuals", as_int<reset_events_ctx>},
    {"resetEventsToolbar", as_int<reset_events_toolbar>},
    {"newMenu", as_int<new_menu>},
    {"newMenuBar", as_int<new_menu_bar>},
    {"freeMenu", as_int<free_menu>},
    {"freeMenuBar", as_int<free_menu_bar>},
    {"freeAllMenus", as_int<free_all_menus>},
    {"freeAllMenuBars", as_int<free_all_menu_bars>},
    {"hideMenu", as_int<hide_menu>},
    {"hideMenuBar", as_int<hide_menu_bar>},
    {"menuAppend", as_int<menu_append>},
    {"menuAppendSubMenu", as_int<menu_append_sub>},
    {"menuBarAppend", as_int<menu_bar_append>},
    {"menuBarAppendSubMenu", as_int<menu_bar_append_sub>},
    {"menuAppendFonts", as_int<menu_append_fonts>},
    {"readPathFontSelected", as_int<read_path_font>},
    {"readNameFontSelected", as_int<read_name_font>},
    {"refreshContextual", as_int<refresh_contextual>},
    {"isContextMenuDrawn", as_int<is_context_drawn>},
    {"isActivatedContextMenu", as_int<is_context_activated>},
    {"newToolbar", as_int<new_toolbar>},
    {"freeToolbar", as_int<free_toolbar>},
    {"setTool", as_int<set_tool>},
    {"enableTool", as_int<enable_tool>},
    {"toggleTool", as_int<toggle_tool>},
    {"isToolEnabled", as_int<is_tool_enabled>},
    {"isToolChecked", as_int<is_tool_checked>},
    {"functionToolbar", as_int<function_toolbar>},
    {"newMessageBox", as_int<new_message_box>},
    {"MessageBoxHandlingEvents", as_int<message_box_events>},
    {"MessageBoxActive", as_int<message_box_active>},
    {"newDialog", as_int<new_dialog>},
    {"freeDialog", as_int<free_dialog>},
    {"freeAllDialog", as_int<free_all_dialogs>},
    {"setDialogXY", as_int<set_dialog_xy>},
    {"setDialogWH", as_int<set_dialog_wh>},
    {"getDialogX", as_int<dialog_x>},
    {"getDialogY", as_int<dialog_y>},
    {"getDialogW", as_int<dialog_w>},
    {"getDialogH", as_int<dialog_h>},
    {"centerDialog", as_int<center_dialog>},
    {"scaleDialog", as_int<scale_dialog>},
    {"drawSingleDialog", as_int<draw_single_dialog>},
    {"isADialogDrawn", as_int<is_a_dialog_drawn>},
};

}  // namespace

void GuiWindowingHooksInstall() {
  WindowingEventId = &EVENT_ID;
  WindowingEventSub = &EVENT_SUB;
  GuiResolvePath = [](char* out, size_t cap, const char* path) {
    return ScriptResolvePath(out, cap, nullptr, path, SCRIPT_PATH_BACKSLASHES);
  };
  gui_script_calls.user_function = [](const char* name) -> Fonction* {
    Fonction* running = function_in_execution;
    return running ? running->FonctionAt(running->QuelleFonctionUtilisateur(name)) : nullptr;
  };
  gui_script_calls.run = [](Fonction* f) { f->intExecute(nullptr, nullptr); };
  gui_script_calls.read_descriptor = ReadScript;
  gui_script_calls.free_descriptor = FreeScript;
}

int GuiBuiltinsInstall() {
  GuiWindowingHooksInstall();
  int bound = 0;
  bound += qor::registry::bind_builtins(kRows);
  for (int i = 0; i < kGuiControlRowCount; i++)
    bound += qor::registry::bind_builtin(kGuiControlRows[i].name, kGuiControlRows[i].fn) ? 1 : 0;
  for (int i = 0; i < kGuiInputRowCount; i++)
    bound += qor::registry::bind_builtin(kGuiInputRows[i].name, kGuiInputRows[i].fn) ? 1 : 0;
  for (int i = 0; i < kGuiControlFloatRowCount; i++)
    bound += qor::registry::bind_builtin(kGuiControlFloatRows[i].name, kGuiControlFloatRows[i].fn) ? 1 : 0;
  bound += ScriptDrawBuiltinsInstall();
  return bound;
}
