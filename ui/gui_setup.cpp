// The interface object: its set-up (fonts, icons, scales), the per-frame
// clocks, the shared drawing primitives and the dialog registry.
#include <cstdlib>
#include <cstring>

#include "formats/imagefiles.h"
#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "ui/font2d.h"
#include "ui/gui.h"

bwGraphicalInterface GI;
CRGBA col_popup{0.13f, 0.13f, 0.13f, 1};
bwDialog* DIALOGS[GUI_DIALOGS] = {};
int nDIALOGS = 0;

namespace {

// Screen height in inches to the font size in points (the table has one
// entry per whole pixel-per-inch value below 122), as runs value x count.
constexpr struct {
  float value;
  int count;
} kInchRuns[] = {{5, 2},  {6, 4},   {7, 2},  {8, 1},  {8.5f, 1}, {9, 2},  {9.5f, 1}, {10, 2},
                 {10.5f, 1}, {11, 3}, {12, 3}, {13, 4}, {14, 4},   {15, 4}, {16, 5},   {17, 6},
                 {18, 7}, {19, 7},  {20, 19}, {21, 25}, {22, 19}};
constexpr int kInchEntries = 122;
constexpr float kInchBeyond = 23;

float inchs(int i) {
  for (const auto& r : kInchRuns) {
    if (i < r.count) return r.value;
    i -= r.count;
  }
  return kInchBeyond;
}

}  // namespace

float GuiFontPoints(float pixelsPerInch) {
  if (!(pixelsPerInch < float(kInchEntries))) return kInchBeyond;
  const int i = int(pixelsPerInch);
  return i < 0 ? inchs(0) : inchs(i);
}

// ------------------------------------------------------------ records

Item::~Item() {
  free(text);
  delete subMenu;
}

void Item::SetText(const char* t) {
  free(text);
  text = nullptr;
  if (!t) return;
  const size_t n = strnlen(t, GUI_TEXT - 1);
  text = static_cast<char*>(malloc(n + 1));
  if (!text) return;
  memcpy(text, t, n);
  text[n] = 0;
}

Item* bwMenu::Append(const char* t, int itemId, bwMenu* sub, bool on) {
  if (count < 0 || count >= GUI_MENU_ITEMS) return nullptr;
  Item& it = items[count++];
  it.SetText(t);
  it.id = itemId;
  delete it.subMenu;
  it.subMenu = sub;
  it.enabled = on ? 1 : 0;
  return &it;
}

void bwMenu::Enable(int itemId, bool on) {
  for (int i = 0; i < shown(); i++) {
    if (items[i].id == itemId) items[i].enabled = on ? 1 : 0;
    else if (items[i].subMenu) items[i].subMenu->Enable(itemId, on);
  }
}

bool DialogItem::AddChild(DialogItem* child) {
  if (childCount < 0 || childCount >= GUI_CHILDREN) return false;
  children[childCount++] = child;
  return true;
}

bool DialogItem::Attach(DialogItem* p, int itemId, const char* t, bwPoint pos, bwSize sz, int k) {
  parent = p;
  id = itemId;
  position = pos;
  size = sz;
  kind = k;
  qor::str_copy(text, t ? t : "");
  savedPosition = pos;
  savedSize = sz;
  if (!p || !p->AddChild(this)) return false;
  p->savedPosition = p->position;
  p->savedSize = p->size;
  return true;
}

bwDialog::bwDialog(int x, int y, int w, int h, const char* title) {
  position = {x, y};
  size = {w, h};
  savedPosition = homePosition = position;
  savedSize = homeSize = size;
  qor::str_copy(text, title ? title : "");
  content = new bwContent;
  content->owner = this;
  content->parent = this;
  content->size = size;
  content->savedSize = size;
}

bwDialog::~bwDialog() {
  if (content)
    for (int i = 0; i < content->shown(); i++) delete content->children[i];
  delete content;
}

bwPicture::~bwPicture() { free(pixels); }
bwBitmapButton::~bwBitmapButton() { delete image; }

bwListBox::~bwListBox() {
  for (int i = 0; i < shownRows(); i++) free(rows[i]);
}

bool bwListBox::AddRow(const char* t) {
  if (rowCount < 0 || rowCount >= GUI_ROWS) return false;
  const size_t n = strnlen(t ? t : "", GUI_TEXT - 1);
  char* copy = static_cast<char*>(malloc(n + 1));
  if (!copy) return false;
  memcpy(copy, t ? t : "", n);
  copy[n] = 0;
  rows[rowCount++] = copy;
  return true;
}

bwToolbar::~bwToolbar() {
  for (int i = 0; i < shownTools(); i++) delete tools[i];
}

