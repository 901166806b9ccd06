// The GUI built-ins of dialog controls: creation, placement, texts, check
// boxes, sliders, gauges, list boxes, file controls and bitmaps. A control
// is named by its dialog number and its item number (its index among the
// dialog's controls); a number that names no control of the row's kind
// answers -1. Texts copied into script texts are cut at their capacity,
// which records a fault as every bounded copy of the runtime does.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/textbuf.h"
#include "formats/imagefiles.h"
#include "script/compiler/fault.h"
#include "script/runtime/registry.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/builtin_kit.h"
#include "ui/builtins/gui_builtins_rows.h"
#include "ui/gui_windowing.h"

namespace {

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

const char* text_of(const Variable& v) { return v.text ? v.text : ""; }

DialogItem* item(const Variable* v, int kind = -1) {
  bwDialog* d = WindowingDialog(v[0].value_int);
  if (!d || !d->content || v[1].value_int < 0 || v[1].value_int >= d->content->shown()) return nullptr;
  DialogItem* c = d->content->children[v[1].value_int];
  return c && (kind < 0 || c->kind == kind) ? c : nullptr;
}
template <class T>
T* item_of(const Variable* v, int kind) {
  return static_cast<T*>(item(v, kind));
}

// Appends the control: its item number, or -1 (no dialog, or 128 controls).
int add(int dlg, DialogItem* c, int id, const char* text, int x, int y, int w, int h, int kind) {
  bwDialog* d = WindowingDialog(dlg);
  if (!d || !d->content || d->content->shown() >= GUI_CHILDREN) {
    delete c;
    return -1;
  }
  const int n = d->content->childCount;
  c->Attach(d->content, id, text, {x, y}, {w, h}, kind);
  return n;
}

// ---- creation

int32_t new_static_text(Variable* v) {
  auto* c = new DialogItem;
  const int n = add(v[0].value_int, c, -1, text_of(v[1]), v[2].value_int, v[3].value_int, v[4].value_int,
                    v[5].value_int, GUI_STATIC);
  if (n >= 0) c->changed = 1;
  return n;
}
int32_t new_static_box(Variable* v) {
  return add(v[0].value_int, new DialogItem, -1, text_of(v[1]), v[2].value_int, v[3].value_int, v[4].value_int,
             v[5].value_int, GUI_BOX);
}
int new_labelled(Variable* v, int kind) {
  return add(v[0].value_int, new DialogItem, v[1].value_int, text_of(v[2]), v[3].value_int, v[4].value_int,
             v[5].value_int, v[6].value_int, kind);
}
int32_t new_button(Variable* v) { return new_labelled(v, GUI_BUTTON); }
int32_t new_check_box(Variable* v) { return new_labelled(v, GUI_CHECK); }
int32_t new_text_ctrl(Variable* v) {
  bwDialog* d = WindowingDialog(v[0].value_int);
  if (!d || !d->content || d->content->shown() >= GUI_CHILDREN) return -1;
  const int n = d->content->childCount;
  const bwPoint p{v[4].value_int, v[5].value_int};
  const bwSize s{v[6].value_int, v[7].value_int};
  if (v[3].value_int) new bwTextCtrl(d->content, v[1].value_int, text_of(v[2]), p, s, 1);
  else new bwTextCtrl(d->content, v[1].value_int, text_of(v[2]), p, s);
  return n;
}
int32_t new_bitmap(Variable* v) {
  auto* b = new bwBitmapButton;
  const int w = v[3].value_int, h = v[4].value_int;
  const int n = add(v[0].value_int, b, -1, "", v[1].value_int, v[2].value_int, w, h, GUI_BITMAP);
  if (n < 0) return -1;
  b->image = new bwPicture;
  // A picture past the largest texture side has none.
  if (w > 0 && h > 0 && w <= 8192 && h <= 8192) {
    b->image->size = {w, h};
    b->image->pixels = static_cast<uint8_t*>(calloc(size_t(w) * size_t(h), 4));
    if (!b->image->pixels) b->image->size = {0, 0};
  }
  b->texture = GETBITMAPTEXTURE();
  return n;
}
int32_t new_slider(Variable* v) {
  auto* s = new bwSlider;
  const int n = add(v[0].value_int, s, v[1].value_int, "", v[5].value_int, v[6].value_int, v[7].value_int,
                    v[8].value_int, GUI_SLIDER);
  if (n < 0) return -1;
  s->value = v[2].value_int;
  s->minimum = v[3].value_int;
  s->maximum = v[4].value_int;
  return n;
}
int32_t new_gauge(Variable* v) {
  auto* g = new bwGauge;
  const int n = add(v[0].value_int, g, v[1].value_int, "", v[3].value_int, v[4].value_int, v[5].value_int,
                    v[6].value_int, GUI_GAUGE);
  if (n >= 0) g->range = v[2].value_int;
  return n;
}
int32_t new_file_ctrl(Variable* v) {
  auto* f = new bwFileCtrl;
  const int n = add(v[0].value_int, f, v[1].value_int, "", v[3].value_int, v[4].value_int, v[5].value_int,
                    v[6].value_int, GUI_FILEPICKER);
  if (n >= 0) f->multiSelect = uint8_t(v[2].value_int & 0xFF);
  return n;
}
int32_t new_list_box(Variable* v) {
  auto* l = new bwListBox;
  const int n = add(v[0].value_int, l, v[1].value_int, "", v[3].value_int, v[4].value_int, v[5].value_int,
                    v[6].value_int, GUI_LISTBOX);
  if (n >= 0) l->multiSelect = v[2].value_int != 0;
  return n;
}

// ---- placement and texts

int32_t set_item_xy(Variable* v) {
  DialogItem* c = item(v);
  if (!c) return -1;
  c->position = {v[2].value_int, v[3].value_int};
  return 0;
}
int32_t set_item_wh(Variable* v) {
  DialogItem* c = item(v);
  if (!c) return -1;
  c->size = {v[2].value_int, v[3].value_int};
  return 0;
}
int32_t item_x(Variable* v) { return item(v) ? item(v)->position.x : -1; }
int32_t item_y(Variable* v) { return item(v) ? item(v)->position.y : -1; }
int32_t item_w(Variable* v) { return item(v) ? item(v)->size.w : -1; }
int32_t item_h(Variable* v) { return item(v) ? item(v)->size.h : -1; }
int32_t set_label(Variable* v) {
  DialogItem* c = item(v);
  if (!c) return -1;
  qor::str_copy(c->text, text_of(v[2]));
  c->changed = 1;
  return 0;
}
int32_t get_text_ctrl(Variable* v) {
  auto* f = item_of<bwTextCtrl>(v, GUI_TEXTFIELD);
  if (!f) return -1;
  GuiCopyOut(v[2], f->editText);
  return 0;
}
int32_t set_text_ctrl(Variable* v) {
  auto* f = item_of<bwTextCtrl>(v, GUI_TEXTFIELD);
  if (!f) return -1;
  f->SetText(text_of(v[2]));
  f->caret = int(strlen(f->editText));
  return 0;
}
int32_t add_text_ctrl(Variable* v) {
  auto* f = item_of<bwTextCtrl>(v, GUI_TEXTFIELD);
  if (!f) return -1;
  char joined[GUI_TEXT + 1];
  qor::str_copy(joined, f->editText);
  qor::str_append(joined, text_of(v[2]));
  f->SetText(joined);
  f->caret = int(strlen(f->editText));
  return 0;
}
int32_t reset_text_ctrl(Variable* v) {
  auto* f = item_of<bwTextCtrl>(v, GUI_TEXTFIELD);
  if (!f) return -1;
  f->editText[0] = 0;
  f->changed = 1;
  return 0;
}

// ---- check boxes, sliders, gauges

int32_t set_check(Variable* v) {
  DialogItem* c = item(v, GUI_CHECK);
  if (!c) return -1;
  c->value = v[2].value_int == 1;
  c->changed = 1;
  return 0;
}
int32_t get_check(Variable* v) {
  const DialogItem* c = item(v, GUI_CHECK);
  return c ? (c->value == 1 ? 1 : 0) : -1;
}
int32_t set_slider(Variable* v) {
  DialogItem* c = item(v, GUI_SLIDER);
  if (!c) return -1;
  c->value = v[2].value_int;
  c->changed = 1;
  return 0;
}
int32_t get_slider(Variable* v) {
  const DialogItem* c = item(v, GUI_SLIDER);
  return c ? c->value : -1;
}
int32_t set_gauge(Variable* v) {
  auto* g = item_of<bwGauge>(v, GUI_GAUGE);
  if (!g) return -1;
  g->level = v[2].value_int;
  return 0;
}
int32_t get_gauge(Variable* v) {
  const auto* g = item_of<bwGauge>(v, GUI_GAUGE);
  return g ? g->level : -1;
}
int32_t get_gauge_range(Variable* v) {
  const auto* g = item_of<bwGauge>(v, GUI_GAUGE);
  return g ? g->range : -1;
}

// ---- list boxes

int32_t clear_list(Variable* v) {
  auto* l = item_of<bwListBox>(v, GUI_LISTBOX);
  if (!l) return -1;
  for (int i = 0; i < l->shownRows(); i++) {
    free(l->rows[i]);
    l->rows[i] = nullptr;
  }
  memset(l->rowSelected, 0, sizeof l->rowSelected);
  l->rowCount = 0;
  l->changed = 1;
  return 0;
}
// Past 16,384 rows the row is refused: -1.
int32_t set_list_item(Variable* v) {
  auto* l = item_of<bwListBox>(v, GUI_LISTBOX);
  if (!l || !l->AddRow(text_of(v[2]))) return -1;
  l->rowSelected[l->rowCount - 1] = 0;
  l->changed = 1;
  return 0;
}
int32_t list_count(Variable* v) {
  const auto* l = item_of<bwListBox>(v, GUI_LISTBOX);
  return l ? l->rowCount : -1;
}
int32_t get_list_item(Variable* v) {
  auto* l = item_of<bwListBox>(v, GUI_LISTBOX);
  if (!l || v[2].value_int < 0 || v[2].value_int >= l->shownRows()) return -1;
  GuiCopyOut(v[3], l->rows[v[2].value_int]);
  return 0;
}
int32_t get_list_item_sel(Variable* v) {
  auto* l = item_of<bwListBox>(v, GUI_LISTBOX);
  if (!l || l->selection < 0 || l->selection >= l->shownRows()) return -1;
  GuiCopyOut(v[2], l->rows[l->selection]);
  return 0;
}
int32_t set_list_selection(Variable* v) {
  auto* l = item_of<bwListBox>(v, GUI_LISTBOX);
  if (!l || v[2].value_int < 0 || v[2].value_int >= GUI_ROWS) return -1;
  l->rowSelected[v[2].value_int] = uint8_t(v[3].value_int & 0xFF);
  return 0;
}
int32_t get_list_selection(Variable* v) {
  const auto* l = item_of<bwListBox>(v, GUI_LISTBOX);
  if (!l || v[2].value_int < 0 || v[2].value_int >= GUI_ROWS) return -1;
  return l->rowSelected[v[2].value_int];
}
int32_t set_list_selected(Variable* v) {
  auto* l = item_of<bwListBox>(v, GUI_LISTBOX);
  if (!l) return -1;
  l->selection = v[2].value_int;
  return 0;
}
int32_t get_list_selected(Variable* v) {
  const auto* l = item_of<bwListBox>(v, GUI_LISTBOX);
  return l ? l->selection : -1;
}

// ---- file controls

// "label|pattern;pattern;...": the label is the control's text.
void set_wildcard(bwFileCtrl* f, const char* filter) {
  qor::str_copy(f->filterText, filter);
  const char* bar = strchr(filter, '|');
  const size_t label = bar ? size_t(bar - filter) : strlen(filter);
  qor::str_copy(f->text, std::string(filter, std::min(label, size_t(GUI_TEXT - 1))).c_str());
  f->wildcardCount = 0;
  if (!bar) return;
  const char* p = bar + 1;
  for (;;) {
    const char* end = strchr(p, ';');
    const size_t n = end ? size_t(end - p) : strlen(p);
    f->AddWildcard(std::string(p, std::min(n, size_t(GUI_WILDCARD_TEXT - 1))).c_str());
    if (!end) break;
    p = end + 1;
  }
}
int32_t set_wild_card(Variable* v) {
  auto* f = item_of<bwFileCtrl>(v, GUI_FILEPICKER);
  if (!f) return -1;
  set_wildcard(f, text_of(v[2]));
  return 0;
}
int32_t set_directory(Variable* v) {
  auto* f = item_of<bwFileCtrl>(v, GUI_FILEPICKER);
  if (!f) return -1;
  f->SetDirectory(text_of(v[2]));
  return 0;
}
int32_t set_directory_models(Variable* v) {
  auto* f = item_of<bwFileCtrl>(v, GUI_FILEPICKER);
  if (!f) return -1;
  f->SetDirectory(current_path);
  return 0;
}
int32_t set_directory_textures(Variable* v) {
  auto* f = item_of<bwFileCtrl>(v, GUI_FILEPICKER);
  if (!f) return -1;
  f->SetDirectory(current_path_textures);
  return 0;
}
int32_t set_directory_qor(Variable* v) {
  auto* f = item_of<bwFileCtrl>(v, GUI_FILEPICKER);
  if (!f) return -1;
  f->SetDirectory(windowing_host.scene_folder ? windowing_host.scene_folder : "");
  return 0;
}
int32_t get_directory(Variable* v) {
  auto* f = item_of<bwFileCtrl>(v, GUI_FILEPICKER);
  if (!f) return -1;
  GuiCopyOut(v[2], f->directory);
  return 0;
}
int32_t get_filename(Variable* v) {
  auto* f = item_of<bwFileCtrl>(v, GUI_FILEPICKER);
  if (!f) return -1;
  GuiCopyOut(v[2], f->chosenPath);
  return 0;
}
// The n-th selected file (n from 0) or, with n < 0, their number.
int selected_file(const bwFileCtrl* f, int n) {
  int k = 0;
  for (int i = 0; i < f->fileCount && i < GUI_ROWS; i++) {
    if (!f->fileSelected[i]) continue;
    if (k == n) return i;
    k++;
  }
  return n < 0 ? k : -1;
}
int32_t file_ctrl_number(Variable* v) {
  const auto* f = item_of<bwFileCtrl>(v, GUI_FILEPICKER);
  return f ? selected_file(f, -1) : -1;
}
int32_t file_ctrl_item(Variable* v) {
  const auto* f = item_of<bwFileCtrl>(v, GUI_FILEPICKER);
  if (!f || v[2].value_int < 0) return -1;
  const int i = selected_file(f, v[2].value_int);
  if (i < 0) return -1;
  char path[GUI_TEXT * 2];
  qor::str_format(path, sizeof path, "%s/%s", f->directory, f->fileNames[i]);
  GuiCopyOut(v[3], path);
  return 0;
}

// ---- bitmaps

int32_t set_bitmap_secondary(Variable* v) {
  auto* b = item_of<bwBitmapButton>(v, GUI_BITMAP);
  if (!b) return -1;
  const int nt = v[2].value_int;
  b->texture = nt >= 50038 && nt <= 50058 ? 50037 - nt : nt;
  return 0;
}
int relative(const Variable* v, bool y) {
  const bwDialog* d = WindowingDialog(v[0].value_int);
  const DialogItem* c = item(v);
  if (!d || !c) return -1;
  return y ? *GI.in.mouseY - (d->position.y + c->position.y) : *GI.in.mouseX - (d->position.x + c->position.x);
}
int32_t bitmap_relative_x(Variable* v) { return relative(v, false); }
int32_t bitmap_relative_y(Variable* v) { return relative(v, true); }
float bitmap_relative_fx(Variable* v) {
  const DialogItem* c = item(v);
  if (!c || c->size.w == 0) return -1.0f;
  return float(relative(v, false)) / float(c->size.w);
}
float bitmap_relative_fy(Variable* v) {
  const DialogItem* c = item(v);
  if (!c || c->size.h == 0) return -1.0f;
  return float(relative(v, true)) / float(c->size.h);
}

// Nearest-neighbour resampling of w x h RGBA into the control's picture.
void update_bitmap(bwBitmapButton* b, const uint8_t* px, int w, int h) {
  b->changed = 1;
  bwPicture* p = b->image;
  if (!p || !p->pixels || !px || w <= 0 || h <= 0) return;
  const int W = p->size.w, H = p->size.h;
  for (int j = 0; j < H; j++)
    for (int k = 0; k < W; k++)
      memcpy(p->pixels + (size_t(j) * size_t(W) + size_t(k)) * 4,
             px + (size_t(int64_t(h) * j / H) * size_t(w) + size_t(int64_t(w) * k / W)) * 4, 4);
}
int32_t set_bitmap_image(Variable* v) {
  auto* b = item_of<bwBitmapButton>(v, GUI_BITMAP);
  if (!b) return -1;
  Variable* raw = qor::rt::find_text_var(qor::rt::calling_function(nullptr), v[2].text);
  const int w = v[3].value_int, h = v[4].value_int;
  // The variable's bytes must hold the w x h pixels the script claims.
  if (raw && raw->text && w > 0 && h > 0 && int64_t(w) * h * 4 <= int64_t(qor::rt::text_capacity(*raw)))
    update_bitmap(b, reinterpret_cast<const uint8_t*>(raw->text), w, h);
  return 0;
}
// A texture slot's RGBA pixels, or a bump-map slot's heights as opaque
// grey; a slot that keeps none leaves the picture.
int32_t set_bitmap_slot(Variable* v, bool bump) {
  auto* b = item_of<bwBitmapButton>(v, GUI_BITMAP);
  if (!b) return -1;
  const uint8_t* px = nullptr;
  int w = 0, h = 0;
  if (!windowing_host.slot_pixels || !windowing_host.slot_pixels(v[2].value_int, bump, &px, &w, &h) || !px ||
      w <= 0 || h <= 0)
    return 0;
  if (!bump) {
    update_bitmap(b, px, w, h);
    return 0;
  }
  std::vector<uint8_t> grey(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < size_t(w) * size_t(h); i++) {
    grey[i * 4] = grey[i * 4 + 1] = grey[i * 4 + 2] = px[i];
    grey[i * 4 + 3] = 255;
  }
  update_bitmap(b, grey.data(), w, h);
  return 0;
}
int32_t set_bitmap_texture(Variable* v) { return set_bitmap_slot(v, false); }
int32_t set_bitmap_bump(Variable* v) { return set_bitmap_slot(v, true); }
int32_t set_bitmap_file(Variable* v) {
  auto* b = item_of<bwBitmapButton>(v, GUI_BITMAP);
  if (!b) return -1;
  char path[GUI_TEXT];
  IMAGE_DATAS img;
  // Only files the script path resolver allows, below the scene folder.
  if (v[2].text && ScriptResolvePath(path, sizeof path, SCENE_FOLDER_PREFIX, v[2].text) &&
      READ_IMAGE(path, &img, 0) == 1 && img.data) {
    update_bitmap(b, img.data, img.width, img.height);
    free(img.data);
  }
  return 0;
}

}  // namespace

