// The rows of the spatial queries and of the maths of scripts, bound at start.
#include "scene/builtins/maths_builtins.h"
#include "scene/builtins/spatial_builtins.h"

void SpatialBuiltinsInstall() {
  MathsBuiltinsInstall();
  RaysBuiltinsInstall();
  BoundsQueriesInstall();
  ClosestBuiltinsInstall();
  NavMeshBuiltinsInstall();
  QuadFitInstall();
  PickingBuiltinsInstall();
  CloneOcclusionInstall();
}
