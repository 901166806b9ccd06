// The full-screen fade works on the window's gamma ramps. The ramps found
// before the fade are kept and put back on every way out, so a crash in the
// middle of a fade never leaves the display dark.
#include <SDL.h>
#include <cmath>
#include <csignal>
#include <cstdlib>

#include "platform/linux/app.h"

float redMin = 0, redMax = 0, redGamma = 0;
float greenMin = 0, greenMax = 0, greenGamma = 0;
float blueMin = 0, blueMax = 0, blueGamma = 0;

static Uint16 saved_ramp[3][256];
static volatile sig_atomic_t saved = 0;

unsigned short GammaRampValueC(float min, float max, float gamma, int i) {
  const float x = float(i) / 255.0f;
  float v = min + (max - min) * std::pow(x, gamma);
  v = v < 0 ? 0 : (v > 1 ? 1 : v);
  return (unsigned short)std::lround(v * 65535.0f);
}

// The formula {min, max, gamma} that a ramp follows, read from its ends and
// its middle entry.
static void formula_of(const Uint16* ramp, float& min, float& max, float& gamma) {
  min = ramp[0] / 65535.0f;
  max = ramp[255] / 65535.0f;
  gamma = 1.0f;
  const float x = 128.0f / 255.0f;
  if (max - min > 1e-4f) {
    const float y = (ramp[128] / 65535.0f - min) / (max - min);
    if (y > 0 && y < 1) gamma = std::log(y) / std::log(x);
  }
}

bool SaveGammaC() {
  SDL_Window* win = GetSDLWindowC();
  if (!win || SDL_GetWindowGammaRamp(win, saved_ramp[0], saved_ramp[1], saved_ramp[2]) != 0) return false;
  formula_of(saved_ramp[0], redMin, redMax, redGamma);
  formula_of(saved_ramp[1], greenMin, greenMax, greenGamma);
  formula_of(saved_ramp[2], blueMin, blueMax, blueGamma);
  saved = 1;
  return true;
}

bool GammaSavedC() { return saved != 0; }

void SetGammaFadeC(float f) {
  SDL_Window* win = GetSDLWindowC();
  if (!win || !saved) return;
  Uint16 ramp[3][256];
  for (int i = 0; i < 256; ++i) {
    ramp[0][i] = GammaRampValueC(redMin, redMax * f, redGamma, i);
    ramp[1][i] = GammaRampValueC(greenMin, greenMax * f, greenGamma, i);
    ramp[2][i] = GammaRampValueC(blueMin, blueMax * f, blueGamma, i);
  }
  SDL_SetWindowGammaRamp(win, ramp[0], ramp[1], ramp[2]);
}

void RestoreGammaC() {
  SDL_Window* win = GetSDLWindowC();
  if (win && saved) SDL_SetWindowGammaRamp(win, saved_ramp[0], saved_ramp[1], saved_ramp[2]);
}

static const int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
                                    SIGTERM, SIGINT, SIGHUP, SIGQUIT};
static struct sigaction previous[sizeof fatal_signals / sizeof fatal_signals[0]];

// SIGINT and SIGTERM ask the player to quit through its shutdown, the
// first time; otherwise the display is put back and the signal goes to
// whoever had it before (the default action, or a sanitizer's report).
static void on_fatal_signal(int sig) {
  if ((sig == SIGINT || sig == SIGTERM) && !AppQuitRequested()) {
    AppRequestQuit(128 + sig);
    return;
  }
  RestoreGammaC();
  for (unsigned i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i)
    if (fatal_signals[i] == sig) sigaction(sig, &previous[i], nullptr);
  raise(sig);
}

void InstallExitGuardsC() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RestoreGammaC);
  struct sigaction sa = {};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  for (unsigned i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i) {
    // The quit signals stay caught after their first request (a second
    // one then dies in the handler); the others fire once.
    const int sig = fatal_signals[i];
    sa.sa_flags = (sig == SIGINT || sig == SIGTERM) ? SA_RESTART : SA_RESETHAND;
    sigaction(sig, &sa, &previous[i]);
  }
}
