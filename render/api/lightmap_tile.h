#pragma once
// One tile of the lightmap atlas (CLightmap): the record lives with the
// atlas that owns the tiles.
#include "render/api/lightmap_atlas.h"