bwTool* bwToolbar::AddTool(int toolId, int toolStyle, float a, float b, float c, float d) {
  if (toolCount < 0 || toolCount >= GUI_TOOLS) return nullptr;
  bwTool* t = new bwTool;
  t->id = toolId;
  t->style = toolStyle;
  t->u0 = a;
  t->v0 = b;
  t->u1 = c;
  t->v1 = d;
  tools[toolCount++] = t;
  return t;
}

// ------------------------------------------------------------ the object

bwGraphicalInterface::bwGraphicalInterface() : api(&Render) {
  ResetInput();
  guiFont.SetAPI(api);
  guiFontDark.SetAPI(api);
  guiFontSymbols.SetAPI(api);
}

void bwGraphicalInterface::SetAPI(C3DAPIBASE* a) {
  api = a;
  for (Fonte* f : {&guiFont, &guiFontDark, &guiFontSymbols}) f->SetAPI(a);
}

void bwGraphicalInterface::ResetInput() {
  idleSnapshot = GuiSnapshot{};
  in = idleSnapshot.input();
}

void bwGraphicalInterface::SetEnv(int n) {
  environment = n;
  qor::str_format(textureGroup, sizeof textureGroup, "GI%d", n);
}

void bwGraphicalInterface::makeFont(Fonte& f, unsigned body, unsigned shadowAlpha, int sz, int bold,
                                    int passes, unsigned shadow, int firstTexture, float blank,
                                    bool narrow) {
  char path[4200];
  FontFilePath(fontFile, path, sizeof path);
  CFont2DGenerator gen;
  gen.init();
  const unsigned params[][2] = {{1, body},           {8, 0x323232},         {2, unsigned(sz)},
                                {11, unsigned(bold)}, {5, unsigned(passes)}, {6, shadow},
                                {13, shadowAlpha}};
  for (const auto& p : params) gen.setParams(p[0], p[1]);
  uint8_t* strip = gen.load(path) ? gen.generate() : nullptr;
  const int w = gen.image_width, h = gen.image_height;
  gen.clean();
  f.SetAPI(api);
  if (strip) f.sMemLoad(reinterpret_cast<char*>(strip), w, h, nullptr, firstTexture);
  f.SetEspace(blank);
  f.SetEspacement(0);
  if (!narrow || f.RechercheCarac('_') < 0) return;
  // A run of underscores draws as one line: keep the middle 8 columns.
  FonteGlyph& g = f.glyphs[f.RechercheCarac('_')];
  if (g.width <= 0) return;
  g.tx += (g.width - 8) / 2;
  g.width = 8;
}

void bwGraphicalInterface::Init(const char* file, float z, float ppi, float ds) {
  titleColour.Init(1, 0.13f, 0.13f);
  dialogBodyColour.Init(0.13f, 0.13f, 0.13f);
  menuColour.Init(0.13f, 0.13f, 0.13f);
  buttonColour.Init(0, 1, 0);
  outlines = 1;
  blackOutlines = 0;
  reliefSize = 0;
  used = 1;
  api->SetTextureGroup(textureGroup);
  screenWidth = api->GetWidth();
  screenHeight = api->GetHeight();
  if (file != fontFile) qor::str_copy(fontFile, file ? file : "");
  zoom = z;
  pixelsPerInch = ppi;
  desktopScale = ds;
  SetAPI(api);
  resize();

  api->SetParams(PARAM_TEXTURE_OPTIONS, 16);
  const int size = int(15 * zoom);
  const unsigned n = unsigned(int(3 * zoom));
  const int env = 10 * environment;
  makeFont(guiFont, 0xFFFFFF, 150, size, 0, 0, n * 65537u, GUI_TEX_FONT + env, 3 * zoom, true);
  makeFont(guiFontDark, 0x191919, 40, size, 0, 0, n * 65537u, GUI_TEX_FONT_DARK + env, 3 * zoom, true);
  makeFont(guiFontSymbols, 0xFFFFFF, 150, 64, 1, 6, 0, GUI_TEX_FONT_SYMBOLS + env, 10, false);
  if (environment == 0) makeIcons();
  api->SetParams(PARAM_TEXTURE_OPTIONS, 15);
  api->SetTextureGroup(nullptr);
}

GuiScales GuiScalesFor(int screenHeight, float pixelsPerInch, float desktopScale, float zoom) {
  const float px = GuiFontPoints(pixelsPerInch);
  const float d = px * desktopScale * 15 * zoom;
  return {int(2.52f * float(screenHeight) / (px * desktopScale)), 0.168f * float(screenHeight) / d,
          0.2184f * float(screenHeight) / d};
}

void bwGraphicalInterface::resize() {
  screenWidth = api->GetWidth();
  screenHeight = api->GetHeight();
  const GuiScales s = GuiScalesFor(screenHeight, pixelsPerInch, desktopScale, zoom);
  keyboardHeight = s.keyboardHeight;
  lineScale = s.lineScale;
  textScale = s.textScale;
}

