#pragma once
// The depth-grid tools in the shapes the editing commands call them with:
// the removal of unseen faces along the current camera's line of sight
// (normalised Target - Camera), which the mesh toolbox takes as an argument
// because it knows no scene.
class CObject3D;

void OptimizeVerticalUpperViewCamera(CObject3D* o, float cull);
