#pragma once
// The 512 items of the immediate interface: lists, check boxes, sliders and
// buttons that a script defines with commands of the built-in "interface"
// and that its DRAW command (the GUI's) draws. Every command but DRAW is
// carried out here by `moulinette`; the item table lives for the whole
// process and no scene load or script stop resets it.
//
// An item record is large (its 4,096 row pointers), so a slot is allocated
// the first time a command changes it; until then it reads as the start
// state (kind -1, slider 50, texture 1023, no selected row, no rows).
#include <cstdint>

#include "foundation/reserved.h"
#include "script/compiler/program.h"

constexpr int INTERFACE_ITEMS = 512;
constexpr int INTERFACE_ROWS = 4096;
constexpr int INTERFACE_ROW_TEXT = 1024;  // bytes of one row buffer and of the label

enum InterfaceKind : int32_t {
  INTERFACE_NONE = -1,
  INTERFACE_LIST = 1,
  INTERFACE_CHECK = 2,
  INTERFACE_SLIDER = 3,
  INTERFACE_BUTTON = 4,
};

// The command codes, as the script constants SET .. GETTEXT give them.
enum InterfaceCommand : int32_t {
  INTERFACE_SET = 1,
  INTERFACE_SETNAME = 2,
  INTERFACE_LENGTH = 3,
  INTERFACE_GETSTATE = 4,
  INTERFACE_SETTEXT = 5,
  INTERFACE_GETINT = 6,
  INTERFACE_SETINT = 7,
  INTERFACE_GETCHECK = 8,
  INTERFACE_SETCHECK = 9,
  INTERFACE_SETSLIDER = 10,
  INTERFACE_GETSLIDER = 11,
  INTERFACE_FILL = 12,
  INTERFACE_FILLDIR = 13,
  INTERFACE_FILLFILES = 14,
  INTERFACE_FILLTEXT = 15,
  INTERFACE_SELECTED = 16,
  INTERFACE_POSITION = 17,
  INTERFACE_DRAW = 18,
  INTERFACE_TEXTURE = 19,
  INTERFACE_EDIT = 20,
  INTERFACE_FREE = 21,
  INTERFACE_GETTEXT = 22,
};

struct InterfaceItem {
  // A list's scroll: the index of the row shown at the top.
  int32_t position = 0;
  int32_t kind = INTERFACE_NONE;
  char label[INTERFACE_ROW_TEXT] = {};
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t red = 0, green = 0, blue = 0;
  int32_t slider = 50;
  int32_t check = 0;
  // A button: 1 in the frame of its click; a list: the caret in the
  // selected row.
  int32_t state = 0;
  int32_t value = 0;
  int32_t texture = TEXTURE_WHITE;
  // Row buffers of INTERFACE_ROW_TEXT bytes (malloc'd, owned); null for none.
  char* entries[INTERFACE_ROWS] = {};
  uint8_t editable[INTERFACE_ROWS] = {};
  int32_t length = 0;  // rows the list shows
  // The selected row, counted from the top row shown; -1 for none.
  int32_t first = -1;

  InterfaceItem() = default;
  InterfaceItem(const InterfaceItem&) = delete;
  InterfaceItem& operator=(const InterfaceItem&) = delete;
  ~InterfaceItem();
  // Frees every row buffer.
  void FreeRows();
};

// The item of slot n, allocated on first use; null outside 0..511 or when
// the allocation fails.
InterfaceItem* interface_item(int n);
// The item of slot n as it reads now (the start state for a slot never
// used); null outside 0..511.
const InterfaceItem* interface_peek(int n);
// Frees every slot (tests).
void interface_items_reset();

// Carries out a non-drawing command on item n. s is the fourth argument
// of "interface" (null through its three-argument form: read as "").
// Results as the commands give them; -1 for an item outside 0..511, a row
// outside 0..4095, a missing row, or a command that answers nothing.
int32_t moulinette(int n, int value, int command, Variable* s);

// The number of ':' in a text.
int count(const char* s);
// Whether (mx, my) lies in x..x + w, y..y + h, borders included, compared
// as floats.
bool zone_at(float mx, float my, int x, int y, int w, int h);
// The same with the platform's mouse position.
bool zone(int x, int y, int w, int h);
