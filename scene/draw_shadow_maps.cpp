// The shadow step of each light of the shadow phase: stencil volumes under
// technique 0. The maps of techniques 1 to 3 are not drawn yet: their
// lights are let through to their lit passes unshadowed.
#include "scene/draw_frame.h"
#include "scene/draw_phases.h"

namespace qor_draw {

bool ShadowStep(Call& c, int m, int L, wolight& node) {
  (void)node;
  if (c.technique == QOR_TECHNIQUE_STENCIL) return StencilShadowVolumes(c, m, L);
  return true;
}

}  // namespace qor_draw