void bwGraphicalInterface::Free() {
  api->SetTextureGroup(textureGroup);
  api->FreeAllTextures();
  if (strcmp(textureGroup, "GI0") == 0) {
    static char icons[] = "GITEX";
    api->SetTextureGroup(icons);
    api->FreeAllTextures();
  }
  api->SetTextureGroup(nullptr);
}

void bwGraphicalInterface::Reload() {
  Init(fontFile, zoom, pixelsPerInch, desktopScale);
  refreshBitmaps = 1;
}

void bwGraphicalInterface::Step(float) {
  caretClock += 0.1f;
  keyboardSlide += keyboardSlideSpeed;
  if (keyboardSlide > 1) keyboardSlide = 1;
  if (keyboardSlide < -0.01f) {
    focusedControl = nullptr;
    keyboardSlide = 0;
    keyboardSlideSpeed = 0;
    keyboardShown = 0;
    focusTakenThisFrame = 0;
  }
}

int bwGraphicalInterface::GetTextureExt(const char* name) const {
  static const struct {
    const char* ext;
    int texture;
  } kRows[] = {
      {"QOR", GUI_TEX_SCENE},   {"BANK", GUI_TEX_BANK},   {"3D", GUI_TEX_VOLUME},   {"ERL", GUI_TEX_VOLUME},
      {"3DS", GUI_TEX_MODEL},   {"OBJ", GUI_TEX_MODEL},   {"X", GUI_TEX_MODEL},     {"MESH", GUI_TEX_MODEL},
      {"FBX", GUI_TEX_MODEL},   {"PCB", GUI_TEX_MODEL},   {"ASC", GUI_TEX_MODEL},   {"XML", GUI_TEX_MODEL},
      {"PNG", GUI_TEX_PICTURE}, {"JPG", GUI_TEX_PICTURE}, {"JP2", GUI_TEX_PICTURE}, {"J2K", GUI_TEX_PICTURE},
      {"BMP", GUI_TEX_PICTURE}, {"DDS", GUI_TEX_PICTURE}, {"LBM", GUI_TEX_PICTURE}, {"PCX", GUI_TEX_PICTURE},
      {"GIF", GUI_TEX_PICTURE}, {"TIFF", GUI_TEX_PICTURE}, {"TIF", GUI_TEX_PICTURE}, {"TGA", GUI_TEX_PICTURE},
      {"SHD", GUI_TEX_SHADER},  {"WAV", GUI_TEX_SOUND},   {"OGG", GUI_TEX_SOUND},   {"XM", GUI_TEX_SOUND},
      {"MOD", GUI_TEX_SOUND},   {"ZIK", GUI_TEX_SOUND},
  };
  const char* e = getExt(name ? name : "");
  for (const auto& r : kRows)
    if (strcmp(e, r.ext) == 0) return r.texture;
  return GUI_TEX_FILE;
}

// ------------------------------------------------------------ primitives

void bwGraphicalInterface::QuadLine(int x, int y, int w, int h, float r, float g, float b) {
  if (!outlines) return;
  lineMode();
  const float X = float(x), Y = float(y), W = float(w), H = float(h);
  if (reliefSize < 1) {
    if (blackOutlines) r = g = b = 0;
    api->Line(X, Y, X + W, Y, r, g, b);
    api->Line(X, Y + H, X + W, Y + H, r, g, b);
    api->Line(X, Y, X, Y + H, r, g, b);
    api->Line(X + W, Y, X + W, Y + H, r, g, b);
  } else {
    const float k = 0.35f;
    for (int i = 0; i < reliefSize; i++) {
      const float f = float(i);
      api->Line(X + f, Y + f, X + W - f, Y + f, r, g, b);
      api->Line(X + W - f, Y + f, X + W - f, Y + H - f, k * r, k * g, k * b);
      api->Line(X + f, Y + f, X + f, Y + H - f, r, g, b);
      api->Line(X + f, Y + H - f, X + W - f, Y + H - f, k * r, k * g, k * b);
    }
  }
  api->SetParams(PARAM_BLEND, 1);
}

void bwGraphicalInterface::lineMode() {
  api->Flush();
  api->SetTexture(TEXTURE_WHITE);
}

void bwGraphicalInterface::growBounds(float x, float y, float w, float h) {
  if (int(x) < boundsMinX) boundsMinX = int(x);
  if (int(y) < boundsMinY) boundsMinY = int(y);
  if (int(x + w) > boundsMaxX) boundsMaxX = int(x + w);
  if (int(y + h) > boundsMaxY) boundsMaxY = int(y + h);
}

void bwGraphicalInterface::Quad(float x, float y, float w, float h, float, float, float, float, float r,
                                float g, float b, float a) {
  growBounds(x, y, w, h);
  screenQuad(x, y, w, h, r, g, b, a);
}

