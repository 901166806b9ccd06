#pragma once
// What the video and GIF built-ins share: the texture slot a frame goes to
// (a used slot of the texture scene whose render texture exists), its
// pixel buffer, and the corners of a quadrilateral argument.
#include <cstddef>
#include <cstdint>

#include "formats/frame_resample.h"
#include "render/api/texture_slots.h"
#include "script/compiler/program.h"

// Texture slot nt of the texture scene when it is used and render texture
// nt exists; else null.
InfoTexture* FrameTarget(int nt);
// The slot's RGBA buffer, made (not cleared) when missing; null when the
// slot has no size or memory runs out.
uint8_t* FramePixels(InfoTexture& t);
// Four pixel arguments from v[k] on (two floats each) as corners; scaled
// by the slot's size for the fraction forms. False when one carries no
// two floats.
bool FrameCorners(const Variable* v, int k, bool fractions, const InfoTexture& t, FrameCorner out[4]);

void VideoBuiltinsInstall();
void GifBuiltinsInstall();
void TextureDetailBuiltinsInstall();
// Waits for the video decodes, then frees every video slot (a scene load does).
void CacheVideoFree();

// Bytes the decoded frames of all videos may hold together; past it the
// oldest cached frames are dropped. 256 MiB unless set.
extern size_t VideoCacheLimit;
constexpr int VIDEO_SLOTS = 32;
// Decoded frames held now, in bytes.
size_t VideoCacheBytes();
// Waits until no video decode is queued or running.
void WaitVideoDecodes();
