#pragma once
// The screen's physical metrics as the platform layer measured them when
// the window opened. The scene does not link the platform layer: the
// program that owns the window installs the reader; until it does (and in
// the headless tests) the start-up values below answer.
struct ScreenMetrics {
  float inches = 15.6f;        // the screen's diagonal
  float inches_w = 1.0f;       // pixels per inch across
  float inches_h = 1.0f;       // pixels per inch down
  float desktop_scale = 1.0f;  // the larger pixel side / 1920
};

// The reader; null gives the start-up values.
extern ScreenMetrics (*SceneScreenMetrics)();
ScreenMetrics CurrentScreenMetrics();
