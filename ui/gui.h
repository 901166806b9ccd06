#pragma once
// The engine's immediate-mode interface: menus, menu bars, the toolbar and
// dialogs with their controls, drawn over the 3D frame through the render
// API. Every drawing call draws an element and handles its input in the
// same pass, and reports the id of whatever the user activated. Input is
// consumed by writing 0 into the snapshot's entries, so nothing drawn later
// in the frame sees the same press. Main thread only.
#include <cstddef>
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/reserved.h"
#include "ui/fonte.h"

class C3DAPIBASE;

constexpr int GUI_TEXT = 4096;             // item texts, paths, edited texts
constexpr int GUI_CHILDREN = 128;          // controls of one dialog
constexpr int GUI_MENU_ITEMS = 512;        // entries of one menu
constexpr int GUI_ROWS = 16384;            // list rows, picker names
constexpr int GUI_LINES = 512;             // lines of a text field that are drawn and edited
constexpr int GUI_PENDING = 256;           // queued texts
constexpr int GUI_PENDING_TEXT = 256;      // bytes of one queued text
constexpr int GUI_TOOLS = 128;
constexpr int GUI_WILDCARDS = 64;
constexpr int GUI_WILDCARD_TEXT = 8;
constexpr int GUI_DIALOGS = 32;            // the dialog registry
constexpr int GUI_CLICK_COOLDOWN = 25;     // dialog passes before space or arrows repeat

// Texture numbers of the GUI's pictures.
enum GuiTexture : int {
  GUI_TEX_SELECTION = 959, GUI_TEX_KEY = 960, GUI_TEX_MODEL = 961, GUI_TEX_SCENE = 962,
  GUI_TEX_BANK = 963, GUI_TEX_VOLUME = 964, GUI_TEX_PICTURE = 965, GUI_TEX_SHADER = 966,
  GUI_TEX_SOUND = 967, GUI_TEX_FILE = 968, GUI_TEX_DIRECTORY = 969,
  GUI_TEX_FONT = 970, GUI_TEX_FONT_DARK = 972, GUI_TEX_FONT_SYMBOLS = 975,
};

// Control kinds.
enum GuiKind : int {
  GUI_STATIC = 0, GUI_TEXTFIELD = 1, GUI_CHECK = 2, GUI_BOX = 3, GUI_BITMAP = 5, GUI_BUTTON = 6,
  GUI_SLIDER = 7, GUI_FILEPICKER = 8, GUI_LISTBOX = 9, GUI_GAUGE = 10,
};

// Key codes the GUI reads (the platform's codes).
enum GuiKey : int {
  GUI_KEY_RETURN = 13, GUI_KEY_SPACE = 32, GUI_KEY_BACKSPACE = 127, GUI_KEY_UP = 256, GUI_KEY_DOWN = 257,
  GUI_KEY_LEFT = 258, GUI_KEY_RIGHT = 259, GUI_KEY_DELETE = 296, GUI_KEY_HOME = 297, GUI_KEY_END = 299,
  GUI_KEYS = 512,
};

// What the GUI reads of the frame's input snapshot and clears to consume.
// The player points these at the platform's published globals; tests point
// them at their own records. Every pointer is always valid: the defaults
// name a private snapshot that stays idle.
struct GuiInput {
  int32_t* mouseX;
  int32_t* mouseY;
  int32_t* buttons;      // 2: left, right
  int32_t* keys;         // GUI_KEYS
  uint8_t* keyDown;
  int32_t* lastKeyDown;
  int32_t* wheel;        // WHEEL_VALUE of the main loop
};

// A snapshot owned by its user: tests fill one and point the GUI at it.
struct GuiSnapshot {
  int32_t mouseX = 0, mouseY = 0;
  int32_t buttons[2] = {};
  int32_t keys[GUI_KEYS] = {};
  uint8_t keyDown = 0;
  int32_t lastKeyDown = 0;
  int32_t wheel = 0;
  GuiInput input() { return {&mouseX, &mouseY, buttons, keys, &keyDown, &lastKeyDown, &wheel}; }
};

struct bwPoint {
  int32_t x = 0, y = 0;
};
struct bwSize {
  int32_t w = 0, h = 0;
};

struct PendingText {
  float x = 0, y = 0;
  char text[GUI_PENDING_TEXT] = {};
  float r = 0, g = 0, b = 0;
};

struct bwMenu;

