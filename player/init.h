#pragma once
// Engine initialisation: defaults, secondary surface sizes, the video
// surface, the empty primary scene and the player's built-in textures.

class QOR;

// True when the video surface was initialised; nothing after that step has
// run on false. Without `effects` the empty scene gets no effect holders:
// for a caller that loads a scene next, whose load makes them anew (the
// player's start), making them here too only doubled their translation.
bool MAIN_INIT(bool effects = true);
void MAIN_INIT_SCENE_TEXTURES();
// The random texture data (ptr_rand and its copy) from the player's noise table.
void RandomTexture();
// The key-frame animation Anim emptied: current key, frame count and speed
// 0, its tracks freed and its keys reset (the clock too), then its
// playback defaults (speed 10).
void RESETANIM();
void InitUserOptions();
// The empty-scene block of MAIN_INIT alone.
void InitProg();
// Side of secondary surface 50044 for a window side v x k: the first of
// 1024, 1536 ... 6144 above it, 1024 past the last.
int TemporarySurfaceSide(double v);
// Side of secondary surface 50045 for the window width.
int GlowSurfaceSide(int wx);
// Index (0..63) of the first light effect of the scene whose buffer exists
// and whose name is `name`, else -1.
int WitchShaderName(QOR* scene, const char* name);
// 1 when text compiles as an effect of light-effect slot index, else 0.
int CheckErrorShader(QOR* scene, int index, const char* text);
