#pragma once
// What the runtime needs of the layers above it. The script runtime sits
// below the render API users, the platform layer and the player, so those
// reach it the other way round: the player fills this table at start with
// its own globals and functions. Only plain values and functions cross;
// with an entry left null, the built-ins that need it answer their failure
// value (or 0 for the input snapshot, as with no input yet).
#include <cstdint>

struct EngineHooks {
  // The platform layer's input snapshot of the current frame.
  const int32_t* x_mouse = nullptr;
  const int32_t* y_mouse = nullptr;
  const int32_t* gamepad = nullptr;          // 1 once a pad has reported
  const float* virtual_x_mouse = nullptr;    // the pointer that pad sticks move
  const float* virtual_y_mouse = nullptr;
  int32_t* virtual_mouse_center = nullptr;   // keeps that pointer when centred
  void (*warp_mouse)(int x, int y) = nullptr;  // also updates the snapshot

  // The render size the player chose at start.
  const int32_t* render_x = nullptr;
  const int32_t* render_y = nullptr;

  // The render API's current drawing surface.
  int (*surface_width)() = nullptr;
  int (*surface_height)() = nullptr;
  // Binds a texture number (already mapped by GetTextureNT).
  void (*set_texture)(int number) = nullptr;

  // Draws the GPU benchmark load once per run into secondary surface 1 and
  // writes the milliseconds each run took; leaves the primary surface as the
  // render target. False when it could not draw.
  bool (*benchmark_runs)(float* ms, int runs) = nullptr;

  // Frees texture 999, switches the texture option (7, 16) and creates
  // texture 999 from width x height RGBA texels.
  bool (*upload_random_texture)(const uint8_t* rgba, int width, int height) = nullptr;

  // One line of the engine's debug log; standard error when null.
  void (*log)(const char* line) = nullptr;
};

extern EngineHooks engine_hooks;

// Writes one line through the log hook.
void runtime_log(const char* line);