struct Item {
  char* text = nullptr;   // malloc'd, owned
  int32_t id = -1;
  bwMenu* subMenu = nullptr;  // owned
  uint8_t enabled = 1;
  int32_t x = 0, y = 0, width = 0, bottom = 0;  // where it was drawn last

  Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  ~Item();
  // Replaces the text with a copy of t (cut at GUI_TEXT - 1 bytes).
  void SetText(const char* t);
};

struct bwMenu {
  uint8_t isBar = 0;
  int32_t count = 0;
  Item items[GUI_MENU_ITEMS];
  uint8_t open = 0;
  int32_t scroll = 0;
  uint8_t opensLeft = 0;
  // The items that exist: count held to the table.
  int shown() const { return count < 0 ? 0 : (count > GUI_MENU_ITEMS ? GUI_MENU_ITEMS : count); }
  // Appends an item; null when the menu is full.
  Item* Append(const char* text, int id, bwMenu* sub = nullptr, bool enabled = true);
  // Sets `enabled` of the items of this id, passing the call on to the
  // submenus of items with other ids.
  void Enable(int id, bool enabled);
};

// The common record of dialogs, their content container and every control.
struct DialogItem {
  DialogItem* parent = nullptr;
  bwPoint position;
  bwSize size;
  bwPoint savedPosition;
  bwSize savedSize;
  char text[GUI_TEXT] = {};
  int32_t value = 0;
  int32_t id = 0;
  int32_t kind = 0;
  int32_t minimum = 0, maximum = 0;
  DialogItem* children[GUI_CHILDREN] = {};
  int32_t childCount = 0;
  uint8_t changed = 0;
  uint8_t centred = 0;

  DialogItem() = default;
  DialogItem(const DialogItem&) = delete;
  DialogItem& operator=(const DialogItem&) = delete;
  virtual ~DialogItem() = default;
  // The registered children that exist: the count held to the table.
  int shown() const { return childCount < 0 ? 0 : (childCount > GUI_CHILDREN ? GUI_CHILDREN : childCount); }
  // Appends a child; false (nothing kept) when the table is full.
  bool AddChild(DialogItem* child);
  // A control of its parent: stores the fields, appends it to the parent and
  // refreshes the saved rectangles. False when the parent had no room.
  bool Attach(DialogItem* p, int id, const char* text, bwPoint pos, bwSize sz, int kind);
};

class bwDialog;

struct bwContent : DialogItem {
  bwDialog* owner = nullptr;
};

class bwDialog : public DialogItem {
 public:
  bwContent* content = nullptr;  // owned
  float dialogScale = 1.0f;
  float dialogTextScale = 1.0f;
  bwPoint homePosition;
  bwSize homeSize;
  int32_t focusIndex = -1;

  // A dialog at (x, y) of w x h with its title and an empty content.
  bwDialog(int x, int y, int w, int h, const char* title);
  ~bwDialog() override;
  virtual int PollInteractions(int, int) { return 0; }
};

struct bwTextCtrl : DialogItem {
  char editText[GUI_TEXT + 1] = {};
  int32_t caret = 0;
  int32_t firstLine = 0;
  int32_t multiLine = 0;
  float scrollX = 0;

  // Multi-line (the int selects the form) and single-line fields, appended
  // to the parent's controls.
  bwTextCtrl(DialogItem* parent, int id, const char* text, bwPoint position, bwSize size, int);
  bwTextCtrl(DialogItem* parent, int id, const char* text, bwPoint position, bwSize size);
  // Replaces the edited text (carriage returns dropped, cut to the field).
  void SetText(const char* t);

 private:
  void Build(DialogItem* p, int id, const char* t, bwPoint pos, bwSize sz, int multi);
};

// How the file picker turns a folder or file name into the absolute path it
// may list or choose; false refuses the name. The GUI built-ins set it to
// the scripts' path confinement; until then every name is refused.
extern bool (*GuiResolvePath)(char* out, size_t cap, const char* path);

struct bwFileCtrl : DialogItem {
  char wildcards[GUI_WILDCARDS][GUI_WILDCARD_TEXT] = {};
  int32_t wildcardCount = 0;
  char directory[GUI_TEXT] = {};
  char* dirNames[GUI_ROWS] = {};
  int32_t dirCount = 0;
  char* fileNames[GUI_ROWS] = {};
  int32_t fileCount = 0;
  uint8_t fileSelected[GUI_ROWS] = {};
  int32_t firstColumn = 0;
  char chosenPath[GUI_TEXT] = {};
  char editPath[GUI_TEXT] = {};
  int32_t caret = 0;
  uint8_t multiSelect = 0;
  float scrollX = 0;
  char filterText[1028] = {};

