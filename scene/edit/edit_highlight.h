#pragma once
// The lights a silhouette highlight uses: the nearest lights of the render
// API's table to a point, and the highlight of an object for the light it
// names.
#include "foundation/maths.h"

class QOR;
class CObject3D;
class C3DAPIBASE;

// The index in the render API's light table of the light nearest to p
// (lower index on ties), or -1 when none lies closer than 10,000,000.
int GetLightAdded1(const C3DAPIBASE& api, const CVector& p);
// The same passing over light `skip`.
int GetLightAdded2(const C3DAPIBASE& api, const CVector& p, int skip);

// The highlight of obj (mesh/toolbox/highlight.h) for light selector 0, 1
// or 2, the light whose number obj holds in that word of its light block,
// or 666, the scene's sun direction. Selector 0 needs a light nearest to
// obj's position, selector 1 a second nearest. A light number outside the
// render API's table, or any other selector, gives no light: obj's
// selection is consumed and the result is null.
CObject3D* GenHighlightObj(QOR& s, const C3DAPIBASE& api, CObject3D* obj, int selector, float length);
