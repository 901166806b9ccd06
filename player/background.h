#pragma once
// The screen background under every frame, the fog layer over the far
// part of the scene, and the environment picture the player carries,
// decoded on a thread of its own at start and made textures 1100 (the
// picture) and 1101 (its glow version) by the frame that sees it ready.
#include <atomic>
#include <cstdint>

#include <cstddef>

#include "formats/image.h"
#include "foundation/maths.h"

extern int32_t BACKGROUND;     // 1: DrawBack draws the background quad
extern int32_t SETBACKGROUND;  // background texture; negative: the plain colour
extern int32_t FOG_nt;         // texture of the fog layer
extern int32_t R_FOG, G_FOG, B_FOG;  // fog colour in percent
extern float FOG_alpha;

// 0 while the environment picture decodes (or before), 1 when the
// picture, its glow version and `probe` are complete, 2 once the frame
// made the textures. The thread's store of 1 publishes the buffers.
extern std::atomic<int> env_jp2_active;
extern IMAGE_DATAS probe;  // size and flags of the environment picture
// The decoded picture and its glow version, from the decode until the
// frame's upload makes them textures.
extern unsigned char* ptr_enviro;
extern unsigned char* ptr_enviro_glow;

void DrawBack();
// Binds the fog built-ins (setVolumetricFog, its no-erase form, setFogAlpha,
// unsetFog, setDetailFog, setColorFog) to the fog globals.
int FogBuiltinsInstall();
// The heading, -pi to pi, of the direction from `from` to `to` in the
// horizontal plane (the fog layer turns with it).
float angle_rotation(const CVector& from, const CVector& to);
// The fog layer at camera distance `distance` over a width x height surface.
void DrawBrouillard(float width, float height, float distance, float unused);

// The glow byte of a colour byte v: (v x v x v) >> 16.
unsigned char EnvironmentGlow(unsigned char v);
// The glow version of an RGBA picture (alpha 255); null when memory runs out.
unsigned char* EnvironmentGlowPicture(const unsigned char* rgba, int width, int height);
// Starts the decode of the carried picture on its own thread; a decode
// still running is waited for first.
void ENVLoadTexture2();
// Waits for the decode thread to end.
void ENVWait();
// Waits for the decode thread (player shutdown) and frees the buffers.
void ENVRelease();
// The frame's step: once the picture is ready, textures 1100 and 1101.
void UploadEnvironment();
// The bytes of the carried picture (a JP2 file).
const unsigned char* CarriedEnvironment(std::size_t* size);
// The carried picture decoded on the calling thread, and its glow version;
// false (nothing to free) when either cannot be made.
bool DecodeCarriedEnvironment(IMAGE_DATAS* picture, unsigned char** glow);
