#include "platform/linux/events.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include <unistd.h>

#include "platform/linux/app.h"
#include "platform/linux/input.h"

InputRecord MyUI = {};

int TabKeys[KEY_COUNT] = {};
int TabKeysScans[KEY_COUNT] = {};
int Bouton[2] = {0, 0};
int xMouse = 0, yMouse = 0;
int WHEEL = 0;
unsigned char KeyDown = 0;
unsigned char KeyUp = 0;
unsigned char Capital = 0;
int LastKeyDown = -1;

// Where the last warp put the pointer, in window points: the motion event
// that the warp itself causes lands there and is not taken as the user's.
static bool warp_pending = false;
static int warp_x = 0, warp_y = 0;

void ClearStagingC() {
  std::memset(MyUI.keys, 0, sizeof MyUI.keys);
  std::memset(MyUI.buttons, 0, sizeof MyUI.buttons);
  MyUI.keyDown = 0;
  MyUI.keyUp = 0;
  MyUI.capital = 0;
  MyUI.lastKeyDown = 0;
  MyUI.wheel = 0;
}

void SeedStagingC() {
  std::memcpy(MyUI.keys, TabKeys, sizeof MyUI.keys);
  std::memcpy(MyUI.scans, TabKeysScans, sizeof MyUI.scans);
  // While control is held the published buttons are remapped (control with
  // the left button reads as the right one), so the staging buttons keep
  // their physical state instead: seeding the right button from the remapped
  // value would leave it pressed once control is released.
  if (TabKeys[KEY_LCONTROL] == 0) {
    MyUI.buttons[0] = Bouton[0];
    MyUI.buttons[1] = Bouton[1];
  }
  MyUI.keyDown = KeyDown;
  MyUI.keyUp = KeyUp;
  MyUI.wheel = 0;
}

bool ReadEvents() {
  SeedStagingC();
  PumpAndPublishC();
  return !AppQuitRequested();
}

void PumpAndPublishC() {
  PollDeviceC();
  GetWindowSizeC(WX, WY);
  xMouse = MyUI.mouseX;
  yMouse = MyUI.mouseY;
  std::memcpy(TabKeys, MyUI.keys, sizeof TabKeys);
  std::memcpy(TabKeysScans, MyUI.scans, sizeof TabKeysScans);
  Capital = MyUI.capital;
  LastKeyDown = MyUI.lastKeyDown;
  KeyDown = MyUI.keyDown;
  WHEEL = MyUI.wheel;
  if (TabKeys[KEY_LCONTROL] == 0) {
    Bouton[0] = MyUI.buttons[0];
    Bouton[1] = MyUI.buttons[1];
  } else {
    // Control with the left button reads as the right button.
    Bouton[0] = 0;
    Bouton[1] = MyUI.buttons[0];
  }
  KeyUp = MyUI.keyUp;
}

static void window_event(const SDL_WindowEvent& w) {
  if (!AppWnd || w.windowID != AppWnd->id) return;
  switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE: AppWnd->windowWillClose(); break;
    case SDL_WINDOWEVENT_RESIZED: AppWnd->windowDidResize(); break;
    default: break;
  }
}

static void dispatch(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: AppRequestQuit(0); break;
    case SDL_SYSWMEVENT: AppSystemEventC(e.syswm.msg); break;
    case SDL_WINDOWEVENT: window_event(e.window); break;
    case SDL_KEYDOWN:
      AppShortcutC(int(e.key.keysym.sym), (e.key.keysym.mod & KMOD_CTRL) != 0, e.key.repeat != 0);
      keyDown(e);
      break;
    case SDL_KEYUP: keyUp(e); break;
    case SDL_KEYMAPCHANGED:
      LoadKeymapC();
      DetectKeyboardLayoutC();
      break;
    case SDL_MOUSEMOTION:
      if (warp_pending && e.motion.x == warp_x && e.motion.y == warp_y) {
        warp_pending = false;
        break;
      }
      mouseMoved(e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: mouseButton(e.button.button, e.type == SDL_MOUSEBUTTONDOWN); break;
    case SDL_MOUSEWHEEL: scrollWheel(e.wheel.preciseY); break;
    default: GamepadEventC(e); break;
  }
}

InputRecord* PollDeviceC() {
  if (fadefullscreen > -1.0) {
    fadefullscreen = -1.0;
    RestoreGammaC();
    usleep(100);
  }
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return &MyUI;
  BeginButtonPumpC();
  SDL_Event e;
  while (SDL_PollEvent(&e)) dispatch(e);
  return &MyUI;
}

namespace {

// The queued events of one type, left in the queue.
std::vector<SDL_Event> queued(Uint32 type) {
  std::vector<SDL_Event> seen(size_t(std::max(0, SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type))));
  if (!seen.empty()) seen.resize(size_t(std::max(0, SDL_PeepEvents(seen.data(), int(seen.size()), SDL_PEEKEVENT, type, type))));
  return seen;
}

}  // namespace

void PumpWhileBusyC() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_PumpEvents();
  if (!queued(SDL_QUIT).empty()) AppRequestQuit(0);
  for (const SDL_Event& e : queued(SDL_WINDOWEVENT))
    if (AppWnd && e.window.windowID == AppWnd->id && e.window.event == SDL_WINDOWEVENT_CLOSE) AppWnd->windowWillClose();
  for (const SDL_Event& e : queued(SDL_KEYDOWN))
    if (AppQuitKeyC(int(e.key.keysym.sym), (e.key.keysym.mod & KMOD_CTRL) != 0)) AppRequestQuit(0);
  for (const SDL_Event& e : queued(SDL_SYSWMEVENT)) AppSystemEventC(e.syswm.msg);
}

void WarpMouse(int x, int y) {
  int sx = x, sy = y;
  if (LOWRESOLUTION == 1 && WX > 0 && WY > 0) {
    sx = x * SCREEN_X_FULLSCREEN / WX;
    sy = y * SCREEN_Y_FULLSCREEN / WY;
  }
  SetMousePositionC(sx, sy);
  MyUI.mouseX = x;
  MyUI.mouseY = y;
  xMouse = x;
  yMouse = y;
}

void SetMousePositionC(int x, int y) {
  if (SDL_Window* win = GetSDLWindowC()) {
    warp_pending = true;
    warp_x = x;
    warp_y = y;
    SDL_WarpMouseInWindow(win, x, y);
  }
  SetMouseCursor(0);
}

void SetMouseCursor(int) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_DISABLE);
}

void clearkeys() {
  static const int released[] = {127, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_DELETE, KEY_PAGEUP, KEY_PAGEDOWN};
  for (int k : released) MyUI.keys[k] = 0;
}
