#pragma once
// What the lighting units share: the volume kinds of world objects, the sun
// light slot, and helpers of the light trees and lightmaps.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"
#include "scene/classQOR.h"

class QOR;
class CObject3D;


// World object i is animated by key-frame tracks: the package's
// animation holds a track for it whose keys move it (a still track, as an
// animated package stores for every world object, does not count).
bool WorldHasKeyTracks(const QOR& s, int i);

// Marks (1) every world object whose shortest link path from object is at
// most limit - depth links; depths, when given, receives each one's depth.
void LightingLinkWalk(QOR& s, int object, int depth, int limit, int32_t* marks, int32_t* depths);

// False when the scene's trees shade the point from the sun; true while the
// scene has no vegetation shadow maps.
bool VegetationLighted(QOR& s, const CVector& point);

// A new w x h image of the alpha bytes of an RGBA image, its size stored;
// null (nothing stored) without pixels. The caller frees it.
uint8_t* shadowmapalphatexture(int* width, int* height, const uint8_t* rgba, int w, int h);

// The shadow receivers of the exterior world objects (WorldTreeShadowVB),
// projected from the sun through the trees' shadow textures.
void BuildVegetalReceivers(QOR& s);

// The box-edge reach test of a light at L: reach R, vertical band B.
bool BoxReached(const CObject3D* o, const CVector& L, float R, float B);

// The build accumulator LightGenerator[0], made or grown to hold at least
// the given counts (never less than its standard pools) and emptied.
class CGenerator;
CGenerator*& EnsureLightGenerator(QOR& s, long long vertices, long long faces);

// One finished map of the threaded computation: its size code and where
// its texels start in the object's pending buffer.
struct PendingLightmap {
  int code = 4;
  size_t offset = 0;
};

// What the threaded computation keeps per world object between its passes
// (held in QOR::WorldLightmaps). The maps of all its patches share one
// buffer, so a worker makes one allocation per object, not one per map.
struct LightmapWork {
  CVector* frames = nullptr;  // the patch frames of pass 1, deleted by pass 2
  int first = 0;              // number of the next patch's block
  int patches = 0;            // the largest patch number
  std::vector<PendingLightmap> pending;  // eight maps per patch, patch order
  std::vector<uint8_t> pixels;
};

// Lightmap coordinates of a lit copy saved against 16-texel tiles moved onto
// tiles of `size` texels. kinds[n] is the size code of lightmap n (4 full, 2
// half, 1 quarter; 0 and 3 stay, 5 and above count as 1). A face naming a
// lightmap past the list (beyond count + 1) takes lightmap 0, and a face on
// lightmap 0 takes the interior default 3 unless the copy is an exterior.
// Each vertex follows the kind of the last face, in face order, using it.
void RemapLightmapCoordinates(CObject3D* copy, const std::vector<int>& kinds, int size);
