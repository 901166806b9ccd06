// Stand-ins for what the lighting units bring (deleted when they are
// merged): the sun test of the base pass's daylight marks.
#include "scene/classQOR.h"
#include "scene/draw_phases.h"

// The sun test answers 1 when the scene has no world object or no sun BSP;
// until the light BSP queries are merged every point counts as sunlit.
int DrawExteriorLighted(QOR& scene, CVector& point) {
  (void)scene;
  (void)point;
  return 1;
}
