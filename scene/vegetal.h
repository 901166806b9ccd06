#pragma once
// The scene's trees are the procedural trees: the package keeps each tree's
// VegetalRecord, the loader grows a near and a far tree from it (or clones
// an earlier one), and the lighting reads their level meshes, textures and
// the per-tree box they carry.
#include "mesh/procedural/vegetal.h"
