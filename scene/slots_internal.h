#pragma once
// Shared steps of the texture and bump-map sections, the deferred textures
// and the slot operations: the upload of one decoded slot to the render
// API with its reduction and glow copy, and the release of its CPU pixels.
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "scene/classQOR.h"
#include "scene/load_flags.h"


constexpr int REDUCED_SIDE = 512;     // side of the low-detail copy
constexpr int REDUCE_ABOVE = 1024;    // images reduced only when both sides exceed it

// True while a decode job of the scene runs.
bool AnyDecodeRunning(QOR& s);

// Runs `step` on the calling (main) thread while no decode of the scene
// runs: decodes not yet started go back to waiting, running ones finish,
// and after the step the waiting ones start again. For the load steps that
// write texture and bump-map slots a decode job may be working on.
template <class Step>
void RunWithDecodesStopped(QOR& s, Step step) {
  if (!AnyDecodeRunning(s)) {
    step();
    return;
  }
  s.WaitDeferred();
  step();
  s.ProcessDeferredTextures();
}

// Slot detail flags.
constexpr uint16_t DETAIL_REDUCED = 1;   // a 512 x 512 copy exists, the slot switches detail
constexpr uint16_t DETAIL_RELEASE = 2;   // full pixels go once the full image is on the GPU

// Point-sampled 512 x 512 copy of an image of `channels` bytes per texel
// (malloc'd): column j reads (j x w) >> 9, row i reads (i x h) / 512.
uint8_t* Reduce512(const uint8_t* src, int w, int h, int channels);
// The same for RGBA and for grey images.
uint8_t* StrechRGBATo512(const uint8_t* src, int w, int h);
uint8_t* StrechGrayTo512(const uint8_t* src, int w, int h);

// Frees a slot's pixels, reduced copy, packed copies and the one image
// derived from it (a texture's glow copy, a bump map's normal map) before
// the slot is read again.
void FreeSlotCopies(InfoTexture& t, uint8_t*& derived);

// Frees render texture `number` when the render API holds it.
void FreeRenderTexture(QOR& s, int number);


// The lightmap pages a background load kept (KeptLightmapUpload), into the
// render API's selected containers, on the main thread; false when they do
// not fit the atlas.
bool UploadKeptLightmaps(QOR& s);

// Texture slot n to the render API as the upload pass of the texture
// section does it (state, reduction, alpha fill, glow copy); `flags` are the
// load flags whose glow bit counts. Nothing for a slot without pixels.
void UploadTextureSlot(QOR& s, int n, uint32_t flags);
// The glow copy of slot n from an image: uploaded as n + 2048, or n
// duplicated into n + 2048 when the glow mode makes none.
void UploadGlowCopy(QOR& s, int n, const uint8_t* rgba, int w, int h, int alphaFlag);
// Frees the texture pixels of slot n (and its decoded-image entry), setting
// the release bit, when `always` or the slot's release bit is set.
void ReleaseTexturePixels(QOR& s, int n, bool always);

// Bump slot n to the render API as the bump upload pass does it.
void UploadBumpSlot(QOR& s, int n);
// The release rule of a bump slot after upload (see the bump section).
void ReleaseBumpPixels(QOR& s, int n, bool always);

// Deferred decodes one scene runs at once on a machine of `cores` cores:
// cores - 1, at least 1.
inline int DeferredThreadsFor(int cores) { return cores > 2 ? cores - 1 : 1; }

// Frees one buffer pointer and nulls it.
inline void FreeSlotBuffer(uint8_t*& p) {
  free(p);
  p = nullptr;
}

