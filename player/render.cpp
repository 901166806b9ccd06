#include <SDL.h>

#include "player/prog.h"

// One frame. Drawing joins when the GPU back end exists; until then the
// frame only keeps the loop at the display's pace of 60 Hz instead of
// spinning.
void Rendu() {
  static Uint64 next = 0;
  const Uint64 freq = SDL_GetPerformanceFrequency();
  const Uint64 now = SDL_GetPerformanceCounter();
  if (next > now) SDL_Delay(Uint32((next - now) * 1000 / freq));
  next = (next > now ? next : now) + freq / 60;
}
