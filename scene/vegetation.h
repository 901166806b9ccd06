#pragma once
// The scene's trees: the near (variant 0) and far (variant 1) tree of each
// stored record, grown or cloned after the load's buffers, and their
// drawing. The parameters built from entry k's record belong to its near
// tree's entry and go with FreeVegetalTrees.
#include <cstdint>

#include "foundation/maths.h"

class QOR;

// Grows (or clones) the trees of every record that has none yet, in entry
// order; a refused record keeps two empty trees and a LoadNote.
void BuildVegetation(QOR& s, uint32_t flags);
// Deletes the two trees of entry k and their parameters; the record stays.
void FreeVegetalTrees(QOR& s, int k);
// The frame's pass: each tree at its position, near below 40 units from
// the camera, else far.
void DrawVegetals(QOR& s, const CVector& camera);
// Every tree at its position, far from 25 units of the eye.
void DrawGreen(QOR& s, CVector eye);
