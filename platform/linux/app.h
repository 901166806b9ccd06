#pragma once
// Start-up of the player process: folders and working directory, display
// mode, the one window, screen metrics, the full-screen fade and the
// hand-over to the player program.
#include <cstddef>

#include "foundation/paths.h"

struct SDL_Window;
struct SDL_SysWMmsg;

// The player program the platform layer hands over to once the window is
// open; it returns when the player quits. The platform layer never names the
// program itself: the player gives it (AppMacDelegate::programme, AppRun).
using AppProgramme = void (*)();

extern bool windowed;
extern int LOWRESOLUTION;
extern int WX, WY;
extern int dim[2];
extern int SCREEN_X_FULLSCREEN, SCREEN_Y_FULLSCREEN;
extern float DesktopScale;
extern float Inches_w, Inches_h;
extern float Inches;
extern int KEYBOARD_LAYOUT;  // 0 QWERTY, 1 QWERTZ, 2 AZERTY
extern char bundleurl[4096];
extern double fadefullscreen;
extern float redMin, redMax, redGamma;
extern float greenMin, greenMax, greenGamma;
extern float blueMin, blueMax, blueGamma;

extern const char* const QOR_VERSION_TEXT;
extern const char* const QOR_INFO_TEXT;

// The application delegate: runs the whole engine from applicationDidFinishLaunching.
struct AppMacDelegate {
  AppProgramme programme = nullptr;
  char nfo[128] = {};
  char version[128] = {};
  void awakeFromNib();
  void applicationDidFinishLaunching();
  bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
  void setupGamepad();
};

// The one window; its close asks the player to quit (AppRequestQuit).
struct AppMETALWindow {
  SDL_Window* window = nullptr;
  unsigned int id = 0;
  bool canBecomeKeyWindow() const { return true; }
  void windowDidResize() {}
  void windowWillClose();
};
extern AppMETALWindow* AppWnd;

// Starts SDL's video, joystick and event subsystems. Without a reachable
// display it falls back on the offscreen driver and says so on stderr.
// Returns false when no video driver at all can start.
bool AppInitSDL();
bool AppRunsWithoutDisplay();
// Makes the next AppInitSDL start on SDL's offscreen driver even when a
// display is reachable (the headless runner).
void AppUseOffscreenDriverC();
// The size of the window the offscreen run opens, in place of the one
// WishedWindowSizeC takes from the display (the headless runner's --size);
// 0 keeps that one.
void AppSetOffscreenWindowSizeC(int w, int h);

void SetupAppDirC();
void OpenWindowC(int x, int y, int& w, int& h, bool windowed);
void GetWindowSizeC(int& w, int& h);
void GetFullScreenDimensionsC(int& w, int& h);
// Clears the key tables, publishes a first input snapshot and runs
// `programme` (nothing when it is null), then fades the screen out.
void AppRun(AppProgramme programme);
void FadeC();
void SwapBufferC();
// Restores the display, shuts SDL down and ends the process with the
// status of a signal's quit request (AppQuitStatus) when there was one,
// else AppExitCode (0 unless the programme set it: 1 when it could not
// start). Called once, after the programme has returned.
extern int AppExitCode;
// SDL_Quit, keeping the libraries SDL opened loaded in sanitizer builds.
void AppQuitSDL();
[[noreturn]] void AppTerminate();

// Quit requests. The close button, a quit event, Ctrl+Q, SIGINT and
// SIGTERM never end the process where they are seen (inside the event
// pump, a script hook or a signal handler): they record a request, which
// ReadEvents reports by answering false, and the programme ends through
// its own shutdown. The first request keeps its status: 0 from the
// window, 128 + the signal's number from a signal (130 SIGINT, 143
// SIGTERM). A second SIGINT or SIGTERM while the first is still being
// served ends the process at once, as the signal does by default.
// Safe to call from a signal handler and from any thread.
void AppRequestQuit(int status);
bool AppQuitRequested();
int AppQuitStatus();
// Forgets a request (tests that quit more than once in one process).
void AppClearQuitRequest();

// The application's own keys, which a desktop menu would hold: Ctrl+Q
// asks to quit, as closing the window does; F11 switches between the
// window and full screen. `key` is the SDL key code (the key's letter on
// the user's layout). True when the key was one of them; the key tables
// get every key all the same, so scripts see it.
bool AppShortcutC(int key, bool control, bool repeat);
// A system event of the window system (SDL_SYSWMEVENT): the window
// destroyed by another client is a quit request.
void AppSystemEventC(const SDL_SysWMmsg* msg);
// True for the quit key (Ctrl+Q).
bool AppQuitKeyC(int key, bool control);
// Switches the window between full screen over its display and a window.
void ToggleFullScreenC();

// The SDL window (made with SDL_WINDOW_OPENGL) for the GPU back end's GL
// context; nullptr before OpenWindowC.
SDL_Window* GetSDLWindowC();

// Pieces of the start-up, separated so each can be checked on its own.
// Reads the display mode from the third line of a configuration file into
// `windowed` and `LOWRESOLUTION`, through the reader the player program
// reads the file with (qor::read_conf_lines); a missing file, or one that
// reader refuses, keeps the window mode (the player program says what is
// wrong with the file). Returns false
// when the file could not be opened.
bool ReadDisplayModeC(const char* path);

// The folder under which RTQ/QORPlayer/temporary/ lives: $XDG_DATA_HOME when
// it is set, non-empty and absolute, else $HOME/.local/share. False when no
// home folder is known either.
bool AppSupportFolderC(char* out, std::size_t cap);
// Creates base/RTQ/QORPlayer/temporary (mode 0700, existing folders kept)
// and writes "base/RTQ/QORPlayer/temporary/" into `out`.
bool MakeTemporaryFolderC(const char* base, char* out, std::size_t cap);
// Records the folder holding the executable in `bundleurl` and makes its
// Contents/Resources the working directory (when it exists).
bool EnterBundleC(const char* exe_path);

// The windowed content size: 0.9 x 0.85 of the screen, truncated.
void WishedWindowSizeC(int sw, int sh, int& w, int& h);
// Screen metrics from the display size in points and its physical size in
// millimetres; a physical side of 0 mm is taken as that of a 96 dpi screen.
void SetScreenMetricsC(int sw, int sh, int mw, int mh);
// Physical size of the default X screen in millimetres; 0, 0 without X.
void DisplaySizeMMC(int& mw, int& mh);

// Gamma: the saved display ramps, the fade and their restoration. The saved
// ramps are put back on every way out: normal exit, window close, fatal
// signal. SIGINT and SIGTERM are quit requests (AppRequestQuit) the first
// time; the other fatal signals restore the display and die.
bool SaveGammaC();
void SetGammaFadeC(float f);
void RestoreGammaC();
bool GammaSavedC();
void InstallExitGuardsC();
// The ramp value of entry i (0..255) for the formula {min, max, gamma}.
unsigned short GammaRampValueC(float min, float max, float gamma, int i);
