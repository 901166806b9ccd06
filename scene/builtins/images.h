#pragma once
// The script image table: 64 numbered slots of decoded pictures that image
// built-ins fill and read. Each slot owns its pixel buffer.
#include "formats/image.h"

constexpr int SCRIPT_IMAGES = 64;
extern IMAGE_DATAS images[SCRIPT_IMAGES];

// Frees slot n's pixels and stores the record in it (the slot takes its
// buffer); false, the record left to the caller, for n outside the table.
bool script_image_store(int n, const IMAGE_DATAS& image);
// Frees the pixels of slot n and leaves it empty.
void script_image_free(int n);
// Frees every slot.
void FREE_IMAGES();

// Waits for the decodes that load pictures into texture and bump slots.
void WaitImageLoads();
// Binds the image built-ins.
void ImageBuiltinsInstall();
