#pragma once
// Maintenance of the texture slots of a scene (the primary scene unless
// told): packing the used slots to the lowest numbers, and merging slots
// that hold the same picture. Both renumber every face and end by reloading
// the scene's textures into the render API.
#include "scene/classQOR.h"

// Used slots keep their order and become 0, 1, 2, ...; faces follow. A face
// number outside the slot table is kept as it is.
void ReorderingTextures(QOR& s = Scene);
// Erases every used slot other than n whose size and pixels equal slot n's
// and points its faces at n. Nothing is erased when n is not a used slot.
void DeleteDuplicates(int n, QOR& s = Scene);
