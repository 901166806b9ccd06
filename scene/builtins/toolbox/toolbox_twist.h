#pragma once
// The twist of the current object (the active table's current slot) about
// an axis through its model-space origin; nothing without a current object.
#include "foundation/maths.h"

class QOR;

void Twist(QOR& s, float angleTop, float angleBottom, const CVector& axis);
void TwistSel(QOR& s, float angleTop, float angleBottom, const CVector& axis);
