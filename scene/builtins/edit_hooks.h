#pragma once
// Operations of other toolboxes that the object commands call and that
// come with those toolboxes: each is null until its toolbox sets it, and a
// command that finds it null logs once that it is not available.
#include "foundation/maths.h"

class QOR;
class CObject3D;

// The per-group unwrap of MAPPER PARADIZE HEAVENLY.
extern void (*MappingParadize2)(CObject3D* o);
