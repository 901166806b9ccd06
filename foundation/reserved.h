#pragma once
// The render textures and surfaces the engine keeps for itself, named once
// for every library that draws with them or hands them to scripts. The
// render API's parameter kinds (SetParamsKind in render/api/api.h) sit
// beside this list; it lives here because the script runtime's variables
// name these numbers too and the runtime sits beside, not above, the
// renderer.

// The light spot: the 128-square radial falloff that light markers and the
// lights' overlays draw with.
constexpr int TEXTURE_LIGHT = 1022;
// Plain white, 32 square: untextured quads and lines, shadows, and faces
// that have no texture of their own.
constexpr int TEXTURE_WHITE = 1023;
// Plain colours, 16 square: the axis arrows' red, green and blue (x, y,
// z), and the key-frame paths' magenta, pink and white.
constexpr int TEXTURE_RED = 1090;
constexpr int TEXTURE_GREEN = 1091;
constexpr int TEXTURE_BLUE = 1092;
constexpr int TEXTURE_MAGENTA = 1093;
constexpr int TEXTURE_PINK = 1094;
constexpr int TEXTURE_PLAIN_WHITE = 1095;
// The environment picture and its glow copy, remade whenever a picture is
// loaded: the environment sphere draws them in the ordinary and glow views.
constexpr int TEXTURE_ENVIRONMENT = 1100;
constexpr int TEXTURE_ENVIRONMENT_GLOW = 1101;

// The shadow maps' render surfaces, made 1024 square at start: the first
// and the count (50047 to 50050, textures -10 to -13).
constexpr int SURFACE_SHADOW_MAP_FIRST = 50047;
constexpr int SURFACE_SHADOW_MAPS = 4;