void bwGraphicalInterface::screenQuad(float x, float y, float w, float h, float r, float g, float b,
                                      float a) {
  texQuad(windowTexture, x, y, w, h, r, g, b, a);
}

void bwGraphicalInterface::texQuad(int texture, float x, float y, float w, float h, float r, float g, float b,
                                   float a) {
  const float sw = screenWidth > 0 ? float(screenWidth) : 1, sh = screenHeight > 0 ? float(screenHeight) : 1;
  api->SetTexture(texture);
  api->Quad(x, y, w, h, x / sw, y / sh, (x + w) / sw, (y + h) / sh, r, g, b, a);
}

void bwGraphicalInterface::plainQuad(float x, float y, float w, float h, float r, float g, float b, float a) {
  api->SetTexture(TEXTURE_WHITE);
  api->Quad(x, y, w, h, 0, 0, 1, 1, r, g, b, a);
}

void bwGraphicalInterface::AffString(float x, float y, const char* text, float r, float g, float b) {
  queueText(x, y, text, r, g, b);
}

void bwGraphicalInterface::queueText(float x, float y, const char* text, float r, float g, float b) {
  // A full queue drops the text: it has room for 256.
  if (pendingTextCount < 0 || pendingTextCount >= GUI_PENDING) return;
  PendingText& p = pendingTexts[pendingTextCount++];
  p.x = x;
  p.y = y;
  qor::str_copy(p.text, text ? text : "");
  p.r = r;
  p.g = g;
  p.b = b;
}

void bwGraphicalInterface::PollArrayStr() {
  const int n = pendingTextCount < 0 ? 0 : (pendingTextCount > GUI_PENDING ? GUI_PENDING : pendingTextCount);
  for (int i = 0; i < n; i++) {
    const PendingText& p = pendingTexts[i];
    guiFont.AffString2(p.x, p.y, p.text, textScale, p.r, p.g, p.b);
  }
  pendingTextCount = 0;
}

bool bwGraphicalInterface::zone(int x1, int y1, int x2, int y2) const {
  const int mx = *in.mouseX, my = *in.mouseY;
  return mx > x1 && mx < x2 && my > y1 && my < y2;
}

bool bwGraphicalInterface::mouseInside(float x, float y, float w, float h) const {
  const float mx = float(*in.mouseX), my = float(*in.mouseY);
  return mx > x && mx < x + w && my > y && my < y + h;
}

void bwGraphicalInterface::consumeClick() {
  if (idle) return;
  clickCooldown = GUI_CLICK_COOLDOWN;
  in.buttons[0] = 0;
}

void bwGraphicalInterface::SetVoidAction() { consumeClick(); }

bool bwGraphicalInterface::GetKeybReturnAction() const {
  if (idle) return false;
  if (key(GUI_KEY_SPACE) && clickCooldown == 0) return true;
  return in.buttons[0] != 0;
}

void bwGraphicalInterface::takeKey(int code) {
  in.keys[code] = 0;
  *in.keyDown = 0;
}

void bwGraphicalInterface::fullViewport(int top) {
  api->SetParams(PARAM_TARGET, 20);
  api->SetViewport(0, top, screenWidth, screenHeight);
}

// ------------------------------------------------------------ helpers

uint8_t* GrayToAlpha(uint8_t* px, int width, int height) {
  if (!px || width <= 0 || height <= 0) return nullptr;
  const size_t n = size_t(width) * size_t(height);
  auto* out = static_cast<uint8_t*>(malloc(n * 4));
  if (!out) return nullptr;
  for (size_t i = 0; i < n; i++) {
    uint8_t* s = px + 4 * i;
    const uint8_t a = (s[0] == 192 && s[1] == 192 && s[2] == 192) ? 0 : 255;
    out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = 128;
    out[4 * i + 3] = a;
    s[3] = a;
  }
  return out;
}

int DIALOG_Register(bwDialog* d) {
  if (nDIALOGS < 0 || nDIALOGS >= GUI_DIALOGS) return -1;
  DIALOGS[nDIALOGS] = d;
  return nDIALOGS++;
}

int DIALOG_Unregister(bwDialog* d) {
  int found = -1;
  for (int i = 0; i < nDIALOGS && i < GUI_DIALOGS; i++)
    if (DIALOGS[i] == d) found = i;
  if (found < 0) return nDIALOGS;
  for (int i = found; i + 1 < nDIALOGS && i + 1 < GUI_DIALOGS; i++) DIALOGS[i] = DIALOGS[i + 1];
  nDIALOGS--;
  DIALOGS[nDIALOGS] = nullptr;
  return nDIALOGS;
}

bool DIALOG_Is(bwDialog* d) {
  for (int i = 0; i < nDIALOGS && i < GUI_DIALOGS; i++)
    if (DIALOGS[i] == d) return true;
  return false;
}
