#pragma once
// The bone indices of a skinned vertex: the four lie in the 8 bytes of its
// second texture coordinate pair (CVertex::Map2), as uint16 each. The
// vertex layout is the mesh's, so the packing lives here, below both the
// skinning and the mesh tools that rebind vertices.
#include <cstdint>
#include <cstring>

#include "foundation/maths.h"

inline void PackBones(CVector2& map2, const uint16_t bones[4]) {
  static_assert(sizeof(CVector2) == 4 * sizeof(uint16_t));
  memcpy(&map2, bones, sizeof map2);
}

inline void UnpackBones(const CVector2& map2, uint16_t bones[4]) { memcpy(bones, &map2, sizeof map2); }