  // The folder last listed, as the path resolver gave it ("" when it
  // refused the directory).
  char listed[GUI_TEXT] = {};

  bwFileCtrl() = default;
  ~bwFileCtrl() override;
  // Makes a folder current and lists it (ui/gui_files.cpp). The folder is
  // opened only where the path resolver allows it (script/runtime/
  // script_paths.h); the working folder never changes. A folder that does
  // not open lists only "..".
  void SetDirectory(const char* path);
  // ".." and the subfolders of the listed folder; the pattern is not used.
  void Directory_SearchDir(const char* pattern);
  // Appends the listed folder's files whose extension is the pattern's.
  void Directory_Search(const char* pattern);
  // Opens the parent of `directory`, staying in place when the parent is
  // outside what the resolver allows.
  void OpenParent();
  // Return on the path line: 2 when editPath names a folder (it becomes
  // the directory), 1 a file (its folder becomes the directory), 0 when it
  // cannot be examined or is not allowed.
  int Confirm();
  // Adds an extension pattern ("*.png"); false when the table is full.
  bool AddWildcard(const char* pattern);
  void FreeNames();
};

struct bwSlider : DialogItem {};

struct bwPicture : DialogItem {
  uint8_t* pixels = nullptr;  // RGBA, size.w x size.h, owned (malloc)
  ~bwPicture() override;
};

struct bwBitmapButton : DialogItem {
  bwPicture* image = nullptr;  // owned
  int32_t texture = -1;
  ~bwBitmapButton() override;
};

struct bwListBox : DialogItem {
  char* rows[GUI_ROWS] = {};  // malloc'd, owned
  int32_t rowCount = 0;
  uint8_t rowSelected[GUI_ROWS] = {};
  int32_t firstRow = 0;
  int32_t selection = -1;
  uint8_t multiSelect = 0;
  ~bwListBox() override;
  // Appends a row; false when the box is full.
  bool AddRow(const char* text);
  int shownRows() const { return rowCount < 0 ? 0 : (rowCount > GUI_ROWS ? GUI_ROWS : rowCount); }
};

struct bwGauge : DialogItem {
  int32_t range = 0;
  int32_t level = 0;
};

struct bwGenericProgressDialog {
  int32_t x = 0, y = 0, w = 0, h = 0;
  char title[GUI_TEXT] = {};
  char line[GUI_TEXT] = {};
  char barText[GUI_TEXT] = {};
  int32_t range = 0;
  int32_t value = 0;
  float scale = 1.0f;
};

struct bwTool : DialogItem {
  int32_t style = 0;  // 0 push, else toggle
  int32_t enabled = 1;
  int32_t toggleState = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // the picture within the strip texture
  float press = 0;
};

struct bwToolbar : DialogItem {
  int32_t toolCount = 0;
  bwTool* tools[GUI_TOOLS] = {};  // owned
  int32_t stripTexture = -1;      // + 1: the grey strip; -1 no strip
  ~bwToolbar() override;
  int shownTools() const { return toolCount < 0 ? 0 : (toolCount > GUI_TOOLS ? GUI_TOOLS : toolCount); }
  // Appends a tool; null when the bar is full.
  bwTool* AddTool(int id, int style, float u0, float v0, float u1, float v1);
};

