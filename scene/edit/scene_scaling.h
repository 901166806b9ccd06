#pragma once
// The whole scene scaled by three axis factors: the key-frame animation,
// every world object with its skeleton or editing nodes, the added objects
// (instance sources baked and scaled along the world axes), the added
// objects' pose records, the trees (grown again at the new size or only
// moved) and the point lights of the render object given.
class QOR;
class C3DAPIBASE;

// s = (sx, sy, sz) applied component by component; the trees grow again at
// their size times the mean factor times `a`. addedPositionsOnly: only the
// added objects' positions scale; treesPositionsOnly: the trees only move.
// skeletonHeld (the left Shift key): the bone trees' nodes stay unscaled.
// The key-frame store is scaled for the primary scene only. A null render
// object leaves the lights.
void FullSceneScaling(QOR& s, C3DAPIBASE* render, float a, float sx, float sy, float sz, int addedPositionsOnly,
                      int treesPositionsOnly, bool skeletonHeld);