void GuiCopyOut(Variable& v, const char* src) {
  if (v.shared_text == SCRIPT_TEXT_LITERAL) return;
  if (!qor::rt::set_text(qor::rt::text_out(v), src ? src : "")) SEGFAULT();
}

const GuiIntRow kGuiControlRows[] = {
    {"newStaticText", as_int<new_static_text>},
    {"newStaticBox", as_int<new_static_box>},
    {"newButton", as_int<new_button>},
    {"newCheckBox", as_int<new_check_box>},
    {"newTextCtrl", as_int<new_text_ctrl>},
    {"newBitmap", as_int<new_bitmap>},
    {"newSlider", as_int<new_slider>},
    {"newGauge", as_int<new_gauge>},
    {"newFileCtrl", as_int<new_file_ctrl>},
    {"newListBox", as_int<new_list_box>},
    {"setItemXY", as_int<set_item_xy>},
    {"setItemWH", as_int<set_item_wh>},
    {"getItemX", as_int<item_x>},
    {"getItemY", as_int<item_y>},
    {"getItemW", as_int<item_w>},
    {"getItemH", as_int<item_h>},
    {"setLabel", as_int<set_label>},
    {"getTextCtrlString", as_int<get_text_ctrl>},
    {"setTextCtrlString", as_int<set_text_ctrl>},
    {"addTextCtrlString", as_int<add_text_ctrl>},
    {"resetTextCtrl", as_int<reset_text_ctrl>},
    {"setCheckBoxState", as_int<set_check>},
    {"getCheckBoxState", as_int<get_check>},
    {"setSliderValue", as_int<set_slider>},
    {"getSliderValue", as_int<get_slider>},
    {"setGaugeValue", as_int<set_gauge>},
    {"getGaugeValue", as_int<get_gauge>},
    {"getGaugeRange", as_int<get_gauge_range>},
    {"clearList", as_int<clear_list>},
    {"setListItem", as_int<set_list_item>},
    {"getListItemNumber", as_int<list_count>},
    {"getListItem", as_int<get_list_item>},
    {"getListItemSel", as_int<get_list_item_sel>},
    {"setListSelection", as_int<set_list_selection>},
    {"getListSelection", as_int<get_list_selection>},
    {"setListItemSelected", as_int<set_list_selected>},
    {"getListItemSelected", as_int<get_list_selected>},
    {"setWildCard", as_int<set_wild_card>},
    {"setDirectory", as_int<set_directory>},
    {"setDirectoryModels", as_int<set_directory_models>},
    {"setDirectoryTextures", as_int<set_directory_textures>},
    {"setDirectoryQOR", as_int<set_directory_qor>},
    {"getDirectory", as_int<get_directory>},
    {"getFilename", as_int<get_filename>},
    {"getFileCtrlNumber", as_int<file_ctrl_number>},
    {"getFileCtrlItem", as_int<file_ctrl_item>},
    {"setBitmapSecondary", as_int<set_bitmap_secondary>},
    {"getBitmapRelativeX", as_int<bitmap_relative_x>},
    {"getBitmapRelativeY", as_int<bitmap_relative_y>},
    {"setBitmapImage", as_int<set_bitmap_image>},
    {"setBitmapFile", as_int<set_bitmap_file>},
    {"setBitmapTexture", as_int<set_bitmap_texture>},
    {"setBitmapBump", as_int<set_bitmap_bump>},
};
const int kGuiControlRowCount = int(sizeof kGuiControlRows / sizeof kGuiControlRows[0]);

const GuiFloatRow kGuiControlFloatRows[] = {
    {"getBitmapRelativeFloatX", as_float<bitmap_relative_fx>},
    {"getBitmapRelativeFloatY", as_float<bitmap_relative_fy>},
};
const int kGuiControlFloatRowCount = int(sizeof kGuiControlFloatRows / sizeof kGuiControlFloatRows[0]);
