// The segment-adding mode goes with the positioning mode of added objects.
#include "editor/picking.h"

void AddSegment() {
  if (TOGGLE_POZADDED == 0) ADD_REP_SEGMENT = 0;
}
