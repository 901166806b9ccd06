#pragma once
// Operations of other toolboxes that the object commands call and that
// come with those toolboxes: each is null until its toolbox sets it, and a
// command that finds it null logs once that it is not available.
#include "foundation/maths.h"

class QOR;
class CObject3D;

// The feather of PLUME: a new mesh of the given size and spread (null when
// none was made); the caller releases it.
extern CObject3D* (*Plume)(float size, float spread);
// Covers the scene's current world object with copies of the feather along
// direction dir.
extern void (*CreatePlumes)(QOR& scene, CObject3D* feather, const CVector& dir, int dens, int dens2, int density,
                            int zero, int mode);
// The per-group unwrap of MAPPER PARADIZE HEAVENLY.
extern void (*MappingParadize2)(CObject3D* o);
