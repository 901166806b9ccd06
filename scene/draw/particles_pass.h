#pragma once
// The frame's particle drawing: the systems of the current bank drawn with
// the primary scene's camera, in two passes (the ordinary systems without
// depth writes, then the late ones with them), then the thunderbolts of
// the current bolt bank.
#include "foundation/matrix.h"

namespace qor_draw {

// Draws the system in slot n of the current bank, when it is active, with
// the render API's target size and m; the first pass's states, or the
// second's for a late system. Nothing for an empty slot or one outside
// 0..127.
void DrawParticleSlot(int n, const CMatrix& m);
// Both passes over every slot whose drawing switch is on, then the bolts.
void DrawParticlePasses(float width, float height);

}  // namespace qor_draw