class bwGraphicalInterface {
 public:
  int32_t boundsMinX = 0, boundsMinY = 0, boundsMaxX = 0, boundsMaxY = 0;
  PendingText pendingTexts[GUI_PENDING];
  int32_t pendingTextCount = 0;
  int32_t keyboardHeight = 200;
  DialogItem* focusedControl = nullptr;
  float caretClock = 0;
  int32_t actionId = 0;
  uint8_t doubleClick = 0;
  int32_t clickTimer = 0;
  int32_t doubleClickFrames = 20;
  uint8_t focusTakenThisFrame = 0;
  float dialogSlide = 0;
  float keyboardSlide = 0;
  float keyboardSlideSpeed = 0;
  int32_t draggingDialog = 0;
  int32_t lastMouseX = -1, lastMouseY = -1;
  int32_t contextMenuX = 0, contextMenuY = 0;
  Fonte guiFont;
  Fonte guiFontDark;
  Fonte guiFontSymbols;
  float lineScale = 1.0f;
  float textScale = 1.0f;
  char paddedText[1024] = {};
  float zoom = 1.0f;
  char fontFile[1024] = {};
  float pixelsPerInch = 0;
  float desktopScale = 1.0f;
  uint8_t idle = 0;
  int32_t windowTexture = TEXTURE_WHITE;
  int32_t buttonTexture = TEXTURE_WHITE;
  int32_t screenWidth = 0, screenHeight = 0;
  char completionText[1024] = {};
  uint8_t used = 0;
  uint8_t refreshBitmaps = 0;
  int32_t menuBarShown = 1;
  int32_t toolbarShown = 0;
  uint8_t virtualKeyboard = 0;
  CRGBA textColour{1, 1, 1, 1};
  uint8_t keyboardShown = 0;
  int32_t environment = 0;
  char textureGroup[32] = {};
  int32_t clickCooldown = 0;
  CRGBA dialogBodyColour{0.13f, 0.13f, 0.13f, 1};
  CRGBA titleColour{1, 0.13f, 0.13f, 1};
  CRGBA buttonColour{0, 1, 0, 1};
  CRGBA menuColour{0.13f, 0.13f, 0.13f, 1};
  uint8_t outlines = 1;
  int32_t reliefSize = 0;
  uint8_t blackOutlines = 0;
  int32_t menuBarHeight = 0;
  int32_t toolbarHeight = 0;
  float keyboardTargetBottom = 0;
  uint8_t popupShown = 0;
  uint8_t keyboardRequested = 0;

  // Where drawing goes and where input comes from.
  C3DAPIBASE* api;
  GuiInput in;

  bwGraphicalInterface();
  bwGraphicalInterface(const bwGraphicalInterface&) = delete;
  bwGraphicalInterface& operator=(const bwGraphicalInterface&) = delete;
  void SetAPI(C3DAPIBASE* a);
  void SetInput(const GuiInput& input) { in = input; }
  // Back to the private idle snapshot.
  void ResetInput();

  // ----- set-up (ui/gui_setup.cpp)
  void Init(const char* fontFile, float zoom, float pixelsPerInch, float desktopScale);
  void Free();
  void Reload();
  void SetEnv(int n);
  bool isUsed() const { return used != 0; }
  void resize();
  void SetActive() { idle = 0; }
  void SetIdle() { idle = 1; }
  void Step(float);
  int GetTextureExt(const char* fileName) const;
  void QuadLine(int x, int y, int w, int h, float r, float g, float b);
  bool GetActionKb() const { return in.buttons[0] == 1 && !idle; }
  void Quad(float x, float y, float w, float h, float u0, float v0, float u1, float v1, float r, float g,
            float b, float a);
  void AffString(float x, float y, const char* text, float r, float g, float b);
  void PollArrayStr();
  bool zone(int x1, int y1, int x2, int y2) const;
  void SetVoidAction();
  bool GetKeybReturnAction() const;
  int HauteurInterface() const { return menuBarHeight + toolbarHeight; }
  float fontH() const { return float(guiFont.height); }

  // ----- menus and the toolbar (ui/gui_menu.cpp)
  int DrawMenu(int x, int y, bwMenu* menu);
  int WidthMenu(bwMenu* menu);
  int HeightMenu(bwMenu* menu);
  void ResetMenu(bwMenu* menu);
  void InitMenu(bwMenu* menu) { ResetMenu(menu); }
  void HideMenu(bwMenu* menu);
  void InitMenuContextual(bwMenu* menu);
  char* ssGray(const char* text, int width);
  int DrawToolbar(bwToolbar* toolbar, float size);
  void AffBack(float x, float y, float s);
  void AffDel(float x, float y, float s);
  void AffUpDown(float x, float y, float s, int down);

  // ----- dialogs and controls (ui/gui_dialog.cpp, ui/gui_controls.cpp)
  int DrawDialog(bwDialog* dialog);
  void SliderDraw(float x, float y, bwSlider* slider, int, float);
  void DrawDialog(bwGenericProgressDialog* dialog);

  // ----- text, completion, keyboard (ui/gui_text.cpp)
  void AffStringFormat(float x, float y, const char* text, float w, float h, float scale);
  void AffStringFormatTooltip(float x, float y, const char* text, float w, float scale);
  const char* getStringCompletion(const char* text, float scale, int width);
  void DrawKeyboard(int draw);

