#pragma once
// The probe image: a cube cross of six S x S faces (3 S wide, 4 S high,
// RGBA) that the probe built-ins and the player's static probe fill, and
// its conversion into a latitude-longitude environment map.
#include "formats/image.h"

extern IMAGE_DATAS probic;
extern int size_probic;

// A new n x n RGBA latitude-longitude map of `probic` (alpha 255), the
// caller frees it; null without a probe image or for n below 2.
unsigned char* CalculateEnvMapFromProbe(int n);
