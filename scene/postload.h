#pragma once
// What the steps after reading a package share.
#include <cstdint>

#include "scene/load_flags.h"

constexpr int QOR_FLAT_BUMP_SIDE = 16;  // texels per side of a flat bump map

class QOR;
// A texture slot without a bump map gets a flat one (16 x 16 zero
// heights); a slot that has one, or one outside the table, is left alone.
void BumpMapVoid(QOR& s, int slot);
// BumpMapVoid on the primary scene.
void BumpMapZero(int slot);
