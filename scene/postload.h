#pragma once
// What the steps after reading a package share.
#include <cstdint>

#include "scene/load_flags.h"

constexpr int QOR_FLAT_BUMP_SIDE = 16;  // texels per side of a flat bump map
