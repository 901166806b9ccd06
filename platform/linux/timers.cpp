#include <time.h>

#include "platform/linux/events.h"

double prevdt = 0, prevdt2 = 0;
float old_dt = 1.0f, old_dt2 = 1.0f;

double getRealTime() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

float TimeSmooth(double seconds, double units, float wnew, float wold, float previous) {
  const float dt = float(seconds * units);
  return wnew * dt + wold * previous;
}

void TimeInit() { prevdt = getRealTime(); }

float TimeGet() {
  const double now = getRealTime();
  old_dt = TimeSmooth(now - prevdt, 60.0, 0.9f, 0.1f, old_dt);
  prevdt = now;
  return old_dt;
}

void TimeInit2() { prevdt2 = getRealTime(); }

float TimeGet2() {
  const double now = getRealTime();
  old_dt2 = TimeSmooth(now - prevdt2, 59.999988000002396, 0.8f, 0.2f, old_dt2);
  prevdt2 = now;
  return old_dt2;
}
