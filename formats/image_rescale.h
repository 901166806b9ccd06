#pragma once
// Rescaling of decoded images (IMAGE_DATAS) and the letterboxed thumbnail.
//
// RescaleImageGrayscale and RescaleImage shrink an image in place to fit a
// maximum size, averaging 2 x 2 neighbours at corner-aligned positions;
// RescaleImageTo returns a new RGBA buffer of an exact size by bilinear
// sampling (corner-aligned: the first and last target pixels sample the
// first and last source pixels). A target side of 1 samples the source's
// centre on that axis. Images without pixels, sizes below 1 and results
// beyond IMAGE_MAX_PIXELS change nothing and answer the failure value.
#include <cstdint>

#include "formats/image.h"

// 8-bit image. Nothing happens when it fits (sides compared unsigned).
void RescaleImageGrayscale(int maxWidth, int maxHeight, IMAGE_DATAS* im);
// RGBA image. True when the image was replaced.
bool RescaleImage(int maxWidth, int maxHeight, IMAGE_DATAS* im);
// RGBA image to width x height: a malloc'd buffer of width x height x 4
// bytes owned by the caller (null for a bad request); the image stays.
uint8_t* RescaleImageTo(int width, int height, const IMAGE_DATAS* im);

// Editor background switch of the thumbnails (0x1F1F1F when set).
extern int32_t DARK_MODE;

// A width x height RGBA thumbnail (calloc'd, owned by the caller) of an
// RGBA or grey image, letterboxed on the background colour (low byte red),
// images with alpha composed over a 32-pixel checkerboard. Null for a bad
// request.
uint8_t* DrawImageVisionnage(const IMAGE_DATAS* im, int width, int height, uint32_t background);

// a mod b, in 0..b-1 for b > 0 (also for negative a); 0 for b = 0.
int modulosign(int a, int b);
