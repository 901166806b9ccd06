#pragma once
// The one projection of the editor's overlays: a world point through the
// render API's current world, view, projection and viewport matrices, each
// step divided by its w. Its view depth is its z after the world and view
// steps (in front of the camera above 0); its biased depth is the window
// depth of the point pulled `bias` scene units towards the viewer.
#include "foundation/maths.h"

class C3DAPIBASE;

struct OverlayPoint {
  float x, y;    // window pixels, in the coordinates of the mouse
  float z;       // window depth
  float depth;   // view depth
  float biased;  // window depth with the bias
};

OverlayPoint OverlayProject(const C3DAPIBASE& api, const CVector& p, float bias = 0.0f);