  // ----- text fields and file pickers (ui/gui_fields.cpp)
  void EditCursor(float x, float y, bwTextCtrl* field, int blinkOn, float scale, bool focused);
  int FileCursor(float x, float y, bwFileCtrl* picker, int blinkOn, float scale);

  // ----- shared by the drawing units
  // The press of the left button, while the GUI reacts.
  bool pressed() const { return !idle && in.buttons[0] != 0; }
  bool mouseInside(float x, float y, float w, float h) const;
  // Takes the press for the rest of the frame (nothing while idle).
  void consumeClick();
  // A quad with the window texture mapped by screen position.
  void screenQuad(float x, float y, float w, float h, float r, float g, float b, float a);
  void plainQuad(float x, float y, float w, float h, float r, float g, float b, float a);
  // A quad with a texture mapped by screen position.
  void texQuad(int texture, float x, float y, float w, float h, float r, float g, float b, float a);
  void queueText(float x, float y, const char* text, float r, float g, float b);
  void fullViewport(int top = 0);
  // Lines batch apart from quads and would be drawn under the quads still
  // pending: flush those first, so lines land in drawing order.
  void lineMode();
  // Clears a handled key and the typed-character flag.
  void takeKey(int code);
  bool key(int code) const { return in.keys[code] != 0; }

 private:
  GuiSnapshot idleSnapshot;
  void growBounds(float x, float y, float w, float h);
  void makeFont(Fonte& f, unsigned body, unsigned shadowAlpha, int size, int bold, int passes,
                unsigned shadow, int firstTexture, float blank, bool narrow);
  void makeIcons();
  // Parts of the dialog pass (ui/gui_dialog.cpp, ui/gui_controls.cpp).
  void dialogDrag(bwDialog* d);
  void dialogDoubleClick(bwDialog* d);
  void dialogFrame(bwDialog* d, int yd, float th);
  void drawStaticBox(bwDialog* d, DialogItem* c, float x, float y);
  int drawControl(bwDialog* d, int i, DialogItem* c, float x, float y, bool pressedOnControl);
  int drawCheck(bwDialog* d, int i, DialogItem* c, float x, float y);
  int drawButton(bwDialog* d, int i, DialogItem* c, float x, float y);
  int drawList(bwDialog* d, bwListBox* c, float x, float y);
  void drawGauge(bwDialog* d, bwGauge* c, float x, float y);
  void drawBitmap(bwBitmapButton* c, float x, float y);
  int drawTextField(bwDialog* d, int i, bwTextCtrl* c, float x, float y);
  int drawFilePicker(bwDialog* d, int i, bwFileCtrl* c, float x, float y, bool pressedOnControl);
  void takeFocus(DialogItem* c);
  bool focusedByIndex(bwDialog* d, int i) const;
  int menuColumn(int x, int y, bwMenu* menu, bool cascade);
  int menuBar(int x, int y, bwMenu* menu, bool cascade);
};

// The width of a text in guiFont at a scale.
float GuiTextWidth(const bwGraphicalInterface& gi, const char* text, float scale);

// The font size in points for a screen's pixels per inch (the inchs table;
// 23 from 122 on).
float GuiFontPoints(float pixelsPerInch);
// The keyboard height and the two text scales of a screen height.
struct GuiScales {
  int keyboardHeight;
  float lineScale, textScale;
};
GuiScales GuiScalesFor(int screenHeight, float pixelsPerInch, float desktopScale, float zoom);

extern bwGraphicalInterface GI;
extern CRGBA col_popup;

// The dialog registry.
extern bwDialog* DIALOGS[GUI_DIALOGS];
extern int nDIALOGS;
// The index stored, or -1 when the registry is full.
int DIALOG_Register(bwDialog* d);
int DIALOG_Unregister(bwDialog* d);
bool DIALOG_Is(bwDialog* d);

// A new (128, 128, 128, alpha) picture: alpha 0 where the source pixel is
// exactly (192, 192, 192), else 255; the alpha is written into the source
// too. malloc'd, the caller frees it; null when it cannot be allocated.
uint8_t* GrayToAlpha(uint8_t* pixels, int width, int height);

// The typed-character sets of text fields and file paths.
bool iskeyallowed(char c);
bool KeyAllowed(int c);
bool isfilekeyallowed(char c);

// The path with every backslash turned into a slash, in a 4,096-byte
// static buffer (cut there).
char* clean_directory_string(const char* path);
