#pragma once
// The pieces of a world object's lightmap computation that the one-thread
// and the worker roads share.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"

class QOR;
class CObject3D;

// The eight working maps of one patch: colour maps of combinations 1 to 7
// and the direction map, side x side texels of RGBA each.
struct PatchMaps {
  int side;
  std::vector<uint8_t> colour[7];
  std::vector<uint8_t> direction;
  explicit PatchMaps(int s) : side(s) {
    for (auto& c : colour) c.assign(size_t(s) * size_t(s) * 4, 0);
    direction.assign(size_t(s) * size_t(s) * 4, 0);
  }
};

// Size code of a patch frame (six vectors): 4 full, 2 half, 1 quarter.
int LightmapSizeCode(const CVector* frame);
// Fills the eight maps of the patch whose frame F is given. With the
// shadow-baking switch the light trees are asked, through worker slot
// `slot`'s copies (-1: the scene's own trees).
void ComputePatchMaps(const QOR& s, const CObject3D* o, const CVector* F, PatchMaps& maps, int slot);
// The colour of the emissive texel of o that the segment from p toward the
// sun meets (o's positions calculated): written to rgb, false when the
// segment meets no emissive face.
bool EmitanceColour(const QOR& s, const CObject3D* o, const CVector& p, float rgb[3]);
// a mod b in 0 .. b - 1 (0 for b <= 0).
int modulo(int a, int b);
// Texel (i, j) of the stored map from (step i, step j) of the working map.
void ShrinkMap(const uint8_t* src, int side, int code, uint8_t* dst);
void TagPatchVertices(CObject3D* o, int patch);
// Lightmap coordinates of the patch's tagged vertices onto texel centres,
// their size code, and the faces' block numbers.
void WritePatchCoordinates(CObject3D* o, int patch, int code, int block);
int LargestPatch(const CObject3D* o);
// The vegetal boxes and the random-shadow table brought up to date.
void PrepareLightmapShared(QOR& s);
