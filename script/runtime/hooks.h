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
  // The table of keys held down (1 while held), indexed by the engine's key
  // codes, with its length: the editing commands read their modifier keys
  // from it (left Shift 329, Return 13, 18).
  const int* key_table = nullptr;
  int key_count = 0;

  // The render size the player chose at start.
  const int32_t* render_x = nullptr;
  const int32_t* render_y = nullptr;

  // The render API's current drawing surface.
  int (*surface_width)() = nullptr;
  int (*surface_height)() = nullptr;
  // Binds a texture number (already mapped by GetTextureNT).
  void (*set_texture)(int number) = nullptr;

  // The GPU benchmark load (constants GFLOPS_* of runtime.h): builds the two
  // effects of gflops_effect_text and one vertex buffer of 16 quads, each the
  // square of side the width of secondary surface 1 at depth 0.5; then per
  // run: target 50038, projection, states (1, 1), clear colour and depth,
  // states (1, 0) and (6, 1), texture 998 as "Tex", 1027 as "Env" and the
  // projection as "PROJ", restarts the clock, draws the buffer
  // GFLOPS_MIXED_DRAWS times (the first effect when bit j % 16 of
  // GFLOPS_EFFECT_PATTERN is set, else the second) and GFLOPS_TAIL_DRAWS more
  // with the second, and writes the run's milliseconds. Afterwards: states
  // (1, 0) and (6, 1), buffer and effects released, target 13 again. False
  // when it could not draw.
  bool (*benchmark_runs)(float* ms, int runs) = nullptr;

  // Frees texture 999, switches the texture option (7, 16) and creates
  // texture 999 from width x height RGBA texels.
  bool (*upload_random_texture)(const uint8_t* rgba, int width, int height) = nullptr;

  // Frees the pixel copies the current scene keeps of texture slot n for
  // real-time use; the render texture stays. False for a slot outside the
  // scene's table. The scene library fills it when a scene is built.
  bool (*free_texture_copies)(int slot) = nullptr;

  // The engine's log switch (LOGING): the script log built-ins write only
  // while it is set; null counts as off.
  const int* log_switch = nullptr;

  // Restarts the frame-time measurement, so that a long piece of work done
  // inside one call does not show as one long frame.
  void (*restart_frame_clock)() = nullptr;
};

extern EngineHooks engine_hooks;

// Whether the engine's log switch is on.
bool runtime_logging();
// Restarts the frame clock (when the hook is set) and sets TIME_DT to 1.0.
void runtime_restart_frame();
