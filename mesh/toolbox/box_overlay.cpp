#include "mesh/toolbox/box_overlay.h"

void (*OrientedBoxOverlayHook)(int slot, CObject3D* mesh, CPOB* box) = nullptr;
