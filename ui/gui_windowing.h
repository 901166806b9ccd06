#pragma once
// The windowing layer: what scripts see of the GUI. Fixed tables of the
// menus, menu bars and dialogs scripts create (a script names each by its
// slot), the bindings of GUI events to script functions, and the per-frame
// pass that draws everything through GI and runs the bound functions.
// Main thread only, inside the script's LOOP.
#include <cstdint>

#include "ui/gui.h"

struct Fonction;

constexpr int WINDOWING_SLOTS = 512;
constexpr int WINDOWING_EVENTS = 512;
constexpr int WINDOWING_TOOLBAR_OWNER = -666;
constexpr int BITMAP_VIEWER_FIRST = 1800, BITMAP_VIEWER_COUNT = 50, BITMAP_VIEWER_FALLBACK = 1070;
constexpr int CONTEXT_ITEMS = 4096;
constexpr int FONT_FILES = 65536;
constexpr int FONT_ID_BASE = 10000;
constexpr int MESSAGEBOX_OK_ID = 6666667;
constexpr int MODULE_CHOICE_BASE = 20000, MODULE_GRAYED_BASE = 15000;

struct bwEvent {
  int32_t owner = 0;
  int32_t id = 0;
  Fonction* function = nullptr;
};

// Records in call order, never merged; a full table refuses.
struct bwEventTable {
  bwEvent records[WINDOWING_EVENTS];
  int32_t count = 0;
  int shown() const { return count < 0 ? 0 : (count > WINDOWING_EVENTS ? WINDOWING_EVENTS : count); }
  bool Append(int owner, int id, Fonction* f);
  // Removes every record of the owner, keeping the order of the others.
  void RemoveOwner(int owner);
  // Runs the function of every record of (owner, id) with the event id set,
  // re-reading the count after each call. Toolbar records match on the id
  // alone and run `toolbarfn`.
  void Dispatch(int owner, int id, bool anyOwner = false);
};

struct ContextMenuTmpItem {
  int32_t id = 0;
  char text[129] = {};
  uint8_t kind = 0;  // 0 an entry, 1 the end of a submenu, 2 the end of the menu
  uint8_t opensSubmenu = 0;
  uint8_t grayed = 0;
};

extern bwMenu* windowing_menus[WINDOWING_SLOTS];
extern bwMenu* windowing_menubars[WINDOWING_SLOTS];
extern bwDialog* windowing_dialogs[WINDOWING_SLOTS];
extern bwEventTable events, eventsmenus, eventsmenusctxt, eventstoolbar;
extern Fonction* toolbarfn;
// Where the layer writes the event numbers scripts read as MESSAGE_ID (the
// event whose function runs) and MESSAGE_OPTION (the action of the last
// dialog drawn). The GUI built-ins point them at the script runtime's
// variables; until then they point at the layer's own.
extern int32_t* WindowingEventId;
extern int32_t* WindowingEventSub;
extern int32_t CONTEXTUAL, DLG_MESSAGEBOX, SCENEMODULEACT;
extern int32_t BITMAP_VIEWER_TEXTURE_NT[2048];
extern ContextMenuTmpItem ContextMenuTmpItems[CONTEXT_ITEMS];
extern int32_t nContextMenuTmpItems, id_grayed;
extern bwToolbar toolbar;
extern char* fontfiles[FONT_FILES];
extern int32_t nfontfiles;
extern char dirfontfiles[GUI_TEXT];

// What the host fills: whether a module scene runs (its context menu is
// flattened for the host instead of drawn), the desktop scale the message
// box is sized by, the current scene's texture slots and the folder of the
// loaded scene package. A null entry reads as no module scene, no slot
// pixels and an empty folder.
struct WindowingHost {
  bool (*module_scene)() = nullptr;
  float desktop_scale = 1.0f;
  // The pixels a texture slot (RGBA) or a bump-map slot (one height byte
  // each) of the current scene keeps: false for a slot outside the table
  // or one that keeps none.
  bool (*slot_pixels)(int slot, bool bump, const uint8_t** pixels, int* w, int* h) = nullptr;
  const char* scene_folder = nullptr;
};
extern WindowingHost windowing_host;

// The lowest empty slot, or -1 when all 512 are taken.
int GET_NEWMENU();
int GET_NEWMENUBAR();
int GET_NEWDIALOG();
// The record in a slot, or null for a number outside 0..511 or an empty slot.
bwMenu* WindowingMenu(int n);
bwMenu* WindowingMenuBar(int n);
bwDialog* WindowingDialog(int n);

void INIT_WINDOWING();
void FREE_WINDOWING();
void RELOAD_WINDOWING();
void PROCESS_WINDOWING(int mode = 0);
int GETBITMAPTEXTURE();
void CLEANTEXTUREBITMAP(bwDialog* d);
void SetColorMenuPopup();
bool isThereDialog();
int ProcessMessageFromDialog(int dialog, int id);

// Releases a menu or menu bar slot with the submenus that hang from it,
// and empties every slot that named one of them.
void WindowingFreeMenu(int n, bool bar);
// Frees a dialog: its event records (unless kept), its bitmap texture
// numbers, itself.
void WindowingFreeDialog(int n, bool keepBindings = false);

// Frees the toolbar's tools with their event records: a toolbar built
// again holds only its new tools, and its count never runs past the table.
void WindowingFreeTools();

// The function of that name in the running program; null without one.
Fonction* WindowingFunction(const char* name);
// Binds the script function `name` (looked up in the running program) to
// (owner, id) of the table: 1 when bound, 0 when the name is unknown or
// the table is full.
int WindowingBind(bwEventTable& table, int owner, int id, const char* name);
int WindowingBindToolbar(const char* name);

// The message box with an Ok button bound to MessageBoxHandlingEvents: its
// dialog slot, or -1.
int WindowingMessageBox(const char* title, const char* message);
int MessageBoxHandlingEvents();

// The flattened context menu of a module scene.
void recProcessContextMenu(bwMenu* menu);
int DrawNewContextMenu(bwMenu* menu);
void addItemCMTI(uint8_t kind, int id, const char* text, int grayed, int opensSubmenu);

// The font files of the bundle's fonts folder, in the listing's order.
void ReadFontsFiles();
bool alphabet(const char* c, char first, char last);
// Appends the fonts menu to `menu`, binding every font item in the context
// table of `contextual` to `func`; the number of fonts.
int WindowingFontsMenu(int menu, int contextual, const char* func);
