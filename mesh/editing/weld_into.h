#pragma once
// The position weld of ConvertLinearSimple into a mesh kept from one call
// to the next, for callers that weld repeatedly and only read the result.
class CObject3D;
struct WeldedScratch;

// ConvertLinearSimple(x)'s mesh for a source without morph keys, built in
// `into` (returned; owned by it): the source is ordered and marked as
// ConvertLinearSimple does.
CObject3D* ConvertLinearSimpleInto(CObject3D* o, float x, WeldedScratch& into);
