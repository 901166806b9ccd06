#pragma once
// Preset skeletons fitted to the current world object (SelectedObject,
// whatever TOGGLE_ADDED holds): a biped or a quadruped bone tree stretched
// to the object's extent and stored in the scene's WorldTrees. Nothing is
// stored when the number lies outside the world table, the slot is empty,
// the object already has a tree, it has no vertices, or the preset's pivots
// lie on 0 along an axis the stretch divides by.
class QOR;

void NewBiped(QOR& s);
void NewQuadriped(QOR& s);
