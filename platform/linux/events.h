#pragma once
// The input snapshot. Event handlers write the staging record `MyUI`;
// ReadEvents seeds it from the published globals, pumps the pending events
// and publishes it once per frame.

// Engine key codes (indexes of TabKeys and keys). Keys with a character
// are their character (KEY_TAB, KEY_SPACE); the function keys F1 to F24
// follow one another from KEY_F1.
enum {
  KEY_TAB = 9, KEY_SPACE = 32,
  KEY_UP = 256, KEY_DOWN = 257, KEY_LEFT = 258, KEY_RIGHT = 259,
  KEY_F1 = 260, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12,
  KEY_INSERT = 295, KEY_DELETE = 296, KEY_HOME = 297,
  KEY_END = 299, KEY_PAGEUP = 300, KEY_PAGEDOWN = 301,
  KEY_SHIFT = 328, KEY_LSHIFT = 329, KEY_RSHIFT = 330,
  KEY_CONTROL = 331, KEY_LCONTROL = 332, KEY_RCONTROL = 333,
  KEY_OPTION = 334, KEY_LOPTION = 335, KEY_ROPTION = 336,
  KEY_COMMAND = 337, KEY_LCOMMAND = 338, KEY_RCOMMAND = 339,
  KEY_CAPSLOCK = 340,
  KEY_COUNT = 512
};

struct InputRecord {
  int buttons[3];
  int mouseX, mouseY;
  int wheel;
  unsigned char keyDown;
  unsigned char keyUp;
  int lastKeyDown;
  unsigned char capital;
  int keys[KEY_COUNT];
  int scans[KEY_COUNT];
  int deadKey;  // 0 none, 1 circumflex, 2 diaeresis
};
extern InputRecord MyUI;

extern int TabKeys[KEY_COUNT];
extern int TabKeysScans[KEY_COUNT];
extern int Bouton[2];
extern int xMouse, yMouse;
extern int WHEEL;
extern unsigned char KeyDown;
extern unsigned char KeyUp;
extern unsigned char Capital;
extern int LastKeyDown;

// Takes the frame's input snapshot; false once the player is asked to quit.
bool ReadEvents();
InputRecord* PollDeviceC();
// The first half of ReadEvents: seeds the staging record from the published
// keys, scan codes, buttons (unless control is held) and key flags; the
// wheel starts at 0.
void SeedStagingC();
// The second half of ReadEvents: pumps, reads the render size into WX, WY
// and publishes the staging record.
void PumpAndPublishC();
// Clears the key table, buttons, flags, last key and wheel of MyUI.
void ClearStagingC();
// Keeps the window answering while the program is busy between two
// ReadEvents (a long script hook): the system's events are pumped into
// SDL's queue, where the next ReadEvents finds them in order (nothing
// reaches the staging record here, so no key press or release is lost),
// and a close of the window, a quit event or Ctrl+Q among them is a
// quit request (AppRequestQuit), as in ReadEvents. Main thread only.
void PumpWhileBusyC();
void WarpMouse(int x, int y);
void SetMousePositionC(int x, int y);
void SetMouseCursor(int onoff);
void clearkeys();

void TimeInit();
float TimeGet();
void TimeInit2();
float TimeGet2();
double getRealTime();
extern double prevdt, prevdt2;
extern float old_dt, old_dt2;
// One step of the frame timer: the interval `seconds` in sixtieths of a
// second, blended with the previous value as new * wnew + previous * wold.
float TimeSmooth(double seconds, double units, float wnew, float wold, float previous);
